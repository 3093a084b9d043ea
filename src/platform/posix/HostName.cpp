/*
 * Returns the machine's host name, or an empty string when gethostname fails.
 */
#include "platform/HostName.h"

#include <unistd.h>

namespace platform {

std::string hostName() {
    char buf[256] = {};
    if (gethostname(buf, sizeof buf - 1) != 0) return {};
    return buf;
}

}  // namespace platform
