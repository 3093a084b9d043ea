#include "platform/VirtualMemory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace platform {

// PROT_NONE keeps the reservation out of the commit charge; mprotect charges
// the committed part.
void* reserveAddressSpace(std::size_t bytes) {
    void* p = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

bool commitMemory(void* p, std::size_t bytes) {
    return ::mprotect(p, bytes, PROT_READ | PROT_WRITE) == 0;
}

void releaseAddressSpace(void* p, std::size_t bytes) { ::munmap(p, bytes); }

std::size_t commitGranule() {
    static const std::size_t page = [] {
        long n = ::sysconf(_SC_PAGESIZE);
        return n > 0 ? static_cast<std::size_t>(n) : std::size_t{4096};
    }();
    return page;
}

}  // namespace platform
