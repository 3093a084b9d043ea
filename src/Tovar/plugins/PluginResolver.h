#pragma once
// Chooses the back-end plug-in of a session: from the DriverSetup model of a
// simulated session, from the installed store components for a simulated
// session without model and resource, else from the product identifier the
// configuration store reports for the resource.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Tovar/plugins/PluginKey.h"

class Plugin;

namespace miivi {
class LanguageAccessorInterface;
class OptionStringInformationInterface;
}  // namespace miivi

namespace Tovar {

class FgenDriverSetupParserInterface;
class SystemAPIHelperFactoryInterface;

// The longest option string an open accepts, in bytes (the engine resolves
// logical names into buffers of this size plus the terminating NUL).
inline constexpr size_t kMaxOptionStringLength = 255;

// Product identifier of a second-family model name (ignoring case); 0 if none.
uint32_t productIdFromModelName(const std::string& model);
bool isMainPluginProductId(uint32_t productId);
bool isHarborPluginProductId(uint32_t productId);

// Language index (0..5) of a language code ("en", "fr", "de", "jp", "ko",
// "ch", ignoring case); -1 for any other text.
int languageIndexOfCode(const std::string& code);

class PluginResolverInterface {
public:
    virtual ~PluginResolverInterface() = default;
    virtual PluginKey resolve(const miivi::OptionStringInformationInterface& options,
                              const FgenDriverSetupParserInterface& driverSetup) = 0;
};

class PluginResolver final : public PluginResolverInterface {
public:
    // languages: the accessor whose default language selectPlugin sets.
    PluginResolver(SystemAPIHelperFactoryInterface* factory,
                   miivi::LanguageAccessorInterface* languages);

    // A store that cannot answer raises 0xBFFA0000 with the store's message
    // as a usage entry ("kUsageTypeConfigurationStore").
    PluginKey resolve(const miivi::OptionStringInformationInterface& options,
                      const FgenDriverSetupParserInterface& driverSetup) override;
    PluginKey resolveByModel(const std::string& model);
    PluginKey resolveByResource(const std::string& resourceName);
    PluginKey resolveByInstalledComponents();

    // The plug-in of a session being opened. Sets the default language of the
    // hand-written entry points to initialLanguage, then to a language found
    // in the option string or in the session's DriverSetup; the language
    // chosen is left in language. An option string longer than
    // kMaxOptionStringLength raises 0xBFFA004C.
    Plugin* selectPlugin(const char* resourceName, const char* optionString,
                         uint32_t initialLanguage, uint32_t& language);

    const std::vector<std::pair<std::string, PluginKey>>& components() const { return components_; }
    const std::string& componentNames() const { return componentNames_; }

private:
    std::vector<std::pair<std::string, PluginKey>> components_;
    std::string componentNames_;
    SystemAPIHelperFactoryInterface* factory_;
    miivi::LanguageAccessorInterface* languages_;
};

// The process-wide resolver, bound to the process-wide helper factory and the
// language accessor of the hand-written entry points (defined with them).
PluginResolver& pluginResolver();

}  // namespace Tovar
