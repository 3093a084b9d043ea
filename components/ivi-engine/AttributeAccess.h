#pragma once
// What the attribute files share: the typed view of a value (Kind), the locked access to
// one attribute of one session, channel-name resolution, the cache and callback rules and
// the default range checking and coercion.

#include <mutex>
#include <string>
#include <type_traits>

#include "Session.h"

namespace zuivi {

template <class T>
struct Kind;

#define ZUIVI_KIND(T, K, FIELD)                                          \
    template <>                                                          \
    struct Kind<T> {                                                     \
        static constexpr Type type = Type::K;                            \
        using Read = IviReadCallback##T;                                 \
        using Write = IviWriteCallback##T;                               \
        using Check = IviCheckCallback##T;                               \
        using Coerce = IviCoerceCallback##T;                             \
        using Compare = IviCompareCallback##T;                           \
        static T get(const Value& v) { return static_cast<T>(v.FIELD); } \
        static void put(Value& v, T x) { v.FIELD = x; }                  \
    };
ZUIVI_KIND(ViInt32, Int32, i)
ZUIVI_KIND(ViInt64, Int64, i)
ZUIVI_KIND(ViReal64, Real64, r)
ZUIVI_KIND(ViBoolean, Boolean, i)
ZUIVI_KIND(ViSession, Session, i)
#undef ZUIVI_KIND
template <>
struct Kind<ViAddr> {
    static constexpr Type type = Type::Addr;
    using Read = IviReadCallbackViAddr;
    using Write = IviWriteCallbackViAddr;
    using Check = IviCheckCallbackViAddr;
    using Coerce = IviCoerceCallbackViAddr;
    using Compare = IviCompareCallbackViAddr;
    static ViAddr get(const Value& v) { return v.a; }
    static void put(Value& v, ViAddr x) { v.a = x; }
};

template <class T>
constexpr bool isNumeric() {
    return std::is_same<T, ViInt32>::value || std::is_same<T, ViInt64>::value ||
           std::is_same<T, ViReal64>::value;
}

// A resolved attribute access: the session stays pinned while the object lives, and locked
// when `lock` holds it.
struct Access {
    SessionPtr session;
    std::unique_lock<SessionMutex> lock;
    Attribute* attr = nullptr;
    std::string key;
};

// Channel-name resolution beyond the common case (see resolveName).
ViStatus resolveChannelName(Session& s, Attribute& a, ViConstString channelName, std::string& key);

inline ViStatus resolveName(Session& s, Attribute& a, ViConstString channelName, std::string& key) {
    // The common case, no channel name for an attribute without channels, builds no string.
    if ((channelName == nullptr || *channelName == '\0') &&
        (a.flags & IVI_VAL_MULTI_CHANNEL) == 0) {
        key.clear();
        return VI_SUCCESS;
    }
    return resolveChannelName(s, a, channelName, key);
}

// Session and attribute lookup shared by every attribute operation; locks the session.
ViStatus open(ViSession vi, ViAttr id, Access& acc);
// The same lookup without the session lock, through the session's published attribute index:
// for reading what may be read without it (see Attribute and Value).
ViStatus openShared(ViSession vi, ViAttr id, Access& acc);
// Locks the session of an access made by openShared and finds the attribute again.
ViStatus lockShared(Access& acc, ViAttr id);

enum class Use { Read, Write, Check };

ViStatus openFor(ViSession vi, ViConstString channelName, ViAttr id, ViInt32 optionFlags, Type type,
                 Use use, Access& acc);
// The attribute is supported and the channel name resolves for it (no type or access check).
ViStatus validate(ViSession vi, ViConstString channelName, ViAttr id);

Slot& slotOf(Attribute& a, const std::string& key);
bool cacheOn(Session& s, const Attribute& a);
bool callbacksRun(Session& s, const Attribute& a);
const char* cname(const std::string& key);

ViStatus rangeTableOf(Session& s, Attribute& a, const std::string& key, IviRangeTablePtr& table);
bool isEnd(const IviRangeTableEntry& e);
// Index of the entry that accepts value, or -1.
int findEntry(const IviRangeTable& t, double value);
bool precisionEqual(ViInt32 precision, ViReal64 a, ViReal64 b);

template <class T>
ViStatus defaultCheck(Session& s, Attribute& a, const std::string& key, T value) {
    if constexpr (isNumeric<T>()) {
        IviRangeTablePtr t = nullptr;
        ViStatus st = rangeTableOf(s, a, key, t);
        if (st < 0) return st;
        if (t != nullptr && findEntry(*t, static_cast<double>(value)) < 0)
            return IVI_ERROR_INVALID_VALUE;
    }
    if constexpr (std::is_same<T, ViBoolean>::value) {
        if (value != VI_TRUE && value != VI_FALSE) return IVI_ERROR_INVALID_VALUE;
    }
    return VI_SUCCESS;
}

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
            coerced = static_cast<T>(t->rangeValues[i].coercedValue);
        }
    }
    if constexpr (std::is_same<T, ViBoolean>::value) coerced = value ? VI_TRUE : VI_FALSE;
    return VI_SUCCESS;
}

template <class T>
ViStatus checkValue(Session& s, Attribute& a, const std::string& key, T value) {
    auto cb = reinterpret_cast<typename Kind<T>::Check>(a.callback(IVI_VAL_CHECK_CALLBACK));
    return cb != nullptr ? cb(s.handle, cname(key), a.id, value) : defaultCheck(s, a, key, value);
}

template <class T>
ViStatus coerceValue(Session& s, Attribute& a, const std::string& key, T value, T& coerced) {
    auto cb = reinterpret_cast<typename Kind<T>::Coerce>(a.callback(IVI_VAL_COERCE_CALLBACK));
    if (cb == nullptr) return defaultCoerce(s, a, key, value, coerced);
    coerced = value;
    return cb(s.handle, cname(key), a.id, value, &coerced);
}

}  // namespace zuivi
