#include "DriverSetupTags.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "SimStatus.h"

namespace simbackend {

namespace {

std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

Detail tagOf(const std::string& tag) { return Detail::of("kUsageTypeDriverSetupTag", tag); }

std::int64_t integer(const std::string& tag, const std::string& value) {
    char* end = nullptr;
    long long v = std::strtoll(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || v <= 0) {
        fail(kErrInvalidValue,
             "The DriverSetup entry \"" + tag + ":" + value + "\" needs a positive whole number.",
             {Detail::explanation("kAuxTermSimSetupPositiveWholeNumber"), tagOf(tag),
              Detail::of("kUsageTypeValue", value)});
    }
    return v;
}

}  // namespace

SimSetup parseSimSetup(const std::string& text) {
    SimSetup setup;
    std::vector<std::string> seen;  // the simulator's tags given so far
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t semi = text.find(';', pos);
        std::string entry =
            text.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos);
        pos = semi == std::string::npos ? text.size() + 1 : semi + 1;
        if (trim(entry).empty()) continue;
        std::size_t colon = entry.find(':');
        if (colon == std::string::npos) {
            fail(kErrBadOptionValue,
                 "The DriverSetup entry \"" + trim(entry) +
                     "\" is not a tag and a value separated by ':' (such as \"Model:7302\").",
                 {Detail::explanation("kAuxTermSimSetupNotTagAndValue"),
                  Detail::of("kUsageTypeDriverSetupEntry", trim(entry))});
        }
        std::string tag = trim(entry.substr(0, colon));
        std::string value = trim(entry.substr(colon + 1));
        std::string key = lower(tag);
        if (key == "model" || key == "capture" || key == "capturelength" || key == "language") {
            if (value.empty())
                fail(kErrBadOptionValue, "The DriverSetup entry \"" + tag + "\" has no value.",
                     {Detail::explanation("kSidlNoValue"), tagOf(tag)});
            if (std::find(seen.begin(), seen.end(), key) != seen.end())
                fail(kErrBadOptionValue, "The DriverSetup entry \"" + tag + "\" is given twice.",
                     {Detail::explanation("kSidlRepeatedTag"), tagOf(tag)});
            seen.push_back(key);
        }
        if (key == "model") {
            setup.modelText = value;
            std::string digits = value;
            // Accept "7302" as well as a prefixed form such as "PXI-7302".
            std::size_t d = digits.find_last_not_of("0123456789");
            if (d != std::string::npos) digits = digits.substr(d + 1);
            // A model name without a number ("Harbor Rev B 325") is looked up by name.
            if (!digits.empty()) setup.model = static_cast<int>(integer(tag, digits));
        } else if (key == "capture") {
            setup.capturePath = value;
        } else if (key == "capturelength") {
            setup.captureLength = integer(tag, value);
        } else if (key == "capturerate") {
            char* end = nullptr;
            double rate = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || !(rate >= 1.0 && rate <= 4e9)) {
                fail(kErrInvalidValue,
                     "The DriverSetup entry \"" + tag + ":" + value +
                         "\" needs a rate from 1 to 4e9 samples per second.",
                     {Detail::explanation("kAuxTermSimSetupCaptureRate"), tagOf(tag),
                      Detail::of("kUsageTypeValue", value), Detail::of("kUsageTypeMinimum", "1"),
                      Detail::of("kUsageTypeMaximum", "4e9")});
            }
            setup.captureRate = rate;
        } else if (key == "analog") {
            if (lower(value) != "real" && lower(value) != "ideal") {
                fail(kErrInvalidValue,
                     "The DriverSetup entry \"" + tag + ":" + value +
                         "\" needs \"real\" or \"ideal\".",
                     {Detail::explanation("kAuxTermSimSetupValueNotValid"), tagOf(tag),
                      Detail::of("kUsageTypeValue", value),
                      Detail::list("kUsageTypeValidValues", {"real", "ideal"})});
            }
            setup.analogReal = lower(value) == "real";
        } else if (key == "language") {
            // Texts would silently come in English for a code that names no language.
            static const char* const kCodes[] = {"en", "fr", "de", "jp", "ko", "ch"};
            if (std::find(std::begin(kCodes), std::end(kCodes), lower(value)) == std::end(kCodes)) {
                fail(kErrBadOptionValue,
                     "The DriverSetup entry \"" + tag + ":" + value +
                         "\" names no language; use en, fr, de, jp, ko or ch.",
                     {Detail::explanation("kSidlInvalidLanguage"), tagOf(tag),
                      Detail::of("kUsageTypeValue", value),
                      Detail::list("kUsageTypeValidValues",
                                   std::vector<std::string>(std::begin(kCodes), std::end(kCodes)))});
            }
        }
    }
    return setup;
}

}  // namespace simbackend
