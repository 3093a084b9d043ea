// Test back-end for the script-parsing entry (built as libTovarPAL.so): the
// parser returns its first argument as a signed 32-bit status and records
// the script text in the entries, so the caller sees that all three
// arguments arrived unchanged.

#include <string>

#include "TovarScript.hpp"

long nTOVAR240::Tovar_parseScript(std::uint32_t value, const std::string& script,
                                  ScriptEntries& entries) {
    entries.push_back({L"script", {std::wstring(script.begin(), script.end())}});
    return static_cast<std::int32_t>(value);
}
