// Attribute definitions: adding, deleting and listing attributes, their flags, types and
// names, and the inherent attributes of every session.

#include <algorithm>
#include <memory>

#include "AttributeAccess.h"
#include "OptionString.h"

namespace zuivi {

namespace {

// Takes the session lock itself, because the attribute does not exist yet for open to find. Id 0
// is rejected. A duplicate id returns ZUIVI_ERROR_ATTRIBUTE_EXISTS and leaves the existing
// attribute as it was.
ViStatus addAttr(Type type, ViSession vi, ViConstString repCap, ViAttr id, ViConstString name,
                 ViInt32 flags, void* read, void* write, IviRangeTablePtr table, ViInt32 precision,
                 const Value& def) {
    SessionPtr s = findSession(vi);
    if (!s) return IVI_ERROR_INVALID_SESSION_HANDLE;
    std::lock_guard<SessionMutex> g(s->mutex);
    if (id == 0) return IVI_ERROR_INVALID_VALUE;
    if (s->find(id) != nullptr) return ZUIVI_ERROR_ATTRIBUTE_EXISTS;
    auto a = std::make_unique<Attribute>();
    a->id = id;
    a->name = name != nullptr ? name : "";
    a->type = type;
    a->flags = flags;
    a->callbacks[IVI_VAL_READ_CALLBACK] = read;
    a->callbacks[IVI_VAL_WRITE_CALLBACK] = write;
    a->rangeTable = table;
    a->comparePrecision = precision;
    a->defaultValue = def;
    // A non-null repCap, even an empty one, forces IVI_VAL_MULTI_CHANNEL and is stored trimmed, so
    // " Trace " becomes "Trace". A null repCap with the multi-channel flag gets the name
    // "Channel".
    if (repCap != nullptr) {
        a->repCap = trim(repCap);
        a->flags |= IVI_VAL_MULTI_CHANNEL;
    } else if (flags & IVI_VAL_MULTI_CHANNEL) {
        a->repCap = "Channel";
    }
    // s.order gives the 1-based positions used by Ivi_GetNthAttribute. dropIndex keeps openShared
    // from finding the new id through an index published before it was added.
    s->order.push_back(id);
    s->attributes.emplace(id, std::move(a));
    s->dropIndex();
    return VI_SUCCESS;
}

// Stores v in the field Kind<T> names: r for ViReal64, a for ViAddr, and i for the integer,
// boolean and session types.
template <class T>
Value valueOf(T v) {
    Value out;
    Kind<T>::put(out, v);
    return out;
}

// A null default becomes the empty string.
Value stringValue(ViConstString v) {
    Value out;
    out.s = v != nullptr ? v : "";
    return out;
}

}  // namespace

// Unlike addAttr, this takes no lock, checks no existing ids and does not call dropIndex. The
// order of the add calls fixes the relative positions of these attributes in s.order. Each plain
// slot starts with a valid cache.
void addInherentAttributes(Session& s, const std::string& prefix) {
    auto add = [&](ViAttr id, const char* name, Type type, ViInt32 flags, Value def) {
        auto a = std::make_unique<Attribute>();
        a->id = id;
        a->name = name;
        a->type = type;
        a->flags = flags;
        a->defaultValue = def;
        a->plainSlot().cacheValid = true;
        s.order.push_back(id);
        s.attributes.emplace(id, std::move(a));
    };
    // Booleans are stored as 0 or 1 in the integer field, the same field Kind<ViBoolean>::get
    // reads.
    auto b = [](bool v) {
        Value x;
        x.i = v;
        return x;
    };
    auto i = [](ViInt64 v) {
        Value x;
        x.i = v;
        return x;
    };
    auto str = [](const std::string& v) {
        Value x;
        x.s = v;
        return x;
    };
    // Attributes added with ro cannot be written by the user. Those added with flags 0, such as
    // the error attributes, stay writable.
    const ViInt32 ro = IVI_VAL_NOT_USER_WRITABLE;
    add(IVI_ATTR_RANGE_CHECK, "IVI_ATTR_RANGE_CHECK", Type::Boolean, 0, b(true));
    add(IVI_ATTR_QUERY_INSTRUMENT_STATUS, "IVI_ATTR_QUERY_INSTRUMENT_STATUS", Type::Boolean, 0,
        b(false));
    add(IVI_ATTR_CACHE, "IVI_ATTR_CACHE", Type::Boolean, 0, b(true));
    add(IVI_ATTR_SIMULATE, "IVI_ATTR_SIMULATE", Type::Boolean, 0, b(false));
    add(IVI_ATTR_RECORD_COERCIONS, "IVI_ATTR_RECORD_COERCIONS", Type::Boolean, 0, b(false));
    add(IVI_ATTR_DRIVER_SETUP, "IVI_ATTR_DRIVER_SETUP", Type::String, ro, str(""));
    add(IVI_ATTR_INTERCHANGE_CHECK, "IVI_ATTR_INTERCHANGE_CHECK", Type::Boolean, 0, b(false));
    add(IVI_ATTR_SPY, "IVI_ATTR_SPY", Type::Boolean, 0, b(false));
    add(IVI_ATTR_USE_SPECIFIC_SIMULATION, "IVI_ATTR_USE_SPECIFIC_SIMULATION", Type::Boolean, 0,
        b(true));
    add(IVI_ATTR_DEFER_UPDATE, "IVI_ATTR_DEFER_UPDATE", Type::Boolean, 0, b(false));
    add(IVI_ATTR_RETURN_DEFERRED_VALUES, "IVI_ATTR_RETURN_DEFERRED_VALUES", Type::Boolean, 0,
        b(false));
    add(IVI_ATTR_PRIMARY_ERROR, "IVI_ATTR_PRIMARY_ERROR", Type::Int32, 0, i(0));
    add(IVI_ATTR_SECONDARY_ERROR, "IVI_ATTR_SECONDARY_ERROR", Type::Int32, 0, i(0));
    add(IVI_ATTR_ERROR_ELABORATION, "IVI_ATTR_ERROR_ELABORATION", Type::String, 0, str(""));
    add(IVI_ATTR_CHANNEL_COUNT, "IVI_ATTR_CHANNEL_COUNT", Type::Int32, ro, i(0));
    // Only the driver prefix takes its default from the caller; every other default is fixed here.
    add(IVI_ATTR_SPECIFIC_DRIVER_PREFIX, "IVI_ATTR_SPECIFIC_DRIVER_PREFIX", Type::String, ro,
        str(prefix));
    add(IVI_ATTR_IO_RESOURCE_DESCRIPTOR, "IVI_ATTR_IO_RESOURCE_DESCRIPTOR", Type::String, ro,
        str(""));
    add(IVI_ATTR_LOGICAL_NAME, "IVI_ATTR_LOGICAL_NAME", Type::String, ro, str(""));
    add(IVI_ATTR_VISA_RM_SESSION, "IVI_ATTR_VISA_RM_SESSION", Type::Session, ro, i(0));
    add(IVI_ATTR_IO_SESSION, "IVI_ATTR_IO_SESSION", Type::Session, ro, i(0));
    add(IVI_ATTR_SUPPORTED_INSTRUMENT_MODELS, "IVI_ATTR_SUPPORTED_INSTRUMENT_MODELS", Type::String,
        ro, str(""));
    add(IVI_ATTR_GROUP_CAPABILITIES, "IVI_ATTR_GROUP_CAPABILITIES", Type::String, ro, str(""));
    add(IVI_ATTR_ENGINE_MAJOR_VERSION, "IVI_ATTR_ENGINE_MAJOR_VERSION", Type::Int32, ro, i(1));
    add(IVI_ATTR_ENGINE_MINOR_VERSION, "IVI_ATTR_ENGINE_MINOR_VERSION", Type::Int32, ro, i(0));
    add(IVI_ATTR_SPECIFIC_DRIVER_MAJOR_VERSION, "IVI_ATTR_SPECIFIC_DRIVER_MAJOR_VERSION",
        Type::Int32, ro, i(0));
    add(IVI_ATTR_SPECIFIC_DRIVER_MINOR_VERSION, "IVI_ATTR_SPECIFIC_DRIVER_MINOR_VERSION",
        Type::Int32, ro, i(0));
    add(IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION, "IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION",
        Type::String, ro, str(""));
    add(IVI_ATTR_INSTRUMENT_MANUFACTURER, "IVI_ATTR_INSTRUMENT_MANUFACTURER", Type::String, ro,
        str(""));
    add(IVI_ATTR_INSTRUMENT_MODEL, "IVI_ATTR_INSTRUMENT_MODEL", Type::String, ro, str(""));
    add(IVI_ATTR_SPECIFIC_DRIVER_VENDOR, "IVI_ATTR_SPECIFIC_DRIVER_VENDOR", Type::String, ro,
        str(""));
    add(IVI_ATTR_SPECIFIC_DRIVER_DESCRIPTION, "IVI_ATTR_SPECIFIC_DRIVER_DESCRIPTION", Type::String,
        ro, str(""));
    add(IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION,
        "IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION", Type::Int32, ro, i(0));
    add(IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION,
        "IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION", Type::Int32, ro, i(0));
    add(IVI_ATTR_SPECIFIC_DRIVER_REVISION, "IVI_ATTR_SPECIFIC_DRIVER_REVISION", Type::String, ro,
        str(""));
    add(IVI_ATTR_ENGINE_REVISION, "IVI_ATTR_ENGINE_REVISION", Type::String, ro, str("1.0"));
}

}  // namespace zuivi

