/*
 * Resolves user-given model text to a model of the family this library links, and lists the
 * accepted names for messages. The Harbor family matches full names from its table without case;
 * the main family takes the trailing digits and looks them up by number.
 */
#include "Family.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "zu/text/Text.h"

namespace simbackend {

const std::vector<ModelInfo>& harborModels() {
    static const std::vector<ModelInfo> models(std::begin(tovarmodels::kHarborModels),
                                               std::end(tovarmodels::kHarborModels));
    return models;
}

const ModelInfo* familyModel(const std::string& text) {
    if (libraryFamily() == Family::Harbor) {
        // An empty text gives the last Harbor model.
        if (text.empty()) return &harborModels().back();
        for (const ModelInfo& m : harborModels())
            if (zu::text::equalsNoCase(text, m.name)) return &m;
        return nullptr;
    }
    if (text.empty()) return findModel(kDefaultModel);
    // "7302" or a prefixed form such as "PXI-7302".
    std::size_t d = text.find_last_not_of("0123456789");
    // "PXI-7302" keeps "7302" for findModel; the six-digit cap keeps std::stoi from overflowing.
    std::string digits = d == std::string::npos ? text : text.substr(d + 1);
    if (digits.empty() || digits.size() > 6) return nullptr;
    return findModel(std::stoi(digits));
}

std::string familyModelNames() {
    if (libraryFamily() == Family::Main)
        return std::string(allModels().front().name) + " to " + allModels().back().name;
    std::string names;
    for (const ModelInfo& m : harborModels())
        names += (names.empty() ? "\"" : ", \"") + std::string(m.name) + "\"";
    return names;
}

}  // namespace simbackend
