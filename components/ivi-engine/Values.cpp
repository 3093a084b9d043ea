// Plain values: numeric and boolean range checks, boolean coercion and the special
// ViReal64 values (NaN, infinities).

#include <cmath>
#include <limits>

#include "Session.h"

using namespace zuivi;

namespace {

// Entry 0 (0.0) is the fallback for unknown types. Entries 1 to 3 are returned by address, so
// callers share this storage.
ViReal64 g_special[4] = {0.0, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()};

}  // namespace

extern "C" {

ZUIVI_EXPORT ViStatus Ivi_CheckNumericRange(ViReal64 value, ViReal64 minValue, ViReal64 maxValue,
                                            ViStatus errorCode) {
    // Both bounds are inclusive. A NaN value fails both comparisons and is rejected.
    if (value >= minValue && value <= maxValue) return VI_SUCCESS;
    // An errorCode of VI_SUCCESS means no caller-chosen code, so IVI_ERROR_INVALID_VALUE is
    // returned instead.
    return errorCode != VI_SUCCESS ? errorCode : IVI_ERROR_INVALID_VALUE;
}
ZUIVI_EXPORT ViStatus Ivi_CheckBooleanRange(ViBoolean value, ViStatus errorCode) {
    // Only the two canonical values pass; a ViBoolean holding 2 is rejected.
    if (value == VI_TRUE || value == VI_FALSE) return VI_SUCCESS;
    return errorCode != VI_SUCCESS ? errorCode : IVI_ERROR_INVALID_VALUE;
}
// Any nonzero value coerces to VI_TRUE, for example 2 becomes VI_TRUE.
ZUIVI_EXPORT ViStatus Ivi_CoerceBoolean(ViBoolean value, ViBoolean* coercedValue) {
    if (coercedValue == nullptr) return IVI_ERROR_NULL_POINTER;
    *coercedValue = value ? VI_TRUE : VI_FALSE;
    return VI_SUCCESS;
}

// The NaN test comes first; only infinities are then split by sign into PINF or NINF.
ZUIVI_EXPORT ViStatus Ivi_GetViReal64Type(ViReal64 value, ViInt32* type) {
    if (type == nullptr) return IVI_ERROR_NULL_POINTER;
    *type = std::isnan(value)   ? IVI_VAL_TYPE_NAN
            : std::isinf(value) ? (value > 0 ? IVI_VAL_TYPE_PINF : IVI_VAL_TYPE_NINF)
                                : IVI_VAL_TYPE_NORMAL;
    return VI_SUCCESS;
}
ZUIVI_EXPORT ViReal64* Ivi_GetPtrToSpecialViReal64Value(ViInt32 type) {
    // The type is used directly as the index into g_special. A type outside NAN to NINF gets the
    // pointer to the 0.0 entry instead of an error.
    return type >= IVI_VAL_TYPE_NAN && type <= IVI_VAL_TYPE_NINF ? &g_special[type] : &g_special[0];
}
}  // extern "C"
