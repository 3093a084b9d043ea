#include "LogicalNames.h"

#include <cstdlib>
#include <fstream>

#include "OptionString.h"
#include "platform/Env.h"
#include "platform/EnvNames.h"
#include "platform/SystemDirs.h"

namespace zuivi {

const LogicalName* Configuration::find(const std::string& name) const {
    const std::string wanted = trim(name);
    for (const auto& entry : names) {
        if (equalsNoCase(entry.name, wanted)) return &entry;
    }
    return nullptr;
}

std::string configurationPath() {
    if (auto env = platform::getPathEnv(platform::envnames::kIviConfig)) {
        return *env;
    }
    return platform::libraryDirectory() + "/../etc/tovar/ivi.conf";
}

Configuration loadConfiguration(const std::string& path) {
    Configuration cfg;
    std::ifstream in(path);
    if (!in) return cfg;
    auto fail = [&](int line, const std::string& what) {
        cfg.status = ZUIVI_ERROR_CONFIG_FILE;
        cfg.message = path + ":" + std::to_string(line) + ": " + what;
        cfg.names.clear();
        return cfg;
    };
    std::string raw;
    int lineNo = 0;
    int sectionLine = 0;
    LogicalName* current = nullptr;
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::string line = trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            if (current != nullptr && current->resource.empty())
                return fail(sectionLine, "logical name '" + current->name + "' has no Resource");
            if (line.back() != ']') return fail(lineNo, "section header without ']'");
            const std::string name = trim(line.substr(1, line.size() - 2));
            if (name.empty()) return fail(lineNo, "empty logical name");
            if (cfg.find(name) != nullptr)
                return fail(lineNo, "logical name '" + name + "' defined twice");
            cfg.names.push_back({name, "", "", false});
            current = &cfg.names.back();
            sectionLine = lineNo;
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos) return fail(lineNo, "expected 'key = value'");
        if (current == nullptr) return fail(lineNo, "entry outside a [logical name] section");
        const std::string key = trim(line.substr(0, eq));
        const std::string value = trim(line.substr(eq + 1));
        if (equalsNoCase(key, "Resource")) {
            current->resource = value;
        } else if (equalsNoCase(key, "Options")) {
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

}  // namespace zuivi
