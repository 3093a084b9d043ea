// Module queries over the dynamic loader (glibc). A module handle is what
// dlopen returns, which glibc makes the object's link_map.

#include "platform/LoadedModules.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

namespace platform {

namespace {

// FNV-1a, 32 bits.
uint32_t hashBytes(const void* data, size_t size, uint32_t hash = 2166136261u) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 16777619u;
    }
    return hash;
}

struct link_map* linkMapOf(LibHandle module) {
    struct link_map* map = nullptr;
    if (module == nullptr || dlinfo(module, RTLD_DI_LINKMAP, &map) != 0) return nullptr;
    return map;
}

struct BuildIdSearch {
    const void* dynamic;  // the module's dynamic section identifies its program headers
    bool found = false;
    uint32_t hash = 0;
};

bool hashBuildIdNote(const char* notes, size_t size, uint32_t& hash) {
    size_t offset = 0;
    auto align4 = [](size_t n) { return (n + 3) & ~size_t{3}; };
    while (offset + sizeof(ElfW(Nhdr)) <= size) {
        ElfW(Nhdr) header;
        std::memcpy(&header, notes + offset, sizeof header);
        size_t name = offset + sizeof header;
        size_t desc = name + align4(header.n_namesz);
        size_t next = desc + align4(header.n_descsz);
        if (next > size) break;
        if (header.n_type == NT_GNU_BUILD_ID && header.n_namesz == 4 &&
            std::memcmp(notes + name, "GNU", 4) == 0 && header.n_descsz > 0) {
            hash = hashBytes(notes + desc, header.n_descsz);
            return true;
        }
        offset = next;
    }
    return false;
}

int findBuildId(struct dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<BuildIdSearch*>(data);
    bool match = false;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum && !match; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        match = ph.p_type == PT_DYNAMIC &&
                reinterpret_cast<const void*>(info->dlpi_addr + ph.p_vaddr) == search->dynamic;
    }
    if (!match) return 0;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum && !search->found; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_NOTE) continue;
        search->found = hashBuildIdNote(reinterpret_cast<const char*>(info->dlpi_addr + ph.p_vaddr),
                                        ph.p_memsz, search->hash);
    }
    return 1;
}

// Without a build id: the file's device and inode.
uint32_t fileIdentity(struct link_map* map) {
    std::string path = map->l_name && *map->l_name ? map->l_name : mainProgramPath();
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) return hashBytes(path.data(), path.size());
    uint32_t hash = hashBytes(&st.st_dev, sizeof st.st_dev);
    return hashBytes(&st.st_ino, sizeof st.st_ino, hash);
}

struct LoadedSearch {
    struct link_map* first;  // the main program's entry, which is never unloaded
    const void* handle;
    bool found = false;
};

// Walks the loader's list of objects while dl_iterate_phdr holds the loader
// lock, so the list cannot change underneath; stops after the first call.
int findInLinkMap(struct dl_phdr_info*, size_t, void* data) {
    auto* search = static_cast<LoadedSearch*>(data);
    for (struct link_map* map = search->first; map && !search->found; map = map->l_next) {
        search->found = static_cast<const void*>(map) == search->handle;
    }
    return 1;
}

}  // namespace

uint32_t moduleIdentity(LibHandle module) {
    struct link_map* map = linkMapOf(module);
    if (map == nullptr) return 1;
    BuildIdSearch search{map->l_ld};
    dl_iterate_phdr(findBuildId, &search);
    uint32_t id = search.found ? search.hash : fileIdentity(map);
    return id != 0 ? id : 1;
}

bool moduleIsLoaded(LibHandle module) {
    if (module == nullptr) return false;
    LoadedSearch search{linkMapOf(mainProgramHandle()), module};
    dl_iterate_phdr(findInLinkMap, &search);
    return search.found;
}

bool moduleDefinesSymbol(LibHandle module, const char* name) {
    void* address = findSymbol(module, name);
    if (address == nullptr) return false;
    Dl_info info{};
    struct link_map* owner = nullptr;
    if (!dladdr1(address, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP)) return false;
    return owner != nullptr && owner == linkMapOf(module);
}

namespace {

struct FileNameSearch {
    std::string fileName;  // "libfdrt.so"
    std::string path;      // the first loaded object with that file name
};

int findByFileName(struct dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<FileNameSearch*>(data);
    const char* path = info->dlpi_name;
    if (path == nullptr || *path == '\0') return 0;
    const char* slash = std::strrchr(path, '/');
    if (search->fileName != (slash != nullptr ? slash + 1 : path)) return 0;
    search->path = path;
    return 1;
}

}  // namespace

LibHandle loadedLibraryByFileName(const char* name) {
    LibHandle handle = findLoadedLibrary(name);
    if (handle == nullptr) {
        // The loader matches a bare name only against the names an object was
        // loaded under and its SONAME; one loaded by path from elsewhere, under a
        // different SONAME, is found by the file name of its path. The handle is
        // taken outside the walk, which holds the loader's lock.
        FileNameSearch search{libraryFileName(name), {}};
        dl_iterate_phdr(findByFileName, &search);
        if (!search.path.empty())
            handle = dlopen(search.path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_LOCAL);
    }
    // Like a module-handle query: the reference taken by the lookup is dropped
    // again; the library stays loaded by whoever loaded it.
    closeLibrary(handle);
    return handle;
}

}  // namespace platform
