#include "platform/FileSearch.h"

#include <algorithm>

#include "platform/win32/WinText.h"

namespace platform {

namespace {

DWORD attributes(const std::string& path) { return GetFileAttributesW(win32::widen(path).c_str()); }

}  // namespace

bool fileExists(const std::string& path) {
    DWORD a = attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool directoryExists(const std::string& path) {
    DWORD a = attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> listFiles(const std::string& dir, const std::string& pattern) {
    std::vector<std::string> out;
    // The system's own search ignores case and matches short names too, so it lists
    // everything and the pattern is applied here with the documented rules.
    std::string all = (dir.empty() ? std::string(".") : dir) + "\\*";
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(win32::widen(all).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return out;
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        std::string name = win32::narrow(std::wstring(data.cFileName));
        if (matchPattern(pattern, name)) out.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace platform
