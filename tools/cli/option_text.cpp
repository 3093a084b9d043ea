/*
 * Reads and extends the DriverSetup part of a driver option string, and turns driver message text
 * into UTF-8. driverSetupStart finds the value that follows the case-insensitive "DriverSetup"
 * keyword, optional spaces and '='. Both driverSetupValue and withDriverSetup build on it, and
 * they treat everything from there to the end of the string as that value. messageToUtf8 returns
 * valid UTF-8 unchanged and converts anything else from a code page chosen by the language code.
 */
#include "option_text.h"

#include <cctype>

#include "platform/CodePage.h"
#include "zu/text/Text.h"

namespace tovarcli {

namespace {

// Position of the DriverSetup value (after "DriverSetup" and '='), npos when none.
std::size_t driverSetupStart(const std::string& options) {
    const std::size_t at = zu::text::findNoCase(options, "DriverSetup");
    if (at == std::string::npos) return std::string::npos;
    // Eleven is the length of "DriverSetup". In "Simulate=1, DriverSetup = Model:A", the spaces
    // after the keyword are skipped, and the result is the index just past '='. Blanks around each
    // entry are trimmed later.
    std::size_t from = at + 11;
    while (from < options.size() && options[from] == ' ') ++from;
    if (from >= options.size() || options[from] != '=') return std::string::npos;
    return from + 1;
}

}  // namespace

bool driverSetupValue(const std::string& options, const std::string& tag, std::string& value) {
    const std::size_t pos = driverSetupStart(options);
    if (pos == std::string::npos) return false;
    // The DriverSetup value runs to the end of the option string.
    for (const zu::text::SetupEntry& e : zu::text::splitDriverSetup(options.substr(pos))) {
        // Entries without a colon are ignored, and the tag is compared after trimming and without
        // regard to case. The first matching entry wins, so a later duplicate tag is never seen.
        if (e.hasColon() && zu::text::equalsNoCase(zu::text::trimSpacesTabs(e.tag()), tag)) {
            value = zu::text::trimSpacesTabs(e.value());
            return true;
        }
    }
    return false;
}

std::string optionLanguage(const std::string& options) {
    std::string code;
    // Lower-casing the code lets "FR" and "fr" compare equal wherever the caller checks languages.
    return driverSetupValue(options, "Language", code) ? zu::text::lowerAscii(code) : "";
}

std::string withDriverSetup(const std::string& options, const std::string& entries) {
    // Trailing spaces are trimmed first so that back() sees the last real character. back() is
    // called only after a DriverSetup keyword has been found, so the string is not empty at that
    // point.
    std::string result = zu::text::trimSpaceRight(options);
    if (driverSetupStart(result) != std::string::npos) {
        const char last = result.back();
        // Joins entries with ';'. For example, "DriverSetup=Model:A" plus "Capture:x" gives
        // "DriverSetup=Model:A;Capture:x". After a bare "DriverSetup=", no separator is added.
        if (last != '=' && last != ';') result += ';';
        return result + entries;
    }
    // With no DriverSetup present, "Simulate=1" becomes "Simulate=1, DriverSetup=entries", and an
    // empty option string becomes just "DriverSetup=entries".
    if (!result.empty()) result += ", ";
    return result + "DriverSetup=" + entries;
}

namespace {

// Accepts text whose lead bytes follow the 1-, 2-, 3- or 4-byte UTF-8 patterns and whose
// continuation bytes all have the form 10xxxxxx. Any other lead byte fails.
bool isUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra;
        if (c < 0x80) {
            extra = 0;
        } else if ((c >> 5) == 0x6) {
            extra = 1;
        } else if ((c >> 4) == 0xE) {
            extra = 2;
        } else if ((c >> 3) == 0x1E) {
            extra = 3;
        } else {
            return false;
        }
        // A sequence cut short by the end of the text fails. For example, in a 2-byte text whose
        // second byte is a 2-byte lead, i + 1 >= 2 is true, so the result is false before any
        // out-of-range read.
        if (i + extra >= text.size() && extra != 0) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return false;
        }
        i += extra + 1;
    }
    return true;
}

}  // namespace

std::string messageToUtf8(const std::string& text, const std::string& languageCode) {
    if (isUtf8(text)) return text;
    const unsigned codePage =
        languageCode == "jp" ? platform::kCodePageJapanese : platform::kCodePageWestern;
    std::string converted;
    // If the conversion fails, the original bytes are returned unchanged rather than an empty
    // string.
    return platform::codePageToUtf8(codePage, text, converted) ? converted : text;
}

}  // namespace tovarcli
