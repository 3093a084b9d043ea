/*
 * Turns a textual key path into an open registry key and reads string values from it, or hands the
 * same lookup to the settings parser when a file override is in effect. Both sources report
 * through the same RegistryResult codes, so callers cannot tell which one answered. Key-existence
 * checks pass null value pointers through the same lookup functions.
 */
#include "platform/Registry.h"

#include <fstream>

#include "platform/Env.h"
#include "platform/EnvNames.h"
#include "platform/SettingsFile.h"
#include "platform/SystemDirs.h"
#include "platform/win32/WinText.h"

// Reads go to the system registry (32-bit view). $TOVAR_REGISTRY names a settings
// file that answers them instead, with the same format and results as elsewhere.

namespace platform {

namespace {

RegistryResult fileLookup(const std::string& file, const std::string& keyPath,
                          const std::string* valueName, std::string* value) {
    // Widened to UTF-16 so a UTF-8 path with non-ASCII characters names the right file.
    std::ifstream in(win32::widen(file).c_str());
    if (!in) return RegistryResult::FileMissing;
    return settings::lookup(in, keyPath, valueName, value);
}

// Splits "HKEY_LOCAL_MACHINE\SOFTWARE\..." into a root key and the sub-key path.
bool splitRoot(const std::string& keyPath, HKEY& root, std::string& subKey) {
    std::string path;
    // Forward slashes count as separators, and leading and trailing ones are trimmed, so
    // "/HKLM/Software/" gives root HKLM and sub-key "Software".
    for (char c : keyPath) path += c == '/' ? '\\' : c;
    size_t b = path.find_first_not_of('\\');
    size_t e = path.find_last_not_of('\\');
    // An empty path, or one made only of separators, has no root.
    if (b == std::string::npos) return false;
    path = path.substr(b, e - b + 1);
    size_t sep = path.find('\\');
    // With no separator, sep is npos, so the whole path is the root name and the sub-key is empty.
    // The head is compared in the form canonicalKey gives, against both long and short hive names.
    std::string head = settings::canonicalKey(path.substr(0, sep));
    subKey = sep == std::string::npos ? std::string() : path.substr(sep + 1);
    if (head == "hkey_local_machine" || head == "hklm")
        root = HKEY_LOCAL_MACHINE;
    else if (head == "hkey_current_user" || head == "hkcu")
        root = HKEY_CURRENT_USER;
    else if (head == "hkey_classes_root" || head == "hkcr")
        root = HKEY_CLASSES_ROOT;
    else if (head == "hkey_users" || head == "hku")
        root = HKEY_USERS;
    else
        return false;
    return true;
}

RegistryResult systemLookup(const std::string& keyPath, const std::string* valueName,
                            std::string* value) {
    HKEY root;
    std::string subKey;
    if (!splitRoot(keyPath, root, subKey)) return RegistryResult::KeyMissing;
    HKEY key = nullptr;
    // KEY_WOW64_32KEY makes 64-bit and 32-bit processes read the same view.
    if (RegOpenKeyExW(root, win32::widen(subKey).c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key) !=
        ERROR_SUCCESS)
        return RegistryResult::KeyMissing;
    RegistryResult result = RegistryResult::Ok;
    if (valueName) {
        // The name "@" stands for the key's default (unnamed) value, which the API reaches with an
        // empty name.
        std::wstring name = win32::widen(*valueName == "@" ? std::string() : *valueName);
        DWORD type = 0;
        DWORD size = 0;
        // The first query passes a null buffer and only learns the type and byte size.
        LONG rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
        if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
            result = RegistryResult::ValueMissing;
        } else {
            // One extra character leaves room for a terminator when the stored data lacks one; a
            // size of 10 bytes gives 6 wchar_t.
            std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
            size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
            rc = RegQueryValueExW(key, name.c_str(), nullptr, &type,
                                  reinterpret_cast<BYTE*>(&data[0]), &size);
            if (rc != ERROR_SUCCESS) {
                result = RegistryResult::ValueMissing;
            } else {
                // Size now holds the bytes actually written; trailing NULs, stored or padded, are
                // stripped before conversion.
                data.resize(size / sizeof(wchar_t));
                while (!data.empty() && data.back() == L'\0') data.pop_back();
                *value = win32::narrow(data);
            }
        }
    }
    // Reached on every path after a successful open, including the value-missing ones.
    RegCloseKey(key);
    return result;
}

bool fileOverride() { return getPathEnv(envnames::kRegistry).has_value(); }

}  // namespace

std::string registryFilePath() {
    if (auto v = getPathEnv(envnames::kRegistry)) return *v;
    // The default file lies relative to the directory of the module holding this code.
    return libraryDirectory() + "\\..\\etc\\tovar\\registry.ini";
}

RegistryResult readRegistryString(const std::string& file, const std::string& keyPath,
                                  const std::string& valueName, std::string& value) {
    return fileLookup(file, keyPath, &valueName, &value);
}

RegistryResult readRegistryString(const std::string& keyPath, const std::string& valueName,
                                  std::string& value) {
    // The override is checked again on each call, so setting or clearing the variable takes effect
    // at once.
    if (fileOverride()) return readRegistryString(registryFilePath(), keyPath, valueName, value);
    return systemLookup(keyPath, &valueName, &value);
}

bool registryKeyExists(const std::string& keyPath) {
    if (fileOverride())
        return fileLookup(registryFilePath(), keyPath, nullptr, nullptr) == RegistryResult::Ok;
    return systemLookup(keyPath, nullptr, nullptr) == RegistryResult::Ok;
}

}  // namespace platform
