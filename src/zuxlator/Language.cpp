/*
 * Maps a language number's low byte to its error directory and code page through a fixed table,
 * and converts text between that code page and UTF-8. ASCII text is copied unchanged. Code page
 * 1252 text limited to ASCII and U+00A0 to U+00FF is converted here by direct byte arithmetic. Any
 * other text goes to the platform converter.
 */
#include "zuxlator/Language.h"

#include <utility>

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

// Keeps the table and kLanguageCount in step, since callers elsewhere check low bytes against
// kLanguageCount.
static_assert(sizeof kLanguages / sizeof kLanguages[0] == kLanguageCount, "language table");

const LanguageInfo* lookup(uint32_t language, Result& status, int line) {
    // Only the low byte selects the language and higher bits are ignored here; for example, 0x0102
    // picks entry 2, German.
    uint32_t index = language & 0xFF;
    if (index < sizeof kLanguages / sizeof kLanguages[0]) return &kLanguages[index];
    // line is the caller's __LINE__, so the failure points at the public function that asked.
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

// Code page 1252 agrees with Latin-1 from 0xA0 to 0xFF (U+00A0 to U+00FF): text made of
// ASCII and those characters is converted here; any other text goes to the platform's
// converter (false: not converted).
bool latin1ToUtf8(const std::string& in, std::string& out) {
    std::string result;
    result.reserve(in.size() + in.size() / 4);
    for (unsigned char c : in) {
        if (c < 0x80) {
            result += char(c);
        } else if (c >= 0xA0) {
            // Two-byte UTF-8; for example, 0xE9 becomes C3 A9.
            result += char(0xC0 | (c >> 6));
            result += char(0x80 | (c & 0x3F));
        } else {
            // Bytes 0x80 to 0x9F are where 1252 differs from Latin-1, so such text is left to the
            // platform.
            return false;
        }
    }
    out = std::move(result);
    return true;
}

bool utf8ToLatin1(const std::string& in, std::string& out) {
    std::string result;
    result.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            result += char(c);
            continue;
        }
        // U+00A0 to U+00FF: C2 A0..BF and C3 80..BF.
        const unsigned char d = i + 1 < in.size() ? static_cast<unsigned char>(in[i + 1]) : 0;
        // Only lead bytes C2 and C3 encode U+00A0 to U+00FF. Any other non-ASCII sequence, or a
        // lead byte at the very end (d is 0), sends the text to the platform.
        if (!((c == 0xC2 && d >= 0xA0 && d <= 0xBF) || (c == 0xC3 && d >= 0x80 && d <= 0xBF)))
            return false;
        // For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, and C2 A0 gives 0x80 | 0x20 = 0xA0.
        result += char(((c & 0x03) << 6) | (d & 0x3F));
        ++i;
    }
    out = std::move(result);
    return true;
}

}  // namespace

std::string convertLangToDir(uint32_t language, Result& status) {
    const LanguageInfo* info = lookup(language, status, __LINE__);
    // An invalid language gives "" with status already failed.
    return info ? info->dir : "";
}

unsigned codePageOf(uint32_t language, Result& status) {
    const LanguageInfo* info = lookup(language, status, __LINE__);
    return info ? info->codePage : 1252;
}

bool mbsToUtf8(uint32_t language, const std::string& in, std::string& out, Result& status) {
    // Looked up before the ASCII test, so an invalid language always sets status, even for ASCII
    // text.
    unsigned cp = codePageOf(language, status);
    if (isAscii(in)) {
        out = in;
        return true;
    }
    // The direct conversion is tried first for 1252. When it returns false, the platform converter
    // still gets the text.
    if (cp == platform::kCodePageWestern && latin1ToUtf8(in, out)) return true;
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
    // Same order in reverse: the direct Latin-1 path first, then the platform for anything it
    // declines.
    if (cp == platform::kCodePageWestern && utf8ToLatin1(in, out)) return true;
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
