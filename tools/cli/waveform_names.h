// The standard waveforms by the names the tool's commands and the panel use.
#pragma once

#include "Tovar.h"

namespace tovarcli {

struct WaveformName {
    const char* name;
    ViInt32 value;
};

inline constexpr WaveformName kWaveforms[] = {
    {"sine", TOVAR_VAL_WFM_SINE},           {"square", TOVAR_VAL_WFM_SQUARE},
    {"triangle", TOVAR_VAL_WFM_TRIANGLE},   {"ramp-up", TOVAR_VAL_WFM_RAMP_UP},
    {"ramp-down", TOVAR_VAL_WFM_RAMP_DOWN}, {"dc", TOVAR_VAL_WFM_DC},
    {"noise", TOVAR_VAL_WFM_NOISE},
};

}  // namespace tovarcli
