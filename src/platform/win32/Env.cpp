#include "platform/Env.h"

#include <cctype>
#include <cstdlib>

#include "platform/win32/WinText.h"

namespace platform {

std::optional<std::string> getEnv(const char* name) {
    // The process environment in UTF-16, so values outside the ANSI code page survive.
    const wchar_t* v = _wgetenv(win32::widen(name).c_str());
    if (!v) return std::nullopt;
    return win32::narrow(std::wstring(v));
}

}  // namespace platform

namespace platform {

bool isAbsolutePath(const std::string& path) {
    auto sep = [](char c) { return c == '\\' || c == '/'; };
    if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
        sep(path[2]))
        return true;
    // UNC, \\?\ and paths rooted on the current drive ("\dir", "/dir" as Wine passes
    // its own paths): none depends on the current directory. "C:dir" and "dir" do.
    return !path.empty() && sep(path[0]);
}

}  // namespace platform
