// Attributes: creation, typed get/set/check with callbacks, caching, range checking, coercion
// records, invalidation, channels and repeated capabilities.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "OptionString.h"
#include "Session.h"

namespace zuivi {

namespace {

// Maps each C value type to its Type tag, its five callback pointer types and the Value field that
// holds it. The primary template has no body, so an unsupported T fails to compile.
template <class T>
struct Kind;

// Int32, Int64, Boolean and Session values all share the i field of Value. get narrows with
// static_cast, so a 64-bit value read as ViInt32 is truncated.
#define ZUIVI_KIND(T, K, FIELD)                                                     \
    template <>                                                                     \
    struct Kind<T> {                                                                \
        static constexpr Type type = Type::K;                                       \
        using Read = IviReadCallback##T;                                            \
        using Write = IviWriteCallback##T;                                          \
        using Check = IviCheckCallback##T;                                          \
        using Coerce = IviCoerceCallback##T;                                        \
        using Compare = IviCompareCallback##T;                                      \
        static T get(const Value& v) { return static_cast<T>(v.FIELD); }            \
        static void put(Value& v, T x) { v.FIELD = x; }                             \
    };
// Real64 values live in the separate r field.
ZUIVI_KIND(ViInt32, Int32, i)
ZUIVI_KIND(ViInt64, Int64, i)
ZUIVI_KIND(ViReal64, Real64, r)
ZUIVI_KIND(ViBoolean, Boolean, i)
ZUIVI_KIND(ViSession, Session, i)
#undef ZUIVI_KIND
template <>
struct Kind<ViAddr> {
    // ViAddr is defined outside the macro because its values live in the pointer field a and need
    // no cast.
    static constexpr Type type = Type::Addr;
    using Read = IviReadCallbackViAddr;
    using Write = IviWriteCallbackViAddr;
    using Check = IviCheckCallbackViAddr;
    using Coerce = IviCoerceCallbackViAddr;
    using Compare = IviCompareCallbackViAddr;
    static ViAddr get(const Value& v) { return v.a; }
    static void put(Value& v, ViAddr x) { v.a = x; }
};

// The types that range tables and coercion records apply to; Booleans, sessions and addresses are
// excluded.
template <class T>
constexpr bool isNumeric() {
    return std::is_same<T, ViInt32>::value || std::is_same<T, ViInt64>::value ||
           std::is_same<T, ViReal64>::value;
}

// These ids store their values in ErrorInfo, not in slots.
bool isErrorAttribute(ViAttr id) {
    return id == IVI_ATTR_PRIMARY_ERROR || id == IVI_ATTR_SECONDARY_ERROR ||
           id == IVI_ATTR_ERROR_ELABORATION;
}

// Formats numbers for coercion messages with up to 15 significant digits and no trailing zeros.
std::string formatNumber(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

// A resolved attribute access: the session stays locked while the object lives.
struct Access {
    SessionPtr session;
    // Filled by open and held until the Access is destroyed, so the session stays locked across
    // every callback the operation makes. Because the mutex is recursive, a callback on the same
    // thread can call attribute functions again without deadlock.
    std::unique_lock<std::recursive_mutex> lock;
    // Stays null until open finds the attribute.
    Attribute* attr = nullptr;
    // Slot key chosen by resolveName: empty for attributes without channels, otherwise the
    // resolved channel or repeated-capability name.
    std::string key;
};

// Turns a user channel name into a slot key. A multi-channel attribute looks the name up in the
// table named by a.repCap. An empty name is allowed only when that table has exactly one name,
// which becomes the key; an unknown name is accepted only if the table allows unknown names. A
// restriction list, when present, must contain the key. Example: table {"1","2"} and name " 2 "
// give key "2", while an empty name fails with IVI_ERROR_CHANNEL_NAME_REQUIRED.
ViStatus resolveName(Session& s, Attribute& a, ViConstString channelName, std::string& key) {
    // The common case, no channel name for an attribute without channels, builds no string.
    if ((channelName == nullptr || *channelName == '\0') && (a.flags & IVI_VAL_MULTI_CHANNEL) == 0) {
        key.clear();
        return VI_SUCCESS;
    }
    // Names are trimmed before lookup, so surrounding spaces are ignored.
    const std::string name = trim(channelName != nullptr ? channelName : "");
    if ((a.flags & IVI_VAL_MULTI_CHANNEL) == 0) {
        if (!name.empty()) return IVI_ERROR_CHANNEL_NAME_NOT_ALLOWED;
        key.clear();
        return VI_SUCCESS;
    }
    // operator[] creates the table if it is missing. A table with no names rejects an empty
    // channel name, because its size is not 1.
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
    // The restriction is tested on the resolved key, so a name accepted as unknown but absent from
    // the list gives IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED.
    if (!a.restrict.empty() && std::find(a.restrict.begin(), a.restrict.end(), key) == a.restrict.end())
        return IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED;
    return VI_SUCCESS;
}

// Session and attribute lookup shared by every attribute operation.
ViStatus open(ViSession vi, ViAttr id, Access& acc) {
    // The disposed flag is checked only after locking, so the check sees the state left by whoever
    // held the lock before.
    acc.session = findSession(vi);
    if (!acc.session) return IVI_ERROR_INVALID_SESSION_HANDLE;
    acc.lock = std::unique_lock<std::recursive_mutex>(acc.session->mutex);
    if (acc.session->disposed) return IVI_ERROR_INVALID_SESSION_HANDLE;
    acc.attr = acc.session->find(id);
    // The lock stays held whether or not the id is found, until acc is destroyed.
    return acc.attr != nullptr ? VI_SUCCESS : IVI_ERROR_INVALID_ATTRIBUTE;
}

// Decides which of openFor's readable and writable checks apply; Check gets the same writable
// check as Write.
enum class Use { Read, Write, Check };

// Adds the checks for each use, in a fixed order: hidden (direct user calls only), not supported,
// type, readable or writable, and finally the channel name. So a hidden attribute reached by a
// user call reports IVI_ERROR_INVALID_ATTRIBUTE before any type mismatch.
ViStatus openFor(ViSession vi, ViConstString channelName, ViAttr id, ViInt32 optionFlags, Type type,
                 Use use, Access& acc) {
    ViStatus st = open(vi, id, acc);
    if (st != VI_SUCCESS) return st;
    const ViInt32 f = acc.attr->flags;
    const bool user = (optionFlags & IVI_VAL_DIRECT_USER_CALL) != 0;
    // The attribute counts as hidden only when every bit of IVI_VAL_HIDDEN is set.
    if (user && (f & IVI_VAL_HIDDEN) == IVI_VAL_HIDDEN) return IVI_ERROR_INVALID_ATTRIBUTE;
    if (f & IVI_VAL_NOT_SUPPORTED) return IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED;
    if (acc.attr->type != type) return IVI_ERROR_TYPES_DO_NOT_MATCH;
    if (use == Use::Read && ((f & IVI_VAL_NOT_READABLE) || (user && (f & IVI_VAL_NOT_USER_READABLE))))
        return IVI_ERROR_ATTR_NOT_READABLE;
    if (use != Use::Read && ((f & IVI_VAL_NOT_WRITABLE) || (user && (f & IVI_VAL_NOT_USER_WRITABLE))))
        return IVI_ERROR_ATTR_NOT_WRITABLE;
    return resolveName(*acc.session, *acc.attr, channelName, acc.key);
}

// Finds or creates the slot for key. A new slot takes the default value; an existing slot is
// returned as it is, so its value is never overwritten here.
Slot& slotOf(Attribute& a, const std::string& key) {
    auto it = a.slots.find(key);
    if (it != a.slots.end()) return it->second;
    Slot& slot = a.slots[key];
    slot.value = a.defaultValue;
    return slot;
}

// IVI_VAL_NEVER_CACHE overrides everything; IVI_VAL_ALWAYS_CACHE caches even while the session's
// IVI_ATTR_CACHE is off.
bool cacheOn(Session& s, const Attribute& a) {
    if (a.flags & IVI_VAL_NEVER_CACHE) return false;
    return (a.flags & IVI_VAL_ALWAYS_CACHE) || s.flag(IVI_ATTR_CACHE);
}

// Callbacks run unless the session simulates. An attribute with
// IVI_VAL_USE_CALLBACKS_FOR_SIMULATION runs them while simulating too.
bool callbacksRun(Session& s, const Attribute& a) {
    return (a.flags & IVI_VAL_USE_CALLBACKS_FOR_SIMULATION) || !s.flag(IVI_ATTR_SIMULATE);
}

// An empty key reaches callbacks as "". The pointer is valid only while the key string lives
// unchanged.
const char* cname(const std::string& key) { return key.c_str(); }

// Starts from the stored table and lets the range-table callback replace it. The callback receives
// the stored pointer, so leaving it untouched keeps the stored table. The callback's status,
// warnings included, is returned.
ViStatus rangeTableOf(Session& s, Attribute& a, const std::string& key, IviRangeTablePtr& table) {
    table = a.rangeTable;
    auto cb = reinterpret_cast<IviRangeTableCallback>(a.callbacks[IVI_VAL_RANGE_TABLE_CALLBACK]);
    if (cb != nullptr) return cb(s.handle, cname(key), a.id, &table);
    return VI_SUCCESS;
}

// A table ends at the first entry whose cmdString equals IVI_RANGE_TABLE_END_STRING, and every
// loop over rangeValues stops there.
bool isEnd(const IviRangeTableEntry& e) { return e.cmdString == IVI_RANGE_TABLE_END_STRING; }

// Index of the entry that accepts value, or -1.
int findEntry(const IviRangeTable& t, double value) {
    // Discrete tables need exact equality; every other type accepts inclusive bounds. The first
    // accepting entry wins, so with overlapping entries [0,10] and [5,20] the value 7 selects
    // index 0.
    for (int i = 0; t.rangeValues != nullptr && !isEnd(t.rangeValues[i]); ++i) {
        const IviRangeTableEntry& e = t.rangeValues[i];
        if (t.type == IVI_VAL_DISCRETE ? value == e.discreteOrMinValue
                                       : value >= e.discreteOrMinValue && value <= e.maxValue)
            return i;
    }
    return -1;
}

// Without a range table, any numeric value passes. Values are compared as doubles, whatever T is.
template <class T>
ViStatus defaultCheck(Session& s, Attribute& a, const std::string& key, T value) {
    if constexpr (isNumeric<T>()) {
        IviRangeTablePtr t = nullptr;
        ViStatus st = rangeTableOf(s, a, key, t);
        if (st < 0) return st;
        if (t != nullptr && findEntry(*t, static_cast<double>(value)) < 0) return IVI_ERROR_INVALID_VALUE;
    }
    // Booleans are range-checked even without a table: 2 is refused, while 0 and 1 pass.
    if constexpr (std::is_same<T, ViBoolean>::value) {
        if (value != VI_TRUE && value != VI_FALSE) return IVI_ERROR_INVALID_VALUE;
    }
    return VI_SUCCESS;
}

// Only a coerced-type table changes a numeric value. Example: an entry [0, 9.99] with coercedValue
// 5 maps 3.2 to 5. A value outside every entry is an error only for coerced tables; with other
// tables the value is returned unchanged. Booleans are normalized to VI_TRUE or VI_FALSE.
template <class T>
ViStatus defaultCoerce(Session& s, Attribute& a, const std::string& key, T value, T& coerced) {
    coerced = value;
    if constexpr (isNumeric<T>()) {
        IviRangeTablePtr t = nullptr;
        ViStatus st = rangeTableOf(s, a, key, t);
        if (st < 0) return st;
        if (t != nullptr && t->type == IVI_VAL_COERCED) {
            const int i = findEntry(*t, static_cast<double>(value));
            if (i < 0) return IVI_ERROR_INVALID_VALUE;
            // For integer T the static_cast truncates, so a coercedValue of 2.7 becomes 2.
            coerced = static_cast<T>(t->rangeValues[i].coercedValue);
        }
    }
    if constexpr (std::is_same<T, ViBoolean>::value) coerced = value ? VI_TRUE : VI_FALSE;
    return VI_SUCCESS;
}

// Uses a tolerance of 10^-precision times the larger magnitude. The exact test comes first, so
// equal values match even at precision 0 or below. Example at precision 2: 100 and 100.9 match
// (tolerance 1), but 100 and 102 do not.
bool precisionEqual(ViInt32 precision, ViReal64 a, ViReal64 b) {
    if (a == b) return true;
    if (precision <= 0) return false;
    return std::fabs(a - b) <= std::pow(10.0, -precision) * std::max(std::fabs(a), std::fabs(b));
}

// A check callback replaces the default check entirely; the range table is consulted only if the
// callback does so itself.
template <class T>
ViStatus checkValue(Session& s, Attribute& a, const std::string& key, T value) {
    auto cb = reinterpret_cast<typename Kind<T>::Check>(a.callbacks[IVI_VAL_CHECK_CALLBACK]);
    return cb != nullptr ? cb(s.handle, cname(key), a.id, value) : defaultCheck(s, a, key, value);
}

// coerced is preset to the input, so a coerce callback that writes nothing leaves the value
// unchanged. Without a callback, the default coercion uses the range table.
template <class T>
ViStatus coerceValue(Session& s, Attribute& a, const std::string& key, T value, T& coerced) {
    auto cb = reinterpret_cast<typename Kind<T>::Coerce>(a.callbacks[IVI_VAL_COERCE_CALLBACK]);
    if (cb == nullptr) return defaultCoerce(s, a, key, value, coerced);
    coerced = value;
    return cb(s.handle, cname(key), a.id, value, &coerced);
}

// When IVI_MAX_QUEUE_ENTRIES records are already held, the oldest is discarded before the new one
// is appended.
void pushBounded(std::deque<CoercionRecord>& q, CoercionRecord r) {
    if (q.size() >= IVI_MAX_QUEUE_ENTRIES) q.pop_front();
    q.push_back(std::move(r));
}

// Does nothing unless IVI_ATTR_RECORD_COERCIONS is on. The info channel name is truncated to its
// fixed field, while the message text keeps the whole key.
void recordCoercion(Session& s, Attribute& a, const std::string& key, double desired, double coerced) {
    if (!s.flag(IVI_ATTR_RECORD_COERCIONS)) return;
    CoercionRecord r{};
    r.info.attributeId = a.id;
    r.info.attributeType = static_cast<ViInt32>(a.type);
    copyTruncated(key, sizeof r.info.channelName, r.info.channelName);
    r.info.desiredValue = desired;
    r.info.coercedValue = coerced;
    r.text = "Attribute " + a.name + (key.empty() ? "" : " on channel " + key) + " was coerced from " +
             formatNumber(desired) + " to " + formatNumber(coerced) + ".";
    pushBounded(s.coercions, std::move(r));
}

// Clears cacheValid on the dependents' slots. When the pair's flag is false, all slots of the
// target are cleared. When it is true, only the matching key is cleared, unless the target has no
// channels, in which case all its slots are cleared. Ids that are no longer registered are
// skipped.
void invalidateDependents(Session& s, Attribute& a, const std::string& key) {
    for (const auto& inv : a.invalidations) {
        Attribute* target = s.find(inv.first);
        if (target == nullptr) continue;
        for (auto& slot : target->slots) {
            if (!inv.second || slot.first == key || (target->flags & IVI_VAL_MULTI_CHANNEL) == 0)
                slot.second.cacheValid = false;
        }
    }
}

// Returns true when a set may skip its write. A compare callback decides if present, and a failing
// status is passed out through st and counts as "different". Otherwise Real64 values use the
// attribute's precision and all others exact equality.
template <class T>
bool sameValue(Session& s, Attribute& a, const std::string& key, T next, T cached, ViStatus& st) {
    auto cb = reinterpret_cast<typename Kind<T>::Compare>(a.callbacks[IVI_VAL_COMPARE_CALLBACK]);
    if (cb != nullptr) {
        // Starting at 1 makes a callback that leaves result untouched count as a difference.
        ViInt32 result = 1;
        st = cb(s.handle, cname(key), a.id, next, cached, &result);
        return st >= 0 && result == 0;
    }
    if constexpr (std::is_same<T, ViReal64>::value) return precisionEqual(a.comparePrecision, next, cached);
    return next == cached;
}

// Handle 0 with no session uses the calling thread's ErrorInfo; an unknown non-zero handle gives
// IVI_ERROR_INVALID_SESSION_HANDLE. The lock is taken only when a session exists.
ViStatus errorAttributeGet(ViSession vi, ViAttr id, Value& out) {
    SessionPtr s = findSession(vi);
    std::unique_lock<std::recursive_mutex> g;
    if (s) g = std::unique_lock<std::recursive_mutex>(s->mutex);
    else if (vi != 0) return IVI_ERROR_INVALID_SESSION_HANDLE;
    const ErrorInfo& info = s ? s->error : threadErrorInfo();
    if (id == IVI_ATTR_PRIMARY_ERROR) out.i = info.primary;
    if (id == IVI_ATTR_SECONDARY_ERROR) out.i = info.secondary;
    if (id == IVI_ATTR_ERROR_ELABORATION) out.s = info.elaboration;
    return VI_SUCCESS;
}

// The elaboration is truncated to IVI_MAX_ELABORATION_SIZE - 1 characters so that it fits a buffer
// of that size with its terminator.
ViStatus errorAttributeSet(ViSession vi, ViAttr id, const Value& in) {
    SessionPtr s = findSession(vi);
    std::unique_lock<std::recursive_mutex> g;
    if (s) g = std::unique_lock<std::recursive_mutex>(s->mutex);
    else if (vi != 0) return IVI_ERROR_INVALID_SESSION_HANDLE;
    ErrorInfo& info = s ? s->error : threadErrorInfo();
    if (id == IVI_ATTR_PRIMARY_ERROR) info.primary = static_cast<ViStatus>(in.i);
    if (id == IVI_ATTR_SECONDARY_ERROR) info.secondary = static_cast<ViStatus>(in.i);
    if (id == IVI_ATTR_ERROR_ELABORATION) info.elaboration = in.s.substr(0, IVI_MAX_ELABORATION_SIZE - 1);
    return VI_SUCCESS;
}

Type errorAttributeType(ViAttr id) {
    return id == IVI_ATTR_ERROR_ELABORATION ? Type::String : Type::Int32;
}

// Typed set, or only its checks. Order: openFor, range check (forced when checkOnly), coercion,
// coercion record, error-attribute store, cache comparison, write callback, slot update,
// invalidation. Returns a coercion warning first, otherwise the write callback's warning,
// otherwise VI_SUCCESS; any negative status aborts at once.
template <class T>
ViStatus setAttr(ViSession vi, ViConstString channelName, ViAttr id, ViInt32 optionFlags, T value,
                 bool checkOnly) {
    // Session 0 has no attribute table, so only the type of its error attributes is checked before
    // the thread's ErrorInfo is written.
    if (vi == 0 && isErrorAttribute(id)) {
        if (errorAttributeType(id) != Kind<T>::type) return IVI_ERROR_TYPES_DO_NOT_MATCH;
        Value v;
        Kind<T>::put(v, value);
        return checkOnly ? VI_SUCCESS : errorAttributeSet(vi, id, v);
    }
    Access acc;
    ViStatus st = openFor(vi, channelName, id, optionFlags, Kind<T>::type,
                          checkOnly ? Use::Check : Use::Write, acc);
    if (st != VI_SUCCESS) return st;
    Session& s = *acc.session;
    Attribute& a = *acc.attr;
    // With range checking off, a normal set skips the check, but a check-only call always performs
    // it.
    if (s.flag(IVI_ATTR_RANGE_CHECK) || checkOnly) {
        st = checkValue(s, a, acc.key, value);
        if (st < 0 || checkOnly) return st;
    }
    T coerced = value;
    // A positive coercion status is kept in warn and returned at the end if nothing fails.
    ViStatus warn = coerceValue(s, a, acc.key, value, coerced);
    if (warn < 0) return warn;
    // Only numeric changes are recorded, compared as doubles.
    if constexpr (isNumeric<T>()) {
        if (coerced != value)
            recordCoercion(s, a, acc.key, static_cast<double>(value), static_cast<double>(coerced));
    }
    // On a real session, error attributes go through checks and coercion but are stored in
    // ErrorInfo, never in a slot.
    if (isErrorAttribute(id)) {
        Value v;
        Kind<T>::put(v, coerced);
        return errorAttributeSet(vi, id, v);
    }
    Slot& slot = slotOf(a, acc.key);
    auto write = reinterpret_cast<typename Kind<T>::Write>(a.callbacks[IVI_VAL_WRITE_CALLBACK]);
    const bool cacheOnly = (optionFlags & IVI_VAL_SET_CACHE_ONLY) != 0;
    // A cache-only set skips both the comparison and the write but still stores the value.
    bool skip = cacheOnly;
    // Comparison needs caching to apply and a valid cached value. An equal value then skips the
    // write and leaves dependents cached.
    if (!skip && cacheOn(s, a) && slot.cacheValid) {
        ViStatus cmp = VI_SUCCESS;
        skip = sameValue(s, a, acc.key, coerced, Kind<T>::get(slot.value), cmp);
        if (cmp < 0) return cmp;
    }
    // While simulating, the write callback is skipped unless the attribute has
    // IVI_VAL_USE_CALLBACKS_FOR_SIMULATION.
    if (!skip && write != nullptr && callbacksRun(s, a)) {
        st = write(s.handle, 0, cname(acc.key), id, coerced);
        // After a failed write the slot is marked invalid while keeping its old value, and the
        // failure is returned.
        if (st < 0) {
            slot.cacheValid = false;
            return st;
        }
        if (st > 0 && warn == VI_SUCCESS) warn = st;
        // Raised after every successful write unless the attribute has IVI_VAL_DONT_CHECK_STATUS.
        if ((a.flags & IVI_VAL_DONT_CHECK_STATUS) == 0) s.needToCheckStatus = true;
    }
    // The slot is written even when the write was skipped; it is marked valid regardless of
    // whether caching applies.
    Kind<T>::put(slot.value, coerced);
    slot.cacheValid = true;
    // Unless IVI_VAL_DONT_MARK_AS_SET_BY_USER is passed, both flags are raised together.
    if ((optionFlags & IVI_VAL_DONT_MARK_AS_SET_BY_USER) == 0) slot.setByUser = slot.everSetByUser = true;
    // A skipped set does not invalidate dependents.
    if (!skip) invalidateDependents(s, a, acc.key);
    return warn;
}

// Typed get. The slot value is returned directly when there is no read callback, when simulation
// blocks callbacks, or when caching applies and the slot is valid. Otherwise the read callback
// runs and its value is stored, and the slot becomes valid only if caching applies.
template <class T>
ViStatus getAttr(ViSession vi, ViConstString channelName, ViAttr id, ViInt32 optionFlags, T* value) {
    if (value == nullptr) return IVI_ERROR_NULL_POINTER;
    // For session 0 the requested type must match the error attribute; otherwise *value is left
    // untouched.
    if (vi == 0 && isErrorAttribute(id)) {
        if (errorAttributeType(id) != Kind<T>::type) return IVI_ERROR_TYPES_DO_NOT_MATCH;
        Value v;
        ViStatus st = errorAttributeGet(vi, id, v);
        if (st == VI_SUCCESS) *value = Kind<T>::get(v);
        return st;
    }
    Access acc;
    ViStatus st = openFor(vi, channelName, id, optionFlags, Kind<T>::type, Use::Read, acc);
    if (st != VI_SUCCESS) return st;
    // Error attributes on a real session are read from ErrorInfo after the open checks.
    if (isErrorAttribute(id)) {
        Value v;
        st = errorAttributeGet(vi, id, v);
        *value = Kind<T>::get(v);
        return st;
    }
    Session& s = *acc.session;
    Attribute& a = *acc.attr;
    Slot& slot = slotOf(a, acc.key);
    auto read = reinterpret_cast<typename Kind<T>::Read>(a.callbacks[IVI_VAL_READ_CALLBACK]);
    if (read == nullptr || !callbacksRun(s, a) || (cacheOn(s, a) && slot.cacheValid)) {
        *value = Kind<T>::get(slot.value);
        return VI_SUCCESS;
    }
    // fresh starts at the cached value, so a read callback that writes nothing returns that value.
    T fresh = Kind<T>::get(slot.value);
    st = read(s.handle, 0, cname(acc.key), id, &fresh);
    if (st < 0) return st;
    Kind<T>::put(slot.value, fresh);
    slot.cacheValid = cacheOn(s, a);
    *value = fresh;
    // A positive warning from the read callback is returned together with the value.
    return st;
}

// Lets a string callback hand back its value with Ivi_SetValInStringCallback; restores the
// previous target so that nested callbacks on other attributes work.
class PendingString {
public:
    // Saves the session's current target attribute, set flag and text, then points the session at
    // id with nothing set. Because the destructor restores the saved three, nested string
    // callbacks on different attributes each see only their own value.
    PendingString(Session& s, ViAttr id)
        : s_(s), attr_(s.pendingStringAttr), set_(s.pendingStringSet), text_(std::move(s.pendingString)) {
        s.pendingStringAttr = id;
        s.pendingStringSet = false;
        s.pendingString.clear();
    }
    ~PendingString() {
        s_.pendingStringAttr = attr_;
        s_.pendingStringSet = set_;
        s_.pendingString = std::move(text_);
    }
    // Copies the value only if Ivi_SetValInStringCallback stored one during this scope; otherwise
    // out is left as it was.
    bool take(std::string& out) {
        if (!s_.pendingStringSet) return false;
        out = s_.pendingString;
        return true;
    }

private:
    Session& s_;
    // attr_, set_ and text_ keep the enclosing scope's state until destruction.
    ViAttr attr_;
    bool set_;
    std::string text_;
};

// String set. A null value counts as an empty string, and there is no default check, so without a
// check callback every string passes. The coerce callback must hand its result back through
// Ivi_SetValInStringCallback; if it does not, the input text is used unchanged. Comparison, write,
// caching and invalidation follow the typed set.
ViStatus setString(ViSession vi, ViConstString channelName, ViAttr id, ViInt32 optionFlags,
                   ViConstString value, bool checkOnly) {
    const std::string text = value != nullptr ? value : "";
    if (vi == 0 && isErrorAttribute(id)) {
        if (id != IVI_ATTR_ERROR_ELABORATION) return IVI_ERROR_TYPES_DO_NOT_MATCH;
        Value v;
        v.s = text;
        return checkOnly ? VI_SUCCESS : errorAttributeSet(vi, id, v);
    }
    Access acc;
    ViStatus st = openFor(vi, channelName, id, optionFlags, Type::String,
                          checkOnly ? Use::Check : Use::Write, acc);
    if (st != VI_SUCCESS) return st;
    Session& s = *acc.session;
    Attribute& a = *acc.attr;
    // ch points into acc.key, which stays unchanged until the function returns.
    const char* ch = cname(acc.key);
    if (s.flag(IVI_ATTR_RANGE_CHECK) || checkOnly) {
        auto check = reinterpret_cast<IviCheckCallbackViString>(a.callbacks[IVI_VAL_CHECK_CALLBACK]);
        if (check != nullptr) {
            st = check(s.handle, ch, id, text.c_str());
            if (st < 0) return st;
        }
        // A check-only call returns the check callback's status, which may be a positive warning.
        if (checkOnly) return st;
    }
    std::string coerced = text;
    ViStatus warn = VI_SUCCESS;
    if (auto coerce = reinterpret_cast<IviCoerceCallbackViString>(a.callbacks[IVI_VAL_COERCE_CALLBACK])) {
        // pending has to live across the coerce callback so that the callback can set the value;
        // it restores the previous state when this block ends, after take.
        PendingString pending(s, id);
        warn = coerce(s.handle, ch, id, text.c_str());
        if (warn < 0) return warn;
        pending.take(coerced);
    }
    // On a real session the error elaboration is coerced like any string, then stored in
    // ErrorInfo.
    if (isErrorAttribute(id)) {
        Value v;
        v.s = coerced;
        return errorAttributeSet(vi, id, v);
    }
    Slot& slot = slotOf(a, acc.key);
    // Cache-only sets skip the comparison and the write but still store the text.
    bool skip = (optionFlags & IVI_VAL_SET_CACHE_ONLY) != 0;
    if (!skip && cacheOn(s, a) && slot.cacheValid) {
        auto cmp = reinterpret_cast<IviCompareCallbackViString>(a.callbacks[IVI_VAL_COMPARE_CALLBACK]);
        if (cmp != nullptr) {
            ViInt32 result = 1;
            st = cmp(s.handle, ch, id, coerced.c_str(), slot.value.s.c_str(), &result);
            if (st < 0) return st;
            skip = result == 0;
        } else {
            // Without a compare callback, strings match only when they are identical.
            skip = coerced == slot.value.s;
        }
    }
    auto write = reinterpret_cast<IviWriteCallbackViString>(a.callbacks[IVI_VAL_WRITE_CALLBACK]);
    // While simulating, the write callback is skipped unless the attribute allows callbacks for
    // simulation.
    if (!skip && write != nullptr && callbacksRun(s, a)) {
        st = write(s.handle, 0, ch, id, coerced.c_str());
        if (st < 0) {
            // After a failed write the slot is marked invalid and the new text is not stored.
            slot.cacheValid = false;
            return st;
        }
        if (st > 0 && warn == VI_SUCCESS) warn = st;
        if ((a.flags & IVI_VAL_DONT_CHECK_STATUS) == 0) s.needToCheckStatus = true;
    }
    slot.value.s = coerced;
    slot.cacheValid = true;
    if ((optionFlags & IVI_VAL_DONT_MARK_AS_SET_BY_USER) == 0) slot.setByUser = slot.everSetByUser = true;
    // Equal or cache-only sets do not invalidate dependents.
    if (!skip) invalidateDependents(s, a, acc.key);
    return warn;
}

// Copies the value into the caller's buffer through copyOut. When the read callback runs, it
// receives the cached text and hands a new value back through Ivi_SetValInStringCallback. Without
// that call the cached text stays and is still marked valid when caching applies.
ViStatus getString(ViSession vi, ViConstString channelName, ViAttr id, ViInt32 optionFlags,
                   ViInt32 bufferSize, ViChar* buffer) {
    std::string text;
    if (vi == 0 && isErrorAttribute(id)) {
        if (id != IVI_ATTR_ERROR_ELABORATION) return IVI_ERROR_TYPES_DO_NOT_MATCH;
        Value v;
        errorAttributeGet(vi, id, v);
        return copyOut(v.s, bufferSize, buffer);
    }
    Access acc;
    ViStatus st = openFor(vi, channelName, id, optionFlags, Type::String, Use::Read, acc);
    if (st != VI_SUCCESS) return st;
    Session& s = *acc.session;
    Attribute& a = *acc.attr;
    if (isErrorAttribute(id)) {
        Value v;
        errorAttributeGet(vi, id, v);
        return copyOut(v.s, bufferSize, buffer);
    }
    Slot& slot = slotOf(a, acc.key);
    auto read = reinterpret_cast<IviReadCallbackViString>(a.callbacks[IVI_VAL_READ_CALLBACK]);
    // The read callback runs only when it exists, simulation allows callbacks, and the cache
    // cannot answer.
    if (read != nullptr && callbacksRun(s, a) && !(cacheOn(s, a) && slot.cacheValid)) {
        PendingString pending(s, id);
        st = read(s.handle, 0, cname(acc.key), id, slot.value.s.c_str());
        if (st < 0) return st;
        pending.take(slot.value.s);
        slot.cacheValid = cacheOn(s, a);
    }
    return copyOut(slot.value.s, bufferSize, buffer);
}

// Registers a new attribute while holding the session lock. Id 0 and an id that is already
// registered are refused. A repCap name makes the attribute multi-channel with that table; an
// attribute flagged multi-channel without a name uses the "Channel" table. The id is appended to
// order, which keeps creation order for Ivi_GetNthAttribute. No slot is created, so the first
// access builds one from the default value.
ViStatus addAttr(Type type, ViSession vi, ViConstString repCap, ViAttr id, ViConstString name, ViInt32 flags,
                 void* read, void* write, IviRangeTablePtr table, ViInt32 precision,
                 const Value& def) {
    SessionPtr s = findSession(vi);
    if (!s) return IVI_ERROR_INVALID_SESSION_HANDLE;
    std::lock_guard<std::recursive_mutex> g(s->mutex);
    if (id == 0) return IVI_ERROR_INVALID_VALUE;
    if (s->find(id) != nullptr) return ZUIVI_ERROR_ATTRIBUTE_EXISTS;
    auto a = std::make_unique<Attribute>();
    a->id = id;
    a->name = name != nullptr ? name : "";
    a->type = type;
    a->flags = flags;
    // Only the read and write callbacks are set here; check, coerce, compare and range-table
    // callbacks are attached later with setCallback or Ivi_SetAttrCallback.
    a->callbacks[IVI_VAL_READ_CALLBACK] = read;
    a->callbacks[IVI_VAL_WRITE_CALLBACK] = write;
    a->rangeTable = table;
    a->comparePrecision = precision;
    a->defaultValue = def;
    // The table name is trimmed, matching the trimmed names that the rep-cap table functions use,
    // so " Trace " and "Trace" refer to the same table.
    if (repCap != nullptr) {
        a->repCap = trim(repCap);
        a->flags |= IVI_VAL_MULTI_CHANNEL;
    } else if (flags & IVI_VAL_MULTI_CHANNEL) {
        a->repCap = "Channel";
    }
    s->order.push_back(id);
    s->attributes.emplace(id, std::move(a));
    return VI_SUCCESS;
}

// Wraps a typed default into a Value through the same Kind field that later gets read.
template <class T>
Value valueOf(T v) {
    Value out;
    Kind<T>::put(out, v);
    return out;
}

// A null default string becomes an empty string.
Value stringValue(ViConstString v) {
    Value out;
    out.s = v != nullptr ? v : "";
    return out;
}

// Attaches one callback after checking that the attribute type matches the typed setter. A null cb
// clears the callback of that kind.
ViStatus setCallback(ViSession vi, ViAttr id, int kind, Type type, void* cb) {
    Access acc;
    ViStatus st = open(vi, id, acc);
    if (st != VI_SUCCESS) return st;
    if (acc.attr->type != type) return IVI_ERROR_TYPES_DO_NOT_MATCH;
    acc.attr->callbacks[kind] = cb;
    return VI_SUCCESS;
}

// Exported default check. It locks through open, resolves the channel name and applies only the
// built-in check. The attribute's check callback and type are not consulted.
template <class T>
ViStatus defaultCheckExport(ViSession vi, ViConstString channelName, ViAttr id, T value) {
    Access acc;
    ViStatus st = open(vi, id, acc);
    if (st != VI_SUCCESS) return st;
    st = resolveName(*acc.session, *acc.attr, channelName, acc.key);
    return st != VI_SUCCESS ? st : defaultCheck(*acc.session, *acc.attr, acc.key, value);
}

// Exported default coercion. It ignores any coerce callback and applies the range-table coercion;
// *out equals the input unless a coerced-type table maps it.
template <class T>
ViStatus defaultCoerceExport(ViSession vi, ViConstString channelName, ViAttr id, T value, T* out) {
    if (out == nullptr) return IVI_ERROR_NULL_POINTER;
    Access acc;
    ViStatus st = open(vi, id, acc);
    if (st != VI_SUCCESS) return st;
    st = resolveName(*acc.session, *acc.attr, channelName, acc.key);
    return st != VI_SUCCESS ? st : defaultCoerce(*acc.session, *acc.attr, acc.key, value, *out);
}

// Runs the attribute's coerce callback, or the default coercion without one, after requiring the
// attribute type to match T. Nothing is stored and no coercion record is made.
template <class T>
ViStatus coercedValExport(ViSession vi, ViConstString channelName, ViAttr id, T value, T* out) {
    if (out == nullptr) return IVI_ERROR_NULL_POINTER;
    Access acc;
    ViStatus st = open(vi, id, acc);
    if (st != VI_SUCCESS) return st;
    if (acc.attr->type != Kind<T>::type) return IVI_ERROR_TYPES_DO_NOT_MATCH;
    st = resolveName(*acc.session, *acc.attr, channelName, acc.key);
    return st != VI_SUCCESS ? st : coerceValue(*acc.session, *acc.attr, acc.key, value, *out);
}

// Gathers the smallest lower bound and the largest upper bound of the effective range table,
// treating a discrete entry's value as both. Example: entries [2,4] and [-1,3] give -1 and 4.
// Without entries both bounds are 0 and both flags are VI_FALSE. Integer outputs truncate the
// double bounds.
template <class T>
ViStatus minMax(ViSession vi, ViConstString channelName, ViAttr id, T* minValue, T* maxValue,
                ViBoolean* hasMin, ViBoolean* hasMax) {
    Access acc;
    ViStatus st = open(vi, id, acc);
    if (st != VI_SUCCESS) return st;
    st = resolveName(*acc.session, *acc.attr, channelName, acc.key);
    if (st != VI_SUCCESS) return st;
    IviRangeTablePtr t = nullptr;
    st = rangeTableOf(*acc.session, *acc.attr, acc.key, t);
    // Positive callback statuses do not stop the scan and are not returned.
    if (st < 0) return st;
    bool any = false;
    double lo = 0, hi = 0;
    for (int i = 0; t != nullptr && t->rangeValues != nullptr && !isEnd(t->rangeValues[i]); ++i) {
        const IviRangeTableEntry& e = t->rangeValues[i];
        const double top = t->type == IVI_VAL_DISCRETE ? e.discreteOrMinValue : e.maxValue;
        lo = any ? std::min(lo, e.discreteOrMinValue) : e.discreteOrMinValue;
        hi = any ? std::max(hi, top) : top;
        any = true;
    }
    if (minValue != nullptr) *minValue = static_cast<T>(lo);
    if (maxValue != nullptr) *maxValue = static_cast<T>(hi);
    if (hasMin != nullptr) *hasMin = any && t->hasMin ? VI_TRUE : VI_FALSE;
    if (hasMax != nullptr) *hasMax = any && t->hasMax ? VI_TRUE : VI_FALSE;
    return VI_SUCCESS;
}

// Splits a comma-separated list into trimmed names, keeps the order of first appearance and drops
// repeats. An empty or blank list gives no names and success. An empty item, as in "a,,b" or the
// trailing comma of "a,", gives IVI_ERROR_INVALID_VALUE and leaves names partly filled. Example: "
// a , b ,a" gives {"a","b"}.
ViStatus splitNames(ViConstString list, std::vector<std::string>& names) {
    names.clear();
    const std::string all = list != nullptr ? list : "";
    size_t pos = 0;
    // After the last item, pos becomes all.size() + 1, which ends the loop. For "a," the trailing
    // comma still leaves pos equal to the size, so the empty final item is examined and rejected.
    while (pos <= all.size() && !trim(all).empty()) {
        size_t comma = all.find(',', pos);
        if (comma == std::string::npos) comma = all.size();
        const std::string name = trim(all.substr(pos, comma - pos));
        if (name.empty()) return IVI_ERROR_INVALID_VALUE;
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        pos = comma + 1;
    }
    return VI_SUCCESS;
}

// The list is parsed before locking, so a malformed list changes nothing. replace clears the names
// first. allowUnknown -1 keeps the current setting, while 0 or 1 sets it. New names are appended
// only if absent, so adding "2,3" to {"1","2"} gives {"1","2","3"}.
ViStatus buildTable(ViSession vi, const std::string& tableName, ViConstString list, bool replace,
                    int allowUnknown) {
    SessionPtr s = findSession(vi);
    if (!s) return IVI_ERROR_INVALID_SESSION_HANDLE;
    std::vector<std::string> names;
    ViStatus st = splitNames(list, names);
    if (st != VI_SUCCESS) return st;
    std::lock_guard<std::recursive_mutex> g(s->mutex);
    NameTable& t = s->tables[tableName];
    if (replace) t.names.clear();
    if (allowUnknown >= 0) t.allowUnknown = allowUnknown != 0;
    for (auto& n : names)
        if (std::find(t.names.begin(), t.names.end(), n) == t.names.end()) t.names.push_back(n);
    if (tableName == "Channel") {
        // For the "Channel" table the channel-count attribute, which addInherentAttributes
        // registers, is set to the new name count and marked valid.
        Slot& slot = slotOf(*s->find(IVI_ATTR_CHANNEL_COUNT), std::string());
        slot.value.i = static_cast<ViInt64>(t.names.size());
        slot.cacheValid = true;
    }
    return VI_SUCCESS;
}

// Looks a name up in one table and returns the table's own string and its 1-based position. An
// empty name is accepted only when the table holds exactly one name. Unlike resolveName, it
// ignores allowUnknown, so unlisted names always fail. The returned pointer stays valid only until
// the table changes.
ViStatus coerceName(ViSession vi, const std::string& tableName, ViConstString name,
                    ViConstString* coerced, ViInt32* index) {
    SessionPtr s = findSession(vi);
    if (!s) return IVI_ERROR_INVALID_SESSION_HANDLE;
    std::lock_guard<std::recursive_mutex> g(s->mutex);
    auto it = s->tables.find(tableName);
    if (it == s->tables.end()) return ZUIVI_ERROR_UNKNOWN_REPCAP;
    const std::string wanted = trim(name != nullptr ? name : "");
    auto& names = it->second.names;
    if (wanted.empty() && names.size() == 1) {
        if (coerced) *coerced = names.front().c_str();
        if (index) *index = 1;
        return VI_SUCCESS;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == wanted) {
            if (coerced) *coerced = names[i].c_str();
            if (index) *index = static_cast<ViInt32>(i + 1);
            return VI_SUCCESS;
        }
    }
    // An empty name that cannot be defaulted gives IVI_ERROR_CHANNEL_NAME_REQUIRED; any other miss
    // gives IVI_ERROR_UNKNOWN_CHANNEL_NAME.
    return wanted.empty() ? IVI_ERROR_CHANNEL_NAME_REQUIRED : IVI_ERROR_UNKNOWN_CHANNEL_NAME;
}

// Positions are 1-based, so index 0 or any index beyond the count gives IVI_ERROR_INVALID_VALUE.
// The returned pointer points into the table.
ViStatus nthName(ViSession vi, const std::string& tableName, ViInt32 index, ViConstString* name) {
    if (name == nullptr) return IVI_ERROR_NULL_POINTER;
    SessionPtr s = findSession(vi);
    if (!s) return IVI_ERROR_INVALID_SESSION_HANDLE;
    std::lock_guard<std::recursive_mutex> g(s->mutex);
    auto it = s->tables.find(tableName);
    if (it == s->tables.end()) return ZUIVI_ERROR_UNKNOWN_REPCAP;
    if (index < 1 || index > static_cast<ViInt32>(it->second.names.size())) return IVI_ERROR_INVALID_VALUE;
    *name = it->second.names[static_cast<size_t>(index - 1)].c_str();
    return VI_SUCCESS;
}

// Replaces the whole restriction list. An empty list string clears it, because resolveName allows
// every key while restrict is empty. The names are not checked against the table, and a malformed
// list leaves the old restriction in place.
ViStatus restrictTo(ViSession vi, ViAttr id, ViConstString list) {
    Access acc;
    ViStatus st = open(vi, id, acc);
    if (st != VI_SUCCESS) return st;
    std::vector<std::string> names;
    st = splitNames(list, names);
    if (st == VI_SUCCESS) acc.attr->restrict = names;
    return st;
}

// Checks only that the attribute exists, is supported and accepts the channel name. Type,
// readability, writability and hidden flags are not examined.
ViStatus validate(ViSession vi, ViConstString channelName, ViAttr id) {
    Access acc;
    ViStatus st = open(vi, id, acc);
    if (st != VI_SUCCESS) return st;
    if (acc.attr->flags & IVI_VAL_NOT_SUPPORTED) return IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED;
    return resolveName(*acc.session, *acc.attr, channelName, acc.key);
}

// Applies f to slots. For a multi-channel attribute, a blank name visits every slot that already
// exists, and slots never created are untouched. Otherwise it visits the single resolved slot,
// creating it if needed. Example: slots "1" and "2" with an empty name visit both; with name "1",
// only "1".
template <class F>
ViStatus forSlots(ViSession vi, ViConstString channelName, ViAttr id, F f) {
    Access acc;
    ViStatus st = open(vi, id, acc);
    if (st != VI_SUCCESS) return st;
    const bool all = (acc.attr->flags & IVI_VAL_MULTI_CHANNEL) &&
                     trim(channelName != nullptr ? channelName : "").empty();
    if (all) {
        for (auto& slot : acc.attr->slots) f(*acc.attr, slot.second);
        return VI_SUCCESS;
    }
    st = resolveName(*acc.session, *acc.attr, channelName, acc.key);
    if (st != VI_SUCCESS) return st;
    f(*acc.attr, slotOf(*acc.attr, acc.key));
    return VI_SUCCESS;
}

// Any lookup or name error yields VI_FALSE, as does a slot that was never created, so a false
// result does not distinguish errors from an unset flag.
ViBoolean slotFlag(ViSession vi, ViConstString channelName, ViAttr id, bool Slot::*member) {
    Access acc;
    if (open(vi, id, acc) != VI_SUCCESS) return VI_FALSE;
    if (resolveName(*acc.session, *acc.attr, channelName, acc.key) != VI_SUCCESS) return VI_FALSE;
    auto it = acc.attr->slots.find(acc.key);
    return it != acc.attr->slots.end() && it->second.*member ? VI_TRUE : VI_FALSE;
}

}  // namespace

// Registers the engine's built-in attributes in a fixed order, each with one valid slot under the
// empty key holding its default. Gets therefore return the default without any read callback.
// Attributes with flags 0 are user-writable. Those marked ro carry IVI_VAL_NOT_USER_WRITABLE, so
// direct user sets fail while driver code can still set them. prefix becomes the driver-prefix
// value.
void addInherentAttributes(Session& s, const std::string& prefix) {
    auto add = [&](ViAttr id, const char* name, Type type, ViInt32 flags, Value def) {
        auto a = std::make_unique<Attribute>();
        a->id = id;
        a->name = name;
        a->type = type;
        a->flags = flags;
        a->defaultValue = def;
        // Marking the slot valid makes the cache treat the default as current from the start.
        a->slots[std::string()].value = def;
        a->slots[std::string()].cacheValid = true;
        s.order.push_back(id);
        s.attributes.emplace(id, std::move(a));
    };
    // Booleans are stored as 0 or 1 in the integer field, the same field Kind<ViBoolean> reads.
    auto b = [](bool v) { Value x; x.i = v; return x; };
    auto i = [](ViInt64 v) { Value x; x.i = v; return x; };
    auto str = [](const std::string& v) { Value x; x.s = v; return x; };
    // ro blocks only direct user writes; openFor still permits calls made without
    // IVI_VAL_DIRECT_USER_CALL.
    const ViInt32 ro = IVI_VAL_NOT_USER_WRITABLE;
    add(IVI_ATTR_RANGE_CHECK, "IVI_ATTR_RANGE_CHECK", Type::Boolean, 0, b(true));
    add(IVI_ATTR_QUERY_INSTRUMENT_STATUS, "IVI_ATTR_QUERY_INSTRUMENT_STATUS", Type::Boolean, 0, b(false));
    add(IVI_ATTR_CACHE, "IVI_ATTR_CACHE", Type::Boolean, 0, b(true));
    add(IVI_ATTR_SIMULATE, "IVI_ATTR_SIMULATE", Type::Boolean, 0, b(false));
    add(IVI_ATTR_RECORD_COERCIONS, "IVI_ATTR_RECORD_COERCIONS", Type::Boolean, 0, b(false));
    add(IVI_ATTR_DRIVER_SETUP, "IVI_ATTR_DRIVER_SETUP", Type::String, ro, str(""));
    add(IVI_ATTR_INTERCHANGE_CHECK, "IVI_ATTR_INTERCHANGE_CHECK", Type::Boolean, 0, b(false));
    add(IVI_ATTR_SPY, "IVI_ATTR_SPY", Type::Boolean, 0, b(false));
    add(IVI_ATTR_USE_SPECIFIC_SIMULATION, "IVI_ATTR_USE_SPECIFIC_SIMULATION", Type::Boolean, 0, b(true));
    add(IVI_ATTR_DEFER_UPDATE, "IVI_ATTR_DEFER_UPDATE", Type::Boolean, 0, b(false));
    add(IVI_ATTR_RETURN_DEFERRED_VALUES, "IVI_ATTR_RETURN_DEFERRED_VALUES", Type::Boolean, 0, b(false));
    add(IVI_ATTR_PRIMARY_ERROR, "IVI_ATTR_PRIMARY_ERROR", Type::Int32, 0, i(0));
    add(IVI_ATTR_SECONDARY_ERROR, "IVI_ATTR_SECONDARY_ERROR", Type::Int32, 0, i(0));
    add(IVI_ATTR_ERROR_ELABORATION, "IVI_ATTR_ERROR_ELABORATION", Type::String, 0, str(""));
    add(IVI_ATTR_CHANNEL_COUNT, "IVI_ATTR_CHANNEL_COUNT", Type::Int32, ro, i(0));
    add(IVI_ATTR_SPECIFIC_DRIVER_PREFIX, "IVI_ATTR_SPECIFIC_DRIVER_PREFIX", Type::String, ro, str(prefix));
    add(IVI_ATTR_IO_RESOURCE_DESCRIPTOR, "IVI_ATTR_IO_RESOURCE_DESCRIPTOR", Type::String, ro, str(""));
    add(IVI_ATTR_LOGICAL_NAME, "IVI_ATTR_LOGICAL_NAME", Type::String, ro, str(""));
    add(IVI_ATTR_VISA_RM_SESSION, "IVI_ATTR_VISA_RM_SESSION", Type::Session, ro, i(0));
    add(IVI_ATTR_IO_SESSION, "IVI_ATTR_IO_SESSION", Type::Session, ro, i(0));
    add(IVI_ATTR_SUPPORTED_INSTRUMENT_MODELS, "IVI_ATTR_SUPPORTED_INSTRUMENT_MODELS", Type::String, ro, str(""));
    add(IVI_ATTR_GROUP_CAPABILITIES, "IVI_ATTR_GROUP_CAPABILITIES", Type::String, ro, str(""));
    add(IVI_ATTR_ENGINE_MAJOR_VERSION, "IVI_ATTR_ENGINE_MAJOR_VERSION", Type::Int32, ro, i(1));
    add(IVI_ATTR_ENGINE_MINOR_VERSION, "IVI_ATTR_ENGINE_MINOR_VERSION", Type::Int32, ro, i(0));
    add(IVI_ATTR_SPECIFIC_DRIVER_MAJOR_VERSION, "IVI_ATTR_SPECIFIC_DRIVER_MAJOR_VERSION", Type::Int32, ro, i(0));
    add(IVI_ATTR_SPECIFIC_DRIVER_MINOR_VERSION, "IVI_ATTR_SPECIFIC_DRIVER_MINOR_VERSION", Type::Int32, ro, i(0));
    add(IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION, "IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION", Type::String, ro, str(""));
    add(IVI_ATTR_INSTRUMENT_MANUFACTURER, "IVI_ATTR_INSTRUMENT_MANUFACTURER", Type::String, ro, str(""));
    add(IVI_ATTR_INSTRUMENT_MODEL, "IVI_ATTR_INSTRUMENT_MODEL", Type::String, ro, str(""));
    add(IVI_ATTR_SPECIFIC_DRIVER_VENDOR, "IVI_ATTR_SPECIFIC_DRIVER_VENDOR", Type::String, ro, str(""));
    add(IVI_ATTR_SPECIFIC_DRIVER_DESCRIPTION, "IVI_ATTR_SPECIFIC_DRIVER_DESCRIPTION", Type::String, ro, str(""));
    add(IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION, "IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION", Type::Int32, ro, i(0));
    add(IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION, "IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION", Type::Int32, ro, i(0));
    add(IVI_ATTR_SPECIFIC_DRIVER_REVISION, "IVI_ATTR_SPECIFIC_DRIVER_REVISION", Type::String, ro, str(""));
    add(IVI_ATTR_ENGINE_REVISION, "IVI_ATTR_ENGINE_REVISION", Type::String, ro, str("1.0"));
}

}  // namespace zuivi

