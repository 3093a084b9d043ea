#pragma once
// Text helpers of the DriverSetup parser.

#include <cstddef>
#include <string>

namespace zuslid {

// Space, tab, carriage return and line feed.
bool isBlank(char c);

// Copy without leading and trailing blanks.
std::string trim(const std::string& text);

// Position of the first occurrence of needle in text at or after from,
// ignoring ASCII letter case; npos when absent.
size_t findNoCase(const std::string& text, const char* needle, size_t from = 0);

// Tag equality: whole-string comparison after Unicode simple case folding.
bool tagsEqual(const std::string& a, const std::string& b);

// Copies at most capacity - 1 bytes of text into out and terminates it.
void copyTruncated(const std::string& text, char* out, size_t capacity);

}  // namespace zuslid
