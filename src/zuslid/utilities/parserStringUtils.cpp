/*
 * Copies a string into a caller's fixed C buffer, cutting it to fit. For example, "hello" with
 * capacity 4 stores "hel" and a NUL. A null buffer or zero capacity writes nothing.
 */
#include "zuslid/utilities/parserStringUtils.h"

#include <cstring>

namespace zuslid {

void copyTruncated(const std::string& text, char* out, size_t capacity) {
    if (out == nullptr || capacity == 0) return;
    size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace zuslid
