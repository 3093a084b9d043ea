/*
 * Reads string values from an INI settings file laid out like a registry. The file's path comes
 * from the kRegistry environment variable when set, else from a path relative to the library's
 * directory. Each query opens the file anew and hands the stream to settings::lookup; a file that
 * cannot be opened yields FileMissing.
 */
#include "platform/Registry.h"

#include <fstream>

#include "platform/Env.h"
#include "platform/EnvNames.h"
#include "platform/SettingsFile.h"
#include "platform/SystemDirs.h"

namespace platform {

namespace {

RegistryResult lookup(const std::string& file, const std::string& keyPath,
                      const std::string* valueName, std::string* value) {
    std::ifstream in(file);
    if (!in) return RegistryResult::FileMissing;
    return settings::lookup(in, keyPath, valueName, value);
}

}  // namespace

std::string registryFilePath() {
    if (auto v = getPathEnv(envnames::kRegistry)) return *v;
    return libraryDirectory() + "/../etc/tovar/registry.ini";
}

RegistryResult readRegistryString(const std::string& file, const std::string& keyPath,
                                  const std::string& valueName, std::string& value) {
    return lookup(file, keyPath, &valueName, &value);
}

RegistryResult readRegistryString(const std::string& keyPath, const std::string& valueName,
                                  std::string& value) {
    return readRegistryString(registryFilePath(), keyPath, valueName, value);
}

bool registryKeyExists(const std::string& keyPath) {
    // Passes no value name and no output; any result other than Ok, FileMissing included, reads as
    // a missing key.
    return lookup(registryFilePath(), keyPath, nullptr, nullptr) == RegistryResult::Ok;
}

}  // namespace platform
