/*
 * Trims, ASCII case folding, case-blind search and DriverSetup splitting over std::string; each
 * returns a new string or a position and leaves its input unchanged. The three trims share one
 * scan, trimIf, and differ only in which bytes they drop. Comparison and search fold through the
 * single-character lowerAscii, so bytes outside A to Z compare exactly as written.
 */
#include "zu/text/Text.h"

#include <cctype>
#include <cstring>

namespace zu::text {

namespace {

template <typename Pred>
std::string trimIf(const std::string& s, Pred drop) {
    // Narrows [b, e) from both ends. The second loop stops at b, so a string made only of dropped
    // bytes yields an empty result.
    size_t b = 0, e = s.size();
    while (b < e && drop(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && drop(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// std::isspace must get a value that fits unsigned char, since a negative char is undefined there;
// every caller casts before calling it.
bool isLocaleSpace(unsigned char c) { return std::isspace(c) != 0; }

}  // namespace

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string trim(const std::string& s) {
    return trimIf(s, [](unsigned char c) { return isBlank(static_cast<char>(c)); });
}

std::string trimSpacesTabs(const std::string& s) {
    return trimIf(s, [](unsigned char c) { return c == ' ' || c == '\t'; });
}

std::string trimSpace(const std::string& s) { return trimIf(s, isLocaleSpace); }

std::string trimSpaceRight(std::string s) {
    while (!s.empty() && isLocaleSpace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerAscii(std::string s) {
    for (char& c : s) c = lowerAscii(c);
    return s;
}

bool equalsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

bool endsWithNoCase(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           equalsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// An empty needle matches at from whenever from is at most the text size. A from past the end
// never enters the loop and gives npos.
size_t findNoCase(const std::string& text, const char* needle, size_t from) {
    const size_t n = std::strlen(needle);
    if (n > text.size()) return std::string::npos;
    for (size_t i = from; i + n <= text.size(); ++i) {
        size_t k = 0;
        while (k < n && lowerAscii(text[i + k]) == lowerAscii(needle[k])) ++k;
        if (k == n) return i;
    }
    return std::string::npos;
}

// Example: "A:1;;B" gives "A:1" (offset 0, colon 1), "" (offset 4, no colon) and "B" (offset 5).
// "A;" gives only "A", because pos then equals the size and the loop ends.
std::vector<SetupEntry> splitDriverSetup(const std::string& setup) {
    std::vector<SetupEntry> entries;
    size_t pos = 0;
    while (pos < setup.size()) {
        size_t semi = setup.find(';', pos);
        if (semi == std::string::npos) semi = setup.size();
        std::string text = setup.substr(pos, semi - pos);
        const size_t colon = text.find(':');
        entries.push_back({std::move(text), pos, colon});
        pos = semi + 1;
    }
    return entries;
}

}  // namespace zu::text
