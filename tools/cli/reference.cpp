/*
 * Loads the CLI's API reference, either from one generated JSON file (load) or from its source
 * files (loadSources), into a Reference. A Reference holds attributes sorted by id then name, a
 * name-keyed map of enumerated values, and models in file order. Both loaders share private
 * helpers that turn bad layout into ReferenceError carrying the file and member name, so callers
 * need catch only that type. Lookups then only read: attribute and model names match in any case,
 * and closestAttributes and closestModels rank misspelt names by edit distance.
 * loadInstalledReference picks the loader from the program's location.
 */
#include "reference.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/DynLib.h"

namespace tovarcli {

namespace {

using nlohmann::json;

// Every stored attribute name starts with this prefix; lookups add it, suggestion ranking strips
// it, and sizeof minus one is its length without the terminator.
const char kAttrPrefix[] = "TOVAR_ATTR_";

// Converts through unsigned char so bytes above 127 never reach toupper as negative values.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Reads the whole file; both an unreadable file and a parse error become ReferenceError prefixed
// with the path, so the message names the file at fault.
json readJson(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ReferenceError("cannot read " + path);
    try {
        return json::parse(in);
    } catch (const json::exception& e) {
        throw ReferenceError(path + ": " + e.what());
    }
}

// The member `key` of `o`, or an empty json when absent.
const json& member(const json& o, const char* key) {
    // A static null json lets absence be returned by reference; iterating it yields nothing, so
    // callers may loop over an optional section without checking for it.
    static const json kNone;
    const auto it = o.find(key);
    return it == o.end() ? kNone : *it;
}

// A member of `o` of the wanted kind, or the fallback when absent.
std::string text(const json& o, const char* key, const std::string& where) {
    // An absent key gives an empty string, but a present key holding a non-string is an error
    // rather than being converted.
    const auto it = o.find(key);
    if (it == o.end()) return "";
    if (!it->is_string()) throw ReferenceError(where + ": " + key + " is not a text");
    return it->get<std::string>();
}

// Accepts a JSON number or a string of 0x followed by hex digits; anything else, a bare "0x"
// included, reaches the throw at the end.
double number(const json& v, const std::string& where) {
    if (v.is_number()) return v.get<double>();
    // Product ids may be written "0x9D02".
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
            try {
                // For "0x9D02" only the digits after the prefix are read, in base 16.
                return double(std::stol(s.substr(2), nullptr, 16));
            } catch (const std::exception&) {
            }
        }
    }
    throw ReferenceError(where + ": expected a number, found " + v.dump());
}

RangeInfo rangeOf(const json& r, const std::string& where) {
    if (!r.is_object() || !r.contains("min") || !r.contains("max")) {
        throw ReferenceError(where + ": a range has min and max");
    }
    return {number(r["min"], where + " min"), number(r["max"], where + " max")};
}

// Fills the members both file layouts share; absent optional members become empty strings, id 0
// and perChannel false, and ranges are left to the caller because the two layouts write them
// differently.
AttributeInfo attributeOf(const std::string& name, const json& a, const std::string& file) {
    const std::string where = file + ": " + name;
    if (!a.is_object()) throw ReferenceError(where + ": expected an object");
    AttributeInfo info;
    info.name = name;
    info.id = a.contains("id") ? long(number(a["id"], where + " id")) : 0;
    info.type = text(a, "type", where);
    info.access = text(a, "access", where);
    info.perChannel = a.value("perChannel", false);
    info.unit = text(a, "unit", where);
    info.group = text(a, "group", where);
    info.description = text(a, "description", where);
    // Each entry must be a value name; the names become numbers later through Reference::value.
    if (a.contains("values")) {
        for (const auto& v : a["values"]) {
            if (!v.is_string()) throw ReferenceError(where + ": values are names");
            info.values.push_back(v.get<std::string>());
        }
    }
    return info;
}

void sortAttributes(std::vector<AttributeInfo>& attributes) {
    std::sort(attributes.begin(), attributes.end(),
              [](const AttributeInfo& a, const AttributeInfo& b) {
                  // Ties on id, such as attributes that have no id and so get 0, are broken by
                  // name.
                  return a.id != b.id ? a.id < b.id : a.name < b.name;
              });
}

