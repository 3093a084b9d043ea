#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zu/epoch/Epoch.h"
#include "zuivi.h"

namespace zuivi {

enum class Type {
    Int32 = IVI_VAL_INT32,
    Int64 = IVI_VAL_INT64,
    Real64 = IVI_VAL_REAL64,
    String = IVI_VAL_STRING,
    Boolean = IVI_VAL_BOOLEAN,
    Session = IVI_VAL_SESSION,
    Addr = IVI_VAL_ADDR
};

// A word that readers may load without the session lock while a writer holding it stores:
// a relaxed atomic that copies and assigns like the plain value.
template <class T>
class Shared {
public:
    Shared(T v = T()) noexcept : v_(v) {}
    Shared(const Shared& other) noexcept : v_(other.load()) {}
    Shared& operator=(const Shared& other) noexcept {
        store(other.load());
        return *this;
    }
    Shared& operator=(T v) noexcept {
        store(v);
        return *this;
    }
    Shared& operator|=(T bits) noexcept {
        store(load() | bits);  // writers hold the session lock
        return *this;
    }
    operator T() const noexcept { return load(); }
    T load() const noexcept { return v_.load(std::memory_order_relaxed); }
    void store(T v) noexcept { v_.store(v, std::memory_order_relaxed); }

private:
    std::atomic<T> v_;
};

// Every attribute value, whatever its type: integers (Int32, Int64, Boolean, Session) in i.
// The numbers and the address may be read without the session lock; the string may not.
struct Value {
    Shared<ViInt64> i = 0;
    Shared<ViReal64> r = 0.0;
    std::string s;
    Shared<ViAddr> a = nullptr;
};

struct Slot {
    Value value;
    bool cacheValid = false;
    bool setByUser = false;
    bool everSetByUser = false;
};

// Id, name and type never change once the attribute is in its session; flags, callbacks and
// range table change under the session lock and are read with or without it.
struct Attribute {
    ViAttr id = 0;
    std::string name;
    Type type = Type::Int32;
    Shared<ViInt32> flags = 0;
    Shared<void*> callbacks[6] = {};  // indexed by IVI_VAL_*_CALLBACK
    Shared<IviRangeTablePtr> rangeTable = nullptr;
    ViInt32 comparePrecision = 0;
    Value defaultValue;
    std::string repCap;                           // table of names for a channel-based attribute
    std::vector<std::string> restrict;            // allowed names; empty: all of the table
    std::unordered_map<std::string, Slot> slots;  // "" for an attribute without channels
    std::vector<std::pair<ViAttr, bool>> invalidations;  // (attribute, same channel only)
    // The "" slot (attributes without channels) once made: slots never removes it, so its
    // address holds while the attribute lives. Published after its value is set; readers
    // without the lock take defaultValue while it is null.
    std::atomic<Slot*> plain{nullptr};

    void* callback(int kind) const { return callbacks[kind].load(); }
    // The "" slot, made with the default value when missing (under the lock).
    Slot& plainSlot();
};

// An immutable id -> attribute table of one session, for lookups without the session lock
// (open addressing; id 0 marks a free entry, no attribute has id 0).
class AttributeIndex {
public:
    explicit AttributeIndex(const std::unordered_map<ViAttr, std::unique_ptr<Attribute>>& all);
    Attribute* find(ViAttr id) const noexcept {
        for (size_t i = spread(id);; i = (i + 1) & mask_) {
            const Entry& e = entries_[i];
            if (e.id == id) return e.attr;
            if (e.id == 0) return nullptr;
        }
    }

private:
    struct Entry {
        ViAttr id = 0;
        Attribute* attr = nullptr;
    };
    size_t spread(ViAttr id) const noexcept {
        return static_cast<size_t>((static_cast<uint64_t>(id) * 0x9E3779B97F4A7C15ull) >> 32) &
               mask_;
    }
    std::vector<Entry> entries_;
    size_t mask_ = 0;
};

// The session's recursive lock. The owner re-enters by counting; an uncontended lock and
// unlock are one atomic exchange each; a thread that finds it taken waits on a condition
// variable.
class SessionMutex {
public:
    void lock() {
        const std::thread::id self = std::this_thread::get_id();
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++depth_;
            return;
        }
        int free = kFree;
        if (!state_.compare_exchange_strong(free, kTaken, std::memory_order_acquire,
                                            std::memory_order_relaxed))
            wait();
        owner_.store(self, std::memory_order_relaxed);
        depth_ = 1;
    }
    bool try_lock() {
        const std::thread::id self = std::this_thread::get_id();
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++depth_;
            return true;
        }
        int free = kFree;
        if (!state_.compare_exchange_strong(free, kTaken, std::memory_order_acquire,
                                            std::memory_order_relaxed))
            return false;
        owner_.store(self, std::memory_order_relaxed);
        depth_ = 1;
        return true;
    }
    // True on the thread that holds the lock (what it reads is then its own).
    bool heldByThisThread() const {
        return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }
    void unlock() {
        if (--depth_ != 0) return;
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        if (state_.exchange(kFree, std::memory_order_release) == kWaited) wake();
    }

