/*
 * Decides which plug-in serves a session being opened and returns its cached Plugin. selectPlugin
 * settles the language from the option string, else from the DriverSetup inside it, rejects option
 * strings that are too long, then passes the parsed options to resolve. resolve picks a key from a
 * simulated model, from the installed store components, or from the product identifier the store
 * reports for the resource; pluginMultiton then turns that key into a Plugin. Failures raise zuerr
 * errors whose usage entries name the value at fault.
 */
#include "Tovar/plugins/PluginResolver.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "Tovar/plugins/Multiton.h"
#include "Tovar/systemAPIHelper/SystemAPIHelper.h"
#include "Tovar/systemAPIHelper/sysapicpp.h"
#include "tovar/ModelTable.h"
#include "miivi/LanguageAccessor.h"
#include "miivi/OptionStringInformation.h"
#include "miivi/IviWrapper.h"
#include "zu/dsc/Utf8.h"
#include "zudynlib/dynload.h"
#include "zuerr/Exception.h"
#include "zuerr/Json.h"
#include "zuerr/Raise.h"
#include "zuslid/DriverSetupParser.h"
#include "zuslid/FgenDriverSetupParser.h"

namespace Tovar {

namespace {

const char kFile[] = ".\\source\\Tovar\\plugins\\PluginResolver";

// The models of both families come from the simulator's table (api/models.json); a
// second-family model's number is its product id.
using tovarmodels::kHarborModels;
using tovarmodels::kMainModels;

// The position in this array is the language index: "de" gives 2.
const char* const kLanguageCodes[] = {"en", "fr", "de", "jp", "ko", "ch"};

// Never returns, so the resolve functions may end with it instead of a return.
[[noreturn]] void raiseNoPlugin(int line) {
    zuerr::raise(kErrorInvalidIdentifier, ZUERR_STRINGIFY(TOVAR_ERROR_INVALID_IDENTIFIER), kFile,
                 line);
}

// A store that cannot answer fails the open with 0xBFFA0000; the store's
// message (for a broken store file its name, line and problem) becomes a usage
// entry, so that the translated description shows it.
[[noreturn]] void raiseStoreFailure(const sysapicpp::HResultException& e, int line) {
    // 16 bytes hold "0x", eight hex digits and the terminating zero.
    char result[16];
    std::snprintf(result, sizeof result, "0x%08X", static_cast<unsigned>(e.result()));
    // An empty store message falls back to the hex result, so the usage entry always carries some
    // text.
    const std::string message = e.message().empty() ? std::string(result) : e.message();
    zuerr::raise(zuerr::kIviErrorCannotRecover, ZUERR_STRINGIFY(ZUERR_IVI_ERROR_CANNOT_RECOVER),
                 kFile, line, {{"zusys_result", result}},
                 {{{"type", "usage"},
                   {"usage", "kUsageTypeConfigurationStore"},
                   {"value", message},
                   {"value_type", "string"}}});
}

// Library of a plug-in key; null for a key without one.
const char* libraryOf(PluginKey key) {
    // These names must match pluginLibrary in PluginFactory.cpp, so that the probe in
    // resolveByInstalledComponents loads the same library that create will later load.
    switch (key) {
        case PluginKey::kMainPlugin:
            return "TovarPAL.dll";
        case PluginKey::kHarborPlugin:
            return "zu7314TovarPlugin.dll";
    }
    return nullptr;
}

}  // namespace

// Linear scan ignoring case; the number of the first matching name is returned.
uint32_t productIdFromModelName(const std::string& model) {
    for (const auto& m : kHarborModels)
        if (zu::dsc::equalsNoCase(model, m.name)) return static_cast<uint32_t>(m.number);
    return 0;
}

// Bounds are inclusive: 0x9A13 lies in 0x9A11..0x9A14 and gives true, 0x9A15 matches no range and
// gives false.
bool isMainPluginProductId(uint32_t id) {
    struct Range {
        uint32_t first, last;
    } const ranges[] = {
        {0x0A11, 0x0A11},         {0x0B22, 0x0B22},         {0x9A01, 0x9A02},
        {0x9A11, 0x9A14},         {0x9A21, 0x9A22},         {0x9A31, 0x9A32},
        {0x9A41, 0x9A42},         {0x9B01D5D5, 0x9B01D5D5}, {0x9B02D5D5, 0x9B02D5D5},
        {0x9B04D5D5, 0x9B04D5D5}, {0x9B05D5D5, 0x9B05D5D5}, {0x9C01D5D5, 0x9C01D5D5}};
    for (const Range& r : ranges)
        if (id >= r.first && id <= r.last) return true;
    return false;
}

bool isHarborPluginProductId(uint32_t id) {
    for (const auto& m : kHarborModels)
        if (id == static_cast<uint32_t>(m.number)) return true;
    return false;
}

int languageIndexOfCode(const std::string& code) {
    if (code.empty()) return -1;
    // The bound 6 must equal the number of entries in kLanguageCodes.
    for (int i = 0; i < 6; ++i)
        if (zu::dsc::equalsNoCase(code, kLanguageCodes[i])) return i;
    return -1;
}

// The order of components_ is the probe order of resolveByInstalledComponents and the order in
// componentNames_.
PluginResolver::PluginResolver(SystemAPIHelperFactoryInterface* factory,
                               miivi::LanguageAccessorInterface* languages)
    : components_{{"taskio", PluginKey::kMainPlugin}, {"tovar7314", PluginKey::kHarborPlugin}},
      factory_(factory),
      languages_(languages) {
    // Joins the names with commas, giving "taskio,tovar7314", which the store lookup appends to
    // its search path.
    for (const auto& row : components_) {
        if (!componentNames_.empty()) componentNames_ += ",";
        componentNames_ += row.first;
    }
}

PluginKey PluginResolver::resolve(const miivi::OptionStringInformationInterface& options,
                                  const FgenDriverSetupParserInterface& driverSetup) {
    try {
        // Only a simulated session may skip the store: a model chooses first, then an empty
        // resource name falls back to the installed components; a simulated session with a
        // resource but no model still asks the store.
        if (options.isSimulate()) {
            const std::optional<std::string>& model = driverSetup.getModel();
            // An empty model counts as no model.
            if (model && !model->empty()) return resolveByModel(*model);
            if (options.getResourceName().empty()) return resolveByInstalledComponents();
        }
        return resolveByResource(options.getResourceName());
    } catch (const sysapicpp::HResultException& e) {
        // Only store failures are converted here; zuerr exceptions from the lookups pass through
        // unchanged.
        raiseStoreFailure(e, __LINE__);
    }
}

PluginKey PluginResolver::resolveByModel(const std::string& model) {
    // First-family models match by name; a second-family name is found through its product id, so
    // the two tables are searched differently.
    for (const auto& m : kMainModels)
        if (zu::dsc::equalsNoCase(model, m.name)) return PluginKey::kMainPlugin;
    if (isHarborPluginProductId(productIdFromModelName(model))) return PluginKey::kHarborPlugin;
    // The model and the known ones, so that a misspelt model is easy to correct.
    std::string known;
    // The list puts the first family's names first, e.g. "A, B" followed by ", C" for each
    // second-family name.
    for (const auto& m : kMainModels) known += (known.empty() ? "" : ", ") + std::string(m.name);
    for (const auto& m : kHarborModels) known += ", " + std::string(m.name);
    zuerr::raise(kErrorInvalidIdentifier, ZUERR_STRINGIFY(TOVAR_ERROR_INVALID_IDENTIFIER), kFile,
                 __LINE__, {},
                 {{{"type", "usage"},
                   {"usage", "kUsageTypeModel"},
                   {"value", model.c_str()},
                   {"value_type", "string"}},
                  {{"type", "usage"},
                   {"usage", "kUsageTypeValidValues"},
                   {"value", known.c_str()},
                   {"value_type", "string"}}});
}

PluginKey PluginResolver::resolveByResource(const std::string& resourceName) {
    // The helper raises unless exactly one store device has this resource name; unique_ptr frees
    // it on every exit.
    std::unique_ptr<SystemAPIHelperInterface> helper(
        factory_->create(resourceName.c_str(), componentNames_));
    // The first family is tested first, so an id present in both tables resolves to kMainPlugin.
    uint32_t id = helper->getProductId();
    if (isMainPluginProductId(id)) return PluginKey::kMainPlugin;
    if (isHarborPluginProductId(id)) return PluginKey::kHarborPlugin;
    raiseNoPlugin(__LINE__);
}

PluginKey PluginResolver::resolveByInstalledComponents() {
    std::vector<std::string> names;
    for (const auto& row : components_) names.push_back(row.first);
    // installed[i] belongs to components_[i]: the two vectors line up by index.
    std::vector<bool> installed = listInstalledComponents(names);
    for (size_t i = 0; i < components_.size(); ++i) {
        if (!installed[i]) continue;
        const char* library = libraryOf(components_[i].second);
        if (library == nullptr) continue;
        zuerr::Status status;
        // A probe load that is unloaded again at once: a component counts only if its library
        // actually loads. With both installed but the first library missing, the result is
        // kHarborPlugin.
        zudynlib::Handle handle = zudynlib::load(library, status);
        zudynlib::unload(handle);
        if (handle != nullptr && status.code() >= 0) return components_[i].second;
    }
    // Raised when no installed component has a library that loads.
    raiseNoPlugin(__LINE__);
}

Plugin* PluginResolver::selectPlugin(const char* resourceName, const char* optionString,
                                     uint32_t initialLanguage, uint32_t& language) {
    // language and the default language are set before any parsing, so they hold initialLanguage
    // if a later step raises.
    language = initialLanguage;
    languages_->setDefaultLanguage(language);

    zuslid::DriverSetupParser parser;
    zuerr::Status status;
    char code[zuslid::kLanguageSize];
    char stripped[zuslid::kStrippedSize];
    // Splits the option string into its language code and the remaining text; a negative status
    // becomes an exception.
    parser.extractLanguage(optionString, code, stripped, status);
    if (status.code() < 0) throw zuerr::Exception(std::move(status));
    // A language in the option string wins: the DriverSetup is consulted below only when this
    // gives -1.
    int index = languageIndexOfCode(code);
    if (index >= 0) {
        language = static_cast<uint32_t>(index);
        languages_->setDefaultLanguage(language);
    }
    // The engine gets at most that many bytes of it, the plug-in all of them:
    // a longer one would choose the plug-in from a different text.
    const size_t length = optionString != nullptr ? std::strlen(optionString) : 0;
    // With 256 bytes, the error carries "256" as the option string length.
    if (length > kMaxOptionStringLength) {
        const std::string lengthText = std::to_string(length);
        zuerr::raise(zuslid::kErrorBadOptionValue, zuslid::kBadOptionValueConstant, kFile, __LINE__,
                     {},
                     {{{"type", "elaboration"}, {"usage", "kSidlOptionStringTooLong"}},
                      {{"type", "usage"},
                       {"usage", "kUsageTypeOptionStringLength"},
                       {"value", lengthText},
                       {"value_type", "string"}}});
    }

    miivi::IviWrapperFactory wrappers;
    // Resolves a logical name, if one was given, into the resource and option values, including
    // the DriverSetup read next.
    miivi::OptionStringInformation options(resourceName, optionString, language, wrappers, "Tovar");
    std::string setup = options.getDriverSetup();
    // Overwrites code and stripped: from here on stripped is the DriverSetup text without its
    // language, which is what FgenDriverSetupParser parses.
    parser.extractLanguage(setup.c_str(), code, stripped, status);
    if (status.code() < 0) throw zuerr::Exception(std::move(status));
    if (index < 0) {
        index = languageIndexOfCode(code);
        if (index >= 0) {
            language = static_cast<uint32_t>(index);
            languages_->setDefaultLanguage(language);
        }
    }

    try {
        FgenDriverSetupParser driverSetup(stripped, parser);
        // On a key's first use getInstance loads and binds its library; later sessions with the
        // same key share that Plugin.
        return pluginMultiton().getInstance(resolve(options, driverSetup));
    } catch (zuerr::Exception& e) {
        // The DriverSetup text, resource or model at fault came from the logical
        // name the caller gave: name it.
        if (options.isLogicalName() && resourceName != nullptr) {
            zuerr::Status& st = e.status();
            // Adds the translator's section to the status; when it yields null, the resource name
            // is simply not added.
            char* list = zuerr::addTranslatorSection(st, zuerr::kTovarTranslator,
                                                     &zuerr::initTovarTranslator);
            if (list != nullptr)
                zuerr::addFields(st, zuerr::addObject(st, list, nullptr),
                                 {{"type", "usage"},
                                  {"usage", "kUsageTypeResourceName"},
                                  {"value", resourceName},
                                  {"value_type", "string"}});
        }
        // The exception was caught by reference, so the rethrown object carries the added resource
        // name.
        throw;
    }
}

}  // namespace Tovar