// Edit distance, for suggesting the names closest to a misspelt one.
std::size_t distance(const std::string& a, const std::string& b) {
    // Levenshtein distance kept in one row: row[j] is the cost for b's first j characters, and
    // diagonal carries the previous row's row[j-1]. "AMPL" against "AMP" gives 1.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// The candidates closest to `wanted` (upper case): those containing it first, then by
// edit distance; nothing further than half the name's length away.
std::vector<std::string> closest(const std::string& wanted,
                                 const std::vector<std::pair<std::string, std::string>>& candidates,
                                 std::size_t count) {
    std::vector<std::pair<std::size_t, std::string>> scored;
    for (const auto& c : candidates) {  // (upper-case key, name to show)
        std::size_t d = distance(wanted, c.first);
        // A candidate containing the wanted text scores 0, so every name containing "FREQ" ranks
        // first; an empty wanted text is excluded because every string contains it.
        if (!wanted.empty() && c.first.find(wanted) != std::string::npos) d = 0;
        // The cut-off is half the wanted length but at least 2: a 10-letter name admits distance
        // 5, a 3-letter one distance 2.
        if (d <= std::max<std::size_t>(2, wanted.size() / 2)) scored.emplace_back(d, c.second);
    }
    // A stable sort keeps the candidates' own order among equal scores, so ties follow attribute
    // id order or model file order.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (const auto& s : scored) {
        if (names.size() == count) break;
        names.push_back(s.second);
    }
    return names;
}

// The value of a derived model field: "[-]field[ / divisor]".
double derive(const std::string& expr, const std::map<std::string, double>& fields,
              const std::string& where) {
    // Spaces are dropped first. With fmax at 10, "-fmax / 2" becomes "-fmax/2", the name is
    // "fmax", and the value is -10 divided by 2, so -5.
    std::string e;
    for (char c : expr) {
        if (c != ' ') e += c;
    }
    const bool negate = !e.empty() && e[0] == '-';
    const std::size_t slash = e.find('/');
    // The name runs from after the optional minus sign up to the slash; the length subtracts the
    // sign's character so the slash stays out.
    const std::string name = e.substr(
        negate ? 1 : 0, slash == std::string::npos ? std::string::npos : slash - (negate ? 1 : 0));
    const auto it = fields.find(name);
    // The map holds plain fields and derived fields computed so far, so a derived field can use
    // only those.
    if (it == fields.end()) throw ReferenceError(where + ": cannot derive '" + expr + "'");
    double v = negate ? -it->second : it->second;
    if (slash != std::string::npos) {
        try {
            // Divisor text that stod cannot read raises the same error as an unknown field.
            v /= std::stod(e.substr(slash + 1));
        } catch (const std::exception&) {
            throw ReferenceError(where + ": cannot derive '" + expr + "'");
        }
    }
    return v;
}

}  // namespace

Reference Reference::load(const std::string& referenceJson) {
    const json doc = readJson(referenceJson);
    // In this layout attributes is an object keyed by full name; values and models are optional
    // sections.
    if (!doc.is_object() || !doc.contains("attributes") || !doc["attributes"].is_object()) {
        throw ReferenceError(referenceJson + ": no attributes");
    }
    Reference ref;
    for (const auto& [name, a] : doc["attributes"].items()) {
        AttributeInfo info = attributeOf(name, a, referenceJson);
        const std::string where = referenceJson + ": " + name;
        // rangeByModel takes precedence: an attribute that has both keeps only the per-model
        // ranges.
        if (a.contains("rangeByModel")) {
            for (const auto& [model, r] : a["rangeByModel"].items()) {
                info.rangeByModel[model] = rangeOf(r, where + " " + model);
            }
        } else if (a.contains("range")) {
            info.range = rangeOf(a["range"], where + " range");
        }
        ref.attributes_.push_back(std::move(info));
    }
    sortAttributes(ref.attributes_);
    for (const auto& [name, v] : member(doc, "values").items()) {
        const std::string where = referenceJson + ": " + name;
        // hasValue records whether the file gave a number, so valueName skips values known only by
        // their description.
        ref.values_[name] = {name, v.contains("value") ? number(v["value"], where) : 0.0,
                             v.contains("value"), text(v, "description", where)};
    }
    for (const auto& m : member(doc, "models")) {
        const std::string where = referenceJson + ": models";
        // number defaults to 0 and may be a hex string; channels defaults to 0.
        ref.models_.push_back({text(m, "family", where), text(m, "name", where),
                               long(number(m.value("number", json(0)), where)),
                               m.value("channels", 0), text(m, "description", where)});
    }
    return ref;
}

