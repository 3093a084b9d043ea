// Makes the test program the graphical environment's run-time engine: it
// exports "gFDRTVersion", GetLangStr (always "French") and PStrCmp. Plain
// data only: the driver asks while it is being initialised, before this
// program's own constructors run.

#include <cstdint>
#include <cstring>

extern "C" {

__attribute__((visibility("default"))) uint32_t gFDRTVersion = 0x0E000000;

__attribute__((visibility("default"))) int32_t GetLangStr(unsigned char* name) {
    std::memcpy(name,
                "\x06"
                "French",
                7);
    return 0;
}

__attribute__((visibility("default"))) int32_t PStrCmp(const unsigned char* a,
                                                       const unsigned char* b) {
    if (a[0] != b[0]) return a[0] < b[0] ? -1 : 1;
    return std::memcmp(a + 1, b + 1, a[0]);
}

}  // extern "C"