using namespace zuivi;

// Generates, for one type, the Set, Check and Get exports plus five callback setters. Each setter
// checks the attribute type through setCallback.
#define ZUIVI_TYPED(T)                                                                             \
    ZUIVI_EXPORT ViStatus Ivi_SetAttribute##T(ViSession vi, ViConstString channelName,             \
                                              ViAttr attributeId, ViInt32 optionFlags, T value) {  \
        return setAttr<T>(vi, channelName, attributeId, optionFlags, value, false);                \
    }                                                                                              \
    ZUIVI_EXPORT ViStatus Ivi_CheckAttribute##T(ViSession vi, ViConstString channelName,           \
                                                ViAttr attributeId, ViInt32 optionFlags, T value) { \
        return setAttr<T>(vi, channelName, attributeId, optionFlags, value, true);                 \
    }                                                                                              \
    ZUIVI_EXPORT ViStatus Ivi_GetAttribute##T(ViSession vi, ViConstString channelName,             \
                                              ViAttr attributeId, ViInt32 optionFlags, T* value) { \
        return getAttr<T>(vi, channelName, attributeId, optionFlags, value);                       \
    }                                                                                              \
    ZUIVI_EXPORT ViStatus Ivi_SetAttrReadCallback##T(ViSession vi, ViAttr attributeId,             \
                                                     IviReadCallback##T callback) {                \
        return setCallback(vi, attributeId, IVI_VAL_READ_CALLBACK, Kind<T>::type,                  \
                           reinterpret_cast<void*>(callback));                                     \
    }                                                                                              \
    ZUIVI_EXPORT ViStatus Ivi_SetAttrWriteCallback##T(ViSession vi, ViAttr attributeId,            \
                                                      IviWriteCallback##T callback) {              \
        return setCallback(vi, attributeId, IVI_VAL_WRITE_CALLBACK, Kind<T>::type,                 \
                           reinterpret_cast<void*>(callback));                                     \
    }                                                                                              \
    ZUIVI_EXPORT ViStatus Ivi_SetAttrCheckCallback##T(ViSession vi, ViAttr attributeId,            \
                                                      IviCheckCallback##T callback) {              \
        return setCallback(vi, attributeId, IVI_VAL_CHECK_CALLBACK, Kind<T>::type,                 \
                           reinterpret_cast<void*>(callback));                                     \
    }                                                                                              \
    ZUIVI_EXPORT ViStatus Ivi_SetAttrCoerceCallback##T(ViSession vi, ViAttr attributeId,           \
                                                       IviCoerceCallback##T callback) {            \
        return setCallback(vi, attributeId, IVI_VAL_COERCE_CALLBACK, Kind<T>::type,                \
                           reinterpret_cast<void*>(callback));                                     \
    }                                                                                              \
    ZUIVI_EXPORT ViStatus Ivi_SetAttrCompareCallback##T(ViSession vi, ViAttr attributeId,          \
                                                        IviCompareCallback##T callback) {          \
        return setCallback(vi, attributeId, IVI_VAL_COMPARE_CALLBACK, Kind<T>::type,               \
                           reinterpret_cast<void*>(callback));                                     \
    }

