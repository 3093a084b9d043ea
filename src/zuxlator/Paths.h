#pragma once
// Path variables ("$name" up to the next separator) and their values from the
// registry settings file and the system folders.

#include <string>

#include "zuxlator/Result.h"

namespace zuxlator {

// Registry key holding ZUSHAREDDIR (32-bit shared dir) and ZUSHAREDDIR64.
inline constexpr char kInstallerKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmora\\Common\\Installer";
// Per-translator variables live below this key followed by the translator name.
inline constexpr char kPluginsKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmora\\ZU-Xlator\\plugins\\";

// Value of a path variable: "_zuShared32Dir", "_zuSharedDir", "_commonAppDataDir",
// "_tempDir", else the registry value `variable` of the translator's plugin key.
bool lookupVariable(const std::string& xlatorName, const std::string& variable, std::string& value,
                    Result& status);

// Replaces every "$name" (ended by '/' or '\') by its value; the result uses '/'.
// A variable without a following separator fails with -52005 "plugin dll path invalid".
bool expandPath(const std::string& xlatorName, const std::string& path, std::string& out,
                Result& status);

}  // namespace zuxlator
