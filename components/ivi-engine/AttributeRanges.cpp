// Attribute ranges: the default check, coerce and compare callbacks, coerced values,
// minimum and maximum from the range table, stored range tables and compare precision.

#include <algorithm>

#include "AttributeAccess.h"

namespace zuivi {

namespace {

// Resolves the channel name to a slot key, then applies defaultCheck to it. For Int32, Int64 and
// Real64 a value passes when the effective range table has an entry that accepts it, or when there
// is no table at all; a Boolean must be exactly VI_TRUE or VI_FALSE. A failing status from
// opening, locking or resolving is returned before any check runs. The attribute's own check
// callback is never called here.
template <class T>
ViStatus defaultCheckExport(ViSession vi, ViConstString channelName, ViAttr id, T value) {
    Access acc;
    ViStatus st = openShared(vi, id, acc);
    if (st != VI_SUCCESS) return st;
    // Without the lock unless a range-table callback runs or channel names are looked up.
    if ((acc.attr->flags & IVI_VAL_MULTI_CHANNEL) != 0 ||
        acc.attr->callback(IVI_VAL_RANGE_TABLE_CALLBACK) != nullptr) {
        // The lock is taken only for the two cases tested above; if locking fails, its status is
        // returned and the name is not resolved.
        st = lockShared(acc, id);
        if (st != VI_SUCCESS) return st;
    }
    // For an attribute without channels, a non-empty name is refused with
    // IVI_ERROR_CHANNEL_NAME_NOT_ALLOWED; an empty one just clears the key.
    st = resolveName(*acc.session, *acc.attr, channelName, acc.key);
    return st != VI_SUCCESS ? st : defaultCheck(*acc.session, *acc.attr, acc.key, value);
}

// Applies only the built-in coercion and never the attribute's coerce callback. With a
// coerced-type range table, the value becomes the coercedValue of the first entry that accepts it,
// and a value no entry accepts gives IVI_ERROR_INVALID_VALUE. With any other table type, or no
// table, *out equals the input. The attribute type is not compared with T.
template <class T>
ViStatus defaultCoerceExport(ViSession vi, ViConstString channelName, ViAttr id, T value, T* out) {
    if (out == nullptr) return IVI_ERROR_NULL_POINTER;
    Access acc;
    ViStatus st = open(vi, id, acc);
    if (st != VI_SUCCESS) return st;
    st = resolveName(*acc.session, *acc.attr, channelName, acc.key);
    return st != VI_SUCCESS ? st : defaultCoerce(*acc.session, *acc.attr, acc.key, value, *out);
}

// Reports what a set would store without storing it: the attribute's coerce callback if one is
// set, otherwise the default coercion. Unlike the default-coerce export, it first requires the
// attribute type to match T, so asking an Int32 attribute for a Real64 result fails with
// IVI_ERROR_TYPES_DO_NOT_MATCH. Slots, write callbacks and coercion records are not touched.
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

// Scans the effective range table up to its end marker. The minimum is the smallest
// discreteOrMinValue and the maximum is the largest upper bound, where a discrete entry's upper
// bound is its own value. Example: ranged entries [1,5] and [10,20] give 1 and 20; a discrete
// table 3, 7, 2 gives 2 and 7. Each output pointer may be null and is then skipped.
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
    // A positive status from a range-table callback is a warning and does not stop the scan. The
    // function still returns VI_SUCCESS, so the warning is not passed on.
    if (st < 0) return st;
    // any stays false when there is no table, no entry array, or when the first entry is already
    // the end marker. In that case both bounds report 0 and both has-flags report VI_FALSE.
    bool any = false;
    double lo = 0, hi = 0;
    for (int i = 0; t != nullptr && t->rangeValues != nullptr && !isEnd(t->rangeValues[i]); ++i) {
        const IviRangeTableEntry& e = t->rangeValues[i];
        const double top = t->type == IVI_VAL_DISCRETE ? e.discreteOrMinValue : e.maxValue;
        lo = any ? std::min(lo, e.discreteOrMinValue) : e.discreteOrMinValue;
        hi = any ? std::max(hi, top) : top;
        any = true;
    }
    // For the integer instantiations the static_cast truncates toward zero, so a table bound of
    // 2.9 reads back as 2 through the ViInt32 export.
    if (minValue != nullptr) *minValue = static_cast<T>(lo);
    if (maxValue != nullptr) *maxValue = static_cast<T>(hi);
    // t is dereferenced only when any is true, and that implies a non-null table with at least one
    // entry.
    if (hasMin != nullptr) *hasMin = any && t->hasMin ? VI_TRUE : VI_FALSE;
    if (hasMax != nullptr) *hasMax = any && t->hasMax ? VI_TRUE : VI_FALSE;
    return VI_SUCCESS;
}

}  // namespace

}  // namespace zuivi

