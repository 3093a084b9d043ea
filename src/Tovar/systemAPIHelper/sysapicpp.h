#pragma once
// Client layer of the device configuration store (libzusysapi.so): UTF-8
// strings in and out, reference-counted handles, exceptions on failure.

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "zuerr/Status.h"

struct zusysFramework;
struct zusysFilter;
struct zusysItem;

namespace sysapicpp {

// Path that names the local machine; component names may follow it.
extern const char* const kLocalSystemPath;

// A store call returned a negative result. Carries a status whose code is that
// result, tagged with "file", "line", "component" and the store's message.
class HResultException : public virtual std::exception {
public:
    HResultException(int32_t result, const char* file, int line, const std::string& message);
    HResultException(const HResultException& other) noexcept;
    ~HResultException() override;

    int32_t result() const noexcept { return status_.code(); }
    // The store's own message for the failure (for a store file that cannot be
    // read or parsed: "<file>: <reason>" or "<file>:<line>: <problem>"); may be empty.
    const std::string& message() const noexcept { return *message_; }
    zuerr::Status& status() const noexcept { return status_; }
    // The error-context text of the status.
    const char* what() const noexcept override;

private:
    mutable zuerr::Status status_;
    std::shared_ptr<const std::string> message_;  // shared: copying must not throw
};

// A property bag of the store: a hardware item or a component.
class Item {
public:
    explicit Item(zusysItem* item = nullptr) : item_(item) {}
    Item(Item&& other) noexcept : item_(other.item_) { other.item_ = nullptr; }
    Item& operator=(Item&& other) noexcept;
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;
    ~Item();

    std::string getString(uint32_t property) const;
    uint32_t getU32(uint32_t property) const;

private:
    zusysItem* item_;
};

class Filter {
public:
    explicit Filter(zusysFilter* filter) : filter_(filter) {}
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;
    ~Filter();

    void setString(uint32_t property, const std::string& value);
    const zusysFilter* get() const { return filter_; }

private:
    zusysFilter* filter_;
};

// The process-wide connection to the store.
class FrameworkHandle {
public:
    // Loads the store library and connects on first use, under a process-wide
    // lock. A failure raises (the loader's status, or HResultException) and
    // stores nothing, so the next call tries again.
    static FrameworkHandle& instance();

    std::unique_ptr<Filter> createFilter();
    std::vector<Item> findHardware(const std::string& path, uint32_t mode, const Filter& filter);
    std::vector<Item> listComponents(const std::string& path);

    FrameworkHandle(const FrameworkHandle&) = delete;
    FrameworkHandle& operator=(const FrameworkHandle&) = delete;

private:
    explicit FrameworkHandle(zusysFramework* framework) : framework_(framework) {}
    zusysFramework* framework_;
};

}  // namespace sysapicpp
