#include "zuxlator/Language.h"

#include "platform/CodePage.h"
#include "zuxlator/Json.h"

namespace zuxlator {

namespace {

struct LanguageInfo {
    const char* dir;
    unsigned codePage;
};

constexpr LanguageInfo kLanguages[] = {
    {"English", 1252}, {"French", 1252}, {"German", 1252},
    {"Japanese", 932}, {"Korean", 949},  {"ChineseS", 936},
};

static_assert(sizeof kLanguages / sizeof kLanguages[0] == kLanguageCount, "language table");

const LanguageInfo* lookup(uint32_t language, Result& status, int line) {
    uint32_t index = language & 0xFF;
    if (index < sizeof kLanguages / sizeof kLanguages[0]) return &kLanguages[index];
    status.fail(kErrInvalidParameter, errorConstantOf(kErrInvalidParameter), __FILE__, line,
                "zuxlator_debug",
                json::ObjectWriter()
                    .str("fderrorsparser", "invalid language")
                    .num("lang", language)
                    .done());
    return nullptr;
}

bool isAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

std::string convertLangToDir(uint32_t language, Result& status) {
    const LanguageInfo* info = lookup(language, status, __LINE__);
    return info ? info->dir : "";
}

unsigned codePageOf(uint32_t language, Result& status) {
    const LanguageInfo* info = lookup(language, status, __LINE__);
    return info ? info->codePage : 1252;
}

bool mbsToUtf8(uint32_t language, const std::string& in, std::string& out, Result& status) {
    unsigned cp = codePageOf(language, status);
    if (isAscii(in)) {
        out = in;
        return true;
    }
    if (!platform::codePageToUtf8(cp, in, out)) {
        ZUXLATOR_FAIL(status, kErrConversion, "zuxlator_debug",
                      json::ObjectWriter()
                          .str("debug", "code page to UTF-8 conversion failed")
                          .num("codePage", cp)
                          .num("lang", language)
                          .done());
        return false;
    }
    return true;
}

bool utf8ToMbs(uint32_t language, const std::string& in, std::string& out, Result& status) {
    unsigned cp = codePageOf(language, status);
    if (isAscii(in)) {
        out = in;
        return true;
    }
    if (!platform::utf8ToCodePage(cp, in, out)) {
        ZUXLATOR_FAIL(status, kErrConversion, "zuxlator_debug",
                      json::ObjectWriter()
                          .str("debug", "UTF-8 to code page conversion failed")
                          .num("codePage", cp)
                          .num("lang", language)
                          .done());
        return false;
    }
    return true;
}

}  // namespace zuxlator
