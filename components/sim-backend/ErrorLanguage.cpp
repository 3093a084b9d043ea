#include "ErrorLanguage.h"

#include <cctype>
#include <map>
#include <mutex>
#include <utility>

#include "tovarerr/ErrorText.h"

namespace simbackend {

namespace {

std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace

int languageOfCode(const std::string& code) { return tovarerr::languageOfCode(code); }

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
    // Reading the error files costs far more than the rest of an error; the descriptions
    // are installed data, so each one is read once per process. Failures are not kept,
    // and the table stops growing at a bound (callers may ask for any code).
    constexpr std::size_t kMaxKept = 512;
    static std::mutex mutex;
    static std::map<std::pair<ViStatus, std::uint32_t>, std::string> kept;
    const auto key = std::make_pair(code, language);
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = kept.find(key);
        if (it != kept.end()) return it->second;
    }
    std::string text = tovarerr::describeCode(code, language);
    if (text != tovarerr::kNoDescription) {
        std::lock_guard<std::mutex> lock(mutex);
        if (kept.size() < kMaxKept) kept.emplace(key, text);
    }
    return text;
}

std::string describeDetails(ViStatus code, const std::vector<Detail>& details,
                            std::uint32_t language) {
    std::vector<tovarerr::Item> items;
    items.reserve(details.size());
    for (const Detail& d : details) {
        // The first sentence follows the description; a later one would run on from the
        // text before it, so it starts a line of its own.
        if (d.sentence)
            items.push_back(items.empty() ? tovarerr::Item::elaboration(d.key)
                                          : tovarerr::Item::header(d.key));
        else if (d.number)
            items.push_back(tovarerr::Item::usage(d.key, d.n));
        else if (d.values.size() == 1)
            items.push_back(tovarerr::Item::usage(d.key, d.values.front()));
        else
            items.push_back(tovarerr::Item::usageList(d.key, d.values));
    }
    zuerr::Status status = tovarerr::buildStatus(code, "status", __FILE__, __LINE__, items);
    return tovarerr::describeDetails(status, language);
}

}  // namespace simbackend
