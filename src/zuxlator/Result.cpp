/*
 * Implements Result's status-merging rule and maps codes to error-constant names. setCode accepts
 * a code only over zero, or a negative over a positive. An existing error is therefore kept, and
 * fail uses setCode as a gate before writing a fresh JSON context.
 */
#include "zuxlator/Result.h"

#include "zuxlator/Json.h"

namespace zuxlator {

bool Result::setCode(int32_t newCode) {
    bool accept = (code == 0 && newCode != 0) || (code > 0 && newCode < 0);
    if (!accept) return false;
    code = newCode;
    // An accepted code resets a nonempty context to an empty object, so an old context never
    // describes the new code.
    if (!context.empty()) context = "{}";
    return true;
}

void Result::fail(int32_t newCode, const char* errorConstant, const char* file, int line,
                  const char* debugName, const std::string& debugObject) {
    if (!setCode(newCode)) return;
    json::ObjectWriter w;
    w.str("error_constant", errorConstant)
        .str("file", file)
        .num("line", line)
        .str("component", "Tovar");
    if (debugName) w.raw(debugName, debugObject.empty() ? "{}" : debugObject);
    context = w.done();
}

const char* errorConstantOf(int32_t code) {
    switch (code) {
        case kErrMemoryFull:
            return "zuapalerr_memoryFull";
        case kErrSoftwareFault:
            return "zuapalerr_softwareFaultAPALInternalUseOnly";
        case kErrInvalidParameter:
            return "zuapalerr_invalidParameter";
        case kErrResourceNotFound:
            return "zuapalerr_resourceNotFound";
        case kErrConversion:
            return "err";
        default:
            return "statusin.code";
    }
}

}  // namespace zuxlator
