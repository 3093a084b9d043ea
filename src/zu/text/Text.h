#pragma once
// Text helpers shared by every layer: trims, ASCII case and the DriverSetup splitter.
// Where callers trim differently on purpose, the variants have names of their own.

#include <cstddef>
#include <string>
#include <vector>

namespace zu::text {

// Space, tab, CR and LF: the blanks of option strings, settings and configuration
// files (a CRLF file's lines keep no CR).
bool isBlank(char c);

// Without leading and trailing blanks (isBlank).
std::string trim(const std::string& s);

// Without leading and trailing spaces and tabs only: for one-line text such as the
// CLI's option strings, where a CR or LF is kept as written.
std::string trimSpacesTabs(const std::string& s);

// Without leading and trailing std::isspace characters of the current C locale
// (vertical tab and form feed too): text that users type, such as DriverSetup values.
std::string trimSpace(const std::string& s);
std::string trimSpaceRight(std::string s);

// ASCII case: other bytes (UTF-8 included) stay as they are. For names written in
// any script, zu::dsc::equalsNoCase (src/zu/dsc/Utf8.h) folds Unicode case.
char lowerAscii(char c);
std::string lowerAscii(std::string s);
bool equalsNoCase(const std::string& a, const std::string& b);
bool endsWithNoCase(const std::string& text, const std::string& suffix);
// Position of the first match of needle at or after from; npos when none.
size_t findNoCase(const std::string& text, const char* needle, size_t from = 0);

// One entry of a DriverSetup text: tag:value entries separated by ';'.
struct SetupEntry {
    std::string text;  // as written between the separators (not trimmed)
    size_t offset;     // of text in the DriverSetup text
    size_t colon;      // of the first ':' in text; npos when there is none

    bool hasColon() const { return colon != std::string::npos; }
    std::string tag() const { return hasColon() ? text.substr(0, colon) : text; }
    std::string value() const { return hasColon() ? text.substr(colon + 1) : std::string(); }
};

// The entries of a DriverSetup text in order, empty ones included, except after a
// final ';' (a trailing separator ends the text). An empty text has no entries.
std::vector<SetupEntry> splitDriverSetup(const std::string& setup);

}  // namespace zu::text
