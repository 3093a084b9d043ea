#include "platform/Env.h"

#include <cstdlib>

#include "platform/win32/WinText.h"

namespace platform {

std::optional<std::string> getEnv(const char* name) {
    // The process environment in UTF-16, so values outside the ANSI code page survive.
    const wchar_t* v = _wgetenv(win32::widen(name).c_str());
    if (!v)
        return std::nullopt;
    return win32::narrow(std::wstring(v));
}

} // namespace platform
