/*
 * Builds an error context for the translator and renders it as text. The Item factories fill the
 * kind, key and value of each ordered_data entry. buildStatus tags a status with the code and
 * location, adds this driver's translator section and appends the items through addItem, whose
 * returned cursor feeds the next call. describeCode and describeItems pass either the bare code or
 * that context to MxlWrapper and turn a negative result into kNoDescription.
 */
#include "tovarerr/ErrorText.h"

#include <cctype>
#include <utility>

#include "zuerr/Json.h"
#include "zuerr/Status.h"
#include "zuerr/Raise.h"
#include "zuxlator/MxlWrapper.h"

namespace tovarerr {

Item Item::usage(std::string key, std::string value) {
    Item i;
    i.key = std::move(key);
    i.values.push_back(std::move(value));
    return i;
}

Item Item::usage(std::string key, std::int32_t value) {
    Item i;
    i.key = std::move(key);
    // A number item keeps values empty; only n is written.
    i.number = true;
    i.n = value;
    return i;
}

Item Item::usageList(std::string key, std::vector<std::string> values) {
    Item i;
    i.key = std::move(key);
    i.values = std::move(values);
    i.list = true;
    return i;
}

Item Item::elaboration(std::string key) {
    Item i;
    i.kind = Kind::Elaboration;
    i.key = std::move(key);
    return i;
}

Item Item::header(std::string key) {
    Item i;
    i.kind = Kind::Header;
    i.key = std::move(key);
    return i;
}

namespace {

// Writes one item as an unnamed object at cursor (inside "ordered_data"); returns the
// cursor on the array's closing bracket, or null when the context cannot grow.
char* addItem(zuerr::Status& status, char* list, const Item& item) {
    char* obj = zuerr::addObject(status, list, nullptr);
    // Every item carries a type and its key under "usage"; only usage items also get a value and a
    // value_type.
    const char* type = item.kind == Item::Kind::Usage         ? "usage"
                       : item.kind == Item::Kind::Elaboration ? "elaboration"
                                                              : "header";
    obj = zuerr::addString(status, obj, "type", type);
    obj = zuerr::addString(status, obj, "usage", item.key.c_str());
    if (item.kind == Item::Kind::Usage) {
        if (item.number) {
            obj = zuerr::addInt(status, obj, "value", item.n);
        } else if (item.list || item.values.size() != 1) {
            char* arr = zuerr::addArray(status, obj, "value");
            for (const std::string& v : item.values)
                arr = zuerr::addString(status, arr, nullptr, v.c_str());
            // The array cursor rests on its closing bracket; one past it resumes inside the
            // enclosing object.
            obj = arr ? arr + 1 : nullptr;
        } else {
            obj = zuerr::addString(status, obj, "value", item.values.front().c_str());
        }
        // The value_type is "string" even when the value was written as a number.
        obj = zuerr::addString(status, obj, "value_type", "string");
    }
    // Stepping past the object's closing brace leaves the cursor in ordered_data for the next
    // item.
    return obj ? obj + 1 : nullptr;
}

}  // namespace

namespace {

// A status holding code (merging rule of zuerr::Status) with the items in this driver's
// translator section. Tagging never throws; what does not fit is dropped.
zuerr::Status buildStatus(std::int32_t code, const char* constant, const char* file, int line,
                          const std::vector<Item>& items) {
    zuerr::Status status;
    // The translator section is added once, below, with the items in it.
    if (!zuerr::tagError(status, code, constant, file, line, {}, {}, nullptr)) return status;
    char* list =
        zuerr::addTranslatorSection(status, zuerr::kTovarTranslator, &zuerr::initTovarTranslator);
    for (const Item& item : items) {
        // Once a write fails, no later item is tried, so the items written before it keep their
        // order and the rest are dropped.
        if (list == nullptr) break;
        list = addItem(status, list, item);
    }
    return status;
}

}  // namespace

std::string describeCode(std::int32_t code, std::uint32_t language, std::uint32_t flags) {
    std::string text;
    zuerr::Status result;
    miivi::MxlWrapper().describeStatusCode(code, language, flags, text, result);
    // A negative result code means the translator failed, and any text it produced is discarded.
    if (result.code() < 0) return kNoDescription;
    return text;
}

std::string describeItems(std::int32_t code, const std::vector<Item>& items, std::uint32_t language,
                          std::uint32_t flags) {
    // The context's constant is the literal "status" and its location is this line, not the
    // caller's.
    const zuerr::Status status = buildStatus(code, "status", __FILE__, __LINE__, items);
    std::string text;
    zuerr::Status result;
    miivi::MxlWrapper().translate(status, language, flags, text, result);
    if (result.code() < 0) return kNoDescription;
    return text;
}

std::string joinDescription(const std::string& base, const std::string& details) {
    if (details.empty()) return base;
    if (base.empty()) return details;
    // "Bad value" and "Key: x" join as "Bad value\n\nKey: x".
    return base + "\n\n" + details;
}

int languageOfCode(const std::string& code) {
    static const char* const kCodes[] = {"en", "fr", "de", "jp", "ko", "ch"};
    std::string l = code;
    // Lowercased byte by byte, so "FR" and "Fr" both give 1.
    for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The index into kCodes is the language number, from 0 for "en" to 5 for "ch".
    for (int i = 0; i < 6; ++i)
        if (l == kCodes[i]) return i;
    return -1;
}

}  // namespace tovarerr
