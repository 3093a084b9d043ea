#pragma once
// What the engine makes of a resource name and option string at session
// open: the resolved resource, whether the session simulates, its DriverSetup.

#include <cstdint>
#include <string>

namespace miivi {

class IviWrapperFactoryInterface;

class OptionStringInformationInterface {
public:
    virtual ~OptionStringInformationInterface() = default;
    // Resource descriptor after logical-name resolution (UTF-8).
    virtual const std::string& getResourceName() const = 0;
    // Option string as the engine returned it.
    virtual const std::string& getOptionString() const = 0;
    virtual bool isLogicalName() const = 0;
    virtual bool isSimulate() const = 0;
    // The DriverSetup text of the session, a new string.
    virtual std::string getDriverSetup() const = 0;
};

class OptionStringInformation final : public OptionStringInformationInterface {
public:
    // Resolves resourceName and optionString through the engine (a temporary
    // engine session of driverPrefix, disposed before returning). The resolved
    // name is decoded in the code page of the language index. Raises on engine
    // errors, -52027 for an undecodable name.
    OptionStringInformation(const char* resourceName, const char* optionString, uint32_t language,
                            IviWrapperFactoryInterface& factory, const char* driverPrefix);

    const std::string& getResourceName() const override { return resourceName_; }
    const std::string& getOptionString() const override { return optionString_; }
    bool isLogicalName() const override { return logicalName_; }
    bool isSimulate() const override { return simulate_; }
    std::string getDriverSetup() const override { return driverSetup_; }

private:
    std::string resourceName_;
    std::string optionString_;
    bool logicalName_ = false;
    bool simulate_ = false;
    char driverSetup_[256] = {};
};

// Code page of a language index (0 en .. 5 ch); 1252 outside the table.
unsigned codePageOfLanguage(uint32_t language);

}  // namespace miivi
