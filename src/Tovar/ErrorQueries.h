#pragma once
// The error queries' rule for their own failures (a negative size, a null output, a
// handle that is no open session, a plug-in without the function): the failure is
// returned and written, with its description, into the outputs the caller passed that
// are usable, and it is never recorded as the thread's or the session's error, where it
// would hide the error the application asks for.

#include <functional>

#include "Tovar.h"

namespace Tovar::handwritten {

// Tovar_GetError and FD_Tovar_GetError inside their call frames. Handle 0 reads the
// calling thread's error information; any other handle is looked up and answered by
// forward(), the plug-in's GetError of the export's table (which raises 0xBFFA0011 when
// the plug-in lacks it). A negative size fails with 0xBFFA0010 for every handle.
ViStatus getErrorQuery(ViSession vi, ViStatus* errorCode, ViInt32 bufferSize, ViChar description[],
                       const std::function<ViStatus()>& forward);

}  // namespace Tovar::handwritten
