// The instrument family a back-end library serves: libTovarPAL.so the main family,
// libzu7314TovarPlugin.so the second (Harbor) family. Both are built from the same objects;
// each library links its own definition of libraryFamily().
#pragma once

#include <string>
#include <vector>

#include "Models.h"

namespace simbackend {

enum class Family { Main, Harbor };

Family libraryFamily();

// Models of the second family; `number` is the product id, `name` the model name
// ("7314 (2CH)", "Harbor Rev B 325").
const std::vector<ModelInfo>& harborModels();

// The model of this library's family named by a DriverSetup "Model" entry or the device
// store ("7302", "PXI-7302", "7314 (2CH)", compared without regard to case), or nullptr.
// An empty text gives the family's default model.
const ModelInfo* familyModel(const std::string& text);

// The names a user may give for this family, for messages ("7301 to 7311", ...).
std::string familyModelNames();

}  // namespace simbackend
