// Attribute access shared by the attribute files: session and attribute lookup, channel
// names, cache and callback rules, range tables and precision compare.

#include <algorithm>
#include <cmath>

#include "AttributeAccess.h"
#include "OptionString.h"

namespace zuivi {

// A single-channel attribute needs an empty name and gets an empty key. For a multi-channel
// attribute, an empty name is allowed only when the table holds exactly one name, which becomes
// the key: a table of {"CH1"} turns "" into "CH1". Otherwise the name must be in the table, or the
// table must allow unknown names. The key must then appear in a.restrict when that list is not
// empty.
ViStatus resolveChannelName(Session& s, Attribute& a, ViConstString channelName, std::string& key) {
    const std::string name = trim(channelName != nullptr ? channelName : "");
    if ((a.flags & IVI_VAL_MULTI_CHANNEL) == 0) {
        if (!name.empty()) return IVI_ERROR_CHANNEL_NAME_NOT_ALLOWED;
        key.clear();
        return VI_SUCCESS;
    }
    NameTable& table = s.tables[a.repCap];
    if (name.empty()) {
        if (table.names.size() != 1) return IVI_ERROR_CHANNEL_NAME_REQUIRED;
        key = table.names.front();
    } else if (std::find(table.names.begin(), table.names.end(), name) != table.names.end() ||
               table.allowUnknown) {
        key = name;
    } else {
        return IVI_ERROR_UNKNOWN_CHANNEL_NAME;
    }
    if (!a.restrict.empty() &&
        std::find(a.restrict.begin(), a.restrict.end(), key) == a.restrict.end())
        return IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED;
    return VI_SUCCESS;
}

// Returns with the session mutex held in acc.lock. The disposed check comes after locking, so a
// session disposed concurrently is seen here.
ViStatus open(ViSession vi, ViAttr id, Access& acc) {
    acc.session = findSession(vi);
    if (!acc.session) return IVI_ERROR_INVALID_SESSION_HANDLE;
    acc.lock = std::unique_lock<SessionMutex>(acc.session->mutex);
    if (acc.session->disposed) return IVI_ERROR_INVALID_SESSION_HANDLE;
    acc.attr = acc.session->find(id);
    return acc.attr != nullptr ? VI_SUCCESS : IVI_ERROR_INVALID_ATTRIBUTE;
}

// Looks up the attribute without holding the session mutex; the mutex is taken only to build the
// index when none exists yet. Call lockShared before touching the attribute's state.
ViStatus openShared(ViSession vi, ViAttr id, Access& acc) {
    acc.session = findSession(vi);
    if (!acc.session) return IVI_ERROR_INVALID_SESSION_HANDLE;
    Session& s = *acc.session;
    if (s.disposed) return IVI_ERROR_INVALID_SESSION_HANDLE;
    // seq_cst, as dropIndex's exchange: an index dropped after this thread pinned is seen
    // here or outlives the access.
    const AttributeIndex* index = s.index.load(std::memory_order_seq_cst);
    if (index == nullptr) {
        std::lock_guard<SessionMutex> g(s.mutex);
        if (s.disposed) return IVI_ERROR_INVALID_SESSION_HANDLE;
        index = &s.attributeIndex();
    }
    acc.attr = index->find(id);
    return acc.attr != nullptr ? VI_SUCCESS : IVI_ERROR_INVALID_ATTRIBUTE;
}

// Takes the session lock after openShared and looks the attribute up again, because the session
// may have been disposed while it was unlocked.
ViStatus lockShared(Access& acc, ViAttr id) {
    acc.lock = std::unique_lock<SessionMutex>(acc.session->mutex);
    if (acc.session->disposed) return IVI_ERROR_INVALID_SESSION_HANDLE;
    acc.attr = acc.session->find(id);
    return acc.attr != nullptr ? VI_SUCCESS : IVI_ERROR_INVALID_ATTRIBUTE;
}

// Checks in a fixed order: hidden (only for direct user calls), not supported, type, then readable
// or writable depending on use. Only then is channelName resolved into acc.key.
ViStatus openFor(ViSession vi, ViConstString channelName, ViAttr id, ViInt32 optionFlags, Type type,
                 Use use, Access& acc) {
    ViStatus st = open(vi, id, acc);
    if (st != VI_SUCCESS) return st;
    const ViInt32 f = acc.attr->flags;
    const bool user = (optionFlags & IVI_VAL_DIRECT_USER_CALL) != 0;
    if (user && (f & IVI_VAL_HIDDEN) == IVI_VAL_HIDDEN) return IVI_ERROR_INVALID_ATTRIBUTE;
    if (f & IVI_VAL_NOT_SUPPORTED) return IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED;
    if (acc.attr->type != type) return IVI_ERROR_TYPES_DO_NOT_MATCH;
    if (use == Use::Read &&
        ((f & IVI_VAL_NOT_READABLE) || (user && (f & IVI_VAL_NOT_USER_READABLE))))
        return IVI_ERROR_ATTR_NOT_READABLE;
    if (use != Use::Read &&
        ((f & IVI_VAL_NOT_WRITABLE) || (user && (f & IVI_VAL_NOT_USER_WRITABLE))))
        return IVI_ERROR_ATTR_NOT_WRITABLE;
    return resolveName(*acc.session, *acc.attr, channelName, acc.key);
}

// An empty key means the single-channel slot. A channel seen for the first time gets a new slot
// that starts at the attribute's default value.
Slot& slotOf(Attribute& a, const std::string& key) {
    if (key.empty()) return a.plainSlot();
    auto it = a.slots.find(key);
    if (it != a.slots.end()) return it->second;
    Slot& slot = a.slots[key];
    slot.value = a.defaultValue;
    return slot;
}

// IVI_VAL_NEVER_CACHE overrides IVI_VAL_ALWAYS_CACHE; with neither flag set, the session's
// IVI_ATTR_CACHE setting decides.
bool cacheOn(Session& s, const Attribute& a) {
    if (a.flags & IVI_VAL_NEVER_CACHE) return false;
    return (a.flags & IVI_VAL_ALWAYS_CACHE) || s.flag(IVI_ATTR_CACHE);
}

// Callbacks run unless the session simulates; the attribute flag makes them run during simulation
// as well.
bool callbacksRun(Session& s, const Attribute& a) {
    return (a.flags & IVI_VAL_USE_CALLBACKS_FOR_SIMULATION) || !s.flag(IVI_ATTR_SIMULATE);
}

// The pointer stays valid only while key lives and is not modified.
const char* cname(const std::string& key) { return key.c_str(); }

// Starts from the attribute's static table. A range-table callback may replace it, and the
// callback's status is returned as is.
ViStatus rangeTableOf(Session& s, Attribute& a, const std::string& key, IviRangeTablePtr& table) {
    table = a.rangeTable;
    auto cb = reinterpret_cast<IviRangeTableCallback>(a.callback(IVI_VAL_RANGE_TABLE_CALLBACK));
    if (cb != nullptr) return cb(s.handle, cname(key), a.id, &table);
    return VI_SUCCESS;
}

bool isEnd(const IviRangeTableEntry& e) { return e.cmdString == IVI_RANGE_TABLE_END_STRING; }

// A discrete table needs exact equality; any other type tests the inclusive range [min, max].
// Returns -1 when no entry matches or the table has no entries.
int findEntry(const IviRangeTable& t, double value) {
    for (int i = 0; t.rangeValues != nullptr && !isEnd(t.rangeValues[i]); ++i) {
        const IviRangeTableEntry& e = t.rangeValues[i];
        if (t.type == IVI_VAL_DISCRETE ? value == e.discreteOrMinValue
                                       : value >= e.discreteOrMinValue && value <= e.maxValue)
            return i;
    }
    return -1;
}

// The tolerance is relative: with precision 3, 1.0005 and 1.0 differ by 0.0005, which is within
// 0.001 × 1.0005, so they compare equal. A precision of 0 or less means exact comparison only.
bool precisionEqual(ViInt32 precision, ViReal64 a, ViReal64 b) {
    if (a == b) return true;
    if (precision <= 0) return false;
    return std::fabs(a - b) <= std::pow(10.0, -precision) * std::max(std::fabs(a), std::fabs(b));
}

// Checks only that the attribute exists and is supported and that the channel name resolves; type
// and access rights are not checked.
ViStatus validate(ViSession vi, ViConstString channelName, ViAttr id) {
    Access acc;
    ViStatus st = open(vi, id, acc);
    if (st != VI_SUCCESS) return st;
    if (acc.attr->flags & IVI_VAL_NOT_SUPPORTED) return IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED;
    return resolveName(*acc.session, *acc.attr, channelName, acc.key);
}

}  // namespace zuivi