extern "C" {

// ViBoolean, ViSession and ViAddr receive the same exports; their callbacks see no range table
// during the default check and coercion.
ZUIVI_TYPED(ViInt32)
ZUIVI_TYPED(ViInt64)
ZUIVI_TYPED(ViReal64)
ZUIVI_TYPED(ViBoolean)
ZUIVI_TYPED(ViSession)
ZUIVI_TYPED(ViAddr)

ZUIVI_EXPORT ViStatus Ivi_SetAttributeViString(ViSession vi, ViConstString channelName,
                                               ViAttr attributeId, ViInt32 optionFlags,
                                               ViConstString value) {
    return setString(vi, channelName, attributeId, optionFlags, value, false);
}
ZUIVI_EXPORT ViStatus Ivi_CheckAttributeViString(ViSession vi, ViConstString channelName,
                                                 ViAttr attributeId, ViInt32 optionFlags,
                                                 ViConstString value) {
    return setString(vi, channelName, attributeId, optionFlags, value, true);
}
ZUIVI_EXPORT ViStatus Ivi_GetAttributeViString(ViSession vi, ViConstString channelName,
                                               ViAttr attributeId, ViInt32 optionFlags,
                                               ViInt32 bufferSize, ViChar* value) {
    return getString(vi, channelName, attributeId, optionFlags, bufferSize, value);
}
// The string callback setters require a String attribute, just like the typed setters.
ZUIVI_EXPORT ViStatus Ivi_SetAttrReadCallbackViString(ViSession vi, ViAttr attributeId,
                                                      IviReadCallbackViString callback) {
    return setCallback(vi, attributeId, IVI_VAL_READ_CALLBACK, Type::String, reinterpret_cast<void*>(callback));
}
ZUIVI_EXPORT ViStatus Ivi_SetAttrWriteCallbackViString(ViSession vi, ViAttr attributeId,
                                                       IviWriteCallbackViString callback) {
    return setCallback(vi, attributeId, IVI_VAL_WRITE_CALLBACK, Type::String, reinterpret_cast<void*>(callback));
}
ZUIVI_EXPORT ViStatus Ivi_SetAttrCheckCallbackViString(ViSession vi, ViAttr attributeId,
                                                       IviCheckCallbackViString callback) {
    return setCallback(vi, attributeId, IVI_VAL_CHECK_CALLBACK, Type::String, reinterpret_cast<void*>(callback));
}
ZUIVI_EXPORT ViStatus Ivi_SetAttrCoerceCallbackViString(ViSession vi, ViAttr attributeId,
                                                        IviCoerceCallbackViString callback) {
    return setCallback(vi, attributeId, IVI_VAL_COERCE_CALLBACK, Type::String, reinterpret_cast<void*>(callback));
}
ZUIVI_EXPORT ViStatus Ivi_SetAttrCompareCallbackViString(ViSession vi, ViAttr attributeId,
                                                         IviCompareCallbackViString callback) {
    return setCallback(vi, attributeId, IVI_VAL_COMPARE_CALLBACK, Type::String, reinterpret_cast<void*>(callback));
}
// Attaches a range-table callback without a type check; only the numeric default check, default
// coercion, min/max and range-table functions ever call it.
ZUIVI_EXPORT ViStatus Ivi_SetAttrRangeTableCallback(ViSession vi, ViAttr attributeId,
                                                    IviRangeTableCallback rangeTableCallback) {
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st == VI_SUCCESS)
        acc.attr->callbacks[IVI_VAL_RANGE_TABLE_CALLBACK] = reinterpret_cast<void*>(rangeTableCallback);
    return st;
}
// Raw setter for any callback kind from 0 through IVI_VAL_RANGE_TABLE_CALLBACK, with no type
// check, so the pointer must match the signature expected for the attribute's type.
ZUIVI_EXPORT ViStatus Ivi_SetAttrCallback(ViSession vi, ViAttr attributeId, ViInt32 callbackType,
                                          ViAddr callback) {
    if (callbackType < 0 || callbackType > IVI_VAL_RANGE_TABLE_CALLBACK) return ZUIVI_ERROR_INVALID_CALLBACK_TYPE;
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st == VI_SUCCESS) acc.attr->callbacks[callbackType] = callback;
    return st;
}
// Returns the stored pointer for that kind, or null if none is set.
ZUIVI_EXPORT ViStatus Ivi_GetAttrCallback(ViSession vi, ViAttr attributeId, ViInt32 callbackType,
                                          ViAddr* callback) {
    if (callback == nullptr) return IVI_ERROR_NULL_POINTER;
    if (callbackType < 0 || callbackType > IVI_VAL_RANGE_TABLE_CALLBACK) return ZUIVI_ERROR_INVALID_CALLBACK_TYPE;
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st == VI_SUCCESS) *callback = acc.attr->callbacks[callbackType];
    return st;
}

