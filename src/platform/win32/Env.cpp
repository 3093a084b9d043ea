#include "platform/Env.h"

#include <cctype>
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

namespace platform {

bool isAbsolutePath(const std::string& path) {
    auto sep = [](char c) { return c == '\\' || c == '/'; };
    if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
        sep(path[2]))
        return true;
    return path.size() >= 2 && sep(path[0]) && sep(path[1]); // UNC or \\?\ path
}

} // namespace platform
