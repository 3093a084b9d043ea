/*
 * Linux implementation of the system-directory lookup and the library loading that the tracing
 * linker uses.
 */
#include "tracing/detail/ServiceLoader.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>

namespace iotracetools {
namespace detail {

std::string systemDirectory() {
    // secure_getenv returns null in secure-execution processes such as setuid ones, so the
    // variable is ignored there.
    const char* env = secure_getenv("TOVAR_SYSTEM_DIR");
    if (env != nullptr && env[0] != '\0') {
        return env;
    }
    Dl_info info{};
    // Looking up the address of this function names the module it is loaded from.
    if (dladdr(reinterpret_cast<void*>(&systemDirectory), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    std::string module = info.dli_fname;
    const auto slash = module.rfind('/');
    return slash == std::string::npos ? std::string(".") : module.substr(0, slash);
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void* openLibrary(const std::string& path) {
    return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* findSymbol(void* library, const char* name) {
    return ::dlsym(library, name);
}

}  // namespace detail
}  // namespace iotracetools
