// Status descriptions in a session's language, through the message translator.
#pragma once

#include <cstdint>
#include <string>

#include "zuivi.h"

namespace simbackend {

// Language number (0 English, 1 French, 2 German, 3 Japanese, 4 Korean, 5 Chinese) of the
// DriverSetup "Language" entry of a session ("Language:fr"); 0 without one.
std::uint32_t sessionLanguage(ViSession vi);

// Language number of a code ("en", "fr", "de", "jp", "ko", "ch"; any case), or -1.
int languageOfCode(const std::string& code);

// The static description of `code` in `language` (UTF-8), or "" when the translator has none.
std::string describeStatus(ViStatus code, std::uint32_t language);

}  // namespace simbackend
