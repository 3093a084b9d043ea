// Fuzzes the IVI engine's option-string parser: parse, format, re-parse (the formatted text
// must parse to the same items) and merge with itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "OptionString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const zuivi::OptionResult first = zuivi::parseOptionString(input);
    if (first.status != VI_SUCCESS) return 0;
    const std::string text = zuivi::formatOptions(first.items);
    const zuivi::OptionResult again = zuivi::parseOptionString(text);
    if (again.status != VI_SUCCESS || zuivi::formatOptions(again.items) != text) std::abort();
    zuivi::formatOptions(zuivi::mergeOptions(first.items, again.items));
    return 0;
}
