// The attribute reference (api/reference/attributes.json with the ranges of
// api/models.json) against what the driver does on every simulated model: the
// type, access and channel basis it registers, the range it enforces and the
// enumerated values it takes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "Tovar.h"
#include "reference.h"

namespace {

using tovarcli::AttributeInfo;
using tovarcli::Reference;

// The status codes the driver results are compared against. Each has its high bit set, so it is
// negative once cast to ViStatus, and a `status < 0` check counts it as a failure.
constexpr ViStatus kInvalidValue = static_cast<ViStatus>(0xBFFA0010);
constexpr ViStatus kNotWritable = static_cast<ViStatus>(0xBFFA000D);
constexpr ViStatus kNotSupported = static_cast<ViStatus>(0xBFFA0012);
constexpr ViStatus kTypeMismatch = static_cast<ViStatus>(0xBFFA0015);
constexpr ViStatus kChannelNotAllowed = static_cast<ViStatus>(0xBFFA0045);

// The root of the api directory, fixed at build time by the TOVAR_API_SOURCE_DIR definition. Every
// source file path in this test is built from it.
const std::string kApi = TOVAR_API_SOURCE_DIR;

// Parses attributes.json together with models.json on the first call, and all tests share the
// result. If loadSources throws, the static stays uninitialised and the next call tries to load
// again.
const Reference& reference() {
    static const Reference ref =
        Reference::loadSources(kApi + "/reference/attributes.json", kApi + "/models.json");
    return ref;
}

// Every TOVAR_VAL_ constant's number, from the catalogue.
const std::map<std::string, double>& valueNumbers() {
    // Built once by a lambda that runs immediately. `rfind(prefix, 0) == 0` is a starts-with test,
    // so only names that begin with TOVAR_VAL_ are kept. Attribute ids and other constants never
    // enter the map.
    static const std::map<std::string, double> numbers = [] {
        std::ifstream in(kApi + "/catalogue.json");
        const nlohmann::json doc = nlohmann::json::parse(in);
        std::map<std::string, double> out;
        for (const auto& c : doc.at("constants")) {
            const std::string name = c.at("name").get<std::string>();
            if (name.rfind("TOVAR_VAL_", 0) == 0) out[name] = c.at("value").get<double>();
        }
        return out;
    }();
    return numbers;
}

// Owns one simulated driver session for one model for the whole of its scope. The status of the
// open is kept rather than asserted here, so the test decides how a failed open is reported.
class Session {
public:
    explicit Session(const std::string& model) {
        // For example, model "7314 (2CH)" gives the option string "Simulate=1,
        // DriverSetup=Model:7314 (2CH)".
        const std::string options = "Simulate=1, DriverSetup=Model:" + model;
        status_ = Tovar_InitWithOptions(const_cast<ViChar*>("SimRef"), VI_FALSE, VI_TRUE,
                                        options.c_str(), &vi_);
    }
    // vi_ starts at 0, so a handle that the open never filled in is not closed.
    ~Session() {
        if (vi_ != 0) Tovar_close(vi_);
    }
    ViSession vi() const { return vi_; }
    ViStatus status() const { return status_; }

private:
    ViSession vi_ = 0;
    ViStatus status_ = 0;
};

// Reads the attribute with the reference's type; the read value, as a number for the
// numeric types, is what a write-back check uses.
struct Read {
    ViStatus status;
    // Every numeric type ends up here as a double, booleans and sessions included, so one
    // write-back path serves them all.
    double number = 0;
    // Filled only when the type is none of the five numeric names, so the value is read as a
    // string.
    std::string text;
};

// Chooses the getter from the reference's type string. Any type not matched by the five numeric
// branches falls through to the string getter.
Read read(ViSession vi, const char* ch, const AttributeInfo& a) {
    const ViAttr id = ViAttr(a.id);
    Read r{0, 0, ""};
    if (a.type == "ViReal64") {
        ViReal64 v = 0;
        r.status = Tovar_GetAttributeViReal64(vi, ch, id, &v);
        r.number = v;
    } else if (a.type == "ViInt32") {
        ViInt32 v = 0;
        r.status = Tovar_GetAttributeViInt32(vi, ch, id, &v);
        r.number = v;
    } else if (a.type == "ViInt64") {
        ViInt64 v = 0;
        r.status = Tovar_GetAttributeViInt64(vi, ch, id, &v);
        r.number = double(v);
    } else if (a.type == "ViBoolean") {
        ViBoolean v = 0;
        r.status = Tovar_GetAttributeViBoolean(vi, ch, id, &v);
        r.number = v;
    } else if (a.type == "ViSession") {
        ViSession v = 0;
        r.status = Tovar_GetAttributeViSession(vi, ch, id, &v);
        r.number = v;
    } else {
        // The full buffer size is passed, and the buffer starts zeroed. r.text copies only up to
        // the first NUL.
        ViChar buf[4096] = {0};
        r.status = Tovar_GetAttributeViString(vi, ch, id, ViInt32(sizeof buf), buf);
        r.text = buf;
    }
    return r;
}

// Uses the same type dispatch as read(). The double is narrowed to the attribute's type, so 2.7 is
// checked as ViInt32 2. For strings only `text` is used and `v` is ignored.
ViStatus checkValue(ViSession vi, const char* ch, const AttributeInfo& a, double v,
                    const std::string& text = "") {
    const ViAttr id = ViAttr(a.id);
    if (a.type == "ViReal64") return Tovar_CheckAttributeViReal64(vi, ch, id, v);
    if (a.type == "ViInt32") return Tovar_CheckAttributeViInt32(vi, ch, id, ViInt32(v));
    if (a.type == "ViInt64") return Tovar_CheckAttributeViInt64(vi, ch, id, ViInt64(v));
    if (a.type == "ViBoolean") return Tovar_CheckAttributeViBoolean(vi, ch, id, ViBoolean(v));
    if (a.type == "ViSession") return Tovar_CheckAttributeViSession(vi, ch, id, ViSession(v));
    return Tovar_CheckAttributeViString(vi, ch, id, text.c_str());
}

// A read through the other numeric type, which the driver must refuse.
ViStatus readAsOtherType(ViSession vi, const char* ch, const AttributeInfo& a) {
    // A ViReal64 attribute is read as ViInt32, and any other type is read as ViReal64. Because the
    // caller uses this only for ViReal64 and ViInt32, a ViInt32 attribute is read as ViReal64.
    if (a.type == "ViReal64") {
        ViInt32 v = 0;
        return Tovar_GetAttributeViInt32(vi, ch, ViAttr(a.id), &v);
    }
    ViReal64 v = 0;
    return Tovar_GetAttributeViReal64(vi, ch, ViAttr(a.id), &v);
}

// The numbers to probe an enumerated attribute with: every value constant, and the
// neighbours of the attribute's own values.
std::set<double> probes(const std::set<double>& listed) {
    // Example: listed {1, 2} adds 0, 1, 2 and 3 to every catalogue number. The set removes
    // duplicates, so each number is probed only once.
    std::set<double> out;
    for (const auto& [name, v] : valueNumbers()) out.insert(v);
    for (double v : listed) {
        out.insert(v - 1);
        out.insert(v + 1);
    }
    return out;
}

// The check runs both ways. Each TOVAR_ATTR_ constant needs a reference entry with the same id and
// a non-empty description and group. Each TOVAR_VAL_ constant needs a described entry. Every value
// an attribute lists must be a catalogue constant. Constants with any other prefix are skipped.
TEST(AttributeReference, NamesEveryAttributeAndValueOfTheCatalogue) {
    std::ifstream in(kApi + "/catalogue.json");
    const nlohmann::json doc = nlohmann::json::parse(in);
    for (const auto& c : doc.at("constants")) {
        const std::string name = c.at("name").get<std::string>();
        if (name.rfind("TOVAR_ATTR_", 0) == 0) {
            const AttributeInfo* a = reference().attribute(name);
            // ASSERT ends the test here, because the next lines dereference the pointer.
            ASSERT_NE(a, nullptr) << name;
            EXPECT_EQ(a->id, c.at("value").get<long>()) << name;
            EXPECT_FALSE(a->description.empty()) << name;
            EXPECT_FALSE(a->group.empty()) << name;
        } else if (name.rfind("TOVAR_VAL_", 0) == 0) {
            const auto* v = reference().value(name);
            ASSERT_NE(v, nullptr) << name;
            EXPECT_FALSE(v->description.empty()) << name;
        }
    }
    for (const auto& a : reference().attributes()) {
        for (const auto& v : a.values) {
            EXPECT_TRUE(valueNumbers().count(v)) << a.name << " lists unknown value " << v;
        }
    }
}

// Each model's feature flags (api/models.json, family defaults applied).
std::map<std::string, std::map<std::string, bool>> modelFeatures() {
    std::ifstream in(kApi + "/models.json");
    const nlohmann::json doc = nlohmann::json::parse(in);
    std::map<std::string, std::map<std::string, bool>> out;
    for (const auto& family : doc.at("families")) {
        for (const auto& m : family.at("models")) {
            auto& flags = out[m.at("name").get<std::string>()];
            // Family defaults are applied first and the model's own keys second, so a model's
            // boolean overrides its family's. Entries that are not booleans, such as names or
            // numbers, are ignored.
            for (const auto* source : {&family.at("defaults"), &m}) {
                for (const auto& [key, v] : source->items()) {
                    if (v.is_boolean()) flags[key] = v.get<bool>();
                }
            }
        }
    }
    return out;
}

// The models that support `a`, as its description says: every model, none ("Not
// supported by the simulated models"), or those with a feature ("Only on models with
// <feature>").
bool supportedAsDescribed(const AttributeInfo& a, const std::map<std::string, bool>& flags) {
    // Maps each phrase that may follow "Only on models with " to its flag name in models.json.
    // Only the phrase's own length is compared, so anything after the phrase in the description
    // does not matter.
    static const std::pair<const char*, const char*> kFeatures[] = {
        {"an analog filter", "analogFilter"},
        {"a digital filter", "digitalFilter"},
        {"digital patterning", "digitalPatterning"},
        {"frequency lists", "frequencyLists"},
        {"sequences", "sequences"},
        {"scripts", "scripts"},
        {"onboard signal processing", "complexData"}};
    // This phrase takes precedence over an "Only on models with" phrase anywhere in the same
    // description.
    if (a.description.find("Not supported by the simulated models") != std::string::npos) {
        return false;
    }
    const std::string only = "Only on models with ";
    const std::size_t at = a.description.find(only);
    if (at == std::string::npos) return true;
    for (const auto& [words, field] : kFeatures) {
        if (a.description.compare(at + only.size(), std::strlen(words), words) == 0) {
            // at() throws std::out_of_range if the model has no such flag, even after the family
            // defaults are applied.
            return flags.at(field);
        }
    }
    // An unknown phrase fails the test but is treated as supported, so the remaining checks still
    // run.
    ADD_FAILURE() << a.name << ": unknown feature in \"" << a.description << "\"";
    return true;
}

TEST(AttributeReference, AgreesWithTheSimulatorOnEveryModel) {
    const auto features = modelFeatures();
    // Enumerated values some model takes: each listed value must be taken by one.
    std::map<std::string, std::set<double>> takenSomewhere;
    for (const auto& model : reference().models()) {
        SCOPED_TRACE("model " + model.name);
        Session s(model.name);
        ASSERT_GE(s.status(), 0) << "cannot open a simulated " << model.name;
        const ViSession vi = s.vi();
        for (const auto& a : reference().attributes()) {
            SCOPED_TRACE(a.name);
            // Per-channel attributes are addressed as channel "0", and session-wide ones with an
            // empty channel name.
            const char* ch = a.perChannel ? "0" : "";
            const Read r = read(vi, ch, a);
            // Support is judged only from the status of the read: exactly kNotSupported means
            // unsupported. Any other failure is reported just below instead.
            EXPECT_EQ(r.status != kNotSupported, supportedAsDescribed(a, features.at(model.name)))
                << "supported on the model against what the description says";
            if (r.status == kNotSupported) continue;
            if (r.status < 0) {
                ADD_FAILURE() << "reading as " << a.type << " fails with " << r.status;
                continue;
            }
            if (a.type == "ViReal64" || a.type == "ViInt32") {
                // Reading through the wrong numeric getter must be refused as a type mismatch, not
                // converted.
                EXPECT_EQ(readAsOtherType(vi, ch, a), kTypeMismatch);
            }
            if (!a.perChannel) {
                // A session-wide attribute given channel "0" must be refused with
                // kChannelNotAllowed.
                EXPECT_EQ(read(vi, "0", a).status, kChannelNotAllowed)
                    << "a session-wide attribute takes a channel name";
            }
            // Writing back what was read: refused exactly for read-only attributes.
            const ViStatus back = checkValue(vi, ch, a, r.number, r.text);
            // Read-only attributes must refuse the write-back with kNotWritable, and they skip the
            // range and value checks. Every other attribute must accept the value it just
            // returned.
            if (a.access == "read-only") {
                EXPECT_EQ(back, kNotWritable);
                continue;
            }
            EXPECT_GE(back, 0) << "the value read back is refused";

            // The range is optional and depends on the model. Without one, the bound checks are
            // skipped.
            if (const auto range = reference().range(a, model.name)) {
                const bool whole = a.type != "ViReal64";
                // Example: for a ViReal64 range of [-10, 5], span is 10 and step is 1e-5, so
                // -10.00001 and 5.00001 must be refused. Integer types step by 1.
                const double span = std::max({std::fabs(range->min), std::fabs(range->max), 1.0});
                const double step = whole ? 1.0 : span * 1e-6;
                EXPECT_GE(checkValue(vi, ch, a, range->min), 0) << "min " << range->min;
                EXPECT_GE(checkValue(vi, ch, a, range->max), 0) << "max " << range->max;
                // For integer types, a bound already at the ViInt32 limit has no neighbour outside
                // it that survives the narrowing in checkValue, so that side is not probed.
                if (!whole || range->min > std::numeric_limits<ViInt32>::min()) {
                    EXPECT_EQ(checkValue(vi, ch, a, range->min - step), kInvalidValue)
                        << "below min " << range->min;
                }
                if (!whole || range->max < std::numeric_limits<ViInt32>::max()) {
                    EXPECT_EQ(checkValue(vi, ch, a, range->max + step), kInvalidValue)
                        << "above max " << range->max;
                }
            }
            // For an enumerated ViInt32 attribute, every probe the driver accepts must be one of
            // its listed numbers. Accepted numbers are also collected across all models for the
            // final check.
            if (!a.values.empty() && a.type == "ViInt32") {
                std::set<double> listed;
                // at() throws if a listed name is not in the catalogue, which the first test
                // reports as an unknown value.
                for (const auto& v : a.values) listed.insert(valueNumbers().at(v));
                for (double v : probes(listed)) {
                    if (checkValue(vi, ch, a, v) < 0) continue;
                    EXPECT_TRUE(listed.count(v)) << "takes " << v << ", which no value names";
                    takenSomewhere[a.name].insert(v);
                }
            }
        }
    }
    // After all models have run, every listed value of a writable enumerated ViInt32 attribute
    // must be accepted by at least one model. An attribute that no model accepted any probe for
    // has no entry in takenSomewhere and is skipped.
    for (const auto& a : reference().attributes()) {
        if (a.values.empty() || a.type != "ViInt32" || a.access == "read-only") continue;
        for (const auto& v : a.values) {
            if (!takenSomewhere.count(a.name)) continue;  // supported by no model
            EXPECT_TRUE(takenSomewhere[a.name].count(valueNumbers().at(v)))
                << a.name << ": no model takes " << v;
        }
    }
}

// Each case writes a broken attributes.json into the temp directory, replacing the previous case's
// file. loadSources must then throw a ReferenceError whose message contains the expected text. The
// last case is truncated JSON, and its message only has to name the file.
TEST(AttributeReference, SourcesThatCannotBeResolvedAreRefusedWithTheReason) {
    const std::string dir = ::testing::TempDir();
    const struct {
        const char* attributes;
        const char* wanted;
    } cases[] = {
        {R"({"attributes": {"TOVAR_ATTR_X": {"range": {"min": 0, "max": "noSuchField"}}}})",
         "\"noSuchField\" is not a number field of the models"},
        {R"({"attributes": {"TOVAR_ATTR_X": {"range": {"min": 0}}}})", "a range has min and max"},
        {R"({"attributes": {"TOVAR_ATTR_X": {"type": 3}}})", "type is not a text"},
        {R"({"attributes": )", "attributes.json"},
    };
    for (const auto& c : cases) {
        const std::string path = dir + "/attributes.json";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is loaded.
        std::ofstream(path) << c.attributes;
        try {
            Reference::loadSources(path, kApi + "/models.json");
            // Reached only when loading did not throw.
            ADD_FAILURE() << "accepted " << c.attributes;
        } catch (const tovarcli::ReferenceError& e) {
            EXPECT_NE(std::string(e.what()).find(c.wanted), std::string::npos)
                << e.what() << " lacks " << c.wanted;
        }
    }
}

}  // namespace
