/*
 * Answers file and directory queries with stat, which follows symbolic links. To list a directory,
 * it reads every entry and keeps matching names that are regular files.
 */
#include "platform/FileSearch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace platform {

bool fileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool directoryExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> listFiles(const std::string& dir, const std::string& pattern) {
    std::vector<std::string> out;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return out;
    while (struct dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || !matchPattern(pattern, name)) continue;
        if (fileExists(dir + "/" + name)) out.push_back(name);
    }
    closedir(d);
    // readdir returns entries in no set order, and string comparison orders them bytewise.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace platform