using namespace zuivi;

extern "C" {

// EXTRA_PARAMS is appended to the parameter list, and TABLE and PRECISION name either those extra
// parameters or literals. The plain variant passes a null repCap. The repeated variant turns a
// null repCapName into "", so the attribute is still made multi-channel.
#define ZUIVI_ADD(T, EXTRA_PARAMS, TABLE, PRECISION)                                             \
    ZUIVI_EXPORT ViStatus Ivi_AddAttribute##T(ViSession vi, ViAttr attributeId,                  \
                                              ViConstString attributeName, T defaultValue,       \
                                              ViInt32 flags, IviReadCallback##T readCallback,    \
                                              IviWriteCallback##T writeCallback EXTRA_PARAMS) {  \
        return addAttr(Kind<T>::type, vi, nullptr, attributeId, attributeName, flags,            \
                       reinterpret_cast<void*>(readCallback),                                    \
                       reinterpret_cast<void*>(writeCallback), TABLE, PRECISION,                 \
                       valueOf(defaultValue));                                                   \
    }                                                                                            \
    ZUIVI_EXPORT ViStatus Ivi_AddRepeatedAttribute##T(                                           \
        ViSession vi, ViConstString repCapName, ViAttr attributeId, ViConstString attributeName, \
        T defaultValue, ViInt32 flags, IviReadCallback##T readCallback,                          \
        IviWriteCallback##T writeCallback EXTRA_PARAMS) {                                        \
        return addAttr(Kind<T>::type, vi, repCapName != nullptr ? repCapName : "", attributeId,  \
                       attributeName, flags, reinterpret_cast<void*>(readCallback),              \
                       reinterpret_cast<void*>(writeCallback), TABLE, PRECISION,                 \
                       valueOf(defaultValue));                                                   \
    }
