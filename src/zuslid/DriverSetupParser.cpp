/*
 * Parses DriverSetup text of the form "tag:value;tag:value" into an ordered list of tag/value
 * pairs, and pulls the DriverSetup and Language parts out of an option string. addTag registers
 * expected tags with empty values before parse. parse then fills them: strict mode rejects unknown
 * tags, and the other mode appends them. getString reads values only once parse has succeeded.
 * Each method returns early when status already holds an error, and problems are reported by
 * tagging status with bad-option or internal-use codes.
 */
#include "zuslid/DriverSetupParser.h"

#include "zuerr/Raise.h"
#include "zu/dsc/Utf8.h"
#include "zu/text/Text.h"
#include "zuslid/utilities/parserStringUtils.h"

namespace zuslid {

namespace {

const char kFile[] = "zuslid/DriverSetupParser";

// Only errors stop processing; a warning (positive code) lets the methods run on.
bool failed(const zuerr::Status& status) { return status.code() < 0; }

// `tag`, when given, is the DriverSetup tag the message is about.
void badOption(zuerr::Status& status, int line, const char* usage,
               const std::string* tag = nullptr) {
    // Three forms: no elaboration, a usage elaboration, or a usage elaboration plus a usage entry
    // naming the offending tag.
    if (usage == nullptr) {
        zuerr::tagError(status, kErrorBadOptionValue, kBadOptionValueConstant, kFile, line);
    } else if (tag == nullptr) {
        zuerr::tagError(status, kErrorBadOptionValue, kBadOptionValueConstant, kFile, line, {},
                        {{{"type", "elaboration"}, {"usage", usage}}});
    } else {
        zuerr::tagError(status, kErrorBadOptionValue, kBadOptionValueConstant, kFile, line, {},
                        {{{"type", "elaboration"}, {"usage", usage}},
                         {{"type", "usage"},
                          {"usage", "kUsageTypeDriverSetupTag"},
                          {"value", *tag},
                          {"value_type", "string"}}});
    }
}

void internalFault(zuerr::Status& status, int line) {
    zuerr::tagError(status, kErrorInternalUse, kInternalUseConstant, kFile, line);
}

}  // namespace

std::vector<std::pair<std::string, std::string>>::iterator DriverSetupParser::find(
    const std::string& tag) {
    // Linear search returning the first matching tag; the list keeps insertion order.
    for (auto it = tags_.begin(); it != tags_.end(); ++it)
        if (zu::dsc::equalsNoCase(it->first, tag)) return it;  // tags: Unicode case folding
    return tags_.end();
}

void DriverSetupParser::addTag(const char* tag, zuerr::Status& status) {
    if (failed(status)) return;
    std::string t = trim(tag ? tag : "");
    // Registering an empty or already registered tag is a caller error.
    if (t.empty() || find(t) != tags_.end()) return internalFault(status, __LINE__);
    tags_.emplace_back(t, std::string());
}

int32_t DriverSetupParser::getString(const char* tag, char* buffer, int32_t bufferSize, bool& found,
                                     zuerr::Status& status) {
    found = false;
    if (failed(status)) return 0;
    if (!parsed_) {
        internalFault(status, __LINE__);
        return 0;
    }
    auto it = find(trim(tag ? tag : ""));
    if (it == tags_.end()) {
        internalFault(status, __LINE__);
        return 0;
    }
    const std::string& value = it->second;
    // An empty value means the tag was not supplied: found stays false and 0 is returned.
    if (value.empty()) return 0;
    found = true;
    int32_t length = static_cast<int32_t>(value.size());
    // bufferSize must exceed the length to leave room for the NUL. Example: value "abc" with
    // bufferSize 3 returns 4, the size needed; with bufferSize 4 it copies and returns 3.
    if (buffer == nullptr || bufferSize <= length) return length + 1;
    copyTruncated(value, buffer, static_cast<size_t>(bufferSize));
    return length;
}

void DriverSetupParser::extractDriverSetup(const char* optionString, std::string& driverSetup,
                                           zuerr::Status& status) {
    driverSetup.clear();
    if (failed(status) || optionString == nullptr) return;
    std::string options = trim(optionString);
    if (options.empty()) return;
    // Text without '=' is taken to be the DriverSetup value itself.
    if (options.find('=') == std::string::npos) {
        driverSetup = options;
        return;
    }
    size_t key = findNoCase(options, "DriverSetup");
    if (key == std::string::npos) return;
    size_t eq = options.find('=', key);
    if (eq == std::string::npos) return;
    size_t comma = options.find(',', eq + 1);
    // Example: "Simulate=1, DriverSetup=Model:X;Trace:1, Cache=0" gives "Model:X;Trace:1".
    driverSetup =
        options.substr(eq + 1, comma == std::string::npos ? std::string::npos : comma - eq - 1);
}

void DriverSetupParser::extractLanguage(const char* optionString, char* language, char* stripped,
                                        zuerr::Status& status) {
    // language is cleared before the status check, so it is always defined on return.
    if (language != nullptr) language[0] = '\0';
    if (failed(status)) return;
    if (optionString == nullptr) {
        if (stripped != nullptr) stripped[0] = '\0';
        return;
    }
    const std::string options = optionString;
    // stripped first receives the whole option string, so it holds that string unchanged on every
    // early return below.
    if (stripped != nullptr) copyTruncated(options, stripped, kStrippedSize);

    std::string setup;
    extractDriverSetup(optionString, setup, status);
    setup = trim(setup);

    size_t pos = findNoCase(setup, "Language");
    if (pos == std::string::npos) return;
    // Rejects a "Language" that is part of another word: "a; Language:en" is accepted, but
    // "a;MyLanguage:x" and "MyLanguage:x" are not.
    if (pos != 0) {
        // Only at an entry boundary: the nearest ";" before it, then only
        // spaces and semicolons.
        size_t semi = setup.rfind(';', pos - 1);
        if (semi == std::string::npos) return;
        for (size_t i = semi + 1; i < pos; ++i)
            if (setup[i] != ' ' && setup[i] != ';') return;
    }
    // 8 is the length of "Language".
    size_t colon = pos + 8;
    while (colon < setup.size() && setup[colon] == ' ') ++colon;
    if (colon >= setup.size() || setup[colon] != ':') return;

    size_t end = setup.find(';', colon + 1);
    std::string value = trim(
        setup.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1));
    // The entry length counts its trailing ';'. Example: "Language:en" has pos 0 and length 11
    // equal to the setup size, so it is whole; in "Model:X;Language:en", length 11 is less than
    // 19, so it is not.
    size_t entryLength = end == std::string::npos ? setup.size() - pos : end - pos + 1;
    bool wholeSetup = entryLength >= setup.size();
    if (language != nullptr) copyTruncated(value, language, kLanguageSize);
    if (stripped == nullptr) return;

