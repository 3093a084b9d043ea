/*
 * Finds the directories the library needs: its own module's, the system one, temp and common data.
 * Environment variables can replace the system and common-data results. Those two come back
 * without a trailing separator, while the temp directory always ends in one.
 */
#include "platform/SystemDirs.h"

#include <shlobj.h>

#include "platform/DynLib.h"
#include "platform/Env.h"
#include "platform/EnvNames.h"
#include "platform/win32/WinText.h"

namespace platform {

namespace {

std::string withoutTrailingSeparator(std::string s) {
    // A drive root such as "C:\" keeps its separator and a lone "\" stays as is, since stripping
    // would change their meaning; "C:\dir\\" becomes "C:\dir".
    while (s.size() > 1 && win32::isSeparator(s.back()) && !(s.size() == 3 && s[1] == ':'))
        s.pop_back();
    return s;
}

}  // namespace

std::string libraryDirectory() {
    // The address of this function locates the module this code is linked into, not the host
    // executable.
    return moduleDirectory(reinterpret_cast<const void*>(&libraryDirectory));
}

std::string systemDirectory() {
    if (auto v = getPathEnv(envnames::kSystemDir)) return withoutTrailingSeparator(*v);
    wchar_t buffer[MAX_PATH];
    UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
    // A return of MAX_PATH or more is the size needed rather than a path, so this falls back.
    if (n == 0 || n >= MAX_PATH) return libraryDirectory();
    return withoutTrailingSeparator(win32::narrow(buffer, n));
}

std::string tempDirectory() {
    // GetTempPathW reads TMP, TEMP, USERPROFILE and ends the path with '\'.
    wchar_t buffer[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    std::string dir =
        (n == 0 || n > MAX_PATH) ? std::string("C:\\Windows\\Temp\\") : win32::narrow(buffer, n);
    if (!win32::isSeparator(dir.back())) dir += '\\';
    return dir;
}

std::string commonDataDirectory() {
    if (auto v = getPathEnv(envnames::kCommonDataDir)) return withoutTrailingSeparator(*v);
    // The common application data folder, shared by every user of the machine.
    wchar_t buffer[MAX_PATH];
    if (FAILED(
            SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer)))
        return {};
    return withoutTrailingSeparator(win32::narrow(std::wstring(buffer)));
}

}  // namespace platform
