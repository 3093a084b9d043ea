#pragma once
// miivi::IviWrapper: one engine session handle with one operation per IVI engine function.
//
// Operations named after engine functions that take the session first pass the wrapper's
// handle there; the caller gives the other arguments. Throwing operations end with the
// no-throw flag: when false (the default) a negative engine status is raised as
// zuerr::Exception ("error_constant" "error", file "miivi/iviwrapper/IviWrapper") and a
// positive one is recorded as the session's warning with Ivi_SetErrorInfo; when true the
// status is returned untouched. The six buffer-size operations (Ivi_GetAttributeViString,
// Ivi_GetNextCoercionString, Ivi_GetAttributeName, Ivi_GetNthLogicalName,
// Ivi_GetNextInterchangeCheckString, Ivi_GetErrorMessageLocalized) never record warnings;
// the 24 plain operations (Ivi_Simulating, Ivi_SessionIsAvailable, ...) have no flag.
// Signatures are those of zuivi.h (generated from api/engine.json).

#include <memory>

#include "zuivi.h"

namespace miivi {

class IviWrapperInterface {
public:
    virtual ~IviWrapperInterface() = default;
    virtual ViSession getSessionHandle() const = 0;
#include "miivi/IviWrapperInterface_gen.inc"
};

class IviWrapper : public IviWrapperInterface {
public:
    explicit IviWrapper(ViSession vi = 0) : m_vi(vi) {}
    ViSession getSessionHandle() const override { return m_vi; }
#include "miivi/IviWrapper_gen.inc"

private:
    ViSession m_vi;
};

class IviWrapperFactoryInterface {
public:
    // A new wrapper for vi, owned by the caller.
    virtual std::unique_ptr<IviWrapper> create(ViSession vi) const = 0;
    virtual ~IviWrapperFactoryInterface() = default;
};

class IviWrapperFactory : public IviWrapperFactoryInterface {
public:
    std::unique_ptr<IviWrapper> create(ViSession vi) const override;
};

namespace detail {
// The status handling of the throwing operations (see above) for a status that
// is neither success nor ignored.
ViStatus checkFailedEngineStatus(ViStatus status, ViSession vi, int line, bool recordWarning);

// The status handling of the throwing operations (see above); success and the
// no-throw flag return at once.
inline ViStatus checkEngineStatus(ViStatus status, ViSession vi, bool noThrow, int line,
                                  bool recordWarning) {
    if (status == 0 || noThrow) return status;
    return checkFailedEngineStatus(status, vi, line, recordWarning);
}
}  // namespace detail

}  // namespace miivi