// EXTRA_PARAMS carries the trailing parameters with a leading comma. Types without tables pass
// nullptr as the table and 0 as the precision.
#define ZUIVI_ADD(T, EXTRA_PARAMS, TABLE, PRECISION)                                                   \
    ZUIVI_EXPORT ViStatus Ivi_AddAttribute##T(ViSession vi, ViAttr attributeId, ViConstString attributeName, \
                                              T defaultValue, ViInt32 flags, IviReadCallback##T readCallback, \
                                              IviWriteCallback##T writeCallback EXTRA_PARAMS) {              \
        return addAttr(Kind<T>::type, vi, nullptr, attributeId, attributeName, flags,                     \
                       reinterpret_cast<void*>(readCallback), reinterpret_cast<void*>(writeCallback),     \
                       TABLE, PRECISION, valueOf(defaultValue));                                          \
    }                                                                                                      \
    ZUIVI_EXPORT ViStatus Ivi_AddRepeatedAttribute##T(                                                     \
        ViSession vi, ViConstString repCapName, ViAttr attributeId, ViConstString attributeName,           \
        T defaultValue, ViInt32 flags, IviReadCallback##T readCallback,                                   \
        IviWriteCallback##T writeCallback EXTRA_PARAMS) {                                                  \
        return addAttr(Kind<T>::type, vi, repCapName != nullptr ? repCapName : "", attributeId,          \
                       attributeName, flags, reinterpret_cast<void*>(readCallback),                       \
                       reinterpret_cast<void*>(writeCallback), TABLE, PRECISION, valueOf(defaultValue)); \
    }
