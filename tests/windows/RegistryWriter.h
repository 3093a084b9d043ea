#pragma once
// Test values written under HKEY_LOCAL_MACHINE in the 32-bit view, where the
// driver reads its settings.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace wintest {

inline void writeRegistryString(const wchar_t* subKey, const wchar_t* name,
                                const std::wstring& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, nullptr, 0,
                              KEY_WRITE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

}  // namespace wintest
