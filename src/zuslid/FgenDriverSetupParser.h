#pragma once
// The driver's own DriverSetup tags: "Model" and "BoardType".

#include <optional>
#include <string>

#include "zuslid/DriverSetupParser.h"

namespace Tovar {

class FgenDriverSetupParserInterface {
public:
    virtual ~FgenDriverSetupParserInterface() = default;
    virtual const std::optional<std::string>& getModel() const = 0;
    virtual const std::optional<std::string>& getBoardType() const = 0;
};

class FgenDriverSetupParser final : public FgenDriverSetupParserInterface {
public:
    // Parses text leniently with parser (tags it does not know are accepted
    // and ignored); raises zuerr::Exception on a malformed text. A null text
    // leaves both values absent.
    FgenDriverSetupParser(const char* driverSetup, zuslid::DriverSetupParserInterface& parser);

    const std::optional<std::string>& getModel() const override { return model_; }
    const std::optional<std::string>& getBoardType() const override { return boardType_; }

private:
    std::optional<std::string> model_;
    std::optional<std::string> boardType_;
};

}  // namespace Tovar
