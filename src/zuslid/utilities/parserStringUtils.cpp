#include "zuslid/utilities/parserStringUtils.h"

#include <cstring>

#include "zu/dsc/Utf8.h"

namespace zuslid {

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string trim(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && isBlank(text[b])) ++b;
    while (e > b && isBlank(text[e - 1])) --e;
    return text.substr(b, e - b);
}

size_t findNoCase(const std::string& text, const char* needle, size_t from) {
    size_t n = std::strlen(needle);
    if (n > text.size()) return std::string::npos;
    for (size_t i = from; i + n <= text.size(); ++i) {
        size_t k = 0;
        while (k < n && lowerAscii(text[i + k]) == lowerAscii(needle[k])) ++k;
        if (k == n) return i;
    }
    return std::string::npos;
}

bool tagsEqual(const std::string& a, const std::string& b) {
    if (a.size() == b.size() && a == b) return true;
    return zu::dsc::equalsNoCase(a, b);
}

void copyTruncated(const std::string& text, char* out, size_t capacity) {
    if (out == nullptr || capacity == 0) return;
    size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace zuslid