// A bare comma would split one macro argument into two; ZUIVI_COMMA expands to a comma only after
// the arguments are separated.
#define ZUIVI_COMMA ,
ZUIVI_ADD(ViInt32, ZUIVI_COMMA IviRangeTablePtr rangeTable, rangeTable, 0)
ZUIVI_ADD(ViInt64, ZUIVI_COMMA IviRangeTablePtr rangeTable, rangeTable, 0)
ZUIVI_ADD(ViReal64, ZUIVI_COMMA IviRangeTablePtr rangeTable ZUIVI_COMMA ViInt32 comparePrecision, rangeTable,
          comparePrecision)
ZUIVI_ADD(ViBoolean, , nullptr, 0)
ZUIVI_ADD(ViSession, , nullptr, 0)
ZUIVI_ADD(ViAddr, , nullptr, 0)
#undef ZUIVI_ADD
#undef ZUIVI_COMMA

ZUIVI_EXPORT ViStatus Ivi_AddAttributeViString(ViSession vi, ViAttr attributeId, ViConstString attributeName,
                                               ViConstString defaultValue, ViInt32 flags,
                                               IviReadCallbackViString readCallback,
                                               IviWriteCallbackViString writeCallback) {
    // String attributes have no range table and no compare precision.
    return addAttr(Type::String, vi, nullptr, attributeId, attributeName, flags,
                   reinterpret_cast<void*>(readCallback), reinterpret_cast<void*>(writeCallback), nullptr, 0,
                   stringValue(defaultValue));
}
ZUIVI_EXPORT ViStatus Ivi_AddRepeatedAttributeViString(ViSession vi, ViConstString repCapName, ViAttr attributeId,
                                                       ViConstString attributeName, ViConstString defaultValue,
                                                       ViInt32 flags, IviReadCallbackViString readCallback,
                                                       IviWriteCallbackViString writeCallback) {
    // A null repCapName becomes an empty string, which still marks the attribute multi-channel.
    return addAttr(Type::String, vi, repCapName != nullptr ? repCapName : "", attributeId, attributeName, flags,
                   reinterpret_cast<void*>(readCallback), reinterpret_cast<void*>(writeCallback), nullptr, 0,
                   stringValue(defaultValue));
}

