// ZuSpyModeLocation of the recording trace service: the service's mode word.
#include "tracing/RecordingServiceState.h"

REC_EXPORT int32_t* ZuSpyModeLocation() {
    RecordedCall c;
    c.function = "ModeLocation";
    recsvc::add(c);
    return recsvc::modeWord();
}
