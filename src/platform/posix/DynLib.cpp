/*
 * Wraps the POSIX dynamic loader: it opens, finds and closes libraries, maps Windows-style library
 * names to shared-object names and locates modules by address. Errors come from dlerror, which is
 * cleared before each loader call so that an older message is not reported.
 */
#include "platform/DynLib.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <unistd.h>

#include <cctype>
#include <vector>

namespace platform {

namespace {

void storeError(std::string* error, const char* fallback) {
    if (!error) return;
    const char* text = dlerror();
    *error = text ? text : fallback;
}

}  // namespace

LibHandle openLibrary(const std::string& utf8Name, std::string* error) {
    dlerror();
    void* h = dlopen(utf8Name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h) return h;
    // The first attempt's error is kept, because a failing fallback does not store its own.
    storeError(error, "cannot open library");
    // A bare name is also looked for beside the calling module, as its RUNPATH
    // $ORIGIN does; sanitizer runtimes intercept dlopen and lose that RUNPATH.
    if (utf8Name.find('/') == std::string::npos) {
        std::string dir = moduleDirectory(reinterpret_cast<const void*>(&openLibrary));
        if (!dir.empty()) {
            dlerror();
            h = dlopen((dir + "/" + utf8Name).c_str(), RTLD_NOW | RTLD_LOCAL);
        }
    }
    return h;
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
    dlerror();
    void* p = dlsym(lib, name);
    if (!p) storeError(error, "symbol has a null address");
    return p;
}

LibHandle findLoadedLibrary(const std::string& utf8Name) {
    // RTLD_NOLOAD returns a handle only for a library that is already loaded. The name is mapped
    // first, so "zip.dll" looks for "libzip.so".
    return dlopen(libraryFileName(utf8Name).c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_LOCAL);
}

LibHandle mainProgramHandle() { return dlopen(nullptr, RTLD_NOW); }

std::string libraryPath(LibHandle lib) {
    if (!lib) return {};
    struct link_map* map = nullptr;
    if (dlinfo(lib, RTLD_DI_LINKMAP, &map) != 0 || !map) return {};
    // The main program's link-map entry has an empty name, so its path is read from /proc instead.
    if (!map->l_name || !*map->l_name) return mainProgramPath();
    return map->l_name;
}

void closeLibrary(LibHandle lib) {
    if (lib) dlclose(lib);
}

std::string libraryFileName(const std::string& name) {
    size_t slash = name.find_last_of('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::string dir = name.substr(0, start);
    std::string file = name.substr(start);
    // A name ending in '/' is returned unchanged.
    if (file.empty()) return name;
    size_t dot = file.find_last_of('.');
    // With no extension, "sub/zip" becomes "sub/libzip.so". ".dll" is matched without regard to
    // case, so "zip.DLL" becomes "libzip.so".
    if (dot == std::string::npos) return dir + "lib" + file + ".so";
    std::string ext = file.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "dll") return dir + "lib" + file.substr(0, dot) + ".so";
    // Any other extension, ".so" included, leaves the name as given.
    return name;
}

std::string modulePath(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname || !*info.dli_fname) return {};
    std::string path = info.dli_fname;
    if (path.find('/') == std::string::npos) {
        // The main program may be reported by bare name.
        return mainProgramPath();
    }
    char resolved[PATH_MAX];
    // Resolves symbolic links and relative parts. When that fails, the path is returned as the
    // loader reported it.
    if (realpath(path.c_str(), resolved)) return resolved;
    return path;
}

std::string moduleDirectory(const void* address) {
    std::string path = modulePath(address);
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    // A module in the root directory gives "/" rather than an empty string.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string mainProgramPath() {
    std::vector<char> buf(PATH_MAX + 1);
    // readlink writes no terminating null, so its returned length bounds the string.
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    return std::string(buf.data(), static_cast<size_t>(n));
}

}  // namespace platform
