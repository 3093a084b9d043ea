// The attribute exports: set, check, get and reset through the engine as a direct user
// call, so that hidden attributes stay hidden; failures name attribute, channel and value.
#include <string>

#include "ExportGuard.h"
#include "ExportHelpers.h"
#include "SimSession.h"
#include "Tovar.h"

using namespace simbackend;
using namespace simbackend::exports;

namespace {

// The overloads of valueText turn the value into the text that the failure sentence quotes. The
// macros' Type picks the overload. ViSession is the VISA unsigned 32-bit type, so its
// instantiation goes through the ViUInt32 overload.
std::string valueText(ViInt32 v) { return std::to_string(v); }
std::string valueText(ViInt64 v) { return std::to_string(v); }
std::string valueText(ViUInt32 v) { return std::to_string(v); }
std::string valueText(ViReal64 v) { return num(v); }
std::string valueText(ViBoolean v) { return v ? "VI_TRUE" : "VI_FALSE"; }
// A null string is shown as null without quotes. An empty string is shown as "". This keeps the
// two cases apart in the failure sentence.
std::string valueText(ViConstString v) {
    return v != nullptr ? "\"" + std::string(v) + "\"" : "null";
}

// User-facing attribute access: the engine with the direct-user-call flag, so that hidden
// attributes stay hidden; failures get a sentence naming attribute, channel and value.
template <class Call>
ViStatus userAttribute(ViSession vi, ViConstString ch, ViAttr id, const std::string& value,
                       const char* action, Call&& call) {
    // run supplies the session. Only negative statuses count as failures and get the sentence.
    // Warnings, which are positive, and success are returned unchanged.
    return run(vi, [&](SimSession& s) -> ViStatus {
        ViStatus st = call();
        if (st < 0) s.failAttribute(st, ch, id, value, action);
        return st;
    });
}

}  // namespace

extern "C" {

// Each instantiation defines the Set and Check exports for one type. The value is formatted before
// the engine is called, so the failure sentence shows exactly what the caller passed.
#define SIM_ATTRIBUTE_FUNCTIONS(Type)                                                            \
    ViStatus Tovar_SetAttribute##Type(ViSession vi, ViConstString ch, ViAttr id, Type value) {   \
        return userAttribute(vi, ch, id, valueText(value), "set", [&] {                          \
            return Ivi_SetAttribute##Type(vi, ch, id, IVI_VAL_DIRECT_USER_CALL, value);          \
        });                                                                                      \
    }                                                                                            \
    ViStatus Tovar_CheckAttribute##Type(ViSession vi, ViConstString ch, ViAttr id, Type value) { \
        return userAttribute(vi, ch, id, valueText(value), "checked", [&] {                      \
            return Ivi_CheckAttribute##Type(vi, ch, id, IVI_VAL_DIRECT_USER_CALL, value);        \
        });                                                                                      \
    }

SIM_ATTRIBUTE_FUNCTIONS(ViInt32)
SIM_ATTRIBUTE_FUNCTIONS(ViInt64)
SIM_ATTRIBUTE_FUNCTIONS(ViReal64)
SIM_ATTRIBUTE_FUNCTIONS(ViBoolean)
SIM_ATTRIBUTE_FUNCTIONS(ViSession)
#undef SIM_ATTRIBUTE_FUNCTIONS

ViStatus Tovar_SetAttributeViString(ViSession vi, ViConstString ch, ViAttr id,
                                    ViConstString value) {
    // Strings are written out separately because their value is a ViConstString, not the macro's
    // Type.
    return userAttribute(vi, ch, id, valueText(value), "set", [&] {
        return Ivi_SetAttributeViString(vi, ch, id, IVI_VAL_DIRECT_USER_CALL, value);
    });
}

ViStatus Tovar_CheckAttributeViString(ViSession vi, ViConstString ch, ViAttr id,
                                      ViConstString value) {
    return userAttribute(vi, ch, id, valueText(value), "checked", [&] {
        return Ivi_CheckAttributeViString(vi, ch, id, IVI_VAL_DIRECT_USER_CALL, value);
    });
}

// Getters pass an empty value text because no input value exists. A failed read names only the
// attribute and the channel.
#define SIM_GET_ATTRIBUTE(Type)                                                                 \
    ViStatus Tovar_GetAttribute##Type(ViSession vi, ViConstString ch, ViAttr id, Type* value) { \
        return userAttribute(vi, ch, id, "", "read", [&] {                                      \
            return Ivi_GetAttribute##Type(vi, ch, id, IVI_VAL_DIRECT_USER_CALL, value);         \
        });                                                                                     \
    }

SIM_GET_ATTRIBUTE(ViInt32)
SIM_GET_ATTRIBUTE(ViInt64)
SIM_GET_ATTRIBUTE(ViReal64)
SIM_GET_ATTRIBUTE(ViBoolean)
SIM_GET_ATTRIBUTE(ViSession)
#undef SIM_GET_ATTRIBUTE

ViStatus Tovar_GetAttributeViString(ViSession vi, ViConstString ch, ViAttr id, ViInt32 bufSize,
                                    ViChar value[]) {
    // bufSize and the buffer are passed straight to the engine, which fills value.
    return userAttribute(vi, ch, id, "", "read", [&] {
        return Ivi_GetAttributeViString(vi, ch, id, IVI_VAL_DIRECT_USER_CALL, bufSize, value);
    });
}

// Ivi_ResetAttribute takes no direct-user-call flag, so the user-facing checks are made here
// before the reset.
ViStatus Tovar_ResetAttribute(ViSession vi, ViConstString ch, ViAttr id) {
    return userAttribute(vi, ch, id, "", "reset", [&] {
        ViInt32 flags = 0;
        // The flags are looked up by attribute id alone, without the channel. A lookup that fails,
        // for example on an unknown id, ends the reset with that status.
        ViStatus st = Ivi_GetAttributeFlags(vi, id, &flags);
        if (st < 0) return st;
        // All bits of IVI_VAL_HIDDEN must be set. A hidden attribute is then reported as an
        // invalid attribute, as if it did not exist, and not as unwritable.
        if ((flags & IVI_VAL_HIDDEN) == IVI_VAL_HIDDEN) return IVI_ERROR_INVALID_ATTRIBUTE;
        if (flags & IVI_VAL_NOT_USER_WRITABLE) return IVI_ERROR_ATTR_NOT_WRITABLE;
        return Ivi_ResetAttribute(vi, ch, id);
    });
}

}  // extern "C"
