// Attribute values: typed get, set and check with callbacks, caching, coercion records,
// invalidation of dependent attributes, and the error attributes of session 0.

#include <cstdio>

#include "AttributeAccess.h"

namespace zuivi {

namespace {

// These three ids hold values kept in ErrorInfo rather than in attribute slots.
bool isErrorAttribute(ViAttr id) {
    return id == IVI_ATTR_PRIMARY_ERROR || id == IVI_ATTR_SECONDARY_ERROR ||
           id == IVI_ATTR_ERROR_ELABORATION;
}

// %.15g keeps up to 15 significant digits and drops trailing zeros, so 2.5 prints as "2.5" and
// 1e20 as "1e+20".
std::string formatNumber(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

// Keeps at most IVI_MAX_QUEUE_ENTRIES records by dropping the oldest before appending, so a full
// queue always holds the newest records.
void pushBounded(std::deque<CoercionRecord>& q, CoercionRecord r) {
    if (q.size() >= IVI_MAX_QUEUE_ENTRIES) q.pop_front();
    q.push_back(std::move(r));
}

// Adds a record only when the session's IVI_ATTR_RECORD_COERCIONS flag is on. The channel name is
// cut to fit the fixed-size info field, while the text keeps the full key. Example text:
// "Attribute FREQ on channel CH1 was coerced from 10.3 to 10."
void recordCoercion(Session& s, Attribute& a, const std::string& key, double desired,
                    double coerced) {
    if (!s.flag(IVI_ATTR_RECORD_COERCIONS)) return;
    CoercionRecord r{};
    r.info.attributeId = a.id;
    r.info.attributeType = static_cast<ViInt32>(a.type);
    copyTruncated(key, sizeof r.info.channelName, r.info.channelName);
    r.info.desiredValue = desired;
    r.info.coercedValue = coerced;
    r.text = "Attribute " + a.name + (key.empty() ? "" : " on channel " + key) +
             " was coerced from " + formatNumber(desired) + " to " + formatNumber(coerced) + ".";
    pushBounded(s.coercions, std::move(r));
}

// For each registered dependent, clears cacheValid on slots of the target attribute. When the
// pair's flag is false, every slot is cleared. When it is true, only the slot with the same key is
// cleared, unless the target has no channels, in which case all its slots are cleared anyway.
// Dependents whose ids are no longer registered are skipped.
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

// Decides whether a set may skip the write. A compare callback takes precedence: the values match
// only when it returns a non-negative status and a result of 0, and its status goes to st so the
// caller can stop on failure. Without a callback, Real64 values are compared with the attribute's
// precision and all other types by exact equality.
template <class T>
bool sameValue(Session& s, Attribute& a, const std::string& key, T next, T cached, ViStatus& st) {
    auto cb = reinterpret_cast<typename Kind<T>::Compare>(a.callback(IVI_VAL_COMPARE_CALLBACK));
    if (cb != nullptr) {
        // Starting at 1 means a callback that never writes result counts as "different".
        ViInt32 result = 1;
        st = cb(s.handle, cname(key), a.id, next, cached, &result);
        return st >= 0 && result == 0;
    }
    if constexpr (std::is_same<T, ViReal64>::value)
        return precisionEqual(a.comparePrecision, next, cached);
    return next == cached;
}

// Reads one error attribute. Handle 0 with no matching session selects the calling thread's
// ErrorInfo; any other unknown handle is refused. The session lock is held only when a session is
// found.
ViStatus errorAttributeGet(ViSession vi, ViAttr id, Value& out) {
    SessionPtr s = findSession(vi);
    std::unique_lock<SessionMutex> g;
    if (s)
        g = std::unique_lock<SessionMutex>(s->mutex);
    else if (vi != 0)
        return IVI_ERROR_INVALID_SESSION_HANDLE;
    const ErrorInfo& info = s ? s->error : threadErrorInfo();
    if (id == IVI_ATTR_PRIMARY_ERROR) out.i = info.primary;
    if (id == IVI_ATTR_SECONDARY_ERROR) out.i = info.secondary;
    if (id == IVI_ATTR_ERROR_ELABORATION) out.s = info.elaboration;
    return VI_SUCCESS;
}

// Writes into the same store that errorAttributeGet reads. The elaboration is cut to
// IVI_MAX_ELABORATION_SIZE - 1 characters so that it fits a buffer of that size together with its
// terminator.
ViStatus errorAttributeSet(ViSession vi, ViAttr id, const Value& in) {
    SessionPtr s = findSession(vi);
    std::unique_lock<SessionMutex> g;
    if (s)
        g = std::unique_lock<SessionMutex>(s->mutex);
    else if (vi != 0)
        return IVI_ERROR_INVALID_SESSION_HANDLE;
    ErrorInfo& info = s ? s->error : threadErrorInfo();
    if (id == IVI_ATTR_PRIMARY_ERROR) info.primary = static_cast<ViStatus>(in.i);
    if (id == IVI_ATTR_SECONDARY_ERROR) info.secondary = static_cast<ViStatus>(in.i);
    if (id == IVI_ATTR_ERROR_ELABORATION)
        info.elaboration = in.s.substr(0, IVI_MAX_ELABORATION_SIZE - 1);
    return VI_SUCCESS;
}

// The elaboration is a string; the two error codes are Int32.
Type errorAttributeType(ViAttr id) {
    return id == IVI_ATTR_ERROR_ELABORATION ? Type::String : Type::Int32;
}

// Performs a typed set or, when checkOnly is true, only its checks. The steps run in this order:
// open and flag checks, range check (always when checkOnly, otherwise only while
// IVI_ATTR_RANGE_CHECK is on), coercion, coercion record, cache comparison, write callback, slot
// update, invalidation. The result is the coercion warning, otherwise the write callback's
// warning, otherwise VI_SUCCESS.
template <class T>
ViStatus setAttr(ViSession vi, ViConstString channelName, ViAttr id, ViInt32 optionFlags, T value,
                 bool checkOnly) {
    // Session 0 has no attribute table, so its error attributes bypass checks, coercion and
    // caching; a check-only call just confirms the type.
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
    s.attributeIndex();  // published: the flag lookups below and the next unlocked read use it
    Attribute& a = *acc.attr;
    // A check failure stops before coercion. With checkOnly, even a positive check status is
    // returned as the result.
    if (s.flag(IVI_ATTR_RANGE_CHECK) || checkOnly) {
        st = checkValue(s, a, acc.key, value);
        if (st < 0 || checkOnly) return st;
    }
    T coerced = value;
    // A positive coercion status is kept in warn so it can be returned after a successful write.
    ViStatus warn = coerceValue(s, a, acc.key, value, coerced);
    if (warn < 0) return warn;
    // Only Int32, Int64 and Real64 changes are recorded. Boolean, Session and Addr coercions never
    // produce a record.
    if constexpr (isNumeric<T>()) {
        if (coerced != value)
            recordCoercion(s, a, acc.key, static_cast<double>(value), static_cast<double>(coerced));
    }
    // On a real session, error attributes are checked and coerced like any other attribute, then
    // stored in ErrorInfo. Their slots, write callbacks and invalidations are not used.
    if (isErrorAttribute(id)) {
        Value v;
        Kind<T>::put(v, coerced);
        return errorAttributeSet(vi, id, v);
    }
    // slotOf creates the slot from the default value the first time a key is used.
    Slot& slot = slotOf(a, acc.key);
    auto write = reinterpret_cast<typename Kind<T>::Write>(a.callback(IVI_VAL_WRITE_CALLBACK));
    const bool cacheOnly = (optionFlags & IVI_VAL_SET_CACHE_ONLY) != 0;
    // IVI_VAL_SET_CACHE_ONLY skips both the comparison and the write callback, but the value is
    // still stored below.
    bool skip = cacheOnly;
    // The write is skipped only when caching applies, the cached value is valid and the two values
    // compare equal. Example: with precision 6, a cached 1.0 and a new 1.0000001 match (difference
    // 1e-7, tolerance about 1e-6), so no write occurs and dependents stay cached.
    if (!skip && cacheOn(s, a) && slot.cacheValid) {
        ViStatus cmp = VI_SUCCESS;
        skip = sameValue(s, a, acc.key, coerced, Kind<T>::get(slot.value), cmp);
        if (cmp < 0) return cmp;
    }
    // While simulating, the write callback runs only for attributes with
    // IVI_VAL_USE_CALLBACKS_FOR_SIMULATION; the value is cached either way.
    if (!skip && write != nullptr && callbacksRun(s, a)) {
        st = write(s.handle, 0, cname(acc.key), id, coerced);
        // After a failed write the slot is marked invalid, so the cache no longer treats its old
        // value as current; the stored value itself is left as it was.
        if (st < 0) {
            slot.cacheValid = false;
            return st;
        }
        if (st > 0 && warn == VI_SUCCESS) warn = st;
        // needToCheckStatus is raised after every successful write unless the attribute has
        // IVI_VAL_DONT_CHECK_STATUS.
        if ((a.flags & IVI_VAL_DONT_CHECK_STATUS) == 0) s.needToCheckStatus = true;
    }
    // The slot is updated even when the write was skipped, so a cache-only set still changes what
    // later gets return.
    Kind<T>::put(slot.value, coerced);
    slot.cacheValid = true;
    // Both flags are raised together. Resets later clear setByUser, while everSetByUser stays set.
    if ((optionFlags & IVI_VAL_DONT_MARK_AS_SET_BY_USER) == 0)
        slot.setByUser = slot.everSetByUser = true;
    // Dependents are invalidated only when the set was not skipped; a cache-only set or an
    // equal-value set leaves them cached.
    if (!skip) invalidateDependents(s, a, acc.key);
    return warn;
}

// The value of an attribute without channels and without a read callback, read without the
// session lock. False leaves the call to the locked path, which also reports every error.
template <class T>
bool readPlain(ViSession vi, ViConstString channelName, ViAttr id, ViInt32 optionFlags, T* value) {
    // Any non-empty channel name, even one that would resolve, and any error attribute are left to
    // the locked path.
    if ((channelName != nullptr && *channelName != '\0') || isErrorAttribute(id)) return false;
    SessionPtr s = findSession(vi);
    if (!s || s->disposed) return false;
    // seq_cst, as in openShared; no index yet: the locked path decides.
    const AttributeIndex* index = s->index.load(std::memory_order_seq_cst);
    const Attribute* a = index != nullptr ? index->find(id) : nullptr;
    if (a == nullptr) return false;
    // None of these flags may be set for the unlocked read, and direct user calls also exclude the
    // two user-only flags. If any is set, false sends the call to the locked path, which returns
    // the matching error.
    ViInt32 refused = IVI_VAL_MULTI_CHANNEL | IVI_VAL_NOT_SUPPORTED | IVI_VAL_NOT_READABLE;
    if (optionFlags & IVI_VAL_DIRECT_USER_CALL)
        refused |= IVI_VAL_HIDDEN | IVI_VAL_NOT_USER_READABLE;
    if ((a->flags & refused) != 0 || a->type != Kind<T>::type ||
        a->callback(IVI_VAL_READ_CALLBACK) != nullptr)
        return false;
    // When no slot has been published, the attribute's default value is returned.
    const Slot* slot = a->plain.load(std::memory_order_acquire);
    *value = Kind<T>::get(slot != nullptr ? slot->value : a->defaultValue);
    return true;
}

// Tries the unlocked read first, then the session-0 error attributes, then the locked path. The
// locked path returns the slot value without calling the read callback when there is no read
// callback, when simulation blocks callbacks, or when caching applies and the slot is valid.
// Otherwise it calls the read callback and stores the result.
template <class T>
ViStatus getAttr(ViSession vi, ViConstString channelName, ViAttr id, ViInt32 optionFlags,
                 T* value) {
    if (value == nullptr) return IVI_ERROR_NULL_POINTER;
    if (readPlain(vi, channelName, id, optionFlags, value)) return VI_SUCCESS;
    // For session 0 the requested type must match the error attribute (Int32 for the two codes);
    // on a mismatch *value is left untouched.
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
    // On a real session the error attributes are read from ErrorInfo rather than from the slot.
    if (isErrorAttribute(id)) {
        Value v;
        st = errorAttributeGet(vi, id, v);
        *value = Kind<T>::get(v);
        return st;
    }
    Session& s = *acc.session;
    s.attributeIndex();  // published for the next unlocked read
    Attribute& a = *acc.attr;
    Slot& slot = slotOf(a, acc.key);
    auto read = reinterpret_cast<typename Kind<T>::Read>(a.callback(IVI_VAL_READ_CALLBACK));
    if (read == nullptr || !callbacksRun(s, a) || (cacheOn(s, a) && slot.cacheValid)) {
        *value = Kind<T>::get(slot.value);
        return VI_SUCCESS;
    }
    // fresh starts at the cached value, so a read callback that writes nothing hands back that
    // value.
    T fresh = Kind<T>::get(slot.value);
    st = read(s.handle, 0, cname(acc.key), id, &fresh);
    if (st < 0) return st;
    Kind<T>::put(slot.value, fresh);
    // The slot becomes valid only when caching applies, so with caching off every get calls the
    // read callback again.
    slot.cacheValid = cacheOn(s, a);
    *value = fresh;
    // A positive warning from the read callback is returned together with the value.
    return st;
}

// Lets a string callback hand back its value with Ivi_SetValInStringCallback; restores the
// previous target so that nested callbacks on other attributes work.
class PendingString {
public:
    // Saves the current target attribute, set flag and text, then points the session at id with
    // nothing set yet. The destructor puts the saved three back, so once a nested string callback
    // ends, the outer callback's pending value is restored.
    PendingString(Session& s, ViAttr id)
        : s_(s),
          attr_(s.pendingStringAttr),
          set_(s.pendingStringSet),
          text_(std::move(s.pendingString)) {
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
    // out keeps its contents and false is returned.
    bool take(std::string& out) {
        if (!s_.pendingStringSet) return false;
        out = s_.pendingString;
        return true;
    }

private:
    Session& s_;
    // attr_, set_ and text_ hold the enclosing scope's state until the destructor restores it.
    ViAttr attr_;
    bool set_;
    std::string text_;
};

// Works like the typed set but with string callbacks, and treats a null value as an empty string.
// There is no default string check, so without a check callback every value passes. The coerce
// callback does not return its result directly: it must call Ivi_SetValInStringCallback, and if it
// does not, the input text is kept.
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
    const char* ch = cname(acc.key);
    if (s.flag(IVI_ATTR_RANGE_CHECK) || checkOnly) {
        auto check = reinterpret_cast<IviCheckCallbackViString>(a.callback(IVI_VAL_CHECK_CALLBACK));
        if (check != nullptr) {
            st = check(s.handle, ch, id, text.c_str());
            if (st < 0) return st;
        }
        // A check-only call returns here with the check callback's status, which may be a positive
        // warning; without a check callback this is VI_SUCCESS.
        if (checkOnly) return st;
    }
    std::string coerced = text;
    ViStatus warn = VI_SUCCESS;
    if (auto coerce =
            reinterpret_cast<IviCoerceCallbackViString>(a.callback(IVI_VAL_COERCE_CALLBACK))) {
        // pending must stay alive across the callback so that Ivi_SetValInStringCallback for this
        // attribute is accepted. It restores the outer state when this block ends, after take has
        // copied the value.
        PendingString pending(s, id);
        warn = coerce(s.handle, ch, id, text.c_str());
        if (warn < 0) return warn;
        pending.take(coerced);
    }
    // As in the typed set, an error attribute stores its coerced text in ErrorInfo and skips the
    // slot.
    if (isErrorAttribute(id)) {
        Value v;
        v.s = coerced;
        return errorAttributeSet(vi, id, v);
    }
    Slot& slot = slotOf(a, acc.key);
    // Without a compare callback, two strings match only when they are equal character for
    // character.
    bool skip = (optionFlags & IVI_VAL_SET_CACHE_ONLY) != 0;
    if (!skip && cacheOn(s, a) && slot.cacheValid) {
        auto cmp =
            reinterpret_cast<IviCompareCallbackViString>(a.callback(IVI_VAL_COMPARE_CALLBACK));
        if (cmp != nullptr) {
            ViInt32 result = 1;
            st = cmp(s.handle, ch, id, coerced.c_str(), slot.value.s.c_str(), &result);
            if (st < 0) return st;
            skip = result == 0;
        } else {
            skip = coerced == slot.value.s;
        }
    }
    auto write = reinterpret_cast<IviWriteCallbackViString>(a.callback(IVI_VAL_WRITE_CALLBACK));
    // While simulating, the write callback is skipped unless the attribute allows callbacks for
    // simulation.
    if (!skip && write != nullptr && callbacksRun(s, a)) {
        st = write(s.handle, 0, ch, id, coerced.c_str());
        // After a failed write the slot is marked invalid and the coerced text is not stored.
        if (st < 0) {
            slot.cacheValid = false;
            return st;
        }
        if (st > 0 && warn == VI_SUCCESS) warn = st;
        if ((a.flags & IVI_VAL_DONT_CHECK_STATUS) == 0) s.needToCheckStatus = true;
    }
    slot.value.s = coerced;
    slot.cacheValid = true;
    if ((optionFlags & IVI_VAL_DONT_MARK_AS_SET_BY_USER) == 0)
        slot.setByUser = slot.everSetByUser = true;
    if (!skip) invalidateDependents(s, a, acc.key);
    return warn;
}

// Copies the attribute's string into the caller's buffer through copyOut. When the read callback
// runs, it receives the cached text and hands back a new value through Ivi_SetValInStringCallback.
// If it does not, the cached text stays, and it is still marked valid when caching applies.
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
    auto read = reinterpret_cast<IviReadCallbackViString>(a.callback(IVI_VAL_READ_CALLBACK));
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

}  // namespace

}  // namespace zuivi

using namespace zuivi;

// Generates the Set, Check and Get exports for one type; Set and Check share setAttr and differ
// only in checkOnly.
#define ZUIVI_TYPED(T)                                                                             \
    ZUIVI_EXPORT ViStatus Ivi_SetAttribute##T(ViSession vi, ViConstString channelName,             \
                                              ViAttr attributeId, ViInt32 optionFlags, T value) {  \
        return setAttr<T>(vi, channelName, attributeId, optionFlags, value, false);                \
    }                                                                                              \
    ZUIVI_EXPORT ViStatus Ivi_CheckAttribute##T(ViSession vi, ViConstString channelName,           \
                                                ViAttr attributeId, ViInt32 optionFlags,           \
                                                T value) {                                         \
        return setAttr<T>(vi, channelName, attributeId, optionFlags, value, true);                 \
    }                                                                                              \
    ZUIVI_EXPORT ViStatus Ivi_GetAttribute##T(ViSession vi, ViConstString channelName,             \
                                              ViAttr attributeId, ViInt32 optionFlags, T* value) { \
        return getAttr<T>(vi, channelName, attributeId, optionFlags, value);                       \
    }

extern "C" {

// ViBoolean, ViSession and ViAddr get the same three exports. They have no range tables, and only
// the Boolean default check rejects values.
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

// The value is accepted only when attributeId equals the attribute whose string callback is
// currently inside a PendingString scope; any other id fails with IVI_ERROR_INVALID_ATTRIBUTE. The
// text is copied, and a null value is stored as an empty string.
ZUIVI_EXPORT ViStatus Ivi_SetValInStringCallback(ViSession vi, ViAttr attributeId,
                                                 ViConstString value) {
    SessionPtr s = findSession(vi);
    if (!s) return IVI_ERROR_INVALID_SESSION_HANDLE;
    std::lock_guard<SessionMutex> g(s->mutex);
    if (s->pendingStringAttr != attributeId) return IVI_ERROR_INVALID_ATTRIBUTE;
    s->pendingString = value != nullptr ? value : "";
    s->pendingStringSet = true;
    return VI_SUCCESS;
}
}  // extern "C"
