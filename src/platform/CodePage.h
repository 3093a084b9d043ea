#pragma once
#include <string>

namespace platform {

// Code-page numbers used by the driver.
inline constexpr unsigned kCodePageWestern = 1252;
inline constexpr unsigned kCodePageJapanese = 932;
inline constexpr unsigned kCodePageKorean = 949;
inline constexpr unsigned kCodePageChineseSimplified = 936;
inline constexpr unsigned kCodePageGb18030 = 54936;
inline constexpr unsigned kCodePageUtf8 = 65001;

// Converts text in the given code page to UTF-8. Returns false (out unchanged)
// when the input is not valid in that code page or the code page is unknown;
// nothing is ever replaced silently.
bool codePageToUtf8(unsigned codePage, const std::string& in, std::string& out);

// Converts UTF-8 to the given code page. Returns false (out unchanged) when the
// input is not valid UTF-8 or holds a character the code page cannot represent.
bool utf8ToCodePage(unsigned codePage, const std::string& in, std::string& out);

// True when the code page can be converted on this system.
bool codePageSupported(unsigned codePage);

// The process's "ANSI" code page: $TOVAR_ACP when it holds a supported code-page
// number, else 1252.
unsigned ansiCodePage();

}  // namespace platform
