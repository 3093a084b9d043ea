// Module queries over the Windows loader. A module handle is an HMODULE, the
// image's base address.

#include "platform/LoadedModules.h"

#include <windows.h>
#include <psapi.h>

#include <vector>

namespace platform {

namespace {

// FNV-1a, 32 bits.
uint32_t hashBytes(const void* data, size_t size, uint32_t hash = 2166136261u) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= p[i];
        hash *= 16777619u;
    }
    return hash;
}

HMODULE moduleOfAddress(const void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(address), &module))
        return nullptr;
    return module;
}

}  // namespace

// The image's link time stamp, size and checksum from its headers: two
// copies of one binary agree, two builds differ.
uint32_t moduleIdentity(LibHandle module) {
    if (module == nullptr || !moduleIsLoaded(module)) return 1;
    const auto* base = static_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return 1;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return 1;
    uint32_t hash = hashBytes(&nt->FileHeader.TimeDateStamp, sizeof nt->FileHeader.TimeDateStamp);
    hash = hashBytes(&nt->OptionalHeader.SizeOfImage, sizeof nt->OptionalHeader.SizeOfImage, hash);
    hash = hashBytes(&nt->OptionalHeader.CheckSum, sizeof nt->OptionalHeader.CheckSum, hash);
    return hash != 0 ? hash : 1;
}

// Compared with the process's module list; a stale handle is never dereferenced.
bool moduleIsLoaded(LibHandle module) {
    if (module == nullptr) return false;
    std::vector<HMODULE> modules(256);
    for (;;) {
        DWORD needed = 0;
        if (!K32EnumProcessModules(GetCurrentProcess(), modules.data(),
                                   static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &needed))
            return false;
        size_t count = needed / sizeof(HMODULE);
        if (count <= modules.size()) {
            for (size_t i = 0; i < count; ++i)
                if (modules[i] == static_cast<HMODULE>(module)) return true;
            return false;
        }
        modules.resize(count + 16);
    }
}

bool moduleDefinesSymbol(LibHandle module, const char* name) {
    // An export forwarded to another image does not count.
    void* address = findSymbol(module, name);
    return address != nullptr && moduleOfAddress(address) == static_cast<HMODULE>(module);
}

LibHandle loadedLibraryByFileName(const char* name) {
    LibHandle handle = findLoadedLibrary(name);
    // Like a module-handle query: the reference taken by the lookup is dropped
    // again; the library stays loaded by whoever loaded it.
    closeLibrary(handle);
    return handle;
}

}  // namespace platform
