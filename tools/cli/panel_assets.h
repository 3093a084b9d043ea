// The panel's page, script and style sheet, built into the tool (tools/cli/panel/).
#pragma once

#include <cstddef>
#include <string>

namespace tovarcli {

struct PanelAsset {
    const char* name;  // "index.html"
    const char* type;  // its Content-Type
    const unsigned char* data;
    std::size_t size;
};

// The asset of that file name, or null.
const PanelAsset* findPanelAsset(const std::string& name);

}  // namespace tovarcli
