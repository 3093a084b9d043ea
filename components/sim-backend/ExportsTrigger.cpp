// Trigger and event exports: software triggers, start, script and pause triggers, exported
// signals and routes.
#include <algorithm>
#include <iterator>
#include <string>

#include "ExportGuard.h"
#include "ExportHelpers.h"
#include "SessionExtras.h"
#include "SimExtraStatus.h"
#include "SimSession.h"
#include "Tovar.h"

using namespace simbackend;
using namespace simbackend::exports;

extern "C" {

// ---- Software triggers ----------------------------------------------------------------------

ViStatus Tovar_SendSoftwareEdgeTrigger(ViSession vi, ViInt32 triggerName,
                                       ViConstString triggerIdentifier) {
    // Script triggers go through sendScriptTrigger with a null identifier treated as empty; any
    // other name goes straight to the instrument. Either way the result is recapture's status, not
    // a fixed VI_SUCCESS.
    return run(vi, [&](SimSession& s) {
        if (triggerName == kSignalScriptTrigger) {
            sendScriptTrigger(s, triggerIdentifier != nullptr ? triggerIdentifier : "");
        } else {
            s.instrument().sendSoftwareTrigger(triggerName);
        }
        return recapture(s);
    });
}

ViStatus Tovar_SendSoftwareTrigger(ViSession vi) {
    return run(vi, [](SimSession& s) {
        // Sends the instrument's class trigger, then returns recapture's status.
        s.instrument().sendClassTrigger();
        return recapture(s);
    });
}

// Same behaviour as Tovar_SendSoftwareTrigger under another export name.
ViStatus Tovar_SendSWTrigger(ViSession vi) { return Tovar_SendSoftwareTrigger(vi); }

// ---- Start triggers -------------------------------------------------------------------------

ViStatus Tovar_ConfigureSoftwareEdgeStartTrigger(ViSession vi) {
    return run(vi, [](SimSession& s) {
        s.setInt32(0, attr::kStartTriggerType, kTrigSoftwareEdge);
        // No idle check runs here, unlike the endpoint-fullness trigger; storing -1 stops stream
        // writes from firing the start trigger.
        extrasOf(s).p2pFullnessLevel = -1;
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureDigitalEdgeStartTrigger(ViSession vi, ViConstString source, ViInt32 edge) {
    return run(vi, [&](SimSession& s) {
        need(source, "trigger source", "source");
        // Only the source is checked; the edge is stored without validation, unlike script and
        // pause trigger edges and levels.
        s.setString(0, attr::kDigitalEdgeStartTriggerSource, source);
        s.setInt32(0, attr::kDigitalEdgeStartTriggerEdge, edge);
        s.setInt32(0, attr::kStartTriggerType, kTrigDigitalEdge);
        extrasOf(s).p2pFullnessLevel = -1;
        return VI_SUCCESS;
    });
}

ViStatus Tovar_DisableStartTrigger(ViSession vi) {
    return run(vi, [](SimSession& s) {
        s.setInt32(0, attr::kStartTriggerType, kTrigNone);
        // Disabling also clears any endpoint-fullness level.
        extrasOf(s).p2pFullnessLevel = -1;
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureStartTrigger(ViSession vi, ViConstString channelName, ViConstString source,
                                     ViInt32 slope) {
    (void)channelName;
    // channelName is ignored and slope is passed as the edge, so this equals the digital-edge
    // start trigger for the whole session.
    return Tovar_ConfigureDigitalEdgeStartTrigger(vi, source, slope);
}

// ---- Script triggers ------------------------------------------------------------------------

ViStatus Tovar_ConfigureDigitalEdgeScriptTrigger(ViSession vi, ViConstString triggerID,
                                                 ViConstString source, ViInt32 edge) {
    return run(vi, [&](SimSession& s) {
        // Checks run in order: scripts supported, source non-null, session idle, trigger name
        // accepted by scriptTriggerIndex, then edge; the first failure is reported.
        requireScripts(s);
        need(source, "trigger source", "source");
        requireIdle(s, "Script triggers");
        int t = scriptTriggerIndex(triggerID != nullptr ? triggerID : "");
        if (edge != 101 && edge != 102)
            fail(kErrInvalidValue,
                 "Edge " + std::to_string(edge) +
                     " is not valid; use TOVAR_VAL_RISING_EDGE (101) or "
                     "TOVAR_VAL_FALLING_EDGE (102).",
                 {Detail::explanation("kAuxTermSimEdgeInvalid"),
                  Detail::of("kUsageTypeValue", std::to_string(edge))});
        // The slot is replaced whole, so reconfiguring a trigger as another type drops its old
        // source and edge.
        extrasOf(s).scriptTriggers[static_cast<std::size_t>(t)] = {kTrigDigitalEdge, source, edge};
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureDigitalLevelScriptTrigger(ViSession vi, ViConstString triggerID,
                                                  ViConstString source, ViInt32 level) {
    return run(vi, [&](SimSession& s) {
        // Same check order and slot storage as the digital-edge script trigger, with the level in
        // place of the edge.
        requireScripts(s);
        need(source, "trigger source", "source");
        requireIdle(s, "Script triggers");
        int t = scriptTriggerIndex(triggerID != nullptr ? triggerID : "");
        if (level != 101 && level != 102)
            fail(kErrInvalidValue,
                 "Level " + std::to_string(level) +
                     " is not valid; use TOVAR_VAL_ACTIVE_HIGH (101) or "
                     "TOVAR_VAL_ACTIVE_LOW (102).",
                 {Detail::explanation("kAuxTermSimLevelInvalid"),
                  Detail::of("kUsageTypeValue", std::to_string(level))});
        extrasOf(s).scriptTriggers[static_cast<std::size_t>(t)] = {kTrigDigitalLevel, source,
                                                                   level};
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureSoftwareEdgeScriptTrigger(ViSession vi, ViConstString triggerID) {
    return run(vi, [&](SimSession& s) {
        requireScripts(s);
        requireIdle(s, "Script triggers");
        int t = scriptTriggerIndex(triggerID != nullptr ? triggerID : "");
        // A software-edge trigger keeps an empty source and a zero edge in its slot.
        extrasOf(s).scriptTriggers[static_cast<std::size_t>(t)] = {kTrigSoftwareEdge, "", 0};
        return VI_SUCCESS;
    });
}

ViStatus Tovar_DisableScriptTrigger(ViSession vi, ViConstString triggerID) {
    return run(vi, [&](SimSession& s) {
        requireScripts(s);
        requireIdle(s, "Script triggers");
        int t = scriptTriggerIndex(triggerID != nullptr ? triggerID : "");
        // Disabling still validates the trigger name and keeps the slot, now of type kTrigNone.
        extrasOf(s).scriptTriggers[static_cast<std::size_t>(t)] = {kTrigNone, "", 0};
        return VI_SUCCESS;
    });
}

// ---- Pause trigger and obsolete trigger entries ---------------------------------------------

ViStatus Tovar_ConfigureDigitalLevelPauseTrigger(ViSession vi, ViConstString source,
                                                 ViInt32 level) {
    return run(vi, [&](SimSession& s) {
        need(source, "trigger source", "source");
        // The level is checked before the idle test, so an invalid level fails even while
        // generating.
        if (level != 101 && level != 102)
            fail(kErrInvalidValue,
                 "Level " + std::to_string(level) + " is not valid; use 101 or 102.",
                 {Detail::explanation("kAuxTermSimLevelInvalid"),
                  Detail::of("kUsageTypeValue", std::to_string(level))});
        requireIdle(s, "The pause trigger");
        SessionExtras& e = extrasOf(s);
        e.pauseTrigger = true;
        e.pauseSource = source;
        e.pauseLevel = level;
        return VI_SUCCESS;
    });
}

ViStatus Tovar_DisablePauseTrigger(ViSession vi) {
    return run(vi, [&](SimSession& s) {
        requireIdle(s, "The pause trigger");
        // Only the flag is cleared; the stored source and level stay until the next configure.
        extrasOf(s).pauseTrigger = false;
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureTrigger(ViSession vi, ViConstString channelName, ViInt32 trigSource,
                                ViInt32 cycleCount) {
    return run(vi, [&](SimSession& s) {
        // channelIndex resolves the name; both attributes are set on that channel only.
        int ch = s.channelIndex(channelName);
        s.setInt32(ch, 1250302, trigSource);                      // TOVAR_ATTR_TRIGGER_SOURCE
        // A cycle count of zero or less leaves the burst count as it was.
        if (cycleCount > 0) s.setInt32(ch, 1250350, cycleCount);  // TOVAR_ATTR_BURST_COUNT
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureTriggerSource(ViSession vi, ViConstString channelName, ViInt32 trigSource) {
    return run(vi, [&](SimSession& s) {
        // Unlike the script-trigger, export and route calls, no idle check applies to the trigger
        // source.
        s.setInt32(s.channelIndex(channelName), 1250302, trigSource);
        return VI_SUCCESS;
    });
}

// ---- Events and routes ----------------------------------------------------------------------

ViStatus Tovar_ExportSignal(ViSession vi, ViInt32 signal, ViConstString signalIdentifier,
                            ViConstString outputTerminal) {
    return run(vi, [&](SimSession& s) {
        need(outputTerminal, "output terminal", "outputTerminal");
        // Only these signal codes can be exported; any other fails before the identifier is looked
        // at.
        static const ViInt32 kSignals[] = {101,  102,  1004, 104,  1001, 1002,
                                           1003, 1005, 1006, 1019, 1017};
        if (std::find(std::begin(kSignals), std::end(kSignals), signal) == std::end(kSignals))
            fail(kErrInvalidValue, "Signal " + std::to_string(signal) + " cannot be exported.",
                 {Detail::explanation("kAuxTermSimSignalNotExportable"),
                  Detail::of("kUsageTypeValue", std::to_string(signal))});
        std::string id = signalIdentifier != nullptr ? signalIdentifier : "";
        if (signal == kSignalScriptTrigger) {
            requireScripts(s);
            // Called only to validate the identifier; the index is discarded.
            scriptTriggerIndex(id);
        }
        requireIdle(s, "Exported signals");
        // Keys pair the code with the lower-cased identifier: signal 104 with "Abc" becomes
        // "104/abc", so identifiers differing only in case share one export.
        std::string key = std::to_string(signal) + "/" + lower(id);
        // An empty terminal removes the export; any other replaces the previous terminal for the
        // same key.
        if (*outputTerminal == '\0')
            extrasOf(s).exportedSignals.erase(key);
        else
            extrasOf(s).exportedSignals[key] = outputTerminal;
        return VI_SUCCESS;
    });
}

ViStatus Tovar_RouteSignalOut(ViSession vi, ViConstString channelName, ViInt32 from, ViInt32 to) {
    return run(vi, [&](SimSession& s) {
        int ch = s.channelIndex(channelName);
        requireIdle(s, "Signal routes");
        // Routes share the exported-signal map under a "route/" key: channel 1 routed from 3 to 5
        // stores "route/1/5" as "3", so a later route to the same destination on that channel
        // replaces it.
        extrasOf(s).exportedSignals["route/" + std::to_string(ch) + "/" + std::to_string(to)] =
            std::to_string(from);
        return VI_SUCCESS;
    });
}

}  // extern "C"
