// Option-string and message text helpers of the `tovar` CLI (no driver calls).
#pragma once

#include <string>

namespace tovarcli {

// The value of the DriverSetup entry `tag` (compared without regard to case) of
// an option string, with surrounding blanks removed; false when there is none.
bool driverSetupValue(const std::string& options, const std::string& tag, std::string& value);

// The DriverSetup language code ("fr", lower case) of an option string, "" when none.
std::string optionLanguage(const std::string& options);

// Appends DriverSetup entries to an option string: into its DriverSetup value
// when it has one (that value runs to the end of the string), else as a new
// "DriverSetup=" entry.
std::string withDriverSetup(const std::string& options, const std::string& entries);

// Descriptions come in the code page of their language (1252 for English,
// French and German, 932 for Japanese); returns the text in UTF-8. Text that is
// already valid UTF-8 is returned unchanged.
std::string messageToUtf8(const std::string& text, const std::string& languageCode);

}  // namespace tovarcli
