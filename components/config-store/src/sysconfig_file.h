// The device configuration file: parsing and the in-memory model.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "zu/text/Text.h"

namespace zusys {

struct Device {
    std::string resourceName;
    std::string component;
    uint32_t productId = 0;
    std::string serialNumber;
    bool simulated = false;
    std::string model;
};

struct Component {
    std::string name;
    std::string version;
};

struct Configuration {
    std::vector<Device> devices;
    std::vector<Component> components;
};

// Raised for an unreadable or malformed file; what() names the file, and the
// line of a malformed one. notFound: the file could not be opened or read.
class ConfigError : public std::runtime_error {
public:
    ConfigError(bool notFound, const std::string& message)
        : std::runtime_error(message), notFound_(notFound) {}
    bool notFound() const { return notFound_; }

private:
    bool notFound_;
};

// Parses configuration text; `origin` names the file in error messages.
Configuration parseConfiguration(const std::string& text, const std::string& origin);

// The bytes of the file at `path`; raises ConfigError (notFound) when it
// cannot be opened or read.
std::string readConfigurationFile(const std::string& path);

// Reads and parses the file at `path`.
Configuration loadConfiguration(const std::string& path);

using zu::text::equalsNoCase;  // names, hosts and values: ASCII letter case

}  // namespace zusys
