#include "ErrorLanguage.h"

#include <cctype>
#include <map>
#include <mutex>
#include <utility>

#include "tovarerr/ErrorText.h"
#include "zu/text/Text.h"

namespace simbackend {

int languageOfCode(const std::string& code) { return tovarerr::languageOfCode(code); }

std::uint32_t sessionLanguage(ViSession vi) {
    ViChar setup[1024] = {};
    if (vi == 0 ||
        Ivi_GetAttributeViString(vi, "", IVI_ATTR_DRIVER_SETUP, 0, sizeof setup, setup) < 0)
        return 0;
    for (const zu::text::SetupEntry& e : zu::text::splitDriverSetup(setup)) {
        if (!e.hasColon()) continue;
        if (!zu::text::equalsNoCase(zu::text::trimSpacesTabs(e.tag()), "language")) continue;
        int language = languageOfCode(zu::text::trimSpacesTabs(e.value()));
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
    return tovarerr::describeItems(code, items, language);
}

}  // namespace simbackend
