/*
 * Builds the driver's Model and BoardType values from a DriverSetup text. The constructor trims
 * the text, registers both tags with the given parser and parses leniently, then reads each tag
 * back with a size query followed by a copy. Every parser step's failing status is turned into a
 * thrown zuerr::Exception.
 */
#include "zuslid/FgenDriverSetupParser.h"

#include <cctype>
#include <exception>
#include <vector>

#include "zuerr/Exception.h"
#include "zu/text/Text.h"

namespace Tovar {

namespace {

// Throws only when status holds an error and no other exception is already in flight, so this is
// never a second throw during unwinding.
void raiseIfFailed(zuerr::Status& status) {
    if (status.code() < 0 && std::uncaught_exceptions() == 0)
        throw zuerr::Exception(std::move(status));
}

std::optional<std::string> read(zuslid::DriverSetupParserInterface& parser, const char* tag) {
    zuerr::Status status;
    bool found = false;
    // The first call only asks for the size. Per the interface, a null buffer answers with length
    // + 1, or 0 for a registered tag that was not given.
    int32_t needed = parser.getString(tag, nullptr, 0, found, status);
    raiseIfFailed(status);
    std::vector<char> buffer(static_cast<size_t>(needed) + 1, '\0');
    parser.getString(tag, buffer.data(), static_cast<int32_t>(buffer.size()), found, status);
    raiseIfFailed(status);
    // The second call's found flag decides absence, so a tag given with an empty value still
    // yields an empty string.
    if (!found) return std::nullopt;
    return std::string(buffer.data());
}

}  // namespace

FgenDriverSetupParser::FgenDriverSetupParser(const char* driverSetup,
                                             zuslid::DriverSetupParserInterface& parser) {
    if (driverSetup == nullptr) return;
    std::string text = zu::text::trimSpace(driverSetup);
    zuerr::Status status;
    parser.addTag("Model", status);
    raiseIfFailed(status);
    parser.addTag("BoardType", status);
    raiseIfFailed(status);
    parser.parse(text.c_str(), false, status);
    raiseIfFailed(status);
    model_ = read(parser, "Model");
    boardType_ = read(parser, "BoardType");
}

}  // namespace Tovar
