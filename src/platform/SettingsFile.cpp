/*
 * Answers registry lookups by scanning the settings text line by line, comparing key paths and
 * value names in canonical form. The scan stops at the first matching entry, so later duplicates
 * are never seen. It also tells a missing key apart from a missing value.
 */
#include "platform/SettingsFile.h"

#include "zu/text/Text.h"

namespace platform::settings {

namespace {

using zu::text::lowerAscii;
using zu::text::trim;

std::string canonicalName(const std::string& name) {
    std::string out;
    for (char c : name) out += lowerAscii(c);
    // "@" names the empty default value, so "@" and "" compare equal.
    return out == "@" ? std::string() : out;
}

}  // namespace

std::string canonicalKey(const std::string& key) {
    std::string out;
    for (char c : key) out += (c == '/') ? '\\' : lowerAscii(c);
    size_t b = out.find_first_not_of('\\');
    if (b == std::string::npos) return {};
    size_t e = out.find_last_not_of('\\');
    // Only separators at the ends are dropped. For example, "/A/b//" becomes "a\b", while "a//b"
    // keeps both inner separators.
    return out.substr(b, e - b + 1);
}

RegistryResult lookup(std::istream& in, const std::string& keyPath, const std::string* valueName,
                      std::string* value) {
    const std::string wantKey = canonicalKey(keyPath);
    const std::string wantName = valueName ? canonicalName(*valueName) : std::string();
    bool keyFound = false;
    bool inKey = false;
    std::string line;
    while (std::getline(in, line)) {
        std::string t = trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t[0] == '[') {
            // A header without a closing bracket ends the current section without starting
            // another.
            if (t.back() != ']') {
                inKey = false;
                continue;
            }
            inKey = canonicalKey(t.substr(1, t.size() - 2)) == wantKey;
            keyFound = keyFound || inKey;
            // For a presence test, the first matching header gives the answer.
            if (inKey && !valueName) return RegistryResult::Ok;
            continue;
        }
        if (!inKey) continue;
        size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        if (canonicalName(trim(t.substr(0, eq))) != wantName) continue;
        std::string v = trim(t.substr(eq + 1));
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        *value = v;
        return RegistryResult::Ok;
    }
    // keyFound survives later sections, so a value absent from every matching section gives
    // ValueMissing.
    return keyFound ? RegistryResult::ValueMissing : RegistryResult::KeyMissing;
}

}  // namespace platform::settings
