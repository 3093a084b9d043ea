/*
 * Finds, reads and parses the engine configuration file into logical names, each with a resource,
 * an option string and a spy flag. readFile yields the file's text, treating a missing file as
 * empty text. parseConfiguration then builds a Configuration line by line, whose index maps
 * lower-case names to positions in names so find can look them up. currentConfiguration keeps the
 * last parse in static shared state and returns that same object while the path and bytes are
 * unchanged.
 */
#include "LogicalNames.h"

#include <filesystem>
#include <mutex>

#include "OptionString.h"
#include "platform/Env.h"
#include "platform/EnvNames.h"
#include "platform/Files.h"
#include "platform/SystemDirs.h"

namespace zuivi {

namespace {

// 64 << 20 is 67,108,864 bytes. readFile asks for one byte more, so an oversized file reads past
// the cap and is rejected.
constexpr size_t kMaxFileSize = size_t(64) << 20;

using zu::text::lowerAscii;

// The file's bytes. False with the reason in error when it exists but cannot be
// read; a missing file is empty text and true.
bool readFile(const std::string& path, std::string& text, std::string& error) {
    text.clear();
    std::error_code ec;
    // If exists itself fails, ec is set and the read is still tried; a read failure then reports
    // ec's message instead of the read error.
    if (!std::filesystem::exists(path, ec) && !ec) return true;
    if (!platform::readRegularFile(path, kMaxFileSize + 1, text, &error)) {
        error = path + ": cannot read: " + (ec ? ec.message() : error);
        return false;
    }
    if (text.size() > kMaxFileSize) {
        error = path + ": cannot read: larger than 64 MiB";
        return false;
    }
    return true;
}

Configuration parseConfiguration(const std::string& path, const std::string& text) {
    Configuration cfg;
    // Every error empties names and index, so a failed configuration never holds a partial set of
    // names.
    auto fail = [&](int line, const std::string& what) {
        cfg.status = ZUIVI_ERROR_CONFIG_FILE;
        cfg.message = path + ":" + std::to_string(line) + ": " + what;
        cfg.names.clear();
        cfg.index.clear();
        return cfg;
    };
    int lineNo = 0;
    int sectionLine = 0;
    LogicalName* current = nullptr;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        ++lineNo;
        const std::string line = trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            // A section is checked for a Resource only when the next header or the end of text
            // closes it, and the error points at that section's header line.
            if (current != nullptr && current->resource.empty())
                return fail(sectionLine, "logical name '" + current->name + "' has no Resource");
            if (line.back() != ']') return fail(lineNo, "section header without ']'");
            const std::string name = trim(line.substr(1, line.size() - 2));
            if (name.empty()) return fail(lineNo, "empty logical name");
            // Names collide case-insensitively, so [DMM] after [Dmm] fails. The position is taken
            // before push_back, so it is the new entry's index.
            if (!cfg.index.emplace(lowerAscii(name), cfg.names.size()).second)
                return fail(lineNo, "logical name '" + name + "' defined twice");
            cfg.names.push_back({name, "", "", false});
            // current is taken again after each push_back, so a vector reallocation never leaves
            // it dangling.
            current = &cfg.names.back();
            sectionLine = lineNo;
            continue;
        }
        // Splitting at the first '=' lets values hold '=': "Options = Simulate=1" gives key
        // Options and value Simulate=1. A repeated key overwrites the earlier value.
        const auto eq = line.find('=');
        if (eq == std::string::npos) return fail(lineNo, "expected 'key = value'");
        if (current == nullptr) return fail(lineNo, "entry outside a [logical name] section");
        const std::string key = trim(line.substr(0, eq));
        const std::string value = trim(line.substr(eq + 1));
        if (equalsNoCase(key, "Resource")) {
            current->resource = value;
        } else if (equalsNoCase(key, "Options")) {
            // Options are only validated here; the raw text is what is stored.
            const OptionResult parsed = parseOptionString(value);
            if (parsed.status != VI_SUCCESS) return fail(lineNo, parsed.message);
            current->options = value;
        } else if (equalsNoCase(key, "Spy")) {
            if (!parseBoolean(value, current->spy)) return fail(lineNo, "Spy must be 0 or 1");
        } else {
            return fail(lineNo, "unknown key '" + key + "'");
        }
    }
    if (current != nullptr && current->resource.empty())
        return fail(sectionLine, "logical name '" + current->name + "' has no Resource");
    return cfg;
}

}  // namespace

const LogicalName* Configuration::find(const std::string& name) const {
    // " dmm " finds [DMM]. The returned pointer lives as long as this Configuration.
    const auto it = index.find(lowerAscii(trim(name)));
    return it != index.end() ? &names[it->second] : nullptr;
}

std::string configurationPath() {
    if (auto env = platform::getPathEnv(platform::envnames::kIviConfig)) {
        return *env;
    }
    return platform::libraryDirectory() + "/../etc/tovar/ivi.conf";
}

Configuration loadConfiguration(const std::string& path) {
    std::string text, error;
    if (!readFile(path, text, error)) {
        Configuration cfg;
        cfg.status = ZUIVI_ERROR_CONFIG_FILE;
        cfg.message = error;
        return cfg;
    }
    return parseConfiguration(path, text);
}

std::shared_ptr<const Configuration> currentConfiguration(const std::string& path) {
    // The last file parsed. Its bytes, not its modification time, decide whether
    // it changed: a rewrite within the file system's time granularity keeps the
    // time and often the size.
    struct Parsed {
        std::string path, text;
        std::shared_ptr<const Configuration> config;
    };
    static std::mutex lock;
    static Parsed last;

    std::string text, error;
    // Read errors get a fresh result and leave the cached parse untouched.
    if (!readFile(path, text, error)) {
        auto cfg = std::make_shared<Configuration>();
        cfg->status = ZUIVI_ERROR_CONFIG_FILE;
        cfg->message = error;
        return cfg;
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        // Only the comparison holds the lock, not the parse, so two callers can parse the same new
        // text; the last one to store wins.
        if (last.config && last.path == path && last.text == text) return last.config;
    }
    auto cfg = std::make_shared<const Configuration>(parseConfiguration(path, text));
    std::lock_guard<std::mutex> guard(lock);
    // Only one file is remembered; callers holding the previous pointer keep that configuration
    // alive.
    last = {path, std::move(text), cfg};
    return cfg;
}

}  // namespace zuivi