private:
    enum : int { kFree = 0, kTaken = 1, kWaited = 2 };
    // Marks the lock as waited for and sleeps until it is free.
    void wait() {
        std::unique_lock<std::mutex> hold(sleep_);
        while (state_.exchange(kWaited, std::memory_order_acquire) != kFree) wake_.wait(hold);
    }
    void wake() {
        // Taking sleep_ orders this after a waiter's last look at the state.
        { std::lock_guard<std::mutex> hold(sleep_); }
        wake_.notify_all();
    }

    std::atomic<int> state_{kFree};
    std::atomic<std::thread::id> owner_{};
    unsigned depth_ = 0;  // the owner's
    std::mutex sleep_;
    std::condition_variable wake_;
};

struct NameTable {
    std::deque<std::string> names;  // deque: pointers handed out stay valid while names are added
    bool allowUnknown = false;
};

struct ErrorInfo {
    ViStatus primary = VI_SUCCESS;
    ViStatus secondary = VI_SUCCESS;
    std::string elaboration;
};

struct CoercionRecord {
    IviCoercionInfo info;
    std::string text;
};

struct Session {
    ViSession handle = 0;
    SessionMutex mutex;                 // held by every write, callback and Ivi_LockSession
    std::atomic<bool> disposed{false};  // set under mutex by Ivi_Dispose
    int explicitLocks = 0;              // depth of Ivi_LockSession by the owner thread
    std::thread::id lockOwner;

    std::unordered_map<ViAttr, std::unique_ptr<Attribute>> attributes;
    std::vector<ViAttr> order;
    std::map<std::string, NameTable> tables;  // "Channel" and the repeated capabilities
    ErrorInfo error;
    std::deque<CoercionRecord> coercions;
    std::deque<std::string> interchangeWarnings;
    std::deque<std::pair<ViInt32, std::string>> instrumentErrors;
    bool needToCheckStatus = false;
    std::vector<void*> allocations;
    ViAttr pendingStringAttr = 0;  // Ivi_SetValInStringCallback target during a callback
    bool pendingStringSet = false;
    std::string pendingString;
    ViSession specificSession = 0;
    IviInterchangeCheckCallback interchangeCallback = nullptr;

    // Published for lookups without the lock; dropped (and retired) under the lock when an
    // attribute is added or deleted, made again by the next lookup that finds it missing.
    std::atomic<const AttributeIndex*> index{nullptr};

    ~Session();
    // Under the lock (the published index, when there is one, matches the attributes then).
    Attribute* find(ViAttr id) {
        if (const AttributeIndex* ix = index.load(std::memory_order_relaxed)) return ix->find(id);
        auto it = attributes.find(id);
        return it == attributes.end() ? nullptr : it->second.get();
    }
    bool flag(ViAttr booleanAttr);  // value of an inherent ViBoolean attribute (under the lock)
    // The published index, made under the lock when missing.
    const AttributeIndex& attributeIndex();
    // Drops the published index after a change to the attribute set (under the lock).
    void dropIndex();

private:
    // The inherent flags every set and get consults, found once after each change to the
    // attribute set (under the lock; dropIndex forgets them).
    Attribute* flagAttrs_[4] = {};
};

// A session found by handle. The calling thread stays pinned while the reference
// lives, so a session that Ivi_Dispose removes meanwhile is deleted only after the
// reference is gone. Operations that lock the session check `disposed`.
using SessionPtr = zu::epoch::Pinned<Session>;

SessionPtr findSession(ViSession vi);
// Handles count up and are never handed out twice (0 is skipped).
ViSession registerSession(std::unique_ptr<Session> s);
// Removes the handle from the registry; the caller retires the session.
bool unregisterSession(ViSession vi);

// Error information of the calling thread (session 0 and handles that are not sessions).
ErrorInfo& threadErrorInfo();
// Applies the keep-first rule: without overwrite, only an empty record or a warning followed by
// an error is replaced.
void storeError(ErrorInfo& info, bool overwrite, ViStatus primary, ViStatus secondary,
                const char* elaboration);

// IVI buffer rule: size 0 gives the needed size; a too small buffer gets size-1 bytes and a NUL
// and the needed size is returned; otherwise the text is copied and VI_SUCCESS returned.
ViStatus copyOut(const std::string& text, ViInt32 size, ViChar* buffer);
// Copies as much as fits, always NUL-terminated when size > 0.
void copyTruncated(const std::string& text, size_t size, ViChar* buffer);

}  // namespace zuivi
