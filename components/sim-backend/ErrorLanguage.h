// Status descriptions in a session's language and code page, through the translator the
// driver uses too (tovarerr), so that a code reads the same through every error query.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SimStatus.h"
#include "zuivi.h"

namespace simbackend {

// Language number (0 English, 1 French, 2 German, 3 Japanese, 4 Korean, 5 Chinese) of the
// DriverSetup "Language" entry of a session ("Language:fr"); 0 without one.
std::uint32_t sessionLanguage(ViSession vi);

// Language number of a code ("en", "fr", "de", "jp", "ko", "ch"; any case), or -1.
int languageOfCode(const std::string& code);

// The base description of `code` in `language`, in that language's code page: the text
// the driver's error_message gives for handle 0.
std::string describeStatus(ViStatus code, std::uint32_t language);

// The details of a failure rendered in `language` (code page of the language): one line
// "<term>: <value>" per detail.
std::string describeDetails(ViStatus code, const std::vector<Detail>& details,
                            std::uint32_t language);

}  // namespace simbackend
