/*
 * Returns the machine's DNS host name as UTF-8, or an empty string when the query fails.
 */
#include "platform/HostName.h"

#include "platform/win32/WinText.h"

namespace platform {

std::string hostName() {
    wchar_t buf[256] = {};
    DWORD n = sizeof buf / sizeof buf[0];
    if (!GetComputerNameExW(ComputerNameDnsHostname, buf, &n)) return {};
    return win32::narrow(buf, n);
}

}  // namespace platform
