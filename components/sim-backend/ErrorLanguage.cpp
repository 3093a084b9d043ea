#include "ErrorLanguage.h"

#include <algorithm>
#include <cctype>

#include "zuxlator/MxlWrapper.h"
#include "zuerr/Status.h"

namespace simbackend {

namespace {

std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace

int languageOfCode(const std::string& code) {
    static const char* const kCodes[] = {"en", "fr", "de", "jp", "ko", "ch"};
    std::string l = code;
    for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int i = 0; i < 6; ++i)
        if (l == kCodes[i]) return i;
    return -1;
}

std::uint32_t sessionLanguage(ViSession vi) {
    ViChar setup[1024] = {};
    if (vi == 0 || Ivi_GetAttributeViString(vi, "", IVI_ATTR_DRIVER_SETUP, 0, sizeof setup, setup) < 0)
        return 0;
    std::string text = setup;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t semi = text.find(';', pos);
        std::string entry = text.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos);
        pos = semi == std::string::npos ? text.size() + 1 : semi + 1;
        std::size_t colon = entry.find(':');
        if (colon == std::string::npos) continue;
        std::string tag = trim(entry.substr(0, colon));
        for (char& c : tag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (tag != "language") continue;
        int language = languageOfCode(trim(entry.substr(colon + 1)));
        return language < 0 ? 0 : static_cast<std::uint32_t>(language);
    }
    return 0;
}

std::string describeStatus(ViStatus code, std::uint32_t language) {
    std::string text;
    zuerr::Status result;
    miivi::MxlWrapper().describeStatusCode(code, language, 0, text, result);
    if (result.code() < 0 || text.find("Error description not found") != std::string::npos) return "";
    return text;
}

}  // namespace simbackend
