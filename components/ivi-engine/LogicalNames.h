#pragma once

#include <memory>
#include <string>
#include <unordered_map>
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
    std::string
        message;  // "<file>:<line>: <problem>" or "<file>: <reason>" when status is an error
    std::vector<LogicalName> names;
    std::unordered_map<std::string, size_t> index;  // lower-case name -> position in names

    const LogicalName* find(const std::string& name) const;
};

// $TOVAR_IVI_CONFIG, else <directory of this library>/../etc/tovar/ivi.conf.
std::string configurationPath();

// Reads the file. A missing file is an empty configuration; a file that exists
// but cannot be read, or is malformed, is an error naming the file (and line).
Configuration loadConfiguration(const std::string& path);

// The configuration of the file at path, shared between callers: the file is
// read at every call and parsed again only when its path or bytes changed.
std::shared_ptr<const Configuration> currentConfiguration(const std::string& path);

}  // namespace zuivi
