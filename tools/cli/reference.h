// The API reference the CLI reads at run time: what every attribute and value
// means, and the attributes' valid ranges per model. The installed file is
// share/tovar/reference.json; api/reference/attributes.json with api/models.json
// (the sources it is generated from) load the same way.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovarcli {

// A reference file that cannot be read or does not have the expected layout.
class ReferenceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ValueInfo {
    std::string name;  // "TOVAR_VAL_WFM_SINE"
    double value = 0;
    bool hasValue = false;  // the sources give meanings only, without the numbers
    std::string description;
};

struct RangeInfo {
    double min = 0;
    double max = 0;
};

struct AttributeInfo {
    std::string name;  // "TOVAR_ATTR_FUNC_AMPLITUDE"
    long id = 0;
    std::string type;    // "ViReal64", "ViInt32", "ViInt64", "ViBoolean", "ViString", "ViSession"
    std::string access;  // "read-write", "read-only", "write-only"
    bool perChannel = false;
    std::string unit;  // "Hz", "V", ... or "none"
    std::string group;
    std::string description;
    std::vector<std::string> values;                // enumerated values, TOVAR_VAL_ names
    std::optional<RangeInfo> range;                 // the same for every model
    std::map<std::string, RangeInfo> rangeByModel;  // model name -> range
};

struct ModelEntry {
    std::string family;
    std::string name;  // as a DriverSetup Model entry gives it
    long number = 0;
    int channels = 0;
    std::string description;
};

class Reference {
public:
    // share/tovar/reference.json as generated.
    static Reference load(const std::string& referenceJson);
    // The sources: attribute descriptions with range bounds naming model fields; the
    // catalogue, when given, gives the values' numbers.
    static Reference loadSources(const std::string& attributesJson, const std::string& modelsJson,
                                 const std::string& catalogueJson = "");

    // The attribute named `name`, with or without the TOVAR_ATTR_ prefix, in any case.
    const AttributeInfo* attribute(const std::string& name) const;
    const ValueInfo* value(const std::string& name) const;
    // The model named `name` (any case; the main family's "PXI-7302" style too).
    const ModelEntry* model(const std::string& name) const;
    // The name of the enumerated value `v` of `a`; empty when none matches.
    std::string valueName(const AttributeInfo& a, double v) const;
    // The attribute's valid range on `model`; none for attributes without one.
    std::optional<RangeInfo> range(const AttributeInfo& a, const std::string& model) const;

    // Up to `count` known names closest to a misspelt one, closest first.
    std::vector<std::string> closestAttributes(const std::string& name, std::size_t count) const;
    std::vector<std::string> closestModels(const std::string& name, std::size_t count) const;

    const std::vector<AttributeInfo>& attributes() const { return attributes_; }
    const std::vector<ModelEntry>& models() const { return models_; }

private:
    std::vector<AttributeInfo> attributes_;  // in order of id, then name
    std::map<std::string, ValueInfo> values_;
    std::vector<ModelEntry> models_;
};

// share/tovar/reference.json of this installation (beside the program's bin
// directory), else the sources of the build tree; throws ReferenceError when
// neither is there.
Reference loadInstalledReference();

}  // namespace tovarcli
