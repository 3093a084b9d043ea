#pragma once
// Language numbers (low byte: 0 English, 1 French, 2 German, 3 Japanese,
// 4 Korean, 5 ChineseS), their directory names and code pages.

#include <cstdint>
#include <string>

#include "zuxlator/Result.h"

namespace zuxlator {

// Number of languages (valid low bytes are 0 to kLanguageCount - 1).
inline constexpr uint32_t kLanguageCount = 6;

// Directory name of the language; an invalid language fails with -52005
// "invalid language" and gives "".
std::string convertLangToDir(uint32_t language, Result& status);

// Code page of the language; an invalid language fails with -52005
// "invalid language" and still answers 1252 so that processing can go on.
unsigned codePageOf(uint32_t language, Result& status);

// Text in the language's code page to UTF-8 (plain ASCII is copied). An invalid
// language sets -52005 in `status` but converts as English (returns true).
bool mbsToUtf8(uint32_t language, const std::string& in, std::string& out, Result& status);

// UTF-8 text to the language's code page (plain ASCII is copied).
bool utf8ToMbs(uint32_t language, const std::string& in, std::string& out, Result& status);

}  // namespace zuxlator