using namespace zuivi;

extern "C" {

// Stores the digit count that precisionEqual uses for this attribute; only Real64 attributes
// accept it. A value of zero or below makes later comparisons exact.
ZUIVI_EXPORT ViStatus Ivi_SetAttrComparePrecision(ViSession vi, ViAttr attributeId,
                                                  ViInt32 comparePrecision) {
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st != VI_SUCCESS) return st;
    if (acc.attr->type != Type::Real64) return IVI_ERROR_TYPES_DO_NOT_MATCH;
    acc.attr->comparePrecision = comparePrecision;
    return VI_SUCCESS;
}

// The null check runs before the session is opened, so a null pointer is reported even when the
// handle is bad. The Real64-only rule matches the setter.
ZUIVI_EXPORT ViStatus Ivi_GetAttrComparePrecision(ViSession vi, ViAttr attributeId,
                                                  ViInt32* comparePrecision) {
    if (comparePrecision == nullptr) return IVI_ERROR_NULL_POINTER;
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st != VI_SUCCESS) return st;
    if (acc.attr->type != Type::Real64) return IVI_ERROR_TYPES_DO_NOT_MATCH;
    *comparePrecision = acc.attr->comparePrecision;
    return VI_SUCCESS;
}

// Returns 0 when the values agree within comparePrecision decimal digits, measured against the
// larger magnitude; otherwise it returns -1 or 1 by plain ordering. Example: precision 3, a =
// 1000, b = 1000.5. The tolerance is 0.001 × 1000 = 1, the difference 0.5 is within it, so the
// result is 0. No session is needed.
ZUIVI_EXPORT ViStatus Ivi_CompareWithPrecision(ViInt32 comparePrecision, ViReal64 a, ViReal64 b,
                                               ViInt32* result) {
    if (result == nullptr) return IVI_ERROR_NULL_POINTER;
    *result = precisionEqual(comparePrecision, a, b) ? 0 : (a < b ? -1 : 1);
    return VI_SUCCESS;
}

// The three default-check exports differ only in the value type they pass to the template.
ZUIVI_EXPORT ViStatus Ivi_DefaultCheckCallbackViInt32(ViSession vi, ViConstString channelName,
                                                      ViAttr attributeId, ViInt32 value) {
    return defaultCheckExport(vi, channelName, attributeId, value);
}
ZUIVI_EXPORT ViStatus Ivi_DefaultCheckCallbackViInt64(ViSession vi, ViConstString channelName,
                                                      ViAttr attributeId, ViInt64 value) {
    return defaultCheckExport(vi, channelName, attributeId, value);
}
ZUIVI_EXPORT ViStatus Ivi_DefaultCheckCallbackViReal64(ViSession vi, ViConstString channelName,
                                                       ViAttr attributeId, ViReal64 value) {
    return defaultCheckExport(vi, channelName, attributeId, value);
}
ZUIVI_EXPORT ViStatus Ivi_DefaultCoerceCallbackViInt32(ViSession vi, ViConstString channelName,
                                                       ViAttr attributeId, ViInt32 value,
                                                       ViInt32* coercedValue) {
    return defaultCoerceExport(vi, channelName, attributeId, value, coercedValue);
}
ZUIVI_EXPORT ViStatus Ivi_DefaultCoerceCallbackViInt64(ViSession vi, ViConstString channelName,
                                                       ViAttr attributeId, ViInt64 value,
                                                       ViInt64* coercedValue) {
    return defaultCoerceExport(vi, channelName, attributeId, value, coercedValue);
}
ZUIVI_EXPORT ViStatus Ivi_DefaultCoerceCallbackViReal64(ViSession vi, ViConstString channelName,
                                                        ViAttr attributeId, ViReal64 value,
                                                        ViReal64* coercedValue) {
    return defaultCoerceExport(vi, channelName, attributeId, value, coercedValue);
}
// No session or attribute is looked up: any non-zero input becomes VI_TRUE and zero becomes
// VI_FALSE, so a bad handle or id produces no error here.
ZUIVI_EXPORT ViStatus Ivi_DefaultCoerceCallbackViBoolean(ViSession vi, ViConstString channelName,
                                                         ViAttr attributeId, ViBoolean value,
                                                         ViBoolean* coercedValue) {
    if (coercedValue == nullptr) return IVI_ERROR_NULL_POINTER;
    *coercedValue = value ? VI_TRUE : VI_FALSE;
    return VI_SUCCESS;
}
// Uses the same result rule as Ivi_CompareWithPrecision, but with the precision stored on the
// attribute. The channel name is not resolved and the attribute type is not checked.
ZUIVI_EXPORT ViStatus Ivi_DefaultCompareCallbackViReal64(ViSession vi, ViConstString channelName,
                                                         ViAttr attributeId,
                                                         ViReal64 coercedNewValue,
                                                         ViReal64 cacheValue, ViInt32* result) {
    if (result == nullptr) return IVI_ERROR_NULL_POINTER;
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st != VI_SUCCESS) return st;
    *result = precisionEqual(acc.attr->comparePrecision, coercedNewValue, cacheValue)
                  ? 0
                  : (coercedNewValue < cacheValue ? -1 : 1);
    return VI_SUCCESS;
}

