#include "option_text.h"

#include <cctype>

#include "platform/CodePage.h"

namespace tovarcli {

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmedRight(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

}  // namespace

std::string optionLanguage(const std::string& options) {
    const std::string lower = lowerCase(options);
    const std::size_t at = lower.find("language:");
    if (at == std::string::npos) return "";
    std::size_t from = at + 9;
    while (from < lower.size() && lower[from] == ' ') ++from;
    std::string code;
    while (from < lower.size() && std::isalpha(static_cast<unsigned char>(lower[from]))) {
        code += lower[from++];
    }
    return code;
}

std::string withDriverSetup(const std::string& options, const std::string& entries) {
    std::string result = trimmedRight(options);
    const std::size_t at = lowerCase(result).find("driversetup");
    if (at != std::string::npos && result.find('=', at) != std::string::npos) {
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
