// ZuSpyModeLocation of a recording trace service that has no mode word.
#include "tracing/RecordingServiceState.h"

REC_EXPORT int32_t* ZuSpyModeLocation() {
    RecordedCall c;
    c.function = "ModeLocation";
    recsvc::add(c);
    return nullptr;
}
