// `tovar devices`: the device configuration store (devices and installed
// components) and the sessions the driver reports open on each device.
#include <cstdio>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "Tovar.h"
#include "cli_args.h"
#include "commands.h"
#include "driver_session.h"
#include "zusysapi.h"

namespace tovarcli {

namespace {

// Printed by --help with exit status 0; the JSON keys it lists are the ones runDevices builds for
// each device and component.
const char kHelp[] =
    "Usage: tovar devices [--json]\n"
    "\n"
    "Lists the devices and the installed components of the device configuration\n"
    "store (TOVAR_SYSCONFIG, else etc/tovar/sysconfig.ini beside the libraries),\n"
    "and the driver sessions open on each device in any process of this user, as\n"
    "the open-session registry (TOVAR_SESSION_DIR) records them.\n"
    "\n"
    "Options:\n"
    "  --json    print JSON instead of text: \"devices\" (name, component, productId,\n"
    "            model, serial, simulated, sessions) and \"components\" (name,\n"
    "            version); a device's sessions are null when the driver cannot\n"
    "            report them, with the reason in sessionsError\n"
    "  --help    show this help\n";

// Status of the driver when a back-end library cannot be loaded.
constexpr ViStatus kLoadFailure = -52005;

// Thrown by checkStore and caught only in runDevices, which prints the text and exits with 1; it
// carries a finished message, not a status.
struct StoreError {
    std::string text;
};

// Non-negative results pass. For a failure, the first call with no buffer gives the size of the
// store's last error text, terminator included; the second fills a string of that size, and the
// terminator is then dropped. An empty text falls back to the hex status, so the message reads
// "<what>: <text or status>".
void checkStore(zusysResult result, const char* what) {
    if (result >= 0) return;
    std::string text(zusysGetLastErrorText(nullptr, 0), '\0');
    zusysGetLastErrorText(&text[0], text.size());
    if (!text.empty()) text.pop_back();
    throw StoreError{std::string(what) + ": " + (text.empty() ? hexStatus(result) : text)};
}

// These deleters let unique_ptr release the store's framework, enumerations and items on every
// path, including when checkStore throws partway through a listing.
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

// Reads the property in two calls: a zero-size buffer first asks for the needed length, including
// the terminator that is dropped at the end. BUFFER_TOO_SMALL is the expected answer to that
// probe. Any other failure on either call yields an empty string, which callers show as "-" or
// null.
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

// Takes ownership of each item the enumeration yields, in order. The loop ends on S_FALSE or a
// null item. A failing step throws StoreError, and the items already gathered are released by
// their ItemPtrs. The enumeration itself stays owned by the caller.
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

// Prints at least four upper-case hex digits: 0x1A becomes "0x001A", while ids above 0xFFFF print
// all their digits. 16 bytes hold the widest 32-bit form.
std::string productIdText(std::uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", id);
    return text;
}

// The driver's open-session report for one device: the entries
// ("pid=..,session=..,model=.." each), or why there is none.
struct SessionReport {
    // True only when the query succeeded; entries may then still be empty.
    bool reported = false;
    std::string entries;  // ';'-separated
    std::string why;      // when not reported
    bool failed = false;  // the query itself failed (not merely unsupported)
};

// Asks the driver with a 1024-character buffer. When the reported length exceeds it, the buffer
// grows to that length and the query runs once more. The last status picks the outcome: two known
// statuses give a fixed reason with failed false, any other negative status gives the driver's
// description with failed true, and a non-negative status copies the text up to its terminator.
SessionReport sessionReport(const std::string& resource) {
    // The driver takes a mutable, NUL-terminated character array, so the resource name is copied
    // into one.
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
    SessionReport r;
    if (status == static_cast<ViStatus>(0xBFFA0011)) {
        r.why = "the device's back-end does not support the query";
    } else if (status == kLoadFailure) {
        r.why = "the device's back-end library cannot be loaded";
    } else if (status < 0) {
        r.why = driverErrorText(0, status);
        r.failed = true;
    } else {
        r.reported = true;
        r.entries = info.data();
    }
    return r;
}

// Gives "none" for an empty report and the raw entries otherwise. An unreported device shows its
// reason, prefixed "unknown" when the query failed and "not reported" when it was only
// unsupported.
std::string sessionsText(const SessionReport& r) {
    if (!r.reported) {
        return (r.failed ? "unknown (" : "not reported (") + r.why + ")";
    }
    return r.entries.empty() ? "none" : r.entries;
}

// "pid=12,session=1,model=7302;..." as objects; numbers stay numbers.
nlohmann::json sessionsJson(const std::string& entries) {
    nlohmann::json list = nlohmann::json::array();
    std::size_t start = 0;
    while (start < entries.size()) {
        std::size_t end = entries.find(';', start);
        if (end == std::string::npos) end = entries.size();
        nlohmann::json entry = nlohmann::json::object();
        const std::string item = entries.substr(start, end - start);
        std::size_t at = 0;
        while (at < item.size()) {
            std::size_t comma = item.find(',', at);
            if (comma == std::string::npos) comma = item.size();
            const std::string pair = item.substr(at, comma - at);
            const std::size_t eq = pair.find('=');
            const std::string key = pair.substr(0, eq);
            const std::string value = eq == std::string::npos ? "" : pair.substr(eq + 1);
            std::int64_t n = 0;
            if (key != "model" && parseInt64(value, n)) {
                entry[key] = n;
            } else {
                entry[key] = value;
            }
            // After the last pair, comma equals item.size(), so at moves past the end and the loop
            // stops.
            at = comma + 1;
        }
        if (!entry.empty()) list.push_back(entry);
        start = end + 1;
    }
    return list;
}

// The store's properties of one device.
struct DeviceFields {
    std::string name, component, model, serial;
    std::uint32_t productId = 0, simulated = 0;
};

// Missing string properties read as empty. The two U32 reads are not checked, so their fields keep
// whatever the calls leave, starting from 0.
DeviceFields deviceFields(zusysItem* item) {
    DeviceFields d;
    d.name = stringProperty(item, ZUSYS_PROP_RESOURCE_NAME);
    d.component = stringProperty(item, ZUSYS_PROP_COMPONENT_NAME);
    d.model = stringProperty(item, ZUSYS_PROP_MODEL);
    d.serial = stringProperty(item, ZUSYS_PROP_SERIAL_NUMBER);
    zusysGetU32(item, ZUSYS_PROP_PRODUCT_ID, &d.productId);
    zusysGetU32(item, ZUSYS_PROP_IS_SIMULATED, &d.simulated);
    return d;
}

}  // namespace

// Returns 0 on success, 2 for usage errors and 1 when the store fails. Both lists are read in full
// before anything is printed, so a store failure writes nothing on out. The driver query for each
// device runs while printing, and its failures only change that device's sessions field.
int runDevices(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ParsedArgs parsed = parseArgs(args, {{"--json", false}});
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
        // The framework is declared first and destroyed last, so it outlives both enumerations and
        // all items.
        checkStore(zusysInstantiateFramework2(ZUSYS_FRAMEWORK_VERSION, 0, &raw),
                   "opening the device configuration store");
        std::unique_ptr<zusysFramework, FrameworkDeleter> framework(raw);

        zusysEnum* rawEnum = nullptr;
        checkStore(
            zusysFindHardware(framework.get(), "//localhost/", ZUSYS_SEARCH_ALL, nullptr, &rawEnum),
            "listing devices");
        std::unique_ptr<zusysEnum, EnumDeleter> devices(rawEnum);
        const std::vector<ItemPtr> deviceItems = drain(devices.get());

        // Cleared so the second listing starts from null, like the first.
        rawEnum = nullptr;
        checkStore(zusysListComponents(framework.get(), "//localhost/", &rawEnum),
                   "listing components");
        std::unique_ptr<zusysEnum, EnumDeleter> components(rawEnum);
        const std::vector<ItemPtr> componentItems = drain(components.get());

        if (parsed.has("--json")) {
            // These JSON arrays hide the enumeration owners of the same names for the rest of this
            // branch.
            nlohmann::json devices = nlohmann::json::array(), components = nlohmann::json::array();
            for (const auto& item : deviceItems) {
                const DeviceFields f = deviceFields(item.get());
                // Makes one driver query per device, using the store's resource name.
                const SessionReport sessions = sessionReport(f.name);
                nlohmann::json d = {
                    {"name", f.name},
                    {"component", f.component},
                    {"productId", f.productId},
                    {"model", f.model.empty() ? nlohmann::json(nullptr) : nlohmann::json(f.model)},
                    {"serial",
                     f.serial.empty() ? nlohmann::json(nullptr) : nlohmann::json(f.serial)},
                    {"simulated", f.simulated != 0},
                    {"sessions",
                     sessions.reported ? sessionsJson(sessions.entries) : nlohmann::json(nullptr)}};
                // sessionsError appears only when sessions is null.
                if (!sessions.reported) d["sessionsError"] = sessions.why;
                devices.push_back(std::move(d));
            }
            for (const auto& item : componentItems) {
                const std::string version = stringProperty(item.get(), ZUSYS_PROP_VERSION);
                components.push_back(
                    {{"name", stringProperty(item.get(), ZUSYS_PROP_COMPONENT_NAME)},
                     {"version",
                      version.empty() ? nlohmann::json(nullptr) : nlohmann::json(version)}});
            }
            // Printed with two-space indentation and a trailing newline.
            out << nlohmann::json{{"devices", devices}, {"components", components}}.dump(2) << '\n';
            return 0;
        }
        out << "Devices:\n";
        if (deviceItems.empty()) out << "  (none)\n";
        for (const auto& item : deviceItems) {
            const DeviceFields f = deviceFields(item.get());
            out << "  " << f.name << '\n'
                << "    component:  " << f.component << '\n'
                << "    product id: " << productIdText(f.productId) << '\n'
                << "    model:      " << (f.model.empty() ? "-" : f.model) << '\n'
                << "    serial:     " << (f.serial.empty() ? "-" : f.serial) << '\n'
                << "    simulated:  " << (f.simulated ? "yes" : "no") << '\n'
                << "    sessions:   " << sessionsText(sessionReport(f.name)) << '\n';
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
