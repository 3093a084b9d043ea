#pragma once
#include <string>

namespace platform {

// Registry reads are answered from an INI-style settings file:
//
//   ; comment            # comment
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Kelmora\Common\Installer]
//   ZUSHAREDDIR = /usr/share/tovar
//
// A section is named by key path, an entry by value name. Key paths compare
// without regard to ASCII case, with '/' and '\' equivalent and leading/trailing
// separators ignored; value names compare without regard to ASCII case; "@"
// stands for the empty (default) value name. Values are trimmed; one pair of
// surrounding double quotes is removed. Later duplicates are ignored.
enum class RegistryResult {
    Ok,
    FileMissing,   // settings file absent or unreadable (an "open key" failure)
    KeyMissing,    // no section for the key path (an "open key" failure)
    ValueMissing,  // section found, value absent (a "query value" failure)
};

// Path of the settings file: $TOVAR_REGISTRY, else
// <libraryDirectory()>/../etc/tovar/registry.ini.
std::string registryFilePath();

// Reads a string value from the settings file at registryFilePath().
RegistryResult readRegistryString(const std::string& keyPath, const std::string& valueName,
                                  std::string& value);

// Same, from an explicit settings file.
RegistryResult readRegistryString(const std::string& file, const std::string& keyPath,
                                  const std::string& valueName, std::string& value);

// True when the key exists (file readable and section present).
bool registryKeyExists(const std::string& keyPath);

}  // namespace platform
