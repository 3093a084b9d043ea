// A stand-in for the graphical environment's run-time engine, part 1:
// PStrCmp compares two length-prefixed strings (0 when equal).

#include <cstdint>
#include <cstring>

extern "C" __attribute__((visibility("default"))) int32_t PStrCmp(const unsigned char* a,
                                                                  const unsigned char* b) {
    if (a[0] != b[0]) return a[0] < b[0] ? -1 : 1;
    return std::memcmp(a + 1, b + 1, a[0]);
}