Reference Reference::loadSources(const std::string& attributesJson, const std::string& modelsJson,
                                 const std::string& catalogueJson) {
    // Models are read first because the attribute ranges in the sources name model fields, whose
    // values differ per model.
    const json models = readJson(modelsJson);
    Reference ref;
    // Every model's number fields, derived ones included.
    std::map<std::string, std::map<std::string, double>> fieldsByModel;
    // Missing required members make at() throw json exceptions, rethrown below as ReferenceError
    // naming the models file; errors from number and derive are already ReferenceError and pass
    // through.
    try {
        const json& fields = models.at("fields");
        for (const auto& family : models.at("families")) {
            const json& defaults = member(family, "defaults");
            for (const auto& m : family.at("models")) {
                const std::string name = m.at("name").get<std::string>();
                const std::string where = modelsJson + ": " + name;
                std::map<std::string, double> values;
                for (const auto& f : fields) {
                    const std::string field = f.at("name").get<std::string>();
                    // A model's own member overrides its family's default; a field found in
                    // neither resolves to the null json and is skipped.
                    const json& v = m.contains(field) ? m[field] : member(defaults, field.c_str());
                    // Only numeric fields are kept, apart from number, which may also be written
                    // as a hex string.
                    if (v.is_number() || (field == "number" && v.is_string())) {
                        values[field] = number(v, where + " " + field);
                    }
                }
                // Derived fields are computed in a second pass after all plain fields, in the
                // declared field order, and replace any plain value of the same name.
                for (const auto& f : fields) {
                    if (f.contains("derived")) {
                        values[f.at("name").get<std::string>()] =
                            derive(f["derived"].get<std::string>(), values, where);
                    }
                }
                // operator[] gives 0 for a model lacking number or channels, and leaves that 0
                // among the model's fields.
                ref.models_.push_back({family.at("name").get<std::string>(), name,
                                       long(values["number"]), int(values["channels"]),
                                       m.value("description", std::string())});
                fieldsByModel[name] = std::move(values);
            }
        }
    } catch (const json::exception& e) {
        throw ReferenceError(modelsJson + ": " + e.what());
    }

    const json doc = readJson(attributesJson);
    if (!doc.is_object() || !doc.contains("attributes") || !doc["attributes"].is_object()) {
        throw ReferenceError(attributesJson + ": no attributes");
    }
    for (const auto& [name, a] : doc["attributes"].items()) {
        AttributeInfo info = attributeOf(name, a, attributesJson);
        const std::string where = attributesJson + ": " + name;
        if (a.contains("range")) {
            const json& r = a["range"];
            if (!r.is_object() || !r.contains("min") || !r.contains("max")) {
                throw ReferenceError(where + ": a range has min and max");
            }
            // Two numeric bounds give one range for all models. Otherwise each bound is resolved
            // per model: a number stays as it is, and a string names a field of that model.
            if (r["min"].is_number() && r["max"].is_number()) {
                info.range = rangeOf(r, where);
            } else {
                // Every model gets an entry, so a bound naming no field fails on the first model
                // tried.
                for (const auto& [model, fields] : fieldsByModel) {
                    auto bound = [&, &fields = fields](const json& b) {
                        if (b.is_number()) return b.get<double>();
                        const auto it = fields.find(b.is_string() ? b.get<std::string>() : "");
                        if (it == fields.end()) {
                            throw ReferenceError(where + ": bound " + b.dump() +
                                                 " is not a number field of the models");
                        }
                        return it->second;
                    };
                    info.rangeByModel[model] = {bound(r["min"]), bound(r["max"])};
                }
            }
        }
        ref.attributes_.push_back(std::move(info));
    }
    sortAttributes(ref.attributes_);
    for (const auto& [name, v] : member(doc, "values").items()) {
        // In the sources each value maps only to its description; the numbers come from the
        // catalogue.
        ref.values_[name] = {name, 0.0, false,
                             v.is_string() ? v.get<std::string>() : std::string()};
    }
    if (!catalogueJson.empty()) {
        const json catalogue = readJson(catalogueJson);
        // Constants fill in numbers only for names the attributes file declared; other constants
        // are skipped.
        for (const auto& c : member(catalogue, "constants")) {
            const auto it = ref.values_.find(text(c, "name", catalogueJson));
            if (it == ref.values_.end()) continue;
            it->second.value = number(member(c, "value"), catalogueJson + ": " + it->first);
            it->second.hasValue = true;
        }
    }
    return ref;
}

