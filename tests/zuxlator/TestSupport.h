#pragma once
// Helpers of the translator tests: error contexts as the driver's frame builds
// them, and scratch directories.

#include <string>

#include "zuerr/Status.h"

namespace zuxtest {

// {"error_constant":..., "file", "line", "component":"Tovar", "translator":"mxlator_Tovar",
//  "translator_info":{"is_debug":"0","version":1,"ordered_data":[<entries>]}}
std::string tovarContext(const std::string& errorConstant, const std::string& orderedEntries = "");

// A zuerr::Status holding code and the given context text.
void makeStatus(zuerr::Status& status, int32_t code, const std::string& context);

// A fresh empty directory below the temporary directory.
std::string scratchDir(const std::string& name);
void writeFile(const std::string& path, const std::string& bytes);

std::string cp932(const std::string& utf8);

}  // namespace zuxtest
