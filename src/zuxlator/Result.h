#pragma once
// Status of translator operations: a code plus its JSON error context, with
// the merging rule of zuerr::Status (an error is never replaced, a warning
// only by an error, 0 never clears). Converted to zuerr::Status by MxlWrapper.

#include <cstdint>
#include <string>

namespace zuxlator {

// Translator error codes and the "error_constant" they carry.
enum : int32_t {
    kErrMemoryFull = -52000,        // "zuapalerr_memoryFull"
    kErrSoftwareFault = -52003,     // "zuapalerr_softwareFaultAPALInternalUseOnly" (Lua)
    kErrInvalidParameter = -52005,  // "zuapalerr_invalidParameter"
    kErrResourceNotFound = -52006,  // "zuapalerr_resourceNotFound"
    kErrConversion = -52027,        // "err"
    kErrUnsupportedFormat = -52029,
};

struct Result {
    int32_t code = 0;
    std::string context;  // JSON object text; empty while none

    bool isError() const { return code < 0; }
    bool setCode(int32_t newCode);
    // Takes `other`'s code and context when the merging rule accepts its code.
    void merge(const Result& other) {
        if (setCode(other.code)) context = other.context;
    }
    void clear() {
        code = 0;
        context.clear();
    }

    // Sets `code` (merging rule) and, when accepted, writes the context
    // {"error_constant", "file", "line", "component":"Tovar", <debugName>: debugObject}.
    // `debugObject` is a JSON object text (see json::ObjectWriter).
    void fail(int32_t code, const char* errorConstant, const char* file, int line,
              const char* debugName, const std::string& debugObject);
};

const char* errorConstantOf(int32_t code);

}  // namespace zuxlator

// Records a translator failure at the current source position.
#define ZUXLATOR_FAIL(result, code, debugName, debugObject)                                   \
    (result).fail((code), ::zuxlator::errorConstantOf(code), __FILE__, __LINE__, (debugName), \
                  (debugObject))
