/*
 * Turns the DriverSetup text into a SimSetup. Entries come from zu::text::splitDriverSetup; each
 * is trimmed and its tag lowercased, the tags the simulator knows have their values checked and
 * stored, and any other tag passes through unread. Every malformed entry ends in fail() with
 * Detail items naming the tag and value.
 */
#include "DriverSetupTags.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "SimStatus.h"
#include "zu/text/Text.h"

namespace simbackend {

namespace {

using zu::text::lowerAscii;
// Entries are trimmed of spaces and tabs only, as the driver's own option parser reads them.
const auto trim = zu::text::trimSpacesTabs;

Detail tagOf(const std::string& tag) { return Detail::of("kUsageTypeDriverSetupTag", tag); }

// The whole value must be consumed in base 10 and be above zero: "12x", "0" and "" all fail.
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
    // Only Model, Capture, CaptureLength and Language are checked for repeats; a repeated
    // CaptureRate or Analog keeps its last value.
    std::vector<std::string> seen;  // the simulator's tags given so far
    for (const zu::text::SetupEntry& e : zu::text::splitDriverSetup(text)) {
        const std::string& entry = e.text;
        // Blank entries, such as the one after a trailing ';', are skipped.
        if (trim(entry).empty()) continue;
        if (!e.hasColon()) {
            fail(kErrBadOptionValue,
                 "The DriverSetup entry \"" + trim(entry) +
                     "\" is not a tag and a value separated by ':' (such as \"Model:7302\").",
                 {Detail::explanation("kAuxTermSimSetupNotTagAndValue"),
                  Detail::of("kUsageTypeDriverSetupEntry", trim(entry))});
        }
        std::string tag = trim(e.tag());
        std::string value = trim(e.value());
        std::string key = lowerAscii(tag);
        // Empty values are rejected here for these four tags; an empty CaptureRate or Analog value
        // fails its own check below.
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
            // The negated range test also rejects NaN: "1e3" gives 1000 S/s, while "nan", "inf"
            // and "0.5" fail.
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
            // The comparison ignores case, so "REAL" and "Ideal" pass.
            if (lowerAscii(value) != "real" && lowerAscii(value) != "ideal") {
                fail(kErrInvalidValue,
                     "The DriverSetup entry \"" + tag + ":" + value +
                         "\" needs \"real\" or \"ideal\".",
                     {Detail::explanation("kAuxTermSimSetupValueNotValid"), tagOf(tag),
                      Detail::of("kUsageTypeValue", value),
                      Detail::list("kUsageTypeValidValues", {"real", "ideal"})});
            }
            // Once validated, any value other than "real" means ideal.
            setup.analogReal = lowerAscii(value) == "real";
        } else if (key == "language") {
            // Texts would silently come in English for a code that names no language.
            static const char* const kCodes[] = {"en", "fr", "de", "jp", "ko", "ch"};
            // The code is only checked here, case-insensitively, and is not stored in SimSetup;
            // sessionLanguage reads the Language entry from the setup text itself.
            if (std::find(std::begin(kCodes), std::end(kCodes), lowerAscii(value)) ==
                std::end(kCodes)) {
                fail(
                    kErrBadOptionValue,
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
