/*
 * Wraps Windows module loading behind the same interface as the POSIX dynamic-library code:
 * opening by UTF-8 name, symbol lookup, lookup of already loaded modules, and module paths and
 * directories for a code address. Errors come back as "<what>: <system text>" through an optional
 * string. openLibrary tries the name as given and then, for a bare name, beside the module
 * containing this code. libraryFileName appends .dll to names without an extension.
 */
#include "platform/DynLib.h"

#include <cctype>

#include "platform/win32/WinText.h"

namespace platform {

namespace {

// "<what>: <system text>", the shape of the POSIX loader's messages.
void storeError(std::string* error, const std::string& what, DWORD code) {
    if (error) *error = what + ": " + win32::errorText(code);
}

bool isAbsolute(const std::string& path) {
    // Drive paths like "C:\x" and UNC or device paths that start with two separators count as
    // absolute; "\x" and "C:x" do not.
    return (path.size() > 2 && path[1] == ':' && win32::isSeparator(path[2])) ||
           (path.size() > 1 && win32::isSeparator(path[0]) && win32::isSeparator(path[1]));
}

HMODULE moduleOf(const void* address) {
    HMODULE module = nullptr;
    // With UNCHANGED_REFCOUNT the handle needs no FreeLibrary, so modulePath and moduleDirectory
    // look up a module without anything to release.
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(address), &module))
        return nullptr;
    return module;
}

}  // namespace

LibHandle openLibrary(const std::string& utf8Name, std::string* error) {
    std::wstring name = win32::widen(utf8Name);
    // Forward slashes become backslashes, which LoadLibraryExW needs with
    // LOAD_WITH_ALTERED_SEARCH_PATH and which the bare-name test below relies on.
    for (wchar_t& c : name)
        if (c == L'/') c = L'\\';
    // A full path resolves its own dependencies from its directory first.
    DWORD flags = isAbsolute(utf8Name) ? LOAD_WITH_ALTERED_SEARCH_PATH : 0;
    HMODULE h = LoadLibraryExW(name.c_str(), nullptr, flags);
    if (h) return reinterpret_cast<LibHandle>(h);
    // Stored before the retry, so a failed fallback still reports the first attempt's error.
    storeError(error, utf8Name, GetLastError());
    // A bare name is also looked for beside the calling module, as on POSIX
    // systems (where the module's run path says so).
    if (name.find(L'\\') == std::wstring::npos) {
        std::string dir = moduleDirectory(reinterpret_cast<const void*>(&openLibrary));
        if (!dir.empty())
            h = LoadLibraryExW(win32::widen(dir + "\\" + utf8Name).c_str(), nullptr,
                               LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    return reinterpret_cast<LibHandle>(h);
}

void* findSymbol(LibHandle lib, const char* name, std::string* error) {
    if (!lib) {
        if (error) *error = "null library handle";
        return nullptr;
    }
    if (!name) {
        if (error) *error = "null symbol name";
        return nullptr;
    }
    FARPROC p = GetProcAddress(static_cast<HMODULE>(lib), name);
    if (!p) storeError(error, name, GetLastError());
    return reinterpret_cast<void*>(p);
}

LibHandle findLoadedLibrary(const std::string& utf8Name) {
    HMODULE module = nullptr;
    // GetModuleHandleExW with flags 0 adds a reference to the module, which the caller drops with
    // closeLibrary.
    if (!GetModuleHandleExW(0, win32::widen(libraryFileName(utf8Name)).c_str(), &module))
        return nullptr;
    return reinterpret_cast<LibHandle>(module);
}

LibHandle mainProgramHandle() { return reinterpret_cast<LibHandle>(GetModuleHandleW(nullptr)); }

std::string libraryPath(LibHandle lib) {
    if (!lib) return {};
    return win32::moduleFileName(static_cast<HMODULE>(lib));
}

void closeLibrary(LibHandle lib) {
    // The main program's handle holds no reference.
    if (lib && lib != mainProgramHandle()) FreeLibrary(static_cast<HMODULE>(lib));
}

std::string libraryFileName(const std::string& name) {
    size_t sep = name.find_last_of("/\\");
    size_t start = sep == std::string::npos ? 0 : sep + 1;
    std::string file = name.substr(start);
    // A file part containing a dot is kept as is: "foo" becomes "foo.dll", while "foo.1.dll" stays
    // unchanged; an empty file part returns the name unchanged.
    if (file.empty() || file.find('.') != std::string::npos) return name;
    return name + ".dll";
}

std::string modulePath(const void* address) {
    HMODULE module = moduleOf(address);
    return module ? win32::moduleFileName(module) : std::string();
}

std::string moduleDirectory(const void* address) {
    std::string path = modulePath(address);
    size_t sep = path.find_last_of("/\\");
    // A path without a separator, including the empty result of a failed lookup, gives an empty
    // directory.
    if (sep == std::string::npos) return {};
    return path.substr(0, sep);
}

std::string mainProgramPath() { return win32::moduleFileName(nullptr); }

}  // namespace platform
