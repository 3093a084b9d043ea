#include "platform/Process.h"

#include <windows.h>

namespace platform {

int processId() {
    return static_cast<int>(GetCurrentProcessId());
}

} // namespace platform
