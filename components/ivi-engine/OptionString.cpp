/*
 * Turns an option string into canonical name/value items, merges configured items with a caller's,
 * and writes items back as text. parseOptionString walks the text left to right. It maps each name
 * through canonicalName, turns each boolean into "1" or "0" through parseBoolean, and stores items
 * with put so a repeated name keeps one slot; any error returns no items. mergeOptions lays caller
 * items over configured ones, folding DriverSetup values entry by entry through mergeDriverSetup,
 * and puts DriverSetup last for formatOptions.
 */
#include "OptionString.h"

#include <cctype>

namespace zuivi {

namespace {

const char* const kOptionNames[] = {"Simulate",   "RangeCheck",      "QueryInstrStatus",
                                    "Cache",      "RecordCoercions", "InterchangeCheck",
                                    "DriverSetup"};

// Returns the table's own spelling, so "simulate" or "SIMULATE" is stored as "Simulate"; nullptr
// marks an unknown name.
const char* canonicalName(const std::string& name) {
    for (const char* known : kOptionNames) {
        if (equalsNoCase(name, known)) return known;
    }
    return nullptr;
}

// A repeated name overwrites the value in its first slot: "Cache=1, Cache=0" yields one item
// Cache=0 at the first position.
void put(std::vector<OptionItem>& items, const OptionItem& item) {
    for (auto& existing : items) {
        if (existing.name == item.name) {
            existing.value = item.value;
            return;
        }
    }
    items.push_back(item);
}

}  // namespace

bool parseBoolean(const std::string& text, bool& value) {
    const std::string t = trim(text);
    if (t == "1" || equalsNoCase(t, "true") || equalsNoCase(t, "VI_TRUE")) {
        value = true;
        return true;
    }
    if (t == "0" || equalsNoCase(t, "false") || equalsNoCase(t, "VI_FALSE")) {
        value = false;
        return true;
    }
    return false;
}

OptionResult parseOptionString(const std::string& text) {
    OptionResult r;
    const std::string all = trim(text);
    // Blank text is a success with no items.
    if (all.empty()) return r;
    // With no '=' anywhere, e.g. "Model:X", the whole trimmed text becomes the DriverSetup value.
    if (all.find('=') == std::string::npos) {
        r.items.push_back({"DriverSetup", all});
        return r;
    }
    size_t pos = 0;
    while (pos < all.size()) {
        const size_t eq = all.find('=', pos);
        const size_t comma = all.find(',', pos);
        // The next segment has no '=' before its comma. An empty one, as from a trailing or
        // doubled comma, is skipped; any text there is a name without a value and fails the whole
        // parse.
        if (eq == std::string::npos || (comma != std::string::npos && comma < eq)) {
            const size_t end = comma == std::string::npos ? all.size() : comma;
            const std::string item = trim(all.substr(pos, end - pos));
            if (!item.empty()) {
                r.status = IVI_ERROR_MISSING_OPTION_VALUE;
                r.message = "Option '" + item + "' has no value.";
                r.items.clear();
                return r;
            }
            pos = end + 1;
            continue;
        }
        const std::string name = trim(all.substr(pos, eq - pos));
        if (name.empty()) {
            r.status = IVI_ERROR_MISSING_OPTION_NAME;
            r.message = "An option value has no name.";
            r.items.clear();
            return r;
        }
        const char* canon = canonicalName(name);
        if (canon == nullptr) {
            r.status = IVI_ERROR_BAD_OPTION_NAME;
            r.message = "Unknown option name '" + name + "'.";
            r.items.clear();
            return r;
        }
        // DriverSetup takes the rest of the text, commas included, so "DriverSetup=Model:X,
        // Cache=0" gives the value "Model:X, Cache=0" and parsing stops.
        if (std::string(canon) == "DriverSetup") {
            put(r.items, {canon, trim(all.substr(eq + 1))});
            break;
        }
        const size_t end = comma == std::string::npos ? all.size() : comma;
        const std::string value = trim(all.substr(eq + 1, end - eq - 1));
        bool b = false;
        if (!parseBoolean(value, b)) {
            r.status = IVI_ERROR_BAD_OPTION_VALUE;
            r.message =
                "Option '" + std::string(canon) + "' has the invalid value '" + value + "'.";
            r.items.clear();
            return r;
        }
        // Booleans are stored as "1" or "0" whatever spelling was given.
        put(r.items, {canon, b ? "1" : "0"});
        pos = end + 1;
    }
    return r;
}

// Each entry's key is its trimmed tag before ':' or the whole entry; a later entry with an equal
// key (ASCII case ignored) replaces the earlier text in place. Configured "Model:A;Trace:1" with
// caller "model:B;Port:2" gives "model:B;Trace:1;Port:2".
std::string mergeDriverSetup(const std::string& configured, const std::string& caller) {
    struct Entry {
        std::string key;  // the tag, or the whole entry when it has no ':'
        std::string text;
    };
    std::vector<Entry> entries;
    auto add = [&entries](const std::string& setup) {
        for (const zu::text::SetupEntry& entry : zu::text::splitDriverSetup(setup)) {
            const std::string text = trim(entry.text);
            if (text.empty()) continue;
            const size_t colon = text.find(':');
            const std::string key = colon == std::string::npos ? text : trim(text.substr(0, colon));
            bool replaced = false;
            for (Entry& e : entries) {
                if (equalsNoCase(e.key, key)) {
                    e.text = text;
                    replaced = true;
                    break;
                }
            }
            if (!replaced) entries.push_back({key, text});
        }
    };
    add(configured);
    add(caller);
    std::string out;
    for (const Entry& e : entries) out += (out.empty() ? "" : ";") + e.text;
    return out;
}

std::vector<OptionItem> mergeOptions(const std::vector<OptionItem>& configured,
                                     const std::vector<OptionItem>& caller) {
    std::vector<OptionItem> merged = configured;
    for (const auto& item : caller) {
        // A caller DriverSetup is merged into an existing one entry by entry; only when none
        // exists does put add it whole.
        if (item.name == "DriverSetup") {
            bool found = false;
            for (auto& existing : merged) {
                if (existing.name == "DriverSetup") {
                    existing.value = mergeDriverSetup(existing.value, item.value);
                    found = true;
                }
            }
            if (found) continue;
        }
        put(merged, item);
    }
    // DriverSetup must come last because its value is read to the end of the text when parsed
    // again.
    std::vector<OptionItem> ordered;
    for (const auto& item : merged)
        if (item.name != "DriverSetup") ordered.push_back(item);
    for (const auto& item : merged)
        if (item.name == "DriverSetup") ordered.push_back(item);
    return ordered;
}

std::string formatOptions(const std::vector<OptionItem>& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += ", ";
        out += item.name + "=" + item.value;
    }
    return out;
}

}  // namespace zuivi
