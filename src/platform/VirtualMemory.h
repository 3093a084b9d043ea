#pragma once
#include <cstddef>

namespace platform {

// Address space with no memory behind it until a part is committed. Committed
// memory reads as zero and takes physical pages only when first touched.

// Reserves `bytes` of address space; null when the system refuses.
void* reserveAddressSpace(std::size_t bytes);

// Makes [p, p + bytes) of a reservation readable and writable (p and bytes are
// multiples of commitGranule()); false when the system has not the memory.
bool commitMemory(void* p, std::size_t bytes);

// Gives back a whole reservation (`bytes` as reserved).
void releaseAddressSpace(void* p, std::size_t bytes);

// The unit of commitMemory: the page size.
std::size_t commitGranule();

}  // namespace platform
