/*
 * Maps the POSIX dynamic-loading calls onto the Windows loader. dlopen first rewrites the path,
 * then either looks up a module that is already loaded (RTLD_NOLOAD) or loads it; dlsym resolves
 * through GetProcAddress, and dlclose frees the module. Each failure stores a message in a
 * per-thread string, which dlerror hands out once and then clears, so a second dlerror with no
 * failure in between returns null. A null path yields the handle of the running program.
 */
#pragma once
// dlopen and friends on the Windows loader, for the Windows build of the test
// programs only (tovar_test puts this folder on their include path). A library
// named the POSIX way ("dir/libX.so") that does not exist is opened as "dir/X.dll".
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>

#define RTLD_LAZY 0x0001
#define RTLD_NOW 0x0002
#define RTLD_GLOBAL 0x0100
#define RTLD_LOCAL 0x0000
#define RTLD_NOLOAD 0x0004

namespace tovar_testcompat {
// Per thread, so a failure on one thread never shows up in another thread's dlerror.
inline std::string& lastError() {
    static thread_local std::string text;
    return text;
}

inline void setError(const char* what, const std::string& name) {
    DWORD code = GetLastError();
    char buf[512] = {0};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   buf, sizeof buf, nullptr);
    size_t n = strlen(buf);
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = '\0';
    char head[64];
    snprintf(head, sizeof head, " (error %lu) ", static_cast<unsigned long>(code));
    lastError() = name + ": " + what + head + buf;
}

inline std::string windowsName(const char* path) {
    std::string p(path);
    for (char& c : p)
        if (c == '/') c = '\\';
    size_t slash = p.find_last_of('\\');
    // Only a path with a directory part that names an existing file keeps its name; a bare name is
    // always rewritten, so dir/libX.so that is missing becomes dir\X.dll, while lib.so (six
    // characters) stays lib.so.
    if (slash != std::string::npos && GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES)
        return p;  // an existing file is opened under its own name
    std::string dir = slash == std::string::npos ? "" : p.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
    if (base.size() > 6 && base.compare(0, 3, "lib") == 0 &&
        base.compare(base.size() - 3, 3, ".so") == 0)
        base = base.substr(3, base.size() - 6) + ".dll";
    return dir + base;
}
}  // namespace tovar_testcompat

inline void* dlopen(const char* path, int flags) {
    if (!path) return GetModuleHandleA(nullptr);
    std::string name = tovar_testcompat::windowsName(path);
    HMODULE h = nullptr;
    // Looks the module up without loading it; GetModuleHandleExA with flags 0 raises its reference
    // count, so the caller's later dlclose balances it.
    if (flags & RTLD_NOLOAD) {
        if (!GetModuleHandleExA(0, name.c_str(), &h)) h = nullptr;
        if (!h) tovar_testcompat::lastError() = name + ": not loaded";
        return h;
    }
    bool hasDir = name.find('\\') != std::string::npos;
    // With a directory in the name, the altered search path makes the DLL's own dependencies
    // resolve from its folder first.
    h = LoadLibraryExA(name.c_str(), nullptr, hasDir ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
    if (!h) tovar_testcompat::setError("cannot load library", name);
    return h;
}

inline void* dlsym(void* lib, const char* symbol) {
    FARPROC f = GetProcAddress(static_cast<HMODULE>(lib), symbol);
    if (!f) tovar_testcompat::setError("undefined symbol", symbol);
    return reinterpret_cast<void*>(f);
}

inline int dlclose(void* lib) { return FreeLibrary(static_cast<HMODULE>(lib)) ? 0 : -1; }

inline char* dlerror() {
    static thread_local std::string reported;
    if (tovar_testcompat::lastError().empty()) return nullptr;
    // The message moves into a buffer that stays valid until this thread's next dlerror.
    reported.swap(tovar_testcompat::lastError());
    tovar_testcompat::lastError().clear();
    return &reported[0];
}
