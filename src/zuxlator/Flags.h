#pragma once
// Bits of the `flags` argument of every translation entry point (MxlWrapper,
// zuxlator::translate and the driver's error reporting).

#include <cstdint>

namespace miivi {

enum MxlFlags : uint32_t {
    kMxlStatic = 0x1,             // static description of the code (error files)
    kMxlDynamic = 0x2,            // dynamic items rendered from "translator_info"
    kMxlDebug = 0x4,              // debug items (component, file, line, rest of the context)
    kMxlNested = 0x8,             // nested errors ("nested_error"), indented per level
    kMxlToCodePage = 0x40000000,  // output in the language's code page instead of UTF-8
};

}  // namespace miivi
