// `tovar devices`: the device configuration store (devices and installed
// components) and the sessions the driver reports open on each device.
#include <cstdio>
#include <memory>
#include <vector>

#include "Tovar.h"
#include "cli_args.h"
#include "commands.h"
#include "driver_session.h"
#include "zusysapi.h"

namespace tovarcli {

namespace {

const char kHelp[] =
    "Usage: tovar devices\n"
    "\n"
    "Lists the devices and the installed components of the device configuration\n"
    "store (TOVAR_SYSCONFIG, else etc/tovar/sysconfig.ini beside the libraries),\n"
    "and the driver sessions open on each device in any process of this user, as\n"
    "the open-session registry (TOVAR_SESSION_DIR) records them.\n"
    "\n"
    "Options:\n"
    "  --help    show this help\n";

// Status of the driver when a back-end library cannot be loaded.
constexpr ViStatus kLoadFailure = -52005;

struct StoreError {
    std::string text;
};

void checkStore(zusysResult result, const char* what) {
    if (result >= 0) return;
    std::string text(zusysGetLastErrorText(nullptr, 0), '\0');
    zusysGetLastErrorText(&text[0], text.size());
    if (!text.empty()) text.pop_back();
    throw StoreError{std::string(what) + ": " + (text.empty() ? hexStatus(result) : text)};
}

struct FrameworkDeleter {
    void operator()(zusysFramework* f) const { zusysReleaseFramework(f); }
};
struct EnumDeleter {
    void operator()(zusysEnum* e) const { zusysReleaseEnum(e); }
};
struct ItemDeleter {
    void operator()(zusysItem* i) const { zusysReleaseItem(i); }
};
using ItemPtr = std::unique_ptr<zusysItem, ItemDeleter>;

std::string stringProperty(const zusysItem* item, std::uint32_t property) {
    std::size_t needed = 0;
    char small[1];
    const zusysResult r = zusysGetString(item, property, small, 0, &needed);
    if (r < 0 && r != ZUSYS_E_BUFFER_TOO_SMALL) return "";
    std::string value(needed, '\0');
    if (zusysGetString(item, property, &value[0], value.size(), nullptr) < 0) return "";
    if (!value.empty()) value.pop_back();
    return value;
}

std::vector<ItemPtr> drain(zusysEnum* items) {
    std::vector<ItemPtr> all;
    for (;;) {
        zusysItem* item = nullptr;
        const zusysResult r = zusysEnumNext(items, &item);
        checkStore(r, "reading the store");
        if (r == ZUSYS_S_FALSE || item == nullptr) break;
        all.emplace_back(item);
    }
    return all;
}

std::string productIdText(std::uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", id);
    return text;
}

// The driver's open-session report for one device.
std::string sessionsOn(const std::string& resource) {
    std::vector<ViChar> name(resource.begin(), resource.end());
    name.push_back('\0');
    ViInt32 actual = 0;
    std::vector<ViChar> info(1024, '\0');
    ViStatus status =
        Tovar_GetOpenSessionsInformation(name.data(), ViInt32(info.size()), info.data(), &actual);
    if (status >= 0 && actual > ViInt32(info.size())) {
        info.assign(std::size_t(actual), '\0');
        status = Tovar_GetOpenSessionsInformation(name.data(), ViInt32(info.size()), info.data(),
                                                  &actual);
    }
    if (status == static_cast<ViStatus>(0xBFFA0011)) {
        return "not reported (the device's back-end does not support the query)";
    }
    if (status == kLoadFailure) {
        return "not reported (the device's back-end library cannot be loaded)";
    }
    if (status < 0) return "unknown (" + driverErrorText(0, status) + ")";
    const std::string text = info.data();
    return text.empty() ? "none" : text;
}

}  // namespace

int runDevices(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ParsedArgs parsed = parseArgs(args, {});
    if (parsed.help) {
        out << kHelp;
        return 0;
    }
    if (!parsed.error.empty() || !parsed.positionals.empty()) {
        err << "tovar devices: "
            << (parsed.error.empty() ? "unexpected argument '" + parsed.positionals[0] + "'"
                                     : parsed.error)
            << "\nRun 'tovar devices --help' for the options.\n";
        return 2;
    }
    try {
        zusysFramework* raw = nullptr;
        checkStore(zusysInstantiateFramework2(ZUSYS_FRAMEWORK_VERSION, 0, &raw),
                   "opening the device configuration store");
        std::unique_ptr<zusysFramework, FrameworkDeleter> framework(raw);

        zusysEnum* rawEnum = nullptr;
        checkStore(
            zusysFindHardware(framework.get(), "//localhost/", ZUSYS_SEARCH_ALL, nullptr, &rawEnum),
            "listing devices");
        std::unique_ptr<zusysEnum, EnumDeleter> devices(rawEnum);
        const std::vector<ItemPtr> deviceItems = drain(devices.get());

        rawEnum = nullptr;
        checkStore(zusysListComponents(framework.get(), "//localhost/", &rawEnum),
                   "listing components");
        std::unique_ptr<zusysEnum, EnumDeleter> components(rawEnum);
        const std::vector<ItemPtr> componentItems = drain(components.get());

        out << "Devices:\n";
        if (deviceItems.empty()) out << "  (none)\n";
        for (const auto& item : deviceItems) {
            const std::string name = stringProperty(item.get(), ZUSYS_PROP_RESOURCE_NAME);
            std::uint32_t productId = 0, simulated = 0;
            zusysGetU32(item.get(), ZUSYS_PROP_PRODUCT_ID, &productId);
            zusysGetU32(item.get(), ZUSYS_PROP_IS_SIMULATED, &simulated);
            const std::string model = stringProperty(item.get(), ZUSYS_PROP_MODEL);
            const std::string serial = stringProperty(item.get(), ZUSYS_PROP_SERIAL_NUMBER);
            out << "  " << name << '\n'
                << "    component:  " << stringProperty(item.get(), ZUSYS_PROP_COMPONENT_NAME)
                << '\n'
                << "    product id: " << productIdText(productId) << '\n'
                << "    model:      " << (model.empty() ? "-" : model) << '\n'
                << "    serial:     " << (serial.empty() ? "-" : serial) << '\n'
                << "    simulated:  " << (simulated ? "yes" : "no") << '\n'
                << "    sessions:   " << sessionsOn(name) << '\n';
        }
        out << "Installed components:\n";
        if (componentItems.empty()) out << "  (none)\n";
        for (const auto& item : componentItems) {
            const std::string version = stringProperty(item.get(), ZUSYS_PROP_VERSION);
            out << "  " << stringProperty(item.get(), ZUSYS_PROP_COMPONENT_NAME)
                << (version.empty() ? "" : " " + version) << '\n';
        }
    } catch (const StoreError& e) {
        err << "tovar devices: " << e.text << '\n';
        return 1;
    }
    return 0;
}

}  // namespace tovarcli
