/*
 * Reserves address space without backing, commits pages read-write on demand and releases whole
 * reservations; the commit granule is the system page size, fetched once.
 */
#include "platform/VirtualMemory.h"

#include <windows.h>

namespace platform {

void* reserveAddressSpace(std::size_t bytes) {
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS);
}

bool commitMemory(void* p, std::size_t bytes) {
    return VirtualAlloc(p, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

// MEM_RELEASE needs size 0 and the reservation's base, so the size argument goes unused.
void releaseAddressSpace(void* p, std::size_t) { VirtualFree(p, 0, MEM_RELEASE); }

std::size_t commitGranule() {
    static const std::size_t page = [] {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return static_cast<std::size_t>(info.dwPageSize);
    }();
    return page;
}

}  // namespace platform
