/*
 * Resolves "$name" variables in translator paths. expandPath switches separators to '\',
 * repeatedly replaces the first variable with lookupVariable's value, and then switches back to
 * '/'. lookupVariable answers four built-in names from installer registry values or system
 * folders, trimmed by trimFolder. Any other name is read from the translator's plugin registry key
 * through readRegistry, which reports registry failures as resource-not-found errors with debug
 * JSON.
 */
#include "zuxlator/Paths.h"

#include "platform/Registry.h"
#include "platform/SystemDirs.h"
#include "zuxlator/Json.h"

namespace zuxlator {

namespace {

bool readRegistry(const std::string& key, const std::string& name, std::string& value,
                  Result& status) {
    // A missing value and every other registry failure both fail with kErrResourceNotFound; only
    // the debug text differs.
    switch (platform::readRegistryString(key, name, value)) {
        case platform::RegistryResult::Ok:
            return true;
        case platform::RegistryResult::ValueMissing:
            ZUXLATOR_FAIL(status, kErrResourceNotFound, "zusysq_debug",
                          json::ObjectWriter()
                              .str("debug", "RegQueryValue failed")
                              .str("key", key)
                              .str("value", name)
                              .done());
            return false;
        default:
            ZUXLATOR_FAIL(status, kErrResourceNotFound, "zusysq_debug",
                          json::ObjectWriter()
                              .str("debug", "RegOpenKeyEx failed")
                              .str("key", key)
                              .str("value", name)
                              .done());
            return false;
    }
}

// Leading white space; trailing white space, NULs and separators.
std::string trimFolder(const std::string& s) {
    // Example: "  /opt/zu/ " becomes "/opt/zu". The leading blanks go, then the trailing blank and
    // slash; separators inside the path stay.
    size_t b = 0;
    while (b < s.size() && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
    size_t e = s.size();
    // The e > b bound stops the trailing scan at the leading one, so an all-blank string yields
    // empty.
    while (e > b) {
        char c = s[e - 1];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0' || c == '\\' || c == '/')
            --e;
        else
            break;
    }
    return s.substr(b, e - b);
}

}  // namespace

bool lookupVariable(const std::string& xlatorName, const std::string& variable, std::string& value,
                    Result& status) {
    std::string raw;
    // "_zuSharedDir" reads ZUSHAREDDIR64 and "_zuShared32Dir" reads ZUSHAREDDIR.
    if (variable == "_zuShared32Dir" || variable == "_zuSharedDir") {
        if (!readRegistry(kInstallerKey,
                          variable == "_zuSharedDir" ? "ZUSHAREDDIR64" : "ZUSHAREDDIR", raw,
                          status))
            return false;
        value = trimFolder(raw);
        return true;
    }
    if (variable == "_commonAppDataDir") {
        value = trimFolder(platform::commonDataDirectory()) + "/Kelmora";
        return true;
    }
    if (variable == "_tempDir") {
        value = trimFolder(platform::tempDirectory());
        return true;
    }
    // Plugin values drop only trailing NULs, not the folder trimming applied above.
    if (!readRegistry(kPluginsKey + xlatorName, variable, raw, status)) return false;
    while (!raw.empty() && raw.back() == '\0') raw.pop_back();
    value = raw;
    return true;
}

bool expandPath(const std::string& xlatorName, const std::string& path, std::string& out,
                Result& status) {
    std::string p = path;
    // With every separator as '\', one search ends a variable name whichever separator the input
    // used.
    for (char& c : p)
        if (c == '/') c = '\\';
    // Values may in turn hold variables; a bound keeps a self-referencing value finite.
    for (int substitutions = 0;; ++substitutions) {
        size_t dollar = p.find('$');
        if (dollar == std::string::npos) break;
        // The name runs from after '$' to the next '\'. Example: "$_tempDir\x.dll" with value
        // "/tmp" becomes "/tmp\x.dll", then "/tmp/x.dll".
        size_t sep = p.find('\\', dollar);
        if (sep == std::string::npos || substitutions == 64) {
            ZUXLATOR_FAIL(status, kErrInvalidParameter, "zuxlator_debug",
                          json::ObjectWriter()
                              .str("zuxlatordll", "plugin dll path invalid")
                              .str("dllPath", path)
                              .done());
            return false;
        }
        std::string value;
        if (!lookupVariable(xlatorName, p.substr(dollar + 1, sep - dollar - 1), value, status))
            return false;
        // The separator is kept, and because the value may itself hold '$', the loop rescans from
        // the start.
        p.replace(dollar, sep - dollar, value);
    }
    for (char& c : p)
        if (c == '\\') c = '/';
    out = p;
    return true;
}

}  // namespace zuxlator