// Removes the id from order and from the map. Invalidation lists of other attributes may still
// name the id; invalidateDependents skips it, because find returns null.
ZUIVI_EXPORT ViStatus Ivi_DeleteAttribute(ViSession vi, ViAttr attributeId) {
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st != VI_SUCCESS) return st;
    auto& order = acc.session->order;
    order.erase(std::remove(order.begin(), order.end(), attributeId), order.end());
    acc.session->attributes.erase(attributeId);
    return VI_SUCCESS;
}

// True whenever the session is valid and the id is registered; flags such as IVI_VAL_NOT_SUPPORTED
// are not considered.
ZUIVI_EXPORT ViBoolean Ivi_AttributeIsAvailable(ViSession vi, ViAttr attributeId) {
    Access acc;
    return open(vi, attributeId, acc) == VI_SUCCESS ? VI_TRUE : VI_FALSE;
}

ZUIVI_EXPORT ViStatus Ivi_GetAttributeFlags(ViSession vi, ViAttr attributeId, ViInt32* flags) {
    if (flags == nullptr) return IVI_ERROR_NULL_POINTER;
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st == VI_SUCCESS) *flags = acc.attr->flags;
    return st;
}

// Replaces every flag, including the IVI_VAL_MULTI_CHANNEL bit that addAttr sets, so clearing that
// bit makes resolveName treat the attribute as having no channels.
ZUIVI_EXPORT ViStatus Ivi_SetAttributeFlags(ViSession vi, ViAttr attributeId, ViInt32 flags) {
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st == VI_SUCCESS) acc.attr->flags = flags;
    return st;
}

ZUIVI_EXPORT ViStatus Ivi_GetAttributeType(ViSession vi, ViAttr attributeId, ViInt32* attributeType) {
    if (attributeType == nullptr) return IVI_ERROR_NULL_POINTER;
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st == VI_SUCCESS) *attributeType = static_cast<ViInt32>(acc.attr->type);
    return st;
}

