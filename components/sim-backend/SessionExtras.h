// Per-session state of scripts, script triggers, calibration and streams, kept beside the
// SimSession, and the hooks the session lifecycle calls.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Calibration.h"
#include "Script.h"
#include "SimSession.h"

namespace simbackend {

struct ScriptTriggerConfig {
    std::int32_t type = kTrigNone;
    std::string source;
    std::int32_t edgeOrLevel = 0;
};

// A peer-to-peer endpoint: a bounded FIFO of samples the generator drains.
struct StreamEndpoint {
    std::string name;
    std::int32_t handle = 0;
    bool enabled = false;
    std::size_t capacity = 0;
    std::deque<std::int16_t> fifo;
};

struct SparseMarker {
    std::string name;
    std::int32_t waveform = -1;
    std::vector<std::int64_t> indexes;
    std::string destination;
};

struct SessionExtras {
    const SimSession* owner = nullptr;
    // Scripts per channel, by lower-case name.
    std::map<int, std::map<std::string, Script>> scripts;
    std::array<ScriptTriggerConfig, kScriptTriggerCount> scriptTriggers;
    std::array<std::int64_t, kScriptTriggerCount> softwareEdges{};  // sent since initiate
    // Start trigger on endpoint fullness (level in samples; <0 when not used).
    std::int64_t p2pFullnessLevel = -1;
    // Pause trigger.
    bool pauseTrigger = false;
    std::string pauseSource;
    std::int32_t pauseLevel = 0;
    // Exported and routed signals, "<signal>/<identifier>" -> terminal.
    std::map<std::string, std::string> exportedSignals;
    double sampleClockDelay = 0.0;  // seconds, relative adjustment
    // External calibration.
    bool extCal = false;
    std::string calSerial;
    bool calPending = false;
    std::map<std::string, double> pendingConstants;
    bool userInfoPending = false;
    std::string pendingUserInfo;
    std::string calStep;  // the Initialize...Calibration last called
    // Onboard processing and streams.
    std::map<int, std::vector<double>> firCoefficients;
    std::map<int, std::array<double, 3>> digitalGainOffset;  // gain, cross gain, offset
    std::vector<StreamEndpoint> endpoints;
    std::vector<SparseMarker> sparseMarkers;
    std::string language;  // "Language" entry of the DriverSetup text
};

// The extras of an open session, created on first use.
SessionExtras& extrasOf(SimSession& s);
// Called when a session is added to / removed from this process's sessions.
void sessionOpened(SimSession& s);
void sessionClosed(ViSession vi);

// A software edge for "ScriptTrigger<N>" (or "" for trigger 0).
void sendScriptTrigger(SimSession& s, const std::string& triggerId);

// Clears the software edges counted for the current generation (called at initiate).
void resetScriptTriggers(SimSession& s);

// The output of `channel` in script mode: the script named by the channel's
// TOVAR_ATTR_SCRIPT_TO_GENERATE, with the trigger state so far.
std::unique_ptr<SignalSource> scriptSourceFor(SimSession& s, int channel);

// Index 0..3 of "ScriptTrigger<N>"; throws for another name.
int scriptTriggerIndex(const std::string& id);

}  // namespace simbackend
