#pragma once
// The record every translator presents, and the process-wide list of local
// translator factories.

#include <cstddef>
#include <cstdint>

#include "zuxlator/Result.h"

namespace zuxlator {

// Resizes `old` to `size` bytes with the C heap (size 0 frees and returns
// null); a failed allocation sets -52000 "realloc failed" in `status`.
using AllocateFn = void* (*)(void* old, size_t size, void* context, Result* status);

struct XlatorInterface {
    uint32_t size;  // sizeof(XlatorInterface) == 32
    void (*destroy)(XlatorInterface* self);
    // Static description of one code, NUL-terminated UTF-8 from `allocate`, or null.
    char* (*getStaticDesc)(XlatorInterface* self, int32_t code, uint32_t language,
                           AllocateFn allocate, void* allocContext, Result* status);
    // Dynamic description of an error context in `format`, or null. May be null.
    char* (*getDynamicDesc)(XlatorInterface* self, const char* errorContext, uint32_t language,
                            const char* format, AllocateFn allocate, void* allocContext,
                            Result* status);
};
static_assert(sizeof(XlatorInterface) == 32, "translator record layout");

void* heapAllocate(void* old, size_t size, void* context, Result* status);

using XlatorFactory = XlatorInterface* (*)(const char* name, const char* registrationInfo,
                                           Result* status);

struct TranslatorFactoryEntry {
    const char* name;
    const char* registrationInfo;
    XlatorFactory factory;
};

// The local translators: "mxlator_Tovar" then "zuxlator_default".
const TranslatorFactoryEntry* localTranslators(size_t& count);

inline constexpr char kDefaultXlatorName[] = "zuxlator_default";
inline constexpr char kTovarXlatorName[] = "mxlator_Tovar";
extern const char kTovarRegistrationInfo[];

XlatorInterface* createDefaultXlator(const char* name, const char* registrationInfo,
                                     Result* status);
XlatorInterface* createLuaXlator(const char* name, const char* registrationInfo, Result* status);

}  // namespace zuxlator