// Lets a comma travel inside one macro argument without splitting it into two arguments.
#define ZUIVI_COMMA ,
// Only ViReal64 takes a compare precision. The integer kinds take a range table with precision 0,
// and Boolean, Session and Addr take neither.
ZUIVI_ADD(ViInt32, ZUIVI_COMMA IviRangeTablePtr rangeTable, rangeTable, 0)
ZUIVI_ADD(ViInt64, ZUIVI_COMMA IviRangeTablePtr rangeTable, rangeTable, 0)
ZUIVI_ADD(ViReal64, ZUIVI_COMMA IviRangeTablePtr rangeTable ZUIVI_COMMA ViInt32 comparePrecision,
          rangeTable, comparePrecision)
ZUIVI_ADD(ViBoolean, , nullptr, 0)
ZUIVI_ADD(ViSession, , nullptr, 0)
ZUIVI_ADD(ViAddr, , nullptr, 0)
#undef ZUIVI_ADD
#undef ZUIVI_COMMA

ZUIVI_EXPORT ViStatus Ivi_AddAttributeViString(ViSession vi, ViAttr attributeId,
                                               ViConstString attributeName,
                                               ViConstString defaultValue, ViInt32 flags,
                                               IviReadCallbackViString readCallback,
                                               IviWriteCallbackViString writeCallback) {
    return addAttr(Type::String, vi, nullptr, attributeId, attributeName, flags,
                   reinterpret_cast<void*>(readCallback), reinterpret_cast<void*>(writeCallback),
                   nullptr, 0, stringValue(defaultValue));
}
ZUIVI_EXPORT ViStatus Ivi_AddRepeatedAttributeViString(ViSession vi, ViConstString repCapName,
                                                       ViAttr attributeId,
                                                       ViConstString attributeName,
                                                       ViConstString defaultValue, ViInt32 flags,
                                                       IviReadCallbackViString readCallback,
                                                       IviWriteCallbackViString writeCallback) {
    // A null repCapName becomes "", so the attribute is still marked multi-channel and its repCap
    // is the empty string.
    return addAttr(Type::String, vi, repCapName != nullptr ? repCapName : "", attributeId,
                   attributeName, flags, reinterpret_cast<void*>(readCallback),
                   reinterpret_cast<void*>(writeCallback), nullptr, 0, stringValue(defaultValue));
}

