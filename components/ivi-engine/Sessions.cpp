// Session registry, session life cycle, locking, error information and logical names.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "platform/PerThread.h"
#include "platform/SharedMutex.h"

#include "LogicalNames.h"
#include "Messages.h"
#include "OptionString.h"
#include "Session.h"

namespace zuivi {

namespace {

// Guards the registry map and the choice of new handles. Lookups take it shared; registerSession
// and unregisterSession take it exclusive.
platform::SharedMutex g_registryMutex;
// Owns the open sessions; a removed session is retired, not deleted (see findSession).
std::unordered_map<ViSession, Session*>& registry() {
    // Allocated once and never destroyed, so a lookup made late in program exit never touches a
    // destroyed map.
    static auto* map = new std::unordered_map<ViSession, Session*>();
    return *map;
}
// The counter behind registerSession: handles are taken from it in increasing order.
std::atomic<ViSession> g_nextHandle{0x1000};
// Changed under the registry's write lock whenever a handle is added or removed.
std::atomic<uint64_t> g_registryVersion{1};

// The last lookup of this thread. While the registry's version is unchanged the
// mapping it saw still holds, so a repeated lookup of the same handle takes no
// lock. The pointer is used only under a pin taken before the version is read.
struct LookupCache {
    ViSession vi = 0;
    // 0 never equals the registry version, which starts at 1 and only grows. A thread's first
    // lookup therefore always goes to the registry.
    uint64_t version = 0;
    // A null result is cached too, so repeated lookups of an unknown handle also skip the registry
    // lock.
    Session* session = nullptr;
};

}  // namespace

// The fast path returns the published slot. Otherwise it finds or creates the "" slot, giving a
// new slot the default value. The release store follows that assignment, so a thread that sees the
// pointer also sees the value.
Slot& Attribute::plainSlot() {
    if (Slot* p = plain.load(std::memory_order_relaxed)) return *p;
    auto it = slots.find(std::string());
    if (it == slots.end()) {
        it = slots.emplace(std::string(), Slot()).first;
        it->second.value = defaultValue;
    }
    plain.store(&it->second, std::memory_order_release);
    return it->second;
}

// The size is the smallest power of two that is at least 8 and at least twice the attribute count.
// For example, 3 attributes get 8 entries and 5 get 16. The power of two lets mask_ stand in for a
// modulo.
AttributeIndex::AttributeIndex(const std::unordered_map<ViAttr, std::unique_ptr<Attribute>>& all) {
    size_t size = 8;
    while (size < all.size() * 2) size *= 2;  // at most half full: probes stay short
    entries_.resize(size);
    mask_ = size - 1;
    for (const auto& a : all) {
        size_t i = spread(a.first);
        while (entries_[i].id != 0) i = (i + 1) & mask_;
        entries_[i].id = a.first;
        entries_[i].attr = a.second.get();
    }
}

// Each pointer in allocations must come from the malloc family, because it is released with
// std::free. An index that was already dropped is handed to retireDelete in dropIndex, so only the
// current one is deleted here.
Session::~Session() {
    delete index.load(std::memory_order_relaxed);
    for (void* p : allocations) std::free(p);
}

// Must run under the session lock, so that two threads never both build an index. The new table is
// built from attributes as they are at that moment.
const AttributeIndex& Session::attributeIndex() {
    const AttributeIndex* current = index.load(std::memory_order_acquire);
    if (current == nullptr) {
        current = new AttributeIndex(attributes);
        index.store(current, std::memory_order_seq_cst);
    }
    return *current;
}

void Session::dropIndex() {
    // Readers that found the old index may still be probing it: retired, not deleted.
    if (const AttributeIndex* old = index.exchange(nullptr, std::memory_order_seq_cst))
        zu::epoch::retireDelete(const_cast<AttributeIndex*>(old));
    // The cached flag attributes may have been deleted with the change, so flag() must look them
    // up again.
    std::fill(std::begin(flagAttrs_), std::end(flagAttrs_), nullptr);
}

// Only these four ids get a cache entry; any other id is looked up on every call. A missing
// attribute is not remembered, so it is looked up again next time.
bool Session::flag(ViAttr id) {
    int cached = -1;
    switch (id) {
        case IVI_ATTR_RANGE_CHECK:
            cached = 0;
            break;
        case IVI_ATTR_CACHE:
            cached = 1;
            break;
        case IVI_ATTR_SIMULATE:
            cached = 2;
            break;
        case IVI_ATTR_RECORD_COERCIONS:
            cached = 3;
            break;
        default:
            break;
    }
    Attribute* a = cached >= 0 ? flagAttrs_[cached] : nullptr;
    if (a == nullptr) {
        a = find(id);
        if (cached >= 0) flagAttrs_[cached] = a;
    }
    if (a == nullptr) return false;
    // The published slot is used first, then a "" slot in slots, then the default value. No slot
    // is created, so reading a flag never changes slots.
    if (const Slot* p = a->plain.load(std::memory_order_relaxed)) return p->value.i != 0;
    auto it = a->slots.find(std::string());
    return it != a->slots.end() ? it->second.value.i != 0 : a->defaultValue.i != 0;
}

namespace {

// The registry lookup behind a miss of the calling thread's cache.
__attribute__((noinline)) SessionPtr findInRegistry(ViSession vi, zu::epoch::Guard pin,
                                                    LookupCache& cache) {
    // The map and the version are read under the same shared lock, so the cached version matches
    // the mapping that was seen.
    Session* found = nullptr;
    uint64_t seen = 0;
    {
        std::shared_lock<platform::SharedMutex> lock(g_registryMutex);
        auto it = registry().find(vi);
        found = it == registry().end() ? nullptr : it->second;
        seen = g_registryVersion.load(std::memory_order_relaxed);
    }
    cache.vi = vi;
    cache.version = seen;
    cache.session = found;
    if (found == nullptr) return SessionPtr();
    // The pin moves into the reference, so the session cannot be deleted while the caller holds
    // it.
    return SessionPtr(std::move(pin), found);
}

}  // namespace

SessionPtr findSession(ViSession vi) {
    // 0 is never a handle. It returns at once without touching the thread's cache.
    if (vi == 0) return SessionPtr();
    // Pinned before the version is read: a session removed after this point
    // outlives the returned reference.
    zu::epoch::Guard pin;
    LookupCache& cache = platform::perThread<LookupCache>();
    // This is read after the pin is taken. On the fast path the handle and the version both match
    // the last lookup, so the cached result still holds.
    const uint64_t version = g_registryVersion.load(std::memory_order_seq_cst);
    if (cache.vi == vi && cache.version == version) {
        if (cache.session == nullptr) return SessionPtr();
        return SessionPtr(std::move(pin), cache.session);
    }
    return findInRegistry(vi, std::move(pin), cache);
}

ViSession registerSession(std::unique_ptr<Session> s) {
    std::unique_lock<platform::SharedMutex> lock(g_registryMutex);
    ViSession handle = 0;
    // The loop skips 0 and any handle still in use once the counter has wrapped around. Bumping
    // the version afterwards invalidates every thread's cache, including a cached miss for this
    // handle.
    do {
        handle = g_nextHandle.fetch_add(1);
    } while (handle == 0 || registry().count(handle) != 0);
    s->handle = handle;
    registry().emplace(handle, s.release());
    g_registryVersion.fetch_add(1, std::memory_order_seq_cst);
    return handle;
}

bool unregisterSession(ViSession vi) {
    std::unique_lock<platform::SharedMutex> lock(g_registryMutex);
    // The version is bumped even when the handle is unknown, in which case false is returned. The
    // write lock keeps lookups from seeing the version and the map out of step.
    g_registryVersion.fetch_add(1, std::memory_order_seq_cst);
    return registry().erase(vi) != 0;
}

ErrorInfo& threadErrorInfo() { return platform::perThread<ErrorInfo>(); }

void storeError(ErrorInfo& info, bool overwrite, ViStatus primary, ViStatus secondary,
                const char* elaboration) {
    // Example: a stored warning (primary > 0) is replaced by a new error (primary < 0). A second
    // warning does not replace it, and an existing error stays unless overwrite is set.
    const bool accept =
        overwrite || info.primary == VI_SUCCESS || (info.primary > 0 && primary < 0);
    if (!accept) return;
    info.primary = primary;
    info.secondary = secondary;
    info.elaboration = elaboration != nullptr ? elaboration : "";
    // The text is cut to IVI_MAX_ELABORATION_SIZE - 1 characters so it fits a buffer of that size
    // with its NUL.
    if (info.elaboration.size() > IVI_MAX_ELABORATION_SIZE - 1)
        info.elaboration.resize(IVI_MAX_ELABORATION_SIZE - 1);
}

ViStatus copyOut(const std::string& text, ViInt32 size, ViChar* buffer) {
    // For "abc", needed is 4. Size 0 returns 4; size 2 writes "a" plus NUL and returns 4; size 4
    // copies everything and returns VI_SUCCESS.
    const ViInt32 needed = static_cast<ViInt32>(text.size() + 1);
    if (size < 0) return IVI_ERROR_INVALID_VALUE;
    if (size == 0) return needed;
    // Null is checked only after size 0, so a size query may pass a null buffer.
    if (buffer == nullptr) return IVI_ERROR_NULL_POINTER;
    copyTruncated(text, static_cast<size_t>(size), buffer);
    return size < needed ? needed : VI_SUCCESS;
}

void copyTruncated(const std::string& text, size_t size, ViChar* buffer) {
    if (size == 0 || buffer == nullptr) return;
    // Example: text "hello" with size 3 copies "he" and writes NUL at index 2.
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// Defined in AttributeDefinitions.cpp: adds the inherent attributes to a new session.
void addInherentAttributes(Session& s, const std::string& prefix);

}  // namespace zuivi

using namespace zuivi;

namespace {

// The record an error-information call works on: the session's, or the calling thread's.
template <class F>
ViStatus withErrorInfo(ViSession vi, F f) {
    // Handle 0 and unknown handles use the calling thread's own record, which needs no lock.
    SessionPtr s = findSession(vi);
    if (!s) return f(threadErrorInfo());
    std::lock_guard<SessionMutex> g(s->mutex);
    return f(s->error);
}

ViStatus newSession(ViConstString prefix, ViConstString optionString, ViSession* newVi) {
    // *newVi is zeroed first, so a failed call leaves 0. A parse error goes to the thread's record
    // because no session exists yet.
    if (newVi == nullptr) return IVI_ERROR_NULL_POINTER;
    *newVi = 0;
    const OptionResult parsed = parseOptionString(optionString != nullptr ? optionString : "");
    if (parsed.status != VI_SUCCESS) {
        storeError(threadErrorInfo(), false, parsed.status, VI_SUCCESS, parsed.message.c_str());
        return parsed.status;
    }
    // The session is configured before registerSession makes it reachable, so no other thread can
    // see it and no lock is needed.
    auto s = std::make_unique<Session>();
    addInherentAttributes(*s, prefix != nullptr ? prefix : "");
    for (const auto& item : parsed.items) {
        // Option names not in this table are left alone here. A boolean becomes 1 only for the
        // exact text "1"; any other text, including empty, gives 0.
        static const std::pair<const char*, ViAttr> kMap[] = {
            {"Simulate", IVI_ATTR_SIMULATE},
            {"RangeCheck", IVI_ATTR_RANGE_CHECK},
            {"QueryInstrStatus", IVI_ATTR_QUERY_INSTRUMENT_STATUS},
            {"Cache", IVI_ATTR_CACHE},
            {"RecordCoercions", IVI_ATTR_RECORD_COERCIONS},
            {"InterchangeCheck", IVI_ATTR_INTERCHANGE_CHECK},
            {"DriverSetup", IVI_ATTR_DRIVER_SETUP}};
        for (const auto& m : kMap) {
            if (item.name != m.first) continue;
            // The result of find is used without a check, so addInherentAttributes must have added
            // every attribute listed in kMap.
            Slot& slot = s->find(m.second)->plainSlot();
            if (m.second == IVI_ATTR_DRIVER_SETUP)
                slot.value.s = item.value;
            else
                slot.value.i = item.value == "1" ? 1 : 0;
            slot.cacheValid = true;
        }
    }
    *newVi = registerSession(std::move(s));
    return VI_SUCCESS;
}

void putText(ViChar* out, const std::string& text) {
    // Writes text.size() + 1 bytes with no bound. The only caller first checks that each text is
    // at most 255 characters.
    std::memcpy(out, text.c_str(), text.size() + 1);
}

}  // namespace

extern "C" {

ZUIVI_EXPORT ViStatus Ivi_SpecificDriverNew(ViConstString prefix, ViConstString optionString,
                                            ViSession* newVi) {
    return newSession(prefix, optionString, newVi);
}

ZUIVI_EXPORT ViStatus Ivi_Dispose(ViSession vi) {
    SessionPtr s = findSession(vi);
    if (!s) return IVI_ERROR_INVALID_SESSION_HANDLE;
    {
        std::unique_lock<SessionMutex> g(s->mutex);
        // The disposed check covers a second Ivi_Dispose that found the session before the first
        // one unregistered it. Only one of the two gets past this line.
        if (s->disposed || !unregisterSession(vi)) return IVI_ERROR_INVALID_SESSION_HANDLE;
        s->disposed = true;
        // Locks taken with Ivi_LockSession by this thread end with the session.
        if (s->lockOwner == std::this_thread::get_id()) {
            // Example: after two Ivi_LockSession calls plus this guard the mutex depth is 3. The
            // loop brings it to 1, and the guard releases the last level when the block ends.
            for (; s->explicitLocks > 0; --s->explicitLocks) s->mutex.unlock();
        }
    }
    // Threads still inside a call on it finish first; then it is deleted.
    zu::epoch::retireDelete(s.get());
    return VI_SUCCESS;
}

ZUIVI_EXPORT ViBoolean Ivi_SessionIsAvailable(ViSession vi) {
    // A disposed session is unregistered first, so it already reads as unavailable.
    return findSession(vi) ? VI_TRUE : VI_FALSE;
}

ZUIVI_EXPORT ViStatus Ivi_ValidateSession(ViSession vi) {
    return findSession(vi) ? VI_SUCCESS : IVI_ERROR_INVALID_SESSION_HANDLE;
}

ZUIVI_EXPORT ViStatus Ivi_LockSession(ViSession vi, ViBoolean* callerHasLock) {
    SessionPtr s = findSession(vi);
    if (!s) return IVI_ERROR_INVALID_SESSION_HANDLE;
    // A caller that says it already holds the lock gets VI_SUCCESS without locking again.
    if (callerHasLock != nullptr && *callerHasLock) return VI_SUCCESS;
    // This may block until another thread releases the session.
    s->mutex.lock();
    if (s->disposed) {
        // Disposed while this thread waited: a lock on it would never be released.
        s->mutex.unlock();
        return IVI_ERROR_INVALID_SESSION_HANDLE;
    }
    // Both fields are written only while this thread holds the mutex.
    s->lockOwner = std::this_thread::get_id();
    ++s->explicitLocks;
    if (callerHasLock != nullptr) *callerHasLock = VI_TRUE;
    return VI_SUCCESS;
}

ZUIVI_EXPORT ViStatus Ivi_UnlockSession(ViSession vi, ViBoolean* callerHasLock) {
    SessionPtr s = findSession(vi);
    if (!s) return IVI_ERROR_INVALID_SESSION_HANDLE;
    // A caller that says it holds no lock gets VI_SUCCESS without unlocking anything.
    if (callerHasLock != nullptr && !*callerHasLock) return VI_SUCCESS;
    // Only the holder may unlock: another thread's call answers at once, without waiting.
    if (!s->mutex.heldByThisThread() || s->explicitLocks == 0 ||
        s->lockOwner != std::this_thread::get_id())
        return ZUIVI_ERROR_NOT_LOCKED;
    // lockOwner is cleared only when the last explicit lock ends.
    if (--s->explicitLocks == 0) s->lockOwner = std::thread::id();
    s->mutex.unlock();
    if (callerHasLock != nullptr) *callerHasLock = VI_FALSE;
    return VI_SUCCESS;
}

ZUIVI_EXPORT ViStatus Ivi_LockSession_Class(ViSession vi, ViBoolean* callerHasLock) {
    return Ivi_LockSession(vi, callerHasLock);
}

ZUIVI_EXPORT ViStatus Ivi_UnlockSession_Class(ViSession vi, ViBoolean* callerHasLock) {
    return Ivi_UnlockSession(vi, callerHasLock);
}

ZUIVI_EXPORT ViStatus Ivi_SetErrorInfo(ViSession vi, ViBoolean overwrite, ViStatus primaryError,
                                       ViStatus secondaryError, ViConstString errorElaboration) {
    return withErrorInfo(vi, [&](ErrorInfo& info) {
        // Any nonzero overwrite counts as true.
        storeError(info, overwrite != VI_FALSE, primaryError, secondaryError, errorElaboration);
        return VI_SUCCESS;
    });
}

ZUIVI_EXPORT ViStatus Ivi_GetErrorInfo(ViSession vi, ViStatus* primaryError,
                                       ViStatus* secondaryError, ViInt32 elaborationBufferSize,
                                       ViChar* errorElaboration) {
    return withErrorInfo(vi, [&](ErrorInfo& info) {
        if (primaryError != nullptr) *primaryError = info.primary;
        if (secondaryError != nullptr) *secondaryError = info.secondary;
        // Text is written only when the size is positive. A null buffer is then skipped by
        // copyTruncated.
        if (elaborationBufferSize > 0)
            copyTruncated(info.elaboration, static_cast<size_t>(elaborationBufferSize),
                          errorElaboration);
        // Reading the record clears it, so the same error is reported only once.
        info = ErrorInfo();
        return VI_SUCCESS;
    });
}

ZUIVI_EXPORT ViStatus Ivi_ClearErrorInfo(ViSession vi) {
    return withErrorInfo(vi, [](ErrorInfo& info) {
        info = ErrorInfo();
        return VI_SUCCESS;
    });
}

ZUIVI_EXPORT ViStatus Ivi_GetErrorMessage(ViStatus statusCode, ViChar* messageBuffer) {
    if (messageBuffer == nullptr) return IVI_ERROR_NULL_POINTER;
    std::string text;
    const ViStatus st = describeStatus(statusCode, text);
    // The buffer must hold IVI_MAX_MESSAGE_BUF_SIZE bytes. The status returned is whatever
    // describeStatus returned.
    copyTruncated(text, IVI_MAX_MESSAGE_BUF_SIZE, messageBuffer);
    return st;
}

ZUIVI_EXPORT ViStatus Ivi_GetErrorMessageLocalized(ViStatus statusCode, ViConstString locale,
                                                   ViInt32 bufferSize, ViChar* messageBuffer) {
    std::string text;
    describeStatus(statusCode, text);  // English for every locale
    return copyOut(text, bufferSize, messageBuffer);
}

ZUIVI_EXPORT ViStatus Ivi_ParamPositionError(ViInt32 parameterPosition) {
    // Example: position 3 gives IVI_ERROR_PARAMETER1 + 2. Positions outside 1 to 9 give
    // IVI_ERROR_INVALID_VALUE.
    if (parameterPosition >= 1 && parameterPosition <= 9)
        return IVI_ERROR_PARAMETER1 + parameterPosition - 1;
    return IVI_ERROR_INVALID_VALUE;
}

ZUIVI_EXPORT ViStatus Ivi_GetInfoFromResourceName(ViConstString resourceName,
                                                  ViConstString optionString,
                                                  ViChar* newResourceName, ViChar* newOptionString,
                                                  ViBoolean* isLogicalName) {
    if (resourceName == nullptr || newResourceName == nullptr || newOptionString == nullptr ||
        isLogicalName == nullptr)
        return IVI_ERROR_NULL_POINTER;
    const std::string options = optionString != nullptr ? optionString : "";
    // shared keeps the configuration alive while cfg refers to it.
    const auto shared = currentConfiguration(configurationPath());
    const Configuration& cfg = *shared;
    if (cfg.status != VI_SUCCESS) {
        storeError(threadErrorInfo(), false, cfg.status, VI_SUCCESS, cfg.message.c_str());
        return cfg.status;
    }
    std::string rsrc = resourceName;
    std::string opts = options;
    const LogicalName* entry = cfg.find(resourceName);
    // A name that is not a logical name passes through unchanged, and the caller's options are
    // copied without being parsed.
    if (entry != nullptr) {
        const OptionResult caller = parseOptionString(options);
        if (caller.status != VI_SUCCESS) {
            storeError(threadErrorInfo(), false, caller.status, VI_SUCCESS, caller.message.c_str());
            return caller.status;
        }
        rsrc = entry->resource;
        // The entry's options are parsed and merged with the caller's items, then turned back into
        // a single string.
        opts = formatOptions(mergeOptions(parseOptionString(entry->options).items, caller.items));
    }
    if (rsrc.size() > 255 || opts.size() > 255) {
        const std::string what = rsrc.size() > 255 ? "resource name" : "option string";
        storeError(threadErrorInfo(), false, ZUIVI_ERROR_TEXT_TOO_LONG, VI_SUCCESS,
                   ("The resolved " + what + " of '" + std::string(resourceName) +
                    "' is longer than 255 characters.")
                       .c_str());
        return ZUIVI_ERROR_TEXT_TOO_LONG;
    }
    putText(newResourceName, rsrc);
    putText(newOptionString, opts);
    *isLogicalName = entry != nullptr ? VI_TRUE : VI_FALSE;
    return VI_SUCCESS;
}

ZUIVI_EXPORT ViStatus Ivi_GetSpyingFromLogicalName(ViConstString logicalName, ViBoolean* spying) {
    if (logicalName == nullptr || spying == nullptr) return IVI_ERROR_NULL_POINTER;
    const auto shared = currentConfiguration(configurationPath());
    const Configuration& cfg = *shared;
    if (cfg.status != VI_SUCCESS) return cfg.status;
    const LogicalName* entry = cfg.find(logicalName);
    *spying = entry != nullptr && entry->spy ? VI_TRUE : VI_FALSE;
    return VI_SUCCESS;
}

ZUIVI_EXPORT ViStatus Ivi_GetLogicalNamesList(ViAddr* namesList, ViInt32* numberOfNames) {
    if (namesList == nullptr || numberOfNames == nullptr) return IVI_ERROR_NULL_POINTER;
    *namesList = nullptr;
    *numberOfNames = 0;
    const auto shared = currentConfiguration(configurationPath());
    const Configuration& cfg = *shared;
    if (cfg.status != VI_SUCCESS) return cfg.status;
    // The caller owns the list and must pass it to Ivi_DisposeLogicalNamesList.
    auto* list = new std::vector<std::string>();
    for (const auto& n : cfg.names) list->push_back(n.name);
    *numberOfNames = static_cast<ViInt32>(list->size());
    *namesList = list;
    return VI_SUCCESS;
}

ZUIVI_EXPORT ViStatus Ivi_GetNthLogicalName(ViAddr namesList, ViInt32 index, ViInt32 bufferSize,
                                            ViChar* name) {
    if (namesList == nullptr) return IVI_ERROR_NULL_POINTER;
    const auto* list = static_cast<const std::vector<std::string>*>(namesList);
    // The index is one-based: 1 gives the first name.
    if (index < 1 || index > static_cast<ViInt32>(list->size())) return IVI_ERROR_INVALID_VALUE;
    return copyOut((*list)[static_cast<size_t>(index - 1)], bufferSize, name);
}

ZUIVI_EXPORT ViStatus Ivi_DisposeLogicalNamesList(ViAddr namesList) {
    // Deleting null is a no-op, so a list that was never filled may be passed.
    delete static_cast<std::vector<std::string>*>(namesList);
    return VI_SUCCESS;
}

}  // extern "C"
