#pragma once
#include <cstddef>
#include <string>

namespace zu::dsc {

// UTF-8 <-> UTF-16 ("wide") conversion. Invalid input (bad or overlong UTF-8,
// surrogates encoded in UTF-8, code points above U+10FFFF, unpaired UTF-16
// surrogates) throws zu::dsc::exception::InvalidSequence.
std::u16string Utf8ToWide(const std::string& utf8);
std::string WideToUtf8(const std::u16string& wide);

// True when the bytes are valid UTF-8 (1-4 byte sequences, no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool isValidUtf8(const char* data, size_t size);
inline bool isValidUtf8(const std::string& s) { return isValidUtf8(s.data(), s.size()); }

// Unicode simple case folding of one code point (unchanged when it has none).
char32_t foldCase(char32_t c);

// Compares two UTF-8 texts by simple case folding: <0, 0 or >0. Bytes that are not
// valid UTF-8 compare by value, after every valid character.
int compareNoCase(const std::string& a, const std::string& b);
inline bool equalsNoCase(const std::string& a, const std::string& b) {
    return compareNoCase(a, b) == 0;
}

}  // namespace zu::dsc