ZUIVI_EXPORT ViStatus Ivi_GetAttributeName(ViSession vi, ViAttr attributeId, ViInt32 bufferSize,
                                           ViChar* attributeName) {
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    // The name is copied to the caller through copyOut.
    return st != VI_SUCCESS ? st : copyOut(acc.attr->name, bufferSize, attributeName);
}

ZUIVI_EXPORT ViStatus Ivi_GetNumAttributes(ViSession vi, ViInt32* numAttributes) {
    if (numAttributes == nullptr) return IVI_ERROR_NULL_POINTER;
    SessionPtr s = findSession(vi);
    if (!s) return IVI_ERROR_INVALID_SESSION_HANDLE;
    std::lock_guard<std::recursive_mutex> g(s->mutex);
    *numAttributes = static_cast<ViInt32>(s->order.size());
    return VI_SUCCESS;
}

ZUIVI_EXPORT ViStatus Ivi_GetNthAttribute(ViSession vi, ViInt32 index, ViAttr* attributeId) {
    if (attributeId == nullptr) return IVI_ERROR_NULL_POINTER;
    SessionPtr s = findSession(vi);
    if (!s) return IVI_ERROR_INVALID_SESSION_HANDLE;
    std::lock_guard<std::recursive_mutex> g(s->mutex);
    // Positions are 1-based in creation order; deleting an attribute shifts the later ones down by
    // one.
    if (index < 1 || index > static_cast<ViInt32>(s->order.size())) return IVI_ERROR_INVALID_VALUE;
    *attributeId = s->order[static_cast<size_t>(index - 1)];
    return VI_SUCCESS;
}

// The value is accepted only while a string callback for this attribute runs inside a
// PendingString scope; otherwise pendingStringAttr differs and the call fails. A null value is
// stored as an empty string.
ZUIVI_EXPORT ViStatus Ivi_SetValInStringCallback(ViSession vi, ViAttr attributeId, ViConstString value) {
    SessionPtr s = findSession(vi);
    if (!s) return IVI_ERROR_INVALID_SESSION_HANDLE;
    std::lock_guard<std::recursive_mutex> g(s->mutex);
    if (s->pendingStringAttr != attributeId) return IVI_ERROR_INVALID_ATTRIBUTE;
    s->pendingString = value != nullptr ? value : "";
    s->pendingStringSet = true;
    return VI_SUCCESS;
}

// Only Real64 attributes accept a precision; zero or below makes comparisons exact.
ZUIVI_EXPORT ViStatus Ivi_SetAttrComparePrecision(ViSession vi, ViAttr attributeId, ViInt32 comparePrecision) {
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st != VI_SUCCESS) return st;
    if (acc.attr->type != Type::Real64) return IVI_ERROR_TYPES_DO_NOT_MATCH;
    acc.attr->comparePrecision = comparePrecision;
    return VI_SUCCESS;
}

// The null check comes before the session lookup, so a null pointer is reported even for a bad
// handle.
ZUIVI_EXPORT ViStatus Ivi_GetAttrComparePrecision(ViSession vi, ViAttr attributeId, ViInt32* comparePrecision) {
    if (comparePrecision == nullptr) return IVI_ERROR_NULL_POINTER;
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st != VI_SUCCESS) return st;
    if (acc.attr->type != Type::Real64) return IVI_ERROR_TYPES_DO_NOT_MATCH;
    *comparePrecision = acc.attr->comparePrecision;
    return VI_SUCCESS;
}

// Example with precision 1: 50 and 54 give 0, because 4 ≤ 0.1 × 54 = 5.4, while 50 and 60 give -1.
// No session is needed.
ZUIVI_EXPORT ViStatus Ivi_CompareWithPrecision(ViInt32 comparePrecision, ViReal64 a, ViReal64 b, ViInt32* result) {
    if (result == nullptr) return IVI_ERROR_NULL_POINTER;
    *result = precisionEqual(comparePrecision, a, b) ? 0 : (a < b ? -1 : 1);
    return VI_SUCCESS;
}

ZUIVI_EXPORT ViStatus Ivi_DefaultCheckCallbackViInt32(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                                      ViInt32 value) {
    return defaultCheckExport(vi, channelName, attributeId, value);
}
ZUIVI_EXPORT ViStatus Ivi_DefaultCheckCallbackViInt64(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                                      ViInt64 value) {
    return defaultCheckExport(vi, channelName, attributeId, value);
}
ZUIVI_EXPORT ViStatus Ivi_DefaultCheckCallbackViReal64(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                                       ViReal64 value) {
    return defaultCheckExport(vi, channelName, attributeId, value);
}
ZUIVI_EXPORT ViStatus Ivi_DefaultCoerceCallbackViInt32(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                                       ViInt32 value, ViInt32* coercedValue) {
    return defaultCoerceExport(vi, channelName, attributeId, value, coercedValue);
}
ZUIVI_EXPORT ViStatus Ivi_DefaultCoerceCallbackViInt64(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                                       ViInt64 value, ViInt64* coercedValue) {
    return defaultCoerceExport(vi, channelName, attributeId, value, coercedValue);
}
ZUIVI_EXPORT ViStatus Ivi_DefaultCoerceCallbackViReal64(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                                        ViReal64 value, ViReal64* coercedValue) {
    return defaultCoerceExport(vi, channelName, attributeId, value, coercedValue);
}
// Ignores vi, channelName and attributeId: non-zero becomes VI_TRUE and zero becomes VI_FALSE.
ZUIVI_EXPORT ViStatus Ivi_DefaultCoerceCallbackViBoolean(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                                         ViBoolean value, ViBoolean* coercedValue) {
    if (coercedValue == nullptr) return IVI_ERROR_NULL_POINTER;
    *coercedValue = value ? VI_TRUE : VI_FALSE;
    return VI_SUCCESS;
}
// Uses the attribute's stored precision; the channel name is not resolved and the type is not
// checked.
ZUIVI_EXPORT ViStatus Ivi_DefaultCompareCallbackViReal64(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                                         ViReal64 coercedNewValue, ViReal64 cacheValue,
                                                         ViInt32* result) {
    if (result == nullptr) return IVI_ERROR_NULL_POINTER;
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st != VI_SUCCESS) return st;
    *result = precisionEqual(acc.attr->comparePrecision, coercedNewValue, cacheValue)
                  ? 0
                  : (coercedNewValue < cacheValue ? -1 : 1);
    return VI_SUCCESS;
}

// The coerce callback runs when present, so this can return warnings from that callback.
ZUIVI_EXPORT ViStatus Ivi_GetCoercedValViInt32(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                               ViInt32 value, ViInt32* coercedValue) {
    return coercedValExport(vi, channelName, attributeId, value, coercedValue);
}
ZUIVI_EXPORT ViStatus Ivi_GetCoercedValViReal64(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                                ViReal64 value, ViReal64* coercedValue) {
    return coercedValExport(vi, channelName, attributeId, value, coercedValue);
}

// The three typed wrappers share minMax and differ only in the output type.
ZUIVI_EXPORT ViStatus Ivi_GetAttrMinMaxViInt32(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                               ViInt32* minValue, ViInt32* maxValue, ViBoolean* hasMin,
                                               ViBoolean* hasMax) {
    return minMax(vi, channelName, attributeId, minValue, maxValue, hasMin, hasMax);
}
ZUIVI_EXPORT ViStatus Ivi_GetAttrMinMaxViInt64(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                               ViInt64* minValue, ViInt64* maxValue, ViBoolean* hasMin,
                                               ViBoolean* hasMax) {
    return minMax(vi, channelName, attributeId, minValue, maxValue, hasMin, hasMax);
}
ZUIVI_EXPORT ViStatus Ivi_GetAttrMinMaxViReal64(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                                ViReal64* minValue, ViReal64* maxValue, ViBoolean* hasMin,
                                                ViBoolean* hasMax) {
    return minMax(vi, channelName, attributeId, minValue, maxValue, hasMin, hasMax);
}

// Returns the effective table, giving the range-table callback the chance to replace the stored
// pointer for this channel.
ZUIVI_EXPORT ViStatus Ivi_GetAttrRangeTable(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                            IviRangeTablePtr* rangeTable) {
    if (rangeTable == nullptr) return IVI_ERROR_NULL_POINTER;
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st != VI_SUCCESS) return st;
    st = resolveName(*acc.session, *acc.attr, channelName, acc.key);
    return st != VI_SUCCESS ? st : rangeTableOf(*acc.session, *acc.attr, acc.key, *rangeTable);
}
// Reads the stored pointer and never runs the callback.
ZUIVI_EXPORT ViStatus Ivi_GetStoredRangeTablePtr(ViSession vi, ViAttr attributeId, IviRangeTablePtr* rangeTable) {
    if (rangeTable == nullptr) return IVI_ERROR_NULL_POINTER;
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st == VI_SUCCESS) *rangeTable = acc.attr->rangeTable;
    return st;
}
// Only the pointer is stored, so the table must stay alive while the attribute uses it.
ZUIVI_EXPORT ViStatus Ivi_SetStoredRangeTablePtr(ViSession vi, ViAttr attributeId, IviRangeTablePtr rangeTable) {
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st == VI_SUCCESS) acc.attr->rangeTable = rangeTable;
    return st;
}

