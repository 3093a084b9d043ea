#pragma once
// Parser of DriverSetup text: entries "tag:value" separated by ";". Also finds
// and removes the "Language" entry of the DriverSetup part of an option string.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "zuerr/Status.h"

namespace zuslid {

// Sizes of the outputs of extractLanguage.
inline constexpr size_t kLanguageSize = 16;
inline constexpr size_t kStrippedSize = 512;

// Status of a malformed DriverSetup text and its "error_constant".
inline constexpr int32_t kErrorBadOptionValue = static_cast<int32_t>(0xBFFA004Cu);
inline constexpr const char kBadOptionValueConstant[] = "ivierrors::ERR_BAD_OPTION_VALUE";
// Status of a misuse of the parser by its caller.
inline constexpr int32_t kErrorInternalUse = -52003;
inline constexpr const char kInternalUseConstant[] = "zuapalerr_softwareFaultAPALInternalUseOnly";

// Every operation does nothing when status already holds an error, and
// reports its own failure by setting status.
class DriverSetupParserInterface {
public:
    virtual ~DriverSetupParserInterface() = default;

    // Registers a tag with an empty value.
    virtual void addTag(const char* tag, zuerr::Status& status) = 0;

    // Value of a tag after parse: returns its length when copied into buffer,
    // length + 1 when buffer is null or too small (nothing copied), 0 when the
    // tag was registered but not given (found = false).
    virtual int32_t getString(const char* tag, char* buffer, int32_t bufferSize, bool& found,
                              zuerr::Status& status) = 0;

    // Finds the "Language" entry in the DriverSetup part of optionString:
    // its value into language (kLanguageSize bytes); when stripped is not
    // null, optionString without that entry into it (kStrippedSize bytes).
    virtual void extractLanguage(const char* optionString, char* language, char* stripped,
                                 zuerr::Status& status) = 0;

    // The DriverSetup text of an option string; a text without "=" is taken
    // whole. The result is not trimmed.
    virtual void extractDriverSetup(const char* optionString, std::string& driverSetup,
                                    zuerr::Status& status) = 0;

    // Parses DriverSetup text. Unregistered tags are an error when strict,
    // else they are kept with their values.
    virtual void parse(const char* text, bool strict, zuerr::Status& status) = 0;
};

class DriverSetupParser final : public DriverSetupParserInterface {
public:
    void addTag(const char* tag, zuerr::Status& status) override;
    int32_t getString(const char* tag, char* buffer, int32_t bufferSize, bool& found,
                      zuerr::Status& status) override;
    void extractLanguage(const char* optionString, char* language, char* stripped,
                         zuerr::Status& status) override;
    void extractDriverSetup(const char* optionString, std::string& driverSetup,
                            zuerr::Status& status) override;
    void parse(const char* text, bool strict, zuerr::Status& status) override;

    // Registered tags and given entries, in order of registration, then of
    // first appearance.
    const std::vector<std::pair<std::string, std::string>>& entries() const { return tags_; }

private:
    std::vector<std::pair<std::string, std::string>>::iterator find(const std::string& tag);

    std::vector<std::pair<std::string, std::string>> tags_;
    bool parsed_ = false;
};

}  // namespace zuslid