// Only Int32 and Real64 variants are exported here, and both go through the type check in
// coercedValExport.
ZUIVI_EXPORT ViStatus Ivi_GetCoercedValViInt32(ViSession vi, ViConstString channelName,
                                               ViAttr attributeId, ViInt32 value,
                                               ViInt32* coercedValue) {
    return coercedValExport(vi, channelName, attributeId, value, coercedValue);
}
ZUIVI_EXPORT ViStatus Ivi_GetCoercedValViReal64(ViSession vi, ViConstString channelName,
                                                ViAttr attributeId, ViReal64 value,
                                                ViReal64* coercedValue) {
    return coercedValExport(vi, channelName, attributeId, value, coercedValue);
}

// The table bounds are always gathered as doubles and narrowed to the requested type on output.
ZUIVI_EXPORT ViStatus Ivi_GetAttrMinMaxViInt32(ViSession vi, ViConstString channelName,
                                               ViAttr attributeId, ViInt32* minValue,
                                               ViInt32* maxValue, ViBoolean* hasMin,
                                               ViBoolean* hasMax) {
    return minMax(vi, channelName, attributeId, minValue, maxValue, hasMin, hasMax);
}
ZUIVI_EXPORT ViStatus Ivi_GetAttrMinMaxViInt64(ViSession vi, ViConstString channelName,
                                               ViAttr attributeId, ViInt64* minValue,
                                               ViInt64* maxValue, ViBoolean* hasMin,
                                               ViBoolean* hasMax) {
    return minMax(vi, channelName, attributeId, minValue, maxValue, hasMin, hasMax);
}
ZUIVI_EXPORT ViStatus Ivi_GetAttrMinMaxViReal64(ViSession vi, ViConstString channelName,
                                                ViAttr attributeId, ViReal64* minValue,
                                                ViReal64* maxValue, ViBoolean* hasMin,
                                                ViBoolean* hasMax) {
    return minMax(vi, channelName, attributeId, minValue, maxValue, hasMin, hasMax);
}

// Returns the effective table: the stored pointer, replaced by whatever the range-table callback
// writes when one is set. A callback error is returned unchanged, and *rangeTable may then already
// hold the stored pointer.
ZUIVI_EXPORT ViStatus Ivi_GetAttrRangeTable(ViSession vi, ViConstString channelName,
                                            ViAttr attributeId, IviRangeTablePtr* rangeTable) {
    if (rangeTable == nullptr) return IVI_ERROR_NULL_POINTER;
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st != VI_SUCCESS) return st;
    st = resolveName(*acc.session, *acc.attr, channelName, acc.key);
    return st != VI_SUCCESS ? st : rangeTableOf(*acc.session, *acc.attr, acc.key, *rangeTable);
}
// Reads the stored pointer only and never runs the range-table callback; *rangeTable is written
// only on success.
ZUIVI_EXPORT ViStatus Ivi_GetStoredRangeTablePtr(ViSession vi, ViAttr attributeId,
                                                 IviRangeTablePtr* rangeTable) {
    if (rangeTable == nullptr) return IVI_ERROR_NULL_POINTER;
    Access acc;
    ViStatus st = openShared(vi, attributeId, acc);
    if (st == VI_SUCCESS) *rangeTable = acc.attr->rangeTable;
    return st;
}
// Only the pointer is stored, so the caller's table must stay alive as long as the attribute uses
// it. Null is accepted and leaves the attribute with no stored table.
ZUIVI_EXPORT ViStatus Ivi_SetStoredRangeTablePtr(ViSession vi, ViAttr attributeId,
                                                 IviRangeTablePtr rangeTable) {
    Access acc;
    ViStatus st = open(vi, attributeId, acc);
    if (st == VI_SUCCESS) acc.attr->rangeTable = rangeTable;
    return st;
}
}  // extern "C"
