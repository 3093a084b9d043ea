// The local translators and the built-in default translator.

#include <cstring>

#include "zuxlator/ErrorFiles.h"
#include "zuxlator/Json.h"
#include "zuxlator/Language.h"
#include "zuxlator/Paths.h"
#include "zuxlator/Xlator.h"

namespace zuxlator {

// Registration info of the Lua translator, as JSON text: the translator kind and its settings,
// whose directories still hold the $_zuShared32Dir variable in unexpanded form.
const char kTovarRegistrationInfo[] =
    "{\"zuxlatorlua_xlator\":\"mxlator\",\"zuxlatorlua_settings\":{\"driverName\":\"Tovar\","
    "\"zuSharedErrorsDir\":\"$_zuShared32Dir/Errors\",\"MIErrorsDir\":\"$_zuShared32Dir/"
    "MIerrors\"}}";

namespace {

// The default translator is one static record, so destroying it has nothing to free.
void destroyNothing(XlatorInterface*) {}

// Static description from <shared dir>/Errors/<language>, then from English.
char* defaultGetStaticDesc(XlatorInterface*, int32_t code, uint32_t language, AllocateFn allocate,
                           void* allocContext, Result* status) {
    std::string shared;
    // When the shared directory cannot be resolved, the lookup has already written its failure to
    // status.
    if (!lookupVariable(kDefaultXlatorName, "_zuShared32Dir", shared, *status)) return nullptr;
    // The directory is "Errors", as the scripts spell it (file names are case-sensitive here).
    std::string dir = shared + "/Errors";

    std::string desc;
    uint32_t foundIn = language;
    // The search keeps its own Result, so a miss in the requested language can be cleared before
    // the English retry.
    Result search;
    bool found = findErrorDescriptionFromErrorsDir(dir, code, language, desc, search);
    // Language 0 is English. For example, a miss in language 7 retries in 0, and foundIn becomes
    // 0.
    if (!found && language != 0) {
        search.clear();
        foundIn = 0;
        found = findErrorDescriptionFromErrorsDir(dir, code, 0, desc, search);
    }
    // An error from either search wins over a miss. It is merged into status, so an earlier error
    // there is kept.
    if (search.isError()) {
        status->merge(search);
        return nullptr;
    }
    if (!found) {
        ZUXLATOR_FAIL(*status, kErrResourceNotFound, "zuxlator_debug",
                      json::ObjectWriter()
                          .str("debug", "couldn't find description for code")
                          .num("code", code)
                          .num("lang", language)
                          .done());
        return nullptr;
    }
    std::string utf8;
    // The text is converted with the language it was actually found in, not the one asked for.
    if (!mbsToUtf8(foundIn, desc, utf8, *status)) return nullptr;
    // Size plus one keeps the terminating NUL. A failed allocate sets status itself and returns
    // null.
    char* out = static_cast<char*>(allocate(nullptr, utf8.size() + 1, allocContext, status));
    if (out) std::memcpy(out, utf8.c_str(), utf8.size() + 1);
    return out;
}

// No getDynamicDesc, so this translator answers only static descriptions.
XlatorInterface gDefaultXlator = {sizeof(XlatorInterface), destroyNothing, defaultGetStaticDesc,
                                  nullptr};

const TranslatorFactoryEntry kLocalTranslators[] = {
    {kTovarXlatorName, kTovarRegistrationInfo, createLuaXlator},
    {kDefaultXlatorName, "{}", createDefaultXlator},
};

}  // namespace

// Name and registration info are ignored, and every call returns the same static record.
XlatorInterface* createDefaultXlator(const char*, const char*, Result*) { return &gDefaultXlator; }

const TranslatorFactoryEntry* localTranslators(size_t& count) {
    // Two entries, in table order.
    count = sizeof kLocalTranslators / sizeof kLocalTranslators[0];
    return kLocalTranslators;
}

}  // namespace zuxlator