// The dependent must already be registered. Adding the same dependent again only updates its
// sameChannelOnly flag, so each dependent appears once in the list.
ZUIVI_EXPORT ViStatus Ivi_AddAttributeInvalidation(ViSession vi, ViAttr attributeId, ViAttr attributeToInvalidate,
                                                   ViBoolean sameChannelOnly) {
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st != VI_SUCCESS) return st;
    if (acc.session->find(attributeToInvalidate) == nullptr) return IVI_ERROR_INVALID_ATTRIBUTE;
    auto& list = acc.attr->invalidations;
    for (auto& inv : list) {
        if (inv.first == attributeToInvalidate) {
            inv.second = sameChannelOnly != VI_FALSE;
            return VI_SUCCESS;
        }
    }
    list.emplace_back(attributeToInvalidate, sameChannelOnly != VI_FALSE);
    return VI_SUCCESS;
}
// Removing a dependent that is not in the list is not an error.
ZUIVI_EXPORT ViStatus Ivi_DeleteAttributeInvalidation(ViSession vi, ViAttr attributeId, ViAttr attributeToInvalidate) {
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st != VI_SUCCESS) return st;
    auto& list = acc.attr->invalidations;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const std::pair<ViAttr, bool>& p) { return p.first == attributeToInvalidate; }),
               list.end());
    return VI_SUCCESS;
}
// Allocates with malloc an array of count ids followed by a 0 terminator; two dependents give
// three elements. The caller must release it with Ivi_DisposeInvalidationList.
ZUIVI_EXPORT ViStatus Ivi_GetInvalidationList(ViSession vi, ViAttr attributeId, ViInt32* count,
                                              ViAttr** invalidationList) {
    if (count == nullptr || invalidationList == nullptr) return IVI_ERROR_NULL_POINTER;
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st != VI_SUCCESS) return st;
    const auto& list = acc.attr->invalidations;
    auto* out = static_cast<ViAttr*>(std::malloc((list.size() + 1) * sizeof(ViAttr)));
    if (out == nullptr) return IVI_ERROR_OUT_OF_MEMORY;
    for (size_t i = 0; i < list.size(); ++i) out[i] = list[i].first;
    out[list.size()] = 0;
    *count = static_cast<ViInt32>(list.size());
    *invalidationList = out;
    return VI_SUCCESS;
}
ZUIVI_EXPORT ViStatus Ivi_DisposeInvalidationList(ViAttr* invalidationList) {
    // A null list is accepted, since free does nothing with null.
    std::free(invalidationList);
    return VI_SUCCESS;
}
// With a blank name on a multi-channel attribute, every existing slot is invalidated; otherwise
// only the resolved slot is.
ZUIVI_EXPORT ViStatus Ivi_InvalidateAttribute(ViSession vi, ViConstString channelName, ViAttr attributeId) {
    return forSlots(vi, channelName, attributeId, [](Attribute&, Slot& s) { s.cacheValid = false; });
}
ZUIVI_EXPORT ViStatus Ivi_InvalidateAllAttributes(ViSession vi) {
    SessionPtr s = findSession(vi);
    if (!s) return IVI_ERROR_INVALID_SESSION_HANDLE;
    std::lock_guard<std::recursive_mutex> g(s->mutex);
    // Inherent attributes hold the session's own settings, not instrument state.
    for (auto& a : s->attributes) {
        if (a.first >= IVI_ATTR_RANGE_CHECK && a.first <= IVI_ATTR_ENGINE_REVISION) continue;
        for (auto& slot : a.second->slots) slot.second.cacheValid = false;
    }
    return VI_SUCCESS;
}
// Restores the default value, marks the slot invalid and clears setByUser, while everSetByUser
// keeps its value. No write callback runs, so the instrument is not changed.
ZUIVI_EXPORT ViStatus Ivi_ResetAttribute(ViSession vi, ViConstString channelName, ViAttr attributeId) {
    return forSlots(vi, channelName, attributeId, [](Attribute& a, Slot& s) {
        s.value = a.defaultValue;
        s.cacheValid = false;
        s.setByUser = false;
    });
}
// Reports cached only when the slot exists, is valid and caching currently applies. A valid slot
// therefore reads as not cached while caching is off for it.
ZUIVI_EXPORT ViStatus Ivi_AttributeIsCached(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                            ViBoolean* isCached) {
    if (isCached == nullptr) return IVI_ERROR_NULL_POINTER;
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st != VI_SUCCESS) return st;
    st = resolveName(*acc.session, *acc.attr, channelName, acc.key);
    if (st != VI_SUCCESS) return st;
    auto it = acc.attr->slots.find(acc.key);
    *isCached = it != acc.attr->slots.end() && it->second.cacheValid && cacheOn(*acc.session, *acc.attr)
                    ? VI_TRUE
                    : VI_FALSE;
    return VI_SUCCESS;
}
ZUIVI_EXPORT ViStatus Ivi_AttributeUpdateIsPending(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                                   ViBoolean* isPending) {
    if (isPending == nullptr) return IVI_ERROR_NULL_POINTER;
    *isPending = VI_FALSE;  // writes are never deferred
    // Reports the validation status of the attribute and channel name; *isPending has already been
    // cleared.
    return validate(vi, channelName, attributeId);
}
// setByUser is cleared by Ivi_ResetAttribute and Ivi_ResetInterchangeCheck.
ZUIVI_EXPORT ViBoolean Ivi_AttributeWasSetByUser(ViSession vi, ViConstString channelName, ViAttr attributeId) {
    return slotFlag(vi, channelName, attributeId, &Slot::setByUser);
}
// everSetByUser is never cleared in the functions shown here once a set has raised it.
ZUIVI_EXPORT ViBoolean Ivi_AttributeEverSetByUser(ViSession vi, ViConstString channelName, ViAttr attributeId) {
    return slotFlag(vi, channelName, attributeId, &Slot::everSetByUser);
}
// All three validate exports run the same checks; the repeated-capability name goes through
// resolveName exactly like a channel name.
ZUIVI_EXPORT ViStatus Ivi_ValidateAttribute(ViSession vi, ViConstString channelName, ViAttr attributeId) {
    return validate(vi, channelName, attributeId);
}
ZUIVI_EXPORT ViStatus Ivi_ValidateAttrForChannel(ViSession vi, ViConstString channelName, ViAttr attributeId) {
    return validate(vi, channelName, attributeId);
}
ZUIVI_EXPORT ViStatus Ivi_ValidateAttrForRepCapName(ViSession vi, ViConstString name, ViAttr attributeId) {
    return validate(vi, name, attributeId);
}
// Channels and instances share restrictTo; the list is matched against resolved keys.
ZUIVI_EXPORT ViStatus Ivi_RestrictAttrToChannels(ViSession vi, ViAttr attributeId, ViConstString channels) {
    return restrictTo(vi, attributeId, channels);
}
ZUIVI_EXPORT ViStatus Ivi_RestrictAttrToInstances(ViSession vi, ViAttr attributeId, ViConstString instances) {
    return restrictTo(vi, attributeId, instances);
}

ZUIVI_EXPORT ViStatus Ivi_BuildChannelTable(ViSession vi, ViConstString defaultChannelList,
                                            ViBoolean allowUnknownChannelNames, ViAddr reserved) {
    // Replaces the whole channel list and sets whether unknown names are accepted; the channel
    // count follows the new list.
    return buildTable(vi, "Channel", defaultChannelList, true, allowUnknownChannelNames ? 1 : 0);
}
ZUIVI_EXPORT ViStatus Ivi_AddToChannelTable(ViSession vi, ViConstString channelsToAdd) {
    // Appends names and keeps the current setting for unknown names.
    return buildTable(vi, "Channel", channelsToAdd, false, -1);
}
ZUIVI_EXPORT ViStatus Ivi_CoerceChannelName(ViSession vi, ViConstString channelName,
                                            ViConstString* coercedChannelName) {
    if (coercedChannelName == nullptr) return IVI_ERROR_NULL_POINTER;
    return coerceName(vi, "Channel", channelName, coercedChannelName, nullptr);
}
ZUIVI_EXPORT ViStatus Ivi_GetChannelIndex(ViSession vi, ViConstString channelName, ViInt32* index) {
    if (index == nullptr) return IVI_ERROR_NULL_POINTER;
    return coerceName(vi, "Channel", channelName, nullptr, index);
}
ZUIVI_EXPORT ViStatus Ivi_GetNthChannelString(ViSession vi, ViInt32 index, ViConstString* channelName) {
    return nthName(vi, "Channel", index, channelName);
}
ZUIVI_EXPORT ViStatus Ivi_GetUserChannelName(ViSession vi, ViConstString coercedChannelName,
                                             ViConstString* userChannelName) {
    if (userChannelName == nullptr) return IVI_ERROR_NULL_POINTER;
    // Returns the table's own copy of the name, so the result matches the coerced name.
    return coerceName(vi, "Channel", coercedChannelName, userChannelName, nullptr);  // no aliases
}
ZUIVI_EXPORT ViStatus Ivi_BuildRepCapTable(ViSession vi, ViConstString repCapName, ViConstString repCapList) {
    if (repCapName == nullptr) return IVI_ERROR_NULL_POINTER;
    // Replaces the list and turns off acceptance of unknown names for this table.
    return buildTable(vi, trim(repCapName), repCapList, true, 0);
}
ZUIVI_EXPORT ViStatus Ivi_AddToRepCapTable(ViSession vi, ViConstString repCapName, ViConstString repCapList) {
    if (repCapName == nullptr) return IVI_ERROR_NULL_POINTER;
    // Appends names and leaves the unknown-name setting unchanged.
    return buildTable(vi, trim(repCapName), repCapList, false, -1);
}
ZUIVI_EXPORT ViStatus Ivi_CoerceRepCapName(ViSession vi, ViConstString repCapName, ViConstString name,
                                           ViConstString* coercedName) {
    if (repCapName == nullptr || coercedName == nullptr) return IVI_ERROR_NULL_POINTER;
    return coerceName(vi, trim(repCapName), name, coercedName, nullptr);
}
ZUIVI_EXPORT ViStatus Ivi_GetRepCapIndex(ViSession vi, ViConstString repCapName, ViConstString name,
                                         ViInt32* index) {
    if (repCapName == nullptr || index == nullptr) return IVI_ERROR_NULL_POINTER;
    return coerceName(vi, trim(repCapName), name, nullptr, index);
}
ZUIVI_EXPORT ViStatus Ivi_GetNthRepCapName(ViSession vi, ViConstString repCapName, ViInt32 index,
                                           ViConstString* name) {
    if (repCapName == nullptr) return IVI_ERROR_NULL_POINTER;
    return nthName(vi, trim(repCapName), index, name);
}
ZUIVI_EXPORT ViStatus Ivi_GetAttributeRepCapName(ViSession vi, ViAttr attributeId, ViConstString* repCapName) {
    if (repCapName == nullptr) return IVI_ERROR_NULL_POINTER;
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    // The pointer refers to the attribute's own string and stays valid only while the attribute
    // exists.
    if (st == VI_SUCCESS) *repCapName = acc.attr->repCap.c_str();
    return st;
}

// Does nothing unless IVI_ATTR_INTERCHANGE_CHECK is on. It then queues a warning when the slot was
// never created or is not marked as set by the user, keeping at most IVI_MAX_QUEUE_ENTRIES
// warnings by dropping the oldest.
ZUIVI_EXPORT ViStatus Ivi_InterchangeCheckAttribute(ViSession vi, ViConstString channelName, ViAttr attributeId) {
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st != VI_SUCCESS) return st;
    st = resolveName(*acc.session, *acc.attr, channelName, acc.key);
    if (st != VI_SUCCESS) return st;
    Session& s = *acc.session;
    if (!s.flag(IVI_ATTR_INTERCHANGE_CHECK)) return VI_SUCCESS;
    auto it = acc.attr->slots.find(acc.key);
    if (it == acc.attr->slots.end() || !it->second.setByUser) {
        if (s.interchangeWarnings.size() >= IVI_MAX_QUEUE_ENTRIES) s.interchangeWarnings.pop_front();
        s.interchangeWarnings.push_back("Attribute " + acc.attr->name +
                                        (acc.key.empty() ? "" : " on channel " + acc.key) +
                                        " was not set by the user.");
    }
    return VI_SUCCESS;
}

// Clears setByUser on every slot of every attribute, inherent ones included, so later interchange
// checks warn again; everSetByUser is kept.
ZUIVI_EXPORT ViStatus Ivi_ResetInterchangeCheck(ViSession vi) {
    SessionPtr s = findSession(vi);
    if (!s) return IVI_ERROR_INVALID_SESSION_HANDLE;
    std::lock_guard<std::recursive_mutex> g(s->mutex);
    for (auto& a : s->attributes)
        for (auto& slot : a.second->slots) slot.second.setByUser = false;
    return VI_SUCCESS;
}
}  // extern "C"
