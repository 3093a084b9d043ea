#pragma once
#include <string>
#include <vector>

namespace platform {

// True when path names an existing regular file (symbolic links followed).
bool fileExists(const std::string& path);

// True when path names an existing directory.
bool directoryExists(const std::string& path);

// Names (not paths) of the regular files in dir whose name matches pattern, sorted
// bytewise. Pattern: '*' any run of characters, '?' one character, everything else
// literal and case-sensitive. A missing directory gives an empty list.
std::vector<std::string> listFiles(const std::string& dir, const std::string& pattern);

// Matches a name against the pattern rules of listFiles.
bool matchPattern(const std::string& pattern, const std::string& name);

}  // namespace platform
