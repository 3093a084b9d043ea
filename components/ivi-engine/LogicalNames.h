#pragma once

#include <string>
#include <vector>

#include "zuivi.h"

namespace zuivi {

// One [name] section of the engine configuration file.
struct LogicalName {
    std::string name;
    std::string resource;
    std::string options;
    bool spy = false;
};

struct Configuration {
    ViStatus status = VI_SUCCESS;
    std::string message;  // "<file>:<line>: <problem>" when status is an error
    std::vector<LogicalName> names;

    const LogicalName* find(const std::string& name) const;
};

// $TOVAR_IVI_CONFIG, else <directory of this library>/../etc/tovar/ivi.conf.
std::string configurationPath();

// Reads the file; a missing file is an empty configuration.
Configuration loadConfiguration(const std::string& path);

}  // namespace zuivi