    std::string result = options;
    // When other entries remain, only the Language entry and its ';' are erased from the option
    // string.
    if (!wholeSetup) {
        size_t from = findNoCase(result, "Language");
        if (from != std::string::npos) {
            size_t to = result.find(';', from);
            result.erase(from, to == std::string::npos ? std::string::npos : to - from + 1);
        }
    } else {
        size_t from = findNoCase(result, "DriverSetup");
        // With no "DriverSetup" key, the option string is the setup itself, so erasing from 0
        // empties it. Example: "DriverSetup=Language:de, Simulate=1" becomes " Simulate=1".
        if (from == std::string::npos) from = 0;
        size_t to = result.find(',', from);
        result.erase(from, to == std::string::npos ? std::string::npos : to - from + 1);
    }
    copyTruncated(result, stripped, kStrippedSize);
}

void DriverSetupParser::parse(const char* text, bool strict, zuerr::Status& status) {
    if (failed(status)) return;
    std::string setup = trim(text ? text : "");
    // Empty text counts as parsed with no values, so getString later finds every tag unset.
    if (setup.empty()) {
        parsed_ = true;
        return;
    }
    // An '=' means a whole option string was passed instead of the DriverSetup value.
    if (setup.find('=') != std::string::npos)
        return badOption(status, __LINE__, "kSidlSetupContainsEqual");
    if (setup.find(':') == std::string::npos)
        return badOption(status, __LINE__, "kSidlSetupNotParsed");

    // A tag runs to the first ':', across entries without one ("a;b:c" has the tag "a;b").
    std::string pending;
    for (const zu::text::SetupEntry& entry : zu::text::splitDriverSetup(setup)) {
        if (!entry.hasColon()) {
            pending += entry.text + ";";
            continue;
        }
        // Example: for "a;b:c", pending is "a;" and the tag becomes "a;b".
        std::string tag = trim(pending + entry.tag());
        std::string value = trim(entry.value());
        pending.clear();
        // An empty tag or value is reported without a usage elaboration.
        if (tag.empty() || value.empty()) return badOption(status, __LINE__, nullptr);

        auto it = find(tag);
        if (it == tags_.end()) {
            // Strict mode accepts only tags registered with addTag; the other mode keeps any
            // unknown tag with its value.
            if (strict) return badOption(status, __LINE__, "kSidlInvalidTag", &tag);
            tags_.emplace_back(tag, value);
        } else if (it->second.empty()) {
            it->second = value;
        } else {
            return badOption(status, __LINE__, "kSidlRepeatedTag", &tag);
        }
    }
    if (!pending.empty()) return badOption(status, __LINE__, nullptr);  // a tag without ':'
    // Only set when every entry passed, so getString after a failed parse reports an internal
    // fault.
    parsed_ = true;
}

}  // namespace zuslid
