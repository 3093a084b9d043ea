// Memory blocks owned by a session, freed with it at the latest.

#include <algorithm>
#include <cstdlib>

#include "WithSession.h"

using namespace zuivi;

extern "C" {

// Blocks are zero-filled and recorded in the session. A size of 0 still gets a 1-byte block, so
// the caller receives a distinct pointer that Ivi_Free accepts.
ZUIVI_EXPORT ViStatus Ivi_Alloc(ViSession vi, ViInt32 blockSize, ViAddr* block) {
    if (block == nullptr) return IVI_ERROR_NULL_POINTER;
    if (blockSize < 0) return IVI_ERROR_INVALID_VALUE;
    return withSession(vi, [&](Session& s) {
        void* p = std::calloc(1, blockSize > 0 ? static_cast<size_t>(blockSize) : 1);
        if (p == nullptr) return IVI_ERROR_OUT_OF_MEMORY;
        s.allocations.push_back(p);
        *block = p;
        return VI_SUCCESS;
    });
}
// Only blocks recorded in this session are freed. Null is a no-op success; any other unknown
// pointer is refused with IVI_ERROR_INVALID_VALUE and left alone.
ZUIVI_EXPORT ViStatus Ivi_Free(ViSession vi, ViAddr block) {
    return withSession(vi, [&](Session& s) {
        auto it = std::find(s.allocations.begin(), s.allocations.end(), block);
        if (it == s.allocations.end())
            return block == nullptr ? VI_SUCCESS : IVI_ERROR_INVALID_VALUE;
        std::free(*it);
        s.allocations.erase(it);
        return VI_SUCCESS;
    });
}
ZUIVI_EXPORT ViStatus Ivi_FreeAll(ViSession vi) {
    return withSession(vi, [](Session& s) {
        for (void* p : s.allocations) std::free(p);
        s.allocations.clear();
        return VI_SUCCESS;
    });
}
}  // extern "C"
