/*
 * Wraps the configuration store's C interface. Its entry points are bound by name on the first
 * FrameworkHandle::instance call, which also opens one framework connection kept for the whole
 * process; Item, Filter and the enumeration helper call through the bound table, so instance must
 * run before any of them. Each store result below zero becomes an HResultException carrying the
 * store's last error text.
 */
#include "Tovar/systemAPIHelper/sysapicpp.h"

#include <mutex>

#include "zuerr/Exception.h"
#include "zuerr/Raise.h"
#include "platform/DynLib.h"
#include "zudynlib/dynload.h"
#include "zusysapi.h"

namespace sysapicpp {

const char* const kLocalSystemPath = "//localhost/";

namespace {

const char kFile[] = "Tovar/systemAPIHelper/sysapicpp";

// Entry points of the store library, bound by name once per process.
struct Api {
    decltype(&zusysInstantiateFramework2) instantiate;
    decltype(&zusysCreateFilter) createFilter;
    decltype(&zusysFilterSetString) filterSetString;
    decltype(&zusysReleaseFilter) releaseFilter;
    decltype(&zusysFindHardware) findHardware;
    decltype(&zusysListComponents) listComponents;
    decltype(&zusysEnumNext) enumNext;
    decltype(&zusysReleaseEnum) releaseEnum;
    decltype(&zusysReleaseItem) releaseItem;
    decltype(&zusysGetString) getString;
    decltype(&zusysGetU32) getU32;
    decltype(&zusysGetLastErrorText) lastErrorText;
};

// Guards framework and the binding of api, so that concurrent first calls bind and connect only
// once.
std::mutex connectionLock;
Api api;
FrameworkHandle* framework = nullptr;

template <typename Fn>
void bind(zudynlib::Handle lib, Fn& fn, const char* name, zuerr::Status& status) {
    fn = zudynlib::getFunction<Fn>(lib, name, status);
}

// Loads the store library with the default search, else from the directory
// of this module (where the build and the install put it).
zudynlib::Handle loadStore(zuerr::Status& status) {
    // The default library search is tried first.
    zudynlib::Handle lib = zudynlib::load("zusysapi.dll", status);
    if (lib != nullptr) return lib;
    // The fallback directory is that of the module containing loadStore.
    std::string dir = platform::moduleDirectory(reinterpret_cast<const void*>(&loadStore));
    if (dir.empty()) return nullptr;
    // The fallback keeps a status of its own: if it also fails, status still holds the first
    // load's error, and on success that error is cleared.
    zuerr::Status beside;
    lib = zudynlib::load((dir + "/" + platform::libraryFileName("zusysapi.dll")).c_str(), beside);
    if (lib != nullptr) status.reset();
    return lib;
}

// Binds the store's functions; raises the loader's status on failure.
void bindApi() {
    zuerr::Status status;
    zudynlib::Handle lib = loadStore(status);
    // Bound into a zeroed local and published only when every entry is bound, so a failed attempt
    // leaves api.instantiate null and the next instance call tries again.
    Api a{};
    bind(lib, a.instantiate, "zusysInstantiateFramework2", status);
    bind(lib, a.createFilter, "zusysCreateFilter", status);
    bind(lib, a.filterSetString, "zusysFilterSetString", status);
    bind(lib, a.releaseFilter, "zusysReleaseFilter", status);
    bind(lib, a.findHardware, "zusysFindHardware", status);
    bind(lib, a.listComponents, "zusysListComponents", status);
    bind(lib, a.enumNext, "zusysEnumNext", status);
    bind(lib, a.releaseEnum, "zusysReleaseEnum", status);
    bind(lib, a.releaseItem, "zusysReleaseItem", status);
    bind(lib, a.getString, "zusysGetString", status);
    bind(lib, a.getU32, "zusysGetU32", status);
    bind(lib, a.lastErrorText, "zusysGetLastErrorText", status);
    // status already carries a failed load as well as any missing entry.
    if (status.code() < 0) {
        zudynlib::unload(lib);
        throw zuerr::Exception(std::move(status));
    }
    api = a;  // the library stays loaded for the life of the process
}

std::string storeMessage() {
    // The first call gives the length with the terminating zero, the second fills the buffer, and
    // pop_back removes the zero.
    std::string text(api.lastErrorText(nullptr, 0), '\0');
    api.lastErrorText(&text[0], text.size());
    text.pop_back();
    return text;
}

void check(int32_t result, int line) {
    // The store's message is read at once, before another store call can replace it.
    if (result < 0) throw HResultException(result, kFile, line, storeMessage());
}

std::vector<Item> drain(zusysEnum* items) {
    std::vector<Item> out;
    zusysItem* item = nullptr;
    while (api.enumNext(items, &item) == ZUSYS_OK) out.emplace_back(item);
    api.releaseEnum(items);
    return out;
}

}  // namespace

HResultException::HResultException(int32_t result, const char* file, int line,
                                   const std::string& message)
    : message_(std::make_shared<const std::string>(message)) {
    status_.setCode(result);
    // Without room for more text the status keeps only its code, with no location or store
    // message.
    if (!status_.ensureCapacity(4)) return;
    char* cursor = zuerr::endOf(status_.text());
    cursor = zuerr::addLocation(status_, cursor, file, line);
    if (!message.empty()) zuerr::addString(status_, cursor, "zusys_error", message.c_str());
}

// The message is shared through a shared_ptr, so copying cannot allocate and stays noexcept.
HResultException::HResultException(const HResultException& other) noexcept
    : std::exception(other), message_(other.message_) {
    status_.takeFrom(other.status_);
}

HResultException::~HResultException() = default;

const char* HResultException::what() const noexcept { return status_.context(); }

Item& Item::operator=(Item&& other) noexcept {
    if (this != &other) {
        // The handle already held is released before the other's is taken; the self check keeps x
        // = std::move(x) from releasing the handle it keeps.
        if (item_ != nullptr) api.releaseItem(item_);
        item_ = other.item_;
        other.item_ = nullptr;
    }
    return *this;
}

Item::~Item() {
    if (item_ != nullptr) api.releaseItem(item_);
}

std::string Item::getString(uint32_t property) const {
    size_t needed = 0;
    // A size query: too small a buffer is the expected answer, and any other negative result
    // raises.
    int32_t r = api.getString(item_, property, nullptr, 0, &needed);
    if (r != ZUSYS_E_BUFFER_TOO_SMALL) check(r, __LINE__);
    std::string value(needed, '\0');
    check(api.getString(item_, property, &value[0], value.size(), &needed), __LINE__);
    // needed counts the terminating zero: "abc" gives 4 and the string is cut to 3.
    value.resize(needed - 1);
    return value;
}

uint32_t Item::getU32(uint32_t property) const {
    uint32_t value = 0;
    check(api.getU32(item_, property, &value), __LINE__);
    return value;
}

Filter::~Filter() { api.releaseFilter(filter_); }

void Filter::setString(uint32_t property, const std::string& value) {
    check(api.filterSetString(filter_, property, value.c_str()), __LINE__);
}

FrameworkHandle& FrameworkHandle::instance() {
    std::lock_guard<std::mutex> guard(connectionLock);
    if (framework == nullptr) {
        // The entry points are bound only once; a failed bind raises here, and a later call binds
        // again.
        if (api.instantiate == nullptr) bindApi();
        zusysFramework* fw = nullptr;
        check(api.instantiate(ZUSYS_FRAMEWORK_VERSION, 0, &fw), __LINE__);
        // The connection is never deleted and stays for the whole process.
        framework = new FrameworkHandle(fw);  // kept until the process ends
    }
    return *framework;
}

std::unique_ptr<Filter> FrameworkHandle::createFilter() {
    zusysFilter* filter = nullptr;
    check(api.createFilter(framework_, &filter), __LINE__);
    return std::make_unique<Filter>(filter);
}

std::vector<Item> FrameworkHandle::findHardware(const std::string& path, uint32_t mode,
                                                const Filter& filter) {
    zusysEnum* items = nullptr;
    check(api.findHardware(framework_, path.c_str(), mode, filter.get(), &items), __LINE__);
    return drain(items);
}

std::vector<Item> FrameworkHandle::listComponents(const std::string& path) {
    zusysEnum* items = nullptr;
    check(api.listComponents(framework_, path.c_str(), &items), __LINE__);
    return drain(items);
}

}  // namespace sysapicpp
