/*
 * Reads the configuration file and turns its text into a Configuration of devices and components.
 * Parser walks the text one line at a time: it skips blank and comment lines, opens a section at
 * each "[device name]" or "[component name]" header, and fills the open section from "key = value"
 * entries. Each section is stored by finishSection when the next header arrives or the text ends.
 * Every problem throws ConfigError: read failures carry notFound set, and parse failures carry
 * "<origin>:<line>: <problem>".
 */
#include "sysconfig_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "platform/Files.h"
#include "zu/text/Text.h"

namespace zusys {

namespace {

// The file is read with a limit of kMaxFileSize + 1, so a result longer than kMaxFileSize is
// rejected as too large.
constexpr size_t kMaxFileSize = size_t(64) << 20;

using zu::text::lowerAscii;
using zu::text::trim;

class Parser {
public:
    Parser(const std::string& origin) : origin_(origin) {}

    // The message uses line_ as it is at the time of the call; finishSection first sets line_ back
    // to the header's line, so a missing key is reported at the header.
    [[noreturn]] void fail(const std::string& what) const {
        throw ConfigError(false, origin_ + ":" + std::to_string(line_) + ": " + what);
    }

    // line_ is 1-based and counts '\n'-separated lines. A final line without a newline is still
    // parsed, and a trailing newline adds no extra line. Each header closes the previous section
    // before it opens its own, and the finishSection after the loop stores the last section.
    Configuration run(const std::string& text) {
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            ++line_;
            std::string s = trim(text.substr(start, end - start));
            start = end + 1;
            // Comments are recognised only at the start of a trimmed line, so in "serial = A1 # x"
            // the value is "A1 # x".
            if (s.empty() || s[0] == '#' || s[0] == ';') continue;
            if (s[0] == '[') {
                finishSection();
                openSection(s);
            } else {
                entry(s);
            }
        }
        finishSection();
        return std::move(config_);
    }

private:
    enum class Kind { None, Device, Component };

    // s is never empty here, because run skips empty lines. For "[Device  dev1]", kind is "device"
    // (matched in any case) and name is "dev1" (kept as written). "[]" fails as an unknown kind.
    // Component names must be unique regardless of case; device names are not checked for
    // duplicates.
    void openSection(const std::string& s) {
        if (s.back() != ']') fail("section header without closing ']'");
        std::string inner = trim(s.substr(1, s.size() - 2));
        size_t sp = inner.find_first_of(" \t");
        std::string kind = lowerAscii(inner.substr(0, sp));
        std::string name = sp == std::string::npos ? std::string() : trim(inner.substr(sp));
        if (kind != "device" && kind != "component")
            fail("unknown section kind '" + kind + "' (expected 'device' or 'component')");
        if (name.empty()) fail("section [" + kind + "] needs a name");
        sectionLine_ = line_;
        seenKeys_.clear();
        if (kind == "device") {
            kind_ = Kind::Device;
            device_ = Device{};
            device_.resourceName = name;
        } else {
            kind_ = Kind::Component;
            component_ = Component{};
            component_.name = name;
            if (!componentNames_.insert(lowerAscii(name)).second)
                fail("component '" + name + "' listed twice");
        }
    }

    // The spellings are matched regardless of case, so "Yes" and "TRUE" are accepted.
    static bool parseBool(const std::string& v, bool& out) {
        std::string l = lowerAscii(v);
        if (l == "yes" || l == "true" || l == "1") return out = true, true;
        if (l == "no" || l == "false" || l == "0") return out = false, true;
        return false;
    }

    // Signs are rejected up front because strtoull accepts a leading '-' and wraps the value. Hex
    // needs "0x" followed by at least one digit: "0x" alone is parsed as decimal and fails at the
    // 'x'. "010" is decimal 10, and "4294967296" fails the range check.
    static bool parseU32(const std::string& v, uint32_t& out) {
        if (v.empty() || v[0] == '-' || v[0] == '+') return false;
        errno = 0;
        char* end = nullptr;
        bool hex = v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X');
        unsigned long long n = std::strtoull(v.c_str(), &end, hex ? 16 : 10);
        if (errno != 0 || *end != '\0' || n > 0xFFFFFFFFull) return false;
        out = static_cast<uint32_t>(n);
        return true;
    }

    // Only the first '=' splits the line, so a value may itself contain '='. Keys are lower-cased;
    // values are trimmed but keep their case. A repeated key is an error even when both values are
    // equal.
    void entry(const std::string& s) {
        size_t eq = s.find('=');
        if (eq == std::string::npos) fail("expected 'key = value'");
        std::string key = lowerAscii(trim(s.substr(0, eq)));
        std::string value = trim(s.substr(eq + 1));
        if (key.empty()) fail("empty key");
        if (kind_ == Kind::None) fail("entry '" + key + "' outside a section");
        for (const std::string& k : seenKeys_)
            if (k == key) fail("key '" + key + "' given twice");
        seenKeys_.push_back(key);
        if (kind_ == Kind::Component) {
            if (key == "version")
                component_.version = value;
            else
                fail("unknown component key '" + key + "'");
            return;
        }
        // serial and model may be empty, but component may not.
        if (key == "component") {
            if (value.empty()) fail("empty component name");
            device_.component = value;
        } else if (key == "product_id") {
            if (!parseU32(value, device_.productId))
                fail("product_id '" + value + "' is not an unsigned 32-bit number");
        } else if (key == "serial") {
            device_.serialNumber = value;
        } else if (key == "simulated") {
            if (!parseBool(value, device_.simulated))
                fail("simulated '" + value + "' is not yes/no/true/false/1/0");
        } else if (key == "model") {
            device_.model = value;
        } else {
            fail("unknown device key '" + key + "'");
        }
    }

    // A device needs both component and product_id; a component section has no required keys.
    // Presence is taken from seenKeys_, because productId 0 is a valid value.
    void finishSection() {
        if (kind_ == Kind::Device) {
            bool hasComponent = false, hasId = false;
            for (const std::string& k : seenKeys_) {
                hasComponent |= k == "component";
                hasId |= k == "product_id";
            }
            if (!hasComponent || !hasId) {
                line_ = sectionLine_;
                fail("device '" + device_.resourceName + "' needs 'component' and 'product_id'");
            }
            config_.devices.push_back(device_);
        } else if (kind_ == Kind::Component) {
            config_.components.push_back(component_);
        }
        kind_ = Kind::None;
    }

    std::string origin_;
    int line_ = 0;
    int sectionLine_ = 0;
    Kind kind_ = Kind::None;
    Device device_;
    Component component_;
    std::vector<std::string> seenKeys_;               // at most one per known key
    std::unordered_set<std::string> componentNames_;  // lower case
    Configuration config_;
};

}  // namespace

// Each call uses a new Parser, so no line count, section or set of names carries over between
// calls.
Configuration parseConfiguration(const std::string& text, const std::string& origin) {
    return Parser(origin).run(text);
}

// Both failures are raised with notFound set, which load maps to ZUSYS_E_CONFIG_NOT_FOUND.
std::string readConfigurationFile(const std::string& path) {
    std::string text, error;
    if (!platform::readRegularFile(path, kMaxFileSize + 1, text, &error))
        throw ConfigError(true, path + ": cannot open: " + error);
    if (text.size() > kMaxFileSize)
        throw ConfigError(true, path + ": cannot read: larger than 64 MiB");
    return text;
}

Configuration loadConfiguration(const std::string& path) {
    return parseConfiguration(readConfigurationFile(path), path);
}

}  // namespace zusys