const AttributeInfo* Reference::attribute(const std::string& name) const {
    std::string wanted = upper(name);
    // The prefix is added unless already there, so "func_amplitude" and
    // "TOVAR_ATTR_FUNC_AMPLITUDE" find the same entry; the search is linear.
    if (wanted.rfind(kAttrPrefix, 0) != 0) wanted = kAttrPrefix + wanted;
    for (const auto& a : attributes_) {
        if (a.name == wanted) return &a;
    }
    return nullptr;
}

const ValueInfo* Reference::value(const std::string& name) const {
    const auto it = values_.find(name);
    return it == values_.end() ? nullptr : &it->second;
}

const ModelEntry* Reference::model(const std::string& name) const {
    const std::string wanted = upper(name);
    for (const auto& m : models_) {
        if (upper(m.name) == wanted) return &m;
    }
    // The main family's names also come with a bus prefix: "PXI-7302", "PCIe-7304".
    const std::size_t dash = wanted.find('-');
    // "PXI-7302" is retried as "7302", the text after the first dash, and accepted only for a
    // model of family "main".
    if (dash != std::string::npos) {
        for (const auto& m : models_) {
            if (m.family == "main" && upper(m.name) == wanted.substr(dash + 1)) return &m;
        }
    }
    return nullptr;
}

std::string Reference::valueName(const AttributeInfo& a, double v) const {
    // Returns the first listed value whose number equals v exactly; values without a number never
    // match.
    for (const auto& name : a.values) {
        const ValueInfo* info = value(name);
        if (info != nullptr && info->hasValue && info->value == v) return name;
    }
    return "";
}

std::optional<RangeInfo> Reference::range(const AttributeInfo& a, const std::string& model) const {
    // A range shared by all models wins; otherwise the model name must equal a rangeByModel key
    // exactly, case included.
    if (a.range) return a.range;
    const auto it = a.rangeByModel.find(model);
    if (it == a.rangeByModel.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> Reference::closestAttributes(const std::string& name,
                                                      std::size_t count) const {
    std::string wanted = upper(name);
    // The prefix is stripped from the wanted name and from the candidates alike, so distances
    // compare bare names, while the full name is what gets returned.
    if (wanted.rfind(kAttrPrefix, 0) == 0) wanted = wanted.substr(sizeof kAttrPrefix - 1);
    std::vector<std::pair<std::string, std::string>> candidates;
    for (const auto& a : attributes_) {
        candidates.emplace_back(a.name.substr(sizeof kAttrPrefix - 1), a.name);
    }
    return closest(wanted, candidates, count);
}

std::vector<std::string> Reference::closestModels(const std::string& name,
                                                  std::size_t count) const {
    std::vector<std::pair<std::string, std::string>> candidates;
    for (const auto& m : models_) candidates.emplace_back(upper(m.name), m.name);
    return closest(upper(name), candidates, count);
}

Reference loadInstalledReference() {
    // Looks in share/tovar beside the directory that holds the program; the step is skipped when
    // the program path has no directory part.
    const std::string program = platform::mainProgramPath();
    const std::size_t slash = program.find_last_of("/\\");
    if (slash != std::string::npos) {
        const std::string installed = program.substr(0, slash) + "/../share/tovar/reference.json";
        if (std::ifstream(installed)) return Reference::load(installed);
    }
#ifdef TOVAR_API_SOURCE_DIR
    // Build trees that define TOVAR_API_SOURCE_DIR fall back to the source files, the catalogue
    // included.
    const std::string api = TOVAR_API_SOURCE_DIR;
    if (std::ifstream(api + "/reference/attributes.json")) {
        return Reference::loadSources(api + "/reference/attributes.json", api + "/models.json",
                                      api + "/catalogue.json");
    }
#endif
    throw ReferenceError("share/tovar/reference.json is not installed beside " +
                         (program.empty() ? std::string("this program") : program));
}

}  // namespace tovarcli
