#pragma once
// The INI-style settings file that answers registry reads: sections named by
// key path, entries by value name. Shared by every system's registry code.

#include <istream>
#include <string>

#include "platform/Registry.h"

namespace platform::settings {

// Canonical key path: lower-case ASCII, '\' for separators, none at either end.
std::string canonicalKey(const std::string& key);

// Looks keyPath up in the settings text; with a null valueName only the key's
// presence is tested. FileMissing is the caller's to report.
RegistryResult lookup(std::istream& in, const std::string& keyPath, const std::string* valueName,
                      std::string* value);

}  // namespace platform::settings
