// Attribute callbacks: setting and reading the read, write, check, coerce, compare and
// range-table callbacks of an attribute.

#include "AttributeAccess.h"

namespace zuivi {

namespace {

// The callback is stored untyped under the session lock, and the attribute's type must match
// exactly. A ViInt64 callback on an Int32 attribute, for instance, gets
// IVI_ERROR_TYPES_DO_NOT_MATCH. A null callback clears the entry, and checkValue and coerceValue
// then fall back to defaultCheck and defaultCoerce.
ViStatus setCallback(ViSession vi, ViAttr id, int kind, Type type, void* cb) {
    Access acc;
    ViStatus st = open(vi, id, acc);
    if (st != VI_SUCCESS) return st;
    if (acc.attr->type != type) return IVI_ERROR_TYPES_DO_NOT_MATCH;
    acc.attr->callbacks[kind] = cb;
    return VI_SUCCESS;
}

}  // namespace

}  // namespace zuivi

using namespace zuivi;

// Generates the five typed setters for one C type. Kind<T>::type supplies the Type tag that
// setCallback compares, and checkValue and coerceValue cast the stored pointer back to
// Kind<T>::Check and Kind<T>::Coerce.
#define ZUIVI_TYPED(T)                                                                    \
    ZUIVI_EXPORT ViStatus Ivi_SetAttrReadCallback##T(ViSession vi, ViAttr attributeId,    \
                                                     IviReadCallback##T callback) {       \
        return setCallback(vi, attributeId, IVI_VAL_READ_CALLBACK, Kind<T>::type,         \
                           reinterpret_cast<void*>(callback));                            \
    }                                                                                     \
    ZUIVI_EXPORT ViStatus Ivi_SetAttrWriteCallback##T(ViSession vi, ViAttr attributeId,   \
                                                      IviWriteCallback##T callback) {     \
        return setCallback(vi, attributeId, IVI_VAL_WRITE_CALLBACK, Kind<T>::type,        \
                           reinterpret_cast<void*>(callback));                            \
    }                                                                                     \
    ZUIVI_EXPORT ViStatus Ivi_SetAttrCheckCallback##T(ViSession vi, ViAttr attributeId,   \
                                                      IviCheckCallback##T callback) {     \
        return setCallback(vi, attributeId, IVI_VAL_CHECK_CALLBACK, Kind<T>::type,        \
                           reinterpret_cast<void*>(callback));                            \
    }                                                                                     \
    ZUIVI_EXPORT ViStatus Ivi_SetAttrCoerceCallback##T(ViSession vi, ViAttr attributeId,  \
                                                       IviCoerceCallback##T callback) {   \
        return setCallback(vi, attributeId, IVI_VAL_COERCE_CALLBACK, Kind<T>::type,       \
                           reinterpret_cast<void*>(callback));                            \
    }                                                                                     \
    ZUIVI_EXPORT ViStatus Ivi_SetAttrCompareCallback##T(ViSession vi, ViAttr attributeId, \
                                                        IviCompareCallback##T callback) { \
        return setCallback(vi, attributeId, IVI_VAL_COMPARE_CALLBACK, Kind<T>::type,      \
                           reinterpret_cast<void*>(callback));                            \
    }

extern "C" {

// Six types go through the macro. ViString has no Kind specialization, so its setters below pass
// Type::String directly.
ZUIVI_TYPED(ViInt32)
ZUIVI_TYPED(ViInt64)
ZUIVI_TYPED(ViReal64)
ZUIVI_TYPED(ViBoolean)
ZUIVI_TYPED(ViSession)
ZUIVI_TYPED(ViAddr)

ZUIVI_EXPORT ViStatus Ivi_SetAttrReadCallbackViString(ViSession vi, ViAttr attributeId,
                                                      IviReadCallbackViString callback) {
    // The same store as the typed setters, with the type checked against Type::String.
    return setCallback(vi, attributeId, IVI_VAL_READ_CALLBACK, Type::String,
                       reinterpret_cast<void*>(callback));
}
ZUIVI_EXPORT ViStatus Ivi_SetAttrWriteCallbackViString(ViSession vi, ViAttr attributeId,
                                                       IviWriteCallbackViString callback) {
    return setCallback(vi, attributeId, IVI_VAL_WRITE_CALLBACK, Type::String,
                       reinterpret_cast<void*>(callback));
}
ZUIVI_EXPORT ViStatus Ivi_SetAttrCheckCallbackViString(ViSession vi, ViAttr attributeId,
                                                       IviCheckCallbackViString callback) {
    return setCallback(vi, attributeId, IVI_VAL_CHECK_CALLBACK, Type::String,
                       reinterpret_cast<void*>(callback));
}
ZUIVI_EXPORT ViStatus Ivi_SetAttrCoerceCallbackViString(ViSession vi, ViAttr attributeId,
                                                        IviCoerceCallbackViString callback) {
    return setCallback(vi, attributeId, IVI_VAL_COERCE_CALLBACK, Type::String,
                       reinterpret_cast<void*>(callback));
}
ZUIVI_EXPORT ViStatus Ivi_SetAttrCompareCallbackViString(ViSession vi, ViAttr attributeId,
                                                         IviCompareCallbackViString callback) {
    return setCallback(vi, attributeId, IVI_VAL_COMPARE_CALLBACK, Type::String,
                       reinterpret_cast<void*>(callback));
}
// Unlike the typed setters, this makes no type comparison, so an attribute of any type accepts a
// range-table callback.
ZUIVI_EXPORT ViStatus Ivi_SetAttrRangeTableCallback(ViSession vi, ViAttr attributeId,
                                                    IviRangeTableCallback rangeTableCallback) {
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st == VI_SUCCESS)
        acc.attr->callbacks[IVI_VAL_RANGE_TABLE_CALLBACK] =
            reinterpret_cast<void*>(rangeTableCallback);
    return st;
}
// The callback type is range-checked before the session is opened, so a bad type is rejected even
// with an invalid session. No type comparison is made against the attribute, so the stored pointer
// must have the signature that the typed readers cast it to.
ZUIVI_EXPORT ViStatus Ivi_SetAttrCallback(ViSession vi, ViAttr attributeId, ViInt32 callbackType,
                                          ViAddr callback) {
    if (callbackType < 0 || callbackType > IVI_VAL_RANGE_TABLE_CALLBACK)
        return ZUIVI_ERROR_INVALID_CALLBACK_TYPE;
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st == VI_SUCCESS) acc.attr->callbacks[callbackType] = callback;
    return st;
}
// Checks the output pointer, then the callback type, then looks the attribute up through
// openShared without taking the session lock. *callback is left untouched on any failure.
ZUIVI_EXPORT ViStatus Ivi_GetAttrCallback(ViSession vi, ViAttr attributeId, ViInt32 callbackType,
                                          ViAddr* callback) {
    if (callback == nullptr) return IVI_ERROR_NULL_POINTER;
    if (callbackType < 0 || callbackType > IVI_VAL_RANGE_TABLE_CALLBACK)
        return ZUIVI_ERROR_INVALID_CALLBACK_TYPE;
    Access acc;
    ViStatus st = openShared(vi, attributeId, acc);
    if (st == VI_SUCCESS) *callback = acc.attr->callbacks[callbackType];
    return st;
}
}  // extern "C"
