#include "option_text.h"

#include <cctype>

#include "platform/CodePage.h"

namespace tovarcli {

namespace {

std::string trimmed(const std::string& text) {
    const std::size_t from = text.find_first_not_of(" \t");
    if (from == std::string::npos) return "";
    return text.substr(from, text.find_last_not_of(" \t") - from + 1);
}

std::string trimmedRight(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

// Position of the DriverSetup value (after "DriverSetup" and '='), npos when none.
std::size_t driverSetupStart(const std::string& options) {
    const std::size_t at = lowerCase(options).find("driversetup");
    if (at == std::string::npos) return std::string::npos;
    std::size_t from = at + 11;
    while (from < options.size() && options[from] == ' ') ++from;
    if (from >= options.size() || options[from] != '=') return std::string::npos;
    return from + 1;
}

}  // namespace

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool driverSetupValue(const std::string& options, const std::string& tag, std::string& value) {
    std::size_t pos = driverSetupStart(options);
    if (pos == std::string::npos) return false;
    // The DriverSetup value runs to the end of the option string; entries
    // are tag:value, separated by ';'.
    const std::string wanted = lowerCase(tag);
    while (pos <= options.size()) {
        std::size_t end = options.find(';', pos);
        if (end == std::string::npos) end = options.size();
        const std::string entry = options.substr(pos, end - pos);
        const std::size_t colon = entry.find(':');
        if (colon != std::string::npos && lowerCase(trimmed(entry.substr(0, colon))) == wanted) {
            value = trimmed(entry.substr(colon + 1));
            return true;
        }
        pos = end + 1;
    }
    return false;
}

std::string optionLanguage(const std::string& options) {
    std::string code;
    return driverSetupValue(options, "Language", code) ? lowerCase(code) : "";
}

std::string withDriverSetup(const std::string& options, const std::string& entries) {
    std::string result = trimmedRight(options);
    if (driverSetupStart(result) != std::string::npos) {
        const char last = result.back();
        if (last != '=' && last != ';') result += ';';
        return result + entries;
    }
    if (!result.empty()) result += ", ";
    return result + "DriverSetup=" + entries;
}

namespace {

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
    return platform::codePageToUtf8(codePage, text, converted) ? converted : text;
}

}  // namespace tovarcli
