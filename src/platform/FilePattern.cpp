/*
 * Matches a name against a glob pattern in one pass. It remembers only the last '*' and, on a
 * mismatch, retries from that star.
 */
#include "platform/FileSearch.h"

namespace platform {

bool matchPattern(const std::string& pattern, const std::string& name) {
    // Iterative glob with single-star backtracking.
    size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string::npos) {
            // The last star takes one more character. For example, "a*c" on "abbc" retries at n=2,
            // then at n=3, where 'c' matches.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace platform