// Works under the lock taken by open, and any id that open finds can be deleted, inherent ones
// included. Invalidation lists of other attributes that name this id are not changed.
ZUIVI_EXPORT ViStatus Ivi_DeleteAttribute(ViSession vi, ViAttr attributeId) {
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st != VI_SUCCESS) return st;
    Session& s = *acc.session;
    s.order.erase(std::remove(s.order.begin(), s.order.end(), attributeId), s.order.end());
    auto it = s.attributes.find(attributeId);
    // The pointer is released before erase so that the map does not destroy the attribute. Its
    // deletion is then left to retireDelete.
    Attribute* gone = it->second.release();
    s.attributes.erase(it);
    s.dropIndex();
    // Readers without the lock may still hold it.
    zu::epoch::retireDelete(gone);
    return VI_SUCCESS;
}

// Lock-free lookup. Any failure, including a bad session handle, reads as VI_FALSE.
ZUIVI_EXPORT ViBoolean Ivi_AttributeIsAvailable(ViSession vi, ViAttr attributeId) {
    Access acc;
    return openShared(vi, attributeId, acc) == VI_SUCCESS ? VI_TRUE : VI_FALSE;
}

ZUIVI_EXPORT ViStatus Ivi_GetAttributeFlags(ViSession vi, ViAttr attributeId, ViInt32* flags) {
    if (flags == nullptr) return IVI_ERROR_NULL_POINTER;
    Access acc;
    ViStatus st = openShared(vi, attributeId, acc);
    if (st == VI_SUCCESS) *flags = acc.attr->flags;
    return st;
}

// Replaces the whole flag word. Setting or clearing IVI_VAL_MULTI_CHANNEL here does not change the
// attribute's repCap.
ZUIVI_EXPORT ViStatus Ivi_SetAttributeFlags(ViSession vi, ViAttr attributeId, ViInt32 flags) {
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st == VI_SUCCESS) acc.attr->flags = flags;
    return st;
}

// Reports the numeric value of the Type enumerator.
ZUIVI_EXPORT ViStatus Ivi_GetAttributeType(ViSession vi, ViAttr attributeId,
                                           ViInt32* attributeType) {
    if (attributeType == nullptr) return IVI_ERROR_NULL_POINTER;
    Access acc;
    ViStatus st = openShared(vi, attributeId, acc);
    if (st == VI_SUCCESS) *attributeType = static_cast<ViInt32>(acc.attr->type);
    return st;
}

ZUIVI_EXPORT ViStatus Ivi_GetAttributeName(ViSession vi, ViAttr attributeId, ViInt32 bufferSize,
                                           ViChar* attributeName) {
    Access acc;
    ViStatus st = openShared(vi, attributeId, acc);
    return st != VI_SUCCESS ? st : copyOut(acc.attr->name, bufferSize, attributeName);
}

// Counts s.order, so inherent attributes are included.
ZUIVI_EXPORT ViStatus Ivi_GetNumAttributes(ViSession vi, ViInt32* numAttributes) {
    if (numAttributes == nullptr) return IVI_ERROR_NULL_POINTER;
    SessionPtr s = findSession(vi);
    if (!s) return IVI_ERROR_INVALID_SESSION_HANDLE;
    std::lock_guard<SessionMutex> g(s->mutex);
    *numAttributes = static_cast<ViInt32>(s->order.size());
    return VI_SUCCESS;
}

// The index is 1-based: 1 returns s.order[0]. Zero, a negative index or one past the count returns
// IVI_ERROR_INVALID_VALUE.
ZUIVI_EXPORT ViStatus Ivi_GetNthAttribute(ViSession vi, ViInt32 index, ViAttr* attributeId) {
    if (attributeId == nullptr) return IVI_ERROR_NULL_POINTER;
    SessionPtr s = findSession(vi);
    if (!s) return IVI_ERROR_INVALID_SESSION_HANDLE;
    std::lock_guard<SessionMutex> g(s->mutex);
    if (index < 1 || index > static_cast<ViInt32>(s->order.size())) return IVI_ERROR_INVALID_VALUE;
    *attributeId = s->order[static_cast<size_t>(index - 1)];
    return VI_SUCCESS;
}
}  // extern "C"
