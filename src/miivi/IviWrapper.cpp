/*
 * Raises negative engine statuses tagged with the caller's line, records positive ones as session
 * warnings, and builds plain wrappers.
 */
#include "miivi/IviWrapper.h"

#include "miivi/EngineForwarders_gen.h"
#include "zuerr/Raise.h"

namespace miivi {

namespace detail {

ViStatus checkFailedEngineStatus(ViStatus status, ViSession vi, int line, bool recordWarning) {
    if (status < 0) zuerr::raise(status, "error", "miivi/iviwrapper/IviWrapper", line);
    // No other status is touched here; the status comes back as given.
    if (status > 0 && recordWarning) engine::Ivi_SetErrorInfo(vi, VI_FALSE, status, 0, nullptr);
    return status;
}

}  // namespace detail

std::unique_ptr<IviWrapper> IviWrapperFactory::create(ViSession vi) const {
    return std::make_unique<IviWrapper>(vi);
}

}  // namespace miivi
