// C interface of the device configuration store.
#include "zusysapi.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/DynLib.h"
#include "platform/Env.h"
#include "platform/EnvNames.h"
#include "platform/HostName.h"
#include "platform/PerThread.h"
#include "sysconfig_file.h"

// The framework holds no state: every query reloads through load(), and the handle is only checked
// for null.
struct zusysFramework {};

// Setting a property that is already set replaces its value. The same id may be set in both maps,
// and matches then checks both.
struct zusysFilter {
    std::map<uint32_t, std::string> strings;
    std::map<uint32_t, uint32_t> numbers;
};

// references starts at 1, the reference held by the enumeration or caller that received the item;
// the item is deleted when the count drops to zero.
struct zusysItem {
    std::atomic<int> references{1};
    std::map<uint32_t, std::string> strings;
    std::map<uint32_t, uint32_t> numbers;
};

// The enumeration owns the items from next onward; slots already handed out are null.
struct zusysEnum {
    std::vector<zusysItem*> items;
    size_t next = 0;
};

namespace {

struct LastErrorTag;
// The calling thread's last error message.
std::string& lastError() { return platform::perThread<std::string, LastErrorTag>(); }

// Stores the message for this thread and returns result, so a caller can write "return
// failWith(...)". Success paths never clear the message, so it stays from the last failure.
zusysResult failWith(zusysResult result, const std::string& message) {
    lastError() = message;
    return result;
}

// Resolves the path next to the library that contains zusysInstantiateFramework2. When that
// directory is unknown, a relative path is used, which resolves against the working directory.
std::string defaultConfigPath() {
    std::string dir =
        platform::moduleDirectory(reinterpret_cast<const void*>(&zusysInstantiateFramework2));
    if (dir.empty()) return "etc/tovar/sysconfig.ini";
    return dir + "/../etc/tovar/sysconfig.ini";
}

// When getPathEnv yields a value for the variable, it wins over the default location.
std::string configPath() {
    if (const auto env = platform::getPathEnv(platform::envnames::kSysConfig)) return *env;
    return defaultConfigPath();
}

// The last file parsed: its path and bytes with the parse's outcome. A query
// reads the file (cheap) and parses it only when path or bytes differ, so a
// large store costs one parse per change, not one per query. The bytes, not
// the modification time, decide: a rewrite within the file system's time
// granularity keeps the time and often the size.
struct ParsedFile {
    std::string path;
    std::string text;
    std::shared_ptr<const zusys::Configuration> config;  // null when the parse failed
    std::string error;                                   // the parse's message otherwise
};

// These are function-local statics, so each is created once, on first use, in a thread-safe way.
std::mutex& parsedFileLock() {
    static std::mutex lock;
    return lock;
}

ParsedFile& parsedFile() {
    static ParsedFile file;
    return file;
}

// Loads the current file; returns a failure result (with the message) or OK.
zusysResult load(std::shared_ptr<const zusys::Configuration>& out) {
    // The path is resolved and the file is read on every call, outside the lock, so threads do not
    // wait on each other's file I/O.
    try {
        const std::string path = configPath();
        std::string text = zusys::readConfigurationFile(path);
        {
            std::lock_guard<std::mutex> guard(parsedFileLock());
            const ParsedFile& last = parsedFile();
            // The cached result is reused only when both path and bytes are unchanged. A cached
            // failed parse returns its stored message again without parsing a second time.
            if (last.path == path && last.text == text) {
                if (!last.config) return failWith(ZUSYS_E_CONFIG_MALFORMED, last.error);
                out = last.config;
                return ZUSYS_OK;
            }
        }
        // Parsing runs without the lock. Two threads that see the same new bytes may both parse
        // them; they store equal results, and the later store wins.
        ParsedFile parsed;
        try {
            parsed.config =
                std::make_shared<const zusys::Configuration>(zusys::parseConfiguration(text, path));
        } catch (const zusys::ConfigError& e) {
            parsed.error = e.what();
        }
        parsed.path = path;
        parsed.text = std::move(text);
        // The result and message are copied out before parsed is moved into the shared slot, since
        // parsed is left moved-from.
        const std::shared_ptr<const zusys::Configuration> config = parsed.config;
        const std::string error = parsed.error;
        {
            std::lock_guard<std::mutex> guard(parsedFileLock());
            // The cache is replaced even when the parse failed, so these bytes keep returning the
            // same failure until the file changes.
            parsedFile() = std::move(parsed);
        }
        if (!config) return failWith(ZUSYS_E_CONFIG_MALFORMED, error);
        out = config;
        return ZUSYS_OK;
    } catch (const zusys::ConfigError& e) {
        return failWith(e.notFound() ? ZUSYS_E_CONFIG_NOT_FOUND : ZUSYS_E_CONFIG_MALFORMED,
                        e.what());
    } catch (const std::bad_alloc&) {
        return failWith(ZUSYS_E_OUT_OF_MEMORY, "out of memory");
    }
}

// Splits "//host/comp1,comp2" into its component list; false for another host.
bool parsePath(const char* path, std::vector<std::string>& components) {
    // Example: "//localhost/A, B" gives {"A", "B"}. "//localhost" and "//localhost/" give an empty
    // list, which means all. Blank entries, as in "A,,B", are skipped. The host is matched
    // regardless of case against "localhost" or this machine's name; anything that does not start
    // with "//" is rejected.
    std::string p = path;
    if (p.compare(0, 2, "//") != 0) return false;
    size_t slash = p.find('/', 2);
    std::string host = p.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    if (!zusys::equalsNoCase(host, "localhost") && !zusys::equalsNoCase(host, platform::hostName()))
        return false;
    if (slash == std::string::npos) return true;
    std::string list = p.substr(slash + 1);
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string name =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t b = name.find_first_not_of(" \t");
        if (b != std::string::npos)
            components.push_back(name.substr(b, name.find_last_not_of(" \t") - b + 1));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

// An empty list places no restriction, so every name is accepted.
bool inList(const std::vector<std::string>& list, const std::string& name) {
    if (list.empty()) return true;
    for (const std::string& n : list)
        if (zusys::equalsNoCase(n, name)) return true;
    return false;
}

// Serial and model are stored even when empty, so zusysGetString returns "" rather than
// ZUSYS_E_NO_PROPERTY.
zusysItem* deviceItem(const zusys::Device& d) {
    auto* item = new zusysItem;
    item->strings[ZUSYS_PROP_RESOURCE_NAME] = d.resourceName;
    item->strings[ZUSYS_PROP_COMPONENT_NAME] = d.component;
    item->strings[ZUSYS_PROP_SERIAL_NUMBER] = d.serialNumber;
    item->strings[ZUSYS_PROP_MODEL] = d.model;
    item->numbers[ZUSYS_PROP_PRODUCT_ID] = d.productId;
    item->numbers[ZUSYS_PROP_IS_SIMULATED] = d.simulated ? 1u : 0u;
    return item;
}

// Version is always present on a component item, possibly as "".
zusysItem* componentItem(const zusys::Component& c) {
    auto* item = new zusysItem;
    item->strings[ZUSYS_PROP_COMPONENT_NAME] = c.name;
    item->strings[ZUSYS_PROP_VERSION] = c.version;
    return item;
}

// The properties of deviceItem, read from the device without building the item.
const std::string* deviceString(const zusys::Device& d, uint32_t property) {
    // Must stay in step with deviceItem so that filters match what items report. Ids outside this
    // switch give null, so a filter on such an id excludes every device.
    switch (property) {
        case ZUSYS_PROP_RESOURCE_NAME:
            return &d.resourceName;
        case ZUSYS_PROP_COMPONENT_NAME:
            return &d.component;
        case ZUSYS_PROP_SERIAL_NUMBER:
            return &d.serialNumber;
        case ZUSYS_PROP_MODEL:
            return &d.model;
    }
    return nullptr;
}

bool deviceNumber(const zusys::Device& d, uint32_t property, uint32_t& value) {
    switch (property) {
        case ZUSYS_PROP_PRODUCT_ID:
            value = d.productId;
            return true;
        case ZUSYS_PROP_IS_SIMULATED:
            value = d.simulated ? 1u : 0u;
            return true;
    }
    return false;
}

// Every property set on the filter must match, and an empty filter matches every device. A
// property set through zusysFilterSetString on a numeric id such as ZUSYS_PROP_PRODUCT_ID finds no
// string, so the filter matches nothing.
bool matches(const zusys::Device& device, const zusysFilter& filter) {
    for (const auto& [prop, value] : filter.strings) {
        const std::string* s = deviceString(device, prop);
        if (s == nullptr || !zusys::equalsNoCase(*s, value)) return false;
    }
    for (const auto& [prop, value] : filter.numbers) {
        uint32_t n = 0;
        if (!deviceNumber(device, prop, n) || n != value) return false;
    }
    return true;
}

}  // namespace

extern "C" {

// Version and options are checked before the file is touched. The configuration is loaded only to
// prove it exists and is well formed, and is then discarded.
zusysResult zusysInstantiateFramework2(uint32_t version, uint32_t options,
                                       zusysFramework** framework) {
    if (framework == nullptr) return failWith(ZUSYS_E_INVALID_ARG, "null framework pointer");
    *framework = nullptr;
    if (version != ZUSYS_FRAMEWORK_VERSION || options != 0)
        return failWith(ZUSYS_E_UNSUPPORTED_VERSION, "unsupported framework version " +
                                                         std::to_string(version) + " / options " +
                                                         std::to_string(options));
    std::shared_ptr<const zusys::Configuration> config;
    zusysResult r = load(config);
    if (r < 0) return r;
    *framework = new (std::nothrow) zusysFramework;
    return *framework ? ZUSYS_OK : failWith(ZUSYS_E_OUT_OF_MEMORY, "out of memory");
}

void zusysReleaseFramework(zusysFramework* framework) { delete framework; }

// The framework is only checked for null; the filter does not refer to it.
zusysResult zusysCreateFilter(zusysFramework* framework, zusysFilter** filter) {
    if (framework == nullptr || filter == nullptr)
        return failWith(ZUSYS_E_INVALID_ARG, "null argument to zusysCreateFilter");
    *filter = new (std::nothrow) zusysFilter;
    return *filter ? ZUSYS_OK : failWith(ZUSYS_E_OUT_OF_MEMORY, "out of memory");
}

zusysResult zusysFilterSetString(zusysFilter* filter, uint32_t property, const char* value) {
    if (filter == nullptr || value == nullptr)
        return failWith(ZUSYS_E_INVALID_ARG, "null argument to zusysFilterSetString");
    filter->strings[property] = value;
    return ZUSYS_OK;
}

zusysResult zusysFilterSetU32(zusysFilter* filter, uint32_t property, uint32_t value) {
    if (filter == nullptr) return failWith(ZUSYS_E_INVALID_ARG, "null filter");
    filter->numbers[property] = value;
    return ZUSYS_OK;
}

void zusysReleaseFilter(zusysFilter* filter) { delete filter; }

// Arguments and the path are checked before the file is read, so a path for another host fails
// without any file I/O. ZUSYS_SEARCH_ALL ignores filter, so filter may be null in that mode.
// Devices are returned in file order.
zusysResult zusysFindHardware(zusysFramework* framework, const char* path, uint32_t mode,
                              const zusysFilter* filter, zusysEnum** items) {
    if (framework == nullptr || path == nullptr || items == nullptr)
        return failWith(ZUSYS_E_INVALID_ARG, "null argument to zusysFindHardware");
    *items = nullptr;
    if (mode != ZUSYS_SEARCH_ALL && mode != ZUSYS_SEARCH_FILTERED)
        return failWith(ZUSYS_E_INVALID_ARG, "unknown search mode " + std::to_string(mode));
    if (mode == ZUSYS_SEARCH_FILTERED && filter == nullptr)
        return failWith(ZUSYS_E_INVALID_ARG, "filtered search without a filter");
    std::vector<std::string> components;
    if (!parsePath(path, components))
        return failWith(ZUSYS_E_UNKNOWN_SYSTEM, std::string("not a path on this system: ") + path);
    try {
        std::shared_ptr<const zusys::Configuration> config;
        zusysResult r = load(config);
        if (r < 0) return r;
        auto result = std::make_unique<zusysEnum>();
        for (const zusys::Device& d : config->devices) {
            if (!inList(components, d.component)) continue;
            if (mode == ZUSYS_SEARCH_FILTERED && !matches(d, *filter)) continue;
            result->items.push_back(deviceItem(d));
        }
        *items = result.release();
        return ZUSYS_OK;
    } catch (const std::bad_alloc&) {
        return failWith(ZUSYS_E_OUT_OF_MEMORY, "out of memory");
    }
}

// Components are returned in file order. A requested name that is missing from the file adds
// nothing and is not reported as an error.
zusysResult zusysListComponents(zusysFramework* framework, const char* path,
                                zusysEnum** components) {
    if (framework == nullptr || path == nullptr || components == nullptr)
        return failWith(ZUSYS_E_INVALID_ARG, "null argument to zusysListComponents");
    *components = nullptr;
    std::vector<std::string> wanted;
    if (!parsePath(path, wanted))
        return failWith(ZUSYS_E_UNKNOWN_SYSTEM, std::string("not a path on this system: ") + path);
    try {
        std::shared_ptr<const zusys::Configuration> config;
        zusysResult r = load(config);
        if (r < 0) return r;
        auto result = std::make_unique<zusysEnum>();
        for (const zusys::Component& c : config->components)
            if (inList(wanted, c.name)) result->items.push_back(componentItem(c));
        *components = result.release();
        return ZUSYS_OK;
    } catch (const std::bad_alloc&) {
        return failWith(ZUSYS_E_OUT_OF_MEMORY, "out of memory");
    }
}

// Hands the caller the enumeration's reference and nulls the slot, so zusysReleaseEnum will not
// release that item. With two items, the calls return item 0, then item 1, then ZUSYS_S_FALSE with
// a null item.
zusysResult zusysEnumNext(zusysEnum* items, zusysItem** item) {
    if (items == nullptr || item == nullptr)
        return failWith(ZUSYS_E_INVALID_ARG, "null argument to zusysEnumNext");
    if (items->next >= items->items.size()) {
        *item = nullptr;
        return ZUSYS_S_FALSE;
    }
    *item = items->items[items->next];
    items->items[items->next++] = nullptr;
    return ZUSYS_OK;
}

// Releases only the items not yet taken; taken slots are null, and releasing null does nothing.
void zusysReleaseEnum(zusysEnum* items) {
    if (items == nullptr) return;
    for (zusysItem* item : items->items) zusysReleaseItem(item);
    delete items;
}

void zusysRetainItem(zusysItem* item) {
    if (item != nullptr) item->references.fetch_add(1);
}

// fetch_sub returns the previous count, so 1 means this call dropped the last reference.
void zusysReleaseItem(zusysItem* item) {
    if (item != nullptr && item->references.fetch_sub(1) == 1) delete item;
}

// needed is written before the size check, so a caller can pass a null buffer to learn the size.
// For "dev1", n is 5: size 4 fails, size 5 succeeds. A property that exists only as a number gives
// ZUSYS_E_WRONG_TYPE, not ZUSYS_E_NO_PROPERTY.
zusysResult zusysGetString(const zusysItem* item, uint32_t property, char* buffer, size_t size,
                           size_t* needed) {
    if (item == nullptr) return failWith(ZUSYS_E_INVALID_ARG, "null item");
    auto it = item->strings.find(property);
    if (it == item->strings.end()) {
        if (item->numbers.count(property) != 0)
            return failWith(ZUSYS_E_WRONG_TYPE, "property is not a string");
        return failWith(ZUSYS_E_NO_PROPERTY, "no such property");
    }
    size_t n = it->second.size() + 1;
    if (needed != nullptr) *needed = n;
    if (buffer == nullptr || size < n)
        return failWith(ZUSYS_E_BUFFER_TOO_SMALL, "buffer too small");
    std::memcpy(buffer, it->second.c_str(), n);
    return ZUSYS_OK;
}

// Mirrors zusysGetString: a property that exists only as a string gives ZUSYS_E_WRONG_TYPE.
zusysResult zusysGetU32(const zusysItem* item, uint32_t property, uint32_t* value) {
    if (item == nullptr || value == nullptr) return failWith(ZUSYS_E_INVALID_ARG, "null argument");
    auto it = item->numbers.find(property);
    if (it == item->numbers.end()) {
        if (item->strings.count(property) != 0)
            return failWith(ZUSYS_E_WRONG_TYPE, "property is not a number");
        return failWith(ZUSYS_E_NO_PROPERTY, "no such property");
    }
    *value = it->second;
    return ZUSYS_OK;
}

// Copies at most size - 1 bytes plus a NUL, and always returns the full length + 1. With size 4
// and "no such property", it copies "no " and returns 17; a null buffer or size 0 returns the
// length only.
size_t zusysGetLastErrorText(char* buffer, size_t size) {
    if (buffer != nullptr && size != 0) {
        const std::string& text = lastError();
        size_t n = text.size() < size - 1 ? text.size() : size - 1;
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return lastError().size() + 1;
}

}  // extern "C"
