// A stand-in for the graphical environment's run-time engine, part 2:
// GetLangStr reports ENGINE_LANGUAGE (a compile definition) as a
// length-prefixed string. An engine built without this file lacks GetLangStr.

#include <cstdint>
#include <cstring>

namespace {
int g_calls = 0;
}

extern "C" {

__attribute__((visibility("default"))) int32_t GetLangStr(unsigned char* name) {
    ++g_calls;
    const char* language = ENGINE_LANGUAGE;
    size_t length = std::strlen(language);
    name[0] = static_cast<unsigned char>(length);
    std::memcpy(name + 1, language, length);
    return 0;
}

// How often this copy of the engine was asked for its language.
__attribute__((visibility("default"))) int TestEngineLangStrCalls() { return g_calls; }

}  // extern "C"
