// Exports for scripts, script triggers, events, calibration, streams, onboard processing,
// the script parser without a session, and the remaining private, obsolete and
// graphical-environment entries.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ExportGuard.h"
#include "Script.h"
#include "SessionExtras.h"
#include "SimExtraStatus.h"
#include "SimSession.h"
#include "Tovar.h"
#include "TovarSim.h"

using namespace simbackend;

namespace {

// `what` reads in the instrument's English error text; `param` is the parameter's name
// in the function's prototype.
void need(const void* p, const char* what, const char* param) {
    // Exports call this before dereferencing an argument. The error names the argument in prose
    // and, for the details, by its prototype name.
    if (p == nullptr)
        fail(IVI_ERROR_NULL_POINTER, std::string("The ") + what + " is a null pointer.",
             {Detail::explanation("kAuxTermSimCallNullArgument"),
              Detail::of("kUsageTypeSimArgumentName", param)});
}

// Fails with kErrNotConfigurable while the instrument is generating. Callers run it before
// changing any stored setting, so a rejected call leaves the setting as it was.
void requireIdle(SimSession& s, const char* what) {
    if (s.instrument().generating())
        fail(kErrNotConfigurable, std::string(what) + " cannot change while the generator is generating.",
             {Detail::explanation("kAuxTermSimCallNotWhileGenerating")});
}

// A count argument that must not be negative.
void requireCount(ViInt64 count, const char* what, const char* param) {
    // Zero passes. Callers then skip their array null checks when the count is zero.
    if (count < 0)
        fail(kErrInvalidValue, std::string("The ") + what + " is negative.",
             {Detail::explanation("kAuxTermSimCallCountNegative"),
              Detail::of("kUsageTypeSimArgumentName", param),
              Detail::of("kUsageTypeValue", std::to_string(count))});
}

// Lower-cases byte by byte for the case-insensitive name matches below. Each char goes through
// unsigned char first because std::tolower accepts only values representable as unsigned char, or
// EOF.
std::string lower(std::string v) {
    for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return v;
}

// Formats a real with up to nine significant digits for error text, e.g. "1e-08" for 1e-8 and
// "0.5" for 0.5.
std::string num(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.9g", v);
    return b;
}

// Gates every script export on the model table's scripts flag.
void requireScripts(SimSession& s) {
    if (!s.model().scripts)
        fail(IVI_ERROR_FUNCTION_NOT_SUPPORTED,
             std::string("Model ") + s.model().name + " has no script mode; models with scripts are "
                                                      "7303 to 7307 and 7311.",
             {Detail::explanation("kAuxTermSimModelNoScripts"), Detail::of("kUsageTypeModel", s.model().name)});
}

// Streams require the model's bus string to be exactly "PXIe"; strcmp is case-sensitive.
void requireStreams(SimSession& s) {
    if (std::strcmp(s.model().bus, "PXIe") != 0)
        fail(IVI_ERROR_FUNCTION_NOT_SUPPORTED,
             std::string("Model ") + s.model().name + " has no peer-to-peer streams (PXIe models only).",
             {Detail::explanation("kAuxTermSimModelNoStreams"), Detail::of("kUsageTypeModel", s.model().name)});
}

// Returns the session's endpoint for name, creating it on first use. A name matches an existing
// endpoint ignoring case. Otherwise it must be "FIFOEndpoint" followed by one or two decimal
// digits with a value of 0 to 15.
StreamEndpoint& endpoint(SimSession& s, ViConstString name) {
    // The null name is reported before the model's stream support is checked.
    need(name, "stream endpoint name", "name");
    requireStreams(s);
    SessionExtras& e = extrasOf(s);
    for (StreamEndpoint& ep : e.endpoints)
        if (lower(ep.name) == lower(name)) return ep;
    std::string l = lower(name);
    const std::string prefix = "fifoendpoint";
    // ok needs at least one character after the prefix, all digits, and at most two of them.
    // Example: "fifoendpoint12" passes and parses to 12. "FIFOEndpoint123" has three digits and
    // "FIFOEndpoint" has none, so both give -1 and fail below.
    bool ok = l.size() > prefix.size() && l.compare(0, prefix.size(), prefix) == 0 &&
              std::all_of(l.begin() + prefix.size(), l.end(), ::isdigit) && l.size() <= prefix.size() + 2;
    int index = ok ? std::atoi(l.c_str() + prefix.size()) : -1;
    // Two digits still allow 16 to 99, so the range test is needed after the format test.
    if (index < 0 || index > 15)
        fail(kErrInvalidValue,
             std::string("\"") + name + "\" is not a stream endpoint; use FIFOEndpoint0 to FIFOEndpoint15.",
             {Detail::explanation("kAuxTermSimNotAStreamEndpoint"),
              Detail::of("kUsageTypeSimStreamEndpoint", name)});
    StreamEndpoint ep;
    // The stored name is rebuilt in canonical spelling, so "fifoendpoint12" is kept as
    // "FIFOEndpoint12" with handle 0x50000 + 12 = 0x5000C and room for 32768 samples.
    ep.name = "FIFOEndpoint" + std::to_string(index);
    ep.handle = 0x50000 + index;
    ep.capacity = 32768;
    e.endpoints.push_back(ep);
    return e.endpoints.back();
}

// The typed waveform data of the graphical environment never reaches the simulator.
ViStatus wdtUnsupported(ViSession vi, const char* name) {
    // The lambda's only path is the failure, reported through run like any other export's error;
    // name appears in both the message and the details.
    return run(vi, [&](SimSession&) -> ViStatus {
        fail(IVI_ERROR_FUNCTION_NOT_SUPPORTED,
             std::string(name) + " needs the waveform data of the graphical environment, which the "
                                 "simulator does not receive; write the samples with the F64 or I16 "
                                 "functions.",
             {Detail::explanation("kAuxTermSimNoTypedWaveformData"),
              Detail::of("kUsageTypeSimFunction", name)});
    });
}

// Creates or replaces the sparse marker called name. It validates the count and every index
// against the waveform's length, then stores a copy of the indexes.
void configureSparse(SimSession& s, ViConstString name, ViInt32 wfmHandle, ViInt64 numIndexes,
                     const ViInt64* indexes, const std::string& destination) {
    need(name, "marker name", "name");
    requireCount(numIndexes, "index count", "numIndexes");
    // With a zero count, indexes may be null; the vector below is then built from an empty range.
    if (numIndexes > 0) need(indexes, "index array", "indexes");
    const Waveform& w = s.instrument().memory().waveform(wfmHandle);
    // Each index must be a sample position in [0, size): for a 1000-sample waveform, 999 passes
    // and 1000 fails. The loop finishes before anything is stored, so a failure leaves the marker
    // list unchanged.
    for (ViInt64 i = 0; i < numIndexes; ++i)
        if (indexes[i] < 0 || indexes[i] >= w.size())
            fail(kErrInvalidMarker,
                 "Marker index " + std::to_string(indexes[i]) + " lies outside waveform " +
                     std::to_string(wfmHandle) + " (" + std::to_string(w.size()) + " samples).",
                 {Detail::explanation("kAuxTermSimMarkerIndexOutside"),
                  Detail::of("kUsageTypeSimMarkerIndex", std::to_string(indexes[i])),
                  Detail::of("kUsageTypeWaveformHandle", std::to_string(wfmHandle)),
                  Detail::of("kUsageTypeSimWaveformSamples", std::to_string(w.size()))});
    SessionExtras& e = extrasOf(s);
    SparseMarker m{name, wfmHandle, std::vector<std::int64_t>(indexes, indexes + numIndexes),
                   destination};
    // A name match ignoring case replaces that entry in place, keeping its position for
    // Tovar_GetSparseMarkerName; the stored name takes the new call's spelling. An unmatched name
    // is appended at the end.
    for (SparseMarker& old : e.sparseMarkers)
        if (lower(old.name) == lower(name)) {
            old = m;
            return;
        }
    e.sparseMarkers.push_back(m);
}

}  // namespace

extern "C" {

// ---- Scripts -----------------------------------------------------------------------------

ViStatus Tovar_WriteScript(ViSession vi, ViConstString channelName, ViConstString script) {
    // Parses every script in the text, then stores each for the channel under its lower-cased
    // name, replacing any script of the same name in any case.
    return run(vi, [&](SimSession& s) {
        need(script, "script text", "script");
        requireScripts(s);
        int ch = s.channelIndex(channelName);
        // Parsing runs before the generating check, so malformed text is reported even while a
        // script is generated. Nothing is stored unless parsing and the check both succeed.
        std::vector<Script> parsed = parseScripts(script);
        SessionExtras& e = extrasOf(s);
        // Writing is blocked only while generating in script output mode; in other output modes
        // scripts can change during generation.
        if (s.instrument().generating() && s.instrument().config().outputMode == kOutputScript)
            fail(kErrNotConfigurable, "Scripts cannot be written while a script is generated.",
                 {Detail::explanation("kAuxTermSimScriptsWhileGenerated")});
        for (Script& p : parsed) e.scripts[ch][lower(p.name)] = std::move(p);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_DeleteScript(ViSession vi, ViConstString channelName, ViConstString scriptName) {
    // Names match ignoring case because scripts are stored lower-cased.
    return run(vi, [&](SimSession& s) {
        need(scriptName, "script name", "scriptName");
        requireScripts(s);
        int ch = s.channelIndex(channelName);
        SessionExtras& e = extrasOf(s);
        if (s.instrument().generating() && s.instrument().config().outputMode == kOutputScript)
            fail(kErrNotConfigurable, "Scripts cannot be deleted while a script is generated.",
                 {Detail::explanation("kAuxTermSimScriptsWhileGenerated")});
        // erase returns the number removed, 0 when the name is absent, and that case becomes
        // kErrScriptNotFound.
        if (e.scripts[ch].erase(lower(scriptName)) == 0)
            fail(kErrScriptNotFound,
                 "Channel " + s.channelName(ch) + " has no script named \"" + scriptName + "\".",
                 {Detail::explanation("kAuxTermSimNoSuchScript"),
                  Detail::of("kUsageTypeChannelName", s.channelName(ch)),
                  Detail::of("kUsageTypeScriptName", scriptName)});
        return VI_SUCCESS;
    });
}

// A null trigger ID goes to scriptTriggerIndex as an empty string, and the index it returns
// selects the slot written below.
ViStatus Tovar_ConfigureDigitalEdgeScriptTrigger(ViSession vi, ViConstString triggerID,
                                                 ViConstString source, ViInt32 edge) {
    return run(vi, [&](SimSession& s) {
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
        // The slot holds the trigger type, source text and edge. A later configure or disable on
        // the same ID replaces all three.
        extrasOf(s).scriptTriggers[static_cast<std::size_t>(t)] = {kTrigDigitalEdge, source, edge};
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureDigitalLevelScriptTrigger(ViSession vi, ViConstString triggerID,
                                                  ViConstString source, ViInt32 level) {
    return run(vi, [&](SimSession& s) {
        requireScripts(s);
        need(source, "trigger source", "source");
        requireIdle(s, "Script triggers");
        // Same checks and slot selection as the digital-edge variant; the level takes the edge's
        // place in the slot.
        int t = scriptTriggerIndex(triggerID != nullptr ? triggerID : "");
        if (level != 101 && level != 102)
            fail(kErrInvalidValue,
                 "Level " + std::to_string(level) +
                     " is not valid; use TOVAR_VAL_ACTIVE_HIGH (101) or "
                     "TOVAR_VAL_ACTIVE_LOW (102).",
                 {Detail::explanation("kAuxTermSimLevelInvalid"),
                  Detail::of("kUsageTypeValue", std::to_string(level))});
        extrasOf(s).scriptTriggers[static_cast<std::size_t>(t)] = {kTrigDigitalLevel, source, level};
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureSoftwareEdgeScriptTrigger(ViSession vi, ViConstString triggerID) {
    return run(vi, [&](SimSession& s) {
        requireScripts(s);
        requireIdle(s, "Script triggers");
        int t = scriptTriggerIndex(triggerID != nullptr ? triggerID : "");
        // Software edges keep no source or edge, so the slot gets an empty source and 0.
        extrasOf(s).scriptTriggers[static_cast<std::size_t>(t)] = {kTrigSoftwareEdge, "", 0};
        return VI_SUCCESS;
    });
}

ViStatus Tovar_DisableScriptTrigger(ViSession vi, ViConstString triggerID) {
    return run(vi, [&](SimSession& s) {
        requireScripts(s);
        requireIdle(s, "Script triggers");
        int t = scriptTriggerIndex(triggerID != nullptr ? triggerID : "");
        // Disabling overwrites the slot with kTrigNone rather than removing it.
        extrasOf(s).scriptTriggers[static_cast<std::size_t>(t)] = {kTrigNone, "", 0};
        return VI_SUCCESS;
    });
}

// ---- Events, routes and clocks -------------------------------------------------------------

ViStatus Tovar_ExportSignal(ViSession vi, ViInt32 signal, ViConstString signalIdentifier,
                            ViConstString outputTerminal) {
    // Maps an exportable signal and its identifier to an output terminal; an empty terminal
    // removes the mapping.
    return run(vi, [&](SimSession& s) {
        need(outputTerminal, "output terminal", "outputTerminal");
        // Allow-list of exportable signal values. Any other value fails before anything else is
        // looked up.
        static const ViInt32 kSignals[] = {101, 102, 1004, 104, 1001, 1002, 1003, 1005, 1006, 1019, 1017};
        if (std::find(std::begin(kSignals), std::end(kSignals), signal) == std::end(kSignals))
            fail(kErrInvalidValue, "Signal " + std::to_string(signal) + " cannot be exported.",
                 {Detail::explanation("kAuxTermSimSignalNotExportable"),
                  Detail::of("kUsageTypeValue", std::to_string(signal))});
        std::string id = signalIdentifier != nullptr ? signalIdentifier : "";
        // For script triggers, the identifier must name a valid script trigger on a model with
        // scripts; scriptTriggerIndex is called here for that check.
        if (signal == kSignalScriptTrigger) {
            requireScripts(s);
            scriptTriggerIndex(id);
        }
        requireIdle(s, "Exported signals");
        // The key joins the signal value and the lower-cased identifier, so identifiers differing
        // only in case share one mapping. Example: signal 1001 with no identifier keys as "1001/".
        std::string key = std::to_string(signal) + "/" + lower(id);
        // Erasing a key that was never set does nothing.
        if (*outputTerminal == '\0')
            extrasOf(s).exportedSignals.erase(key);
        else
            extrasOf(s).exportedSignals[key] = outputTerminal;
        return VI_SUCCESS;
    });
}

ViStatus Tovar_RouteSignalOut(ViSession vi, ViConstString channelName, ViInt32 from, ViInt32 to) {
    // Records a route in the same map as exported signals, under "route/<channel index>/<to>" with
    // from as decimal text. Example: channel 0, to 5 and from 3 store "route/0/5" -> "3". The
    // "route/" prefix keeps these keys apart from the signal keys.
    return run(vi, [&](SimSession& s) {
        int ch = s.channelIndex(channelName);
        requireIdle(s, "Signal routes");
        extrasOf(s).exportedSignals["route/" + std::to_string(ch) + "/" + std::to_string(to)] =
            std::to_string(from);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_AdjustSampleClockRelativeDelay(ViSession vi, ViReal64 time) {
    return run(vi, [&](SimSession& s) {
        // One sample period at the current actual rate bounds the delay. At 100 MS/s that is 1e-8
        // s, so 5e-9 s is accepted and 2e-8 s is not. The negated comparison also rejects NaN.
        double period = 1.0 / s.instrument().actualSampleRate();
        if (!(std::fabs(time) <= period))
            fail(kErrInvalidValue,
                 "A relative sample clock delay of " + num(time) +
                     " s is outside one sample period (+/- " + num(period) + " s).",
                 {Detail::explanation("kAuxTermSimClockDelayOutside"),
                  Detail::of("kUsageTypeValue", num(time) + " s"),
                  Detail::of("kUsageTypeMinimum", num(-period) + " s"),
                  Detail::of("kUsageTypeMaximum", num(period) + " s")});
        extrasOf(s).sampleClockDelay = time;
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureP2PEndpointFullnessStartTrigger(ViSession vi, ViInt32 level) {
    return run(vi, [&](SimSession& s) {
        requireStreams(s);
        requireIdle(s, "The start trigger");
        // -1 is the only negative accepted. It stands for a full endpoint and is stored as 32768,
        // the capacity endpoint() gives every endpoint.
        if (level < 0 && level != -1)
            fail(kErrInvalidValue,
                 "Endpoint fullness level " + std::to_string(level) +
                     " is not valid; use -1 (full) or a sample count.",
                 {Detail::explanation("kAuxTermSimFullnessLevelInvalid"),
                  Detail::of("kUsageTypeValue", std::to_string(level))});
        // Generation waits as for a software start trigger until the endpoint fills.
        s.setInt32(0, attr::kStartTriggerType, kTrigSoftwareEdge);
        // Zero and positive levels are stored as given, in samples.
        extrasOf(s).p2pFullnessLevel = level < 0 ? 32768 : level;
        return VI_SUCCESS;
    });
}

// ---- Streams -------------------------------------------------------------------------------

ViStatus Tovar_GetStreamEndpointHandle(ViSession vi, ViConstString streamEndpoint,
                                       ViInt32* readerHandle) {
    // endpoint() creates the endpoint on first use, so the handle of an endpoint can be read
    // before any enable or write.
    return run(vi, [&](SimSession& s) {
        need(readerHandle, "handle output", "readerHandle");
        *readerHandle = endpoint(s, streamEndpoint).handle;
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ManualEnableP2PStream(ViSession vi, ViConstString streamEndpoint) {
    return run(vi, [&](SimSession& s) {
        // Tovar_WriteP2PEndpointI16 refuses samples until this flag is set.
        endpoint(s, streamEndpoint).enabled = true;
        return VI_SUCCESS;
    });
}

ViStatus Tovar_WriteP2PEndpointI16(ViSession vi, ViConstString fifoEndpointName,
                                   ViInt32 numberOfSamples, ViInt16 endpointData[]) {
    return run(vi, [&](SimSession& s) {
        // Resolving the endpoint first means a bad name, or a model without streams, fails before
        // the count and data are checked.
        StreamEndpoint& ep = endpoint(s, fifoEndpointName);
        if (numberOfSamples < 0)
            fail(kErrInvalidValue, "The sample count " + std::to_string(numberOfSamples) + " is negative.",
                 {Detail::explanation("kAuxTermSimCallCountNegative"),
                  Detail::of("kUsageTypeSimArgumentName", "numberOfSamples"),
                  Detail::of("kUsageTypeValue", std::to_string(numberOfSamples))});
        if (numberOfSamples > 0) need(endpointData, "endpoint data", "endpointData");
        if (!ep.enabled)
            fail(kErrInvalidValue, "Stream " + ep.name + " is not enabled; call ManualEnableP2PStream first.",
                 {Detail::explanation("kAuxTermSimStreamNotEnabled"),
                  Detail::of("kUsageTypeSimStreamEndpoint", ep.name)});
        // space is what the FIFO can still take. With capacity 32768 and 32000 queued, it is 768.
        std::size_t space = ep.capacity - ep.fifo.size();
        // The write is all or nothing: 1000 samples into 768 free fail and queue none.
        if (static_cast<std::size_t>(numberOfSamples) > space)
            fail(kErrEndpointFull,
                 "Stream " + ep.name + " has room for " + std::to_string(space) + " samples; " +
                     std::to_string(numberOfSamples) + " were written and none were taken.",
                 {Detail::explanation("kAuxTermSimStreamFull"),
                  Detail::of("kUsageTypeSimStreamEndpoint", ep.name),
                  Detail::of("kUsageTypeSimStreamRoom", std::to_string(space)),
                  Detail::of("kUsageTypeSimSampleCount", std::to_string(numberOfSamples))});
        ep.fifo.insert(ep.fifo.end(), endpointData, endpointData + numberOfSamples);
        SessionExtras& e = extrasOf(s);
        // When the queue reaches the stored fullness level while the instrument waits for its
        // start trigger, the write fires the software start trigger set up by
        // Tovar_ConfigureP2PEndpointFullnessStartTrigger. A negative stored level never fires it.
        if (e.p2pFullnessLevel >= 0 &&
            static_cast<std::int64_t>(ep.fifo.size()) >= e.p2pFullnessLevel &&
            s.instrument().hardwareState() == kStateWaitingForStartTrigger)
            s.instrument().sendSoftwareTrigger(kSignalStartTrigger);
        return VI_SUCCESS;
    });
}

// ---- Onboard signal processing and digital gain -------------------------------------------

ViStatus Tovar_ConfigureCustomFIRFilterCoefficients(ViSession vi, ViConstString channelName,
                                                    ViInt32 numberOfCoefficients, ViReal64 coefficients[]) {
    // Checks run in the order channel, model, count, array, idle. Only a call that passes all of
    // them replaces the channel's coefficients.
    return run(vi, [&](SimSession& s) {
        int ch = s.channelIndex(channelName);
        if (!s.model().complexData)
            fail(IVI_ERROR_FUNCTION_NOT_SUPPORTED,
                 std::string("Model ") + s.model().name + " has no onboard signal processing.",
                 {Detail::explanation("kAuxTermSimModelNoOnboardProcessing"),
                  Detail::of("kUsageTypeModel", s.model().name)});
        if (numberOfCoefficients < 1 || numberOfCoefficients > 95)
            fail(kErrInvalidValue,
                 "A custom FIR filter takes 1 to 95 coefficients, not " +
                     std::to_string(numberOfCoefficients) + ".",
                 {Detail::explanation("kAuxTermSimFirCoefficientCount"),
                  Detail::of("kUsageTypeValue", std::to_string(numberOfCoefficients)),
                  Detail::of("kUsageTypeMinimum", "1"), Detail::of("kUsageTypeMaximum", "95")});
        need(coefficients, "coefficient array", "coefficients");
        requireIdle(s, "FIR filter coefficients");
        // The coefficients are copied, so the caller's array can be reused after the call.
        extrasOf(s).firCoefficients[ch].assign(coefficients, coefficients + numberOfCoefficients);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_GetFIRFilterCoefficients(ViSession vi, ViConstString channelName, ViInt32 arraySize,
                                        ViReal64 coefficients[], ViInt32* numberOfCoefficientsRead) {
    // The count output always receives the total stored, and up to arraySize of them are copied.
    // Example: with 40 stored and arraySize 16, the first 16 are copied and the count reads 40.
    // With arraySize 0, only the count is written and coefficients may be null.
    return run(vi, [&](SimSession& s) {
        int ch = s.channelIndex(channelName);
        if (!s.model().complexData)
            fail(IVI_ERROR_FUNCTION_NOT_SUPPORTED,
                 std::string("Model ") + s.model().name + " has no onboard signal processing.",
                 {Detail::explanation("kAuxTermSimModelNoOnboardProcessing"),
                  Detail::of("kUsageTypeModel", s.model().name)});
        need(numberOfCoefficientsRead, "coefficient count output", "numberOfCoefficientsRead");
        const std::vector<double>& c = extrasOf(s).firCoefficients[ch];
        *numberOfCoefficientsRead = static_cast<ViInt32>(c.size());
        if (arraySize > 0) {
            need(coefficients, "coefficient array", "coefficients");
            std::copy_n(c.begin(), std::min<std::size_t>(c.size(), std::size_t(arraySize)), coefficients);
        }
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureDigitalGainAndOffset(ViSession vi, ViConstString channelName, ViInt32 arraySizes,
                                             ViReal64 digitalGain[], ViReal64 digitalCrossGain[],
                                             ViReal64 digitalOffset[]) {
    // All arraySizes elements are range-checked, but only element 0 is written to the channel
    // attribute and kept in the session extras.
    return run(vi, [&](SimSession& s) {
        int ch = s.channelIndex(channelName);
        if (arraySizes < 1)
            fail(kErrInvalidValue, "The array size must be at least 1, not " + std::to_string(arraySizes) + ".",
                 {Detail::explanation("kAuxTermSimArraySizeTooSmall"),
                  Detail::of("kUsageTypeValue", std::to_string(arraySizes)),
                  Detail::of("kUsageTypeMinimum", "1")});
        need(digitalGain, "gain array", "digitalGain");
        need(digitalCrossGain, "cross gain array", "digitalCrossGain");
        need(digitalOffset, "offset array", "digitalOffset");
        // Gains must lie in [-1.5, 1.5] and offsets in [-1, 1]; the negated comparisons make NaN
        // fail too.
        for (ViInt32 i = 0; i < arraySizes; ++i)
            if (!(std::fabs(digitalGain[i]) <= 1.5) || !(std::fabs(digitalCrossGain[i]) <= 1.5) ||
                !(std::fabs(digitalOffset[i]) <= 1.0))
                fail(kErrInvalidValue,
                     "Element " + std::to_string(i) +
                         ": gains must lie within +/-1.5 and offsets within +/-1.",
                     {Detail::explanation("kAuxTermSimDigitalGainRange"),
                      Detail::of("kUsageTypeSimElementIndex", std::to_string(i))});
        s.setReal64(ch, 1150254, digitalGain[0]);
        extrasOf(s).digitalGainOffset[ch] = {digitalGain[0], digitalCrossGain[0], digitalOffset[0]};
        return VI_SUCCESS;
    });
}

// One configuration command per element: opcode 1 frequency, 2 amplitude, 3 offset,
// 4 start phase, 5 arbitrary gain, 6 arbitrary offset; applied in order.
ViStatus Tovar_SetConfigList(ViSession vi, ViInt64 numCommands, ViInt32 opCodes[],
                             ViInt32 channelNumbers[], ViReal64 values[]) {
    return run(vi, [&](SimSession& s) {
        requireCount(numCommands, "command count", "numCommands");
        if (numCommands > 0) {
            need(opCodes, "opcode array", "opCodes");
            need(channelNumbers, "channel array", "channelNumbers");
            need(values, "value array", "values");
        }
        // Index 0 is a filler so that opcodes 1 to 6 index their attributes directly.
        static const std::uint32_t kAttr[] = {0, attr::kFuncFrequency, attr::kFuncAmplitude,
                                              attr::kFuncDcOffset, attr::kFuncStartPhase,
                                              attr::kArbGain, attr::kArbOffset};
        // Each command is validated just before it is applied, so a bad command at position i
        // fails after commands 0 to i - 1 are already set. Example: opcodes {1, 2}, channels {0,
        // 0} and values {1e6, 0.5} set frequency 1e6 and then amplitude 0.5 on channel 0.
        for (ViInt64 i = 0; i < numCommands; ++i) {
            if (opCodes[i] < 1 || opCodes[i] > 6)
                fail(kErrInvalidValue,
                     "Command " + std::to_string(i) + " has unknown opcode " +
                         std::to_string(opCodes[i]) + ".",
                     {Detail::explanation("kAuxTermSimUnknownOpcode"),
                      Detail::of("kUsageTypeSimCommandIndex", std::to_string(i)),
                      Detail::of("kUsageTypeValue", std::to_string(opCodes[i])),
                      Detail::of("kUsageTypeMinimum", "1"), Detail::of("kUsageTypeMaximum", "6")});
            // Channels here are numbers from 0 to the model's channel count minus one, not names.
            if (channelNumbers[i] < 0 || channelNumbers[i] >= s.model().channels)
                fail(IVI_ERROR_UNKNOWN_CHANNEL_NAME,
                     "Command " + std::to_string(i) + " names channel " +
                         std::to_string(channelNumbers[i]) + ".",
                     {Detail::explanation("kAuxTermSimCommandChannel"),
                      Detail::of("kUsageTypeSimCommandIndex", std::to_string(i)),
                      Detail::of("kUsageTypeChannelName", std::to_string(channelNumbers[i])),
                      s.validChannels()});
            s.setReal64(channelNumbers[i], kAttr[opCodes[i]], values[i]);
        }
        return VI_SUCCESS;
    });
}

// Reads back waveform memory as the DAC sees it: I16 codes of the channel's waveforms laid
// end to end in handle order.
ViStatus Tovar_ReadQuartzMemory(ViSession vi, ViConstString channelName, ViInt32 numberOfSamples,
                                ViInt32 startingAddress, ViInt16 data[]) {
    return run(vi, [&](SimSession& s) {
        int ch = s.channelIndex(channelName);
        if (numberOfSamples < 0 || startingAddress < 0)
            fail(kErrInvalidValue, "The sample count and the address must not be negative.",
                 {Detail::explanation("kAuxTermSimCountAndAddressNegative"),
                  Detail::of("kUsageTypeSimSampleCount", std::to_string(numberOfSamples)),
                  Detail::of("kUsageTypeSimAddress", std::to_string(startingAddress))});
        if (numberOfSamples > 0) need(data, "data array", "data");
        ArbMemory& m = s.instrument().memory();
        std::int64_t at = 0;
        // Zero-filling first leaves any requested address beyond the channel's last sample at 0.
        std::fill(data, data + numberOfSamples, ViInt16(0));
        // Handles are walked in ascending order, counting only this channel's waveforms, and at is
        // the running address across them. Example: waveforms of 100 and 50 samples, start 90 and
        // count 20 give data[0..9] from samples 90 to 99 of the first and data[10..19] from
        // samples 0 to 9 of the second.
        for (std::int32_t h = kFirstWaveformHandle; h <= kLastWaveformHandle; ++h) {
            if (!m.hasWaveform(h) || m.waveform(h).channel != ch) continue;
            const Waveform& w = m.waveform(h);
            for (std::int64_t i = 0; i < w.size(); ++i, ++at) {
                std::int64_t k = at - startingAddress;
                if (k < 0) continue;
                // Returning as soon as the buffer is full skips the rest of memory.
                if (k >= numberOfSamples) return VI_SUCCESS;
                // Only the real part is read. It is clamped to [-1, 1], scaled by 32767 and
                // rounded half away from zero, so 0.5 becomes 16384 and -1.2 becomes -32767.
                data[k] = static_cast<ViInt16>(std::lround(std::clamp(w.real.data()[i], -1.0, 1.0) * 32767));
            }
        }
        return VI_SUCCESS;
    });
}

ViStatus Tovar_CheckWfmNameSize(ViSession vi, ViInt64 size) {
    return run(vi, [&](SimSession&) {
        // Only the range is checked; nothing is stored.
        if (size < 1 || size > 255)
            fail(kErrInvalidValue, "Waveform names hold 1 to 255 characters, not " + std::to_string(size) + ".",
                 {Detail::explanation("kAuxTermSimWaveformNameSize"),
                  Detail::of("kUsageTypeValue", std::to_string(size)),
                  Detail::of("kUsageTypeMinimum", "1"), Detail::of("kUsageTypeMaximum", "255")});
        return VI_SUCCESS;
    });
}

// ---- Pause trigger and other triggers ------------------------------------------------------

ViStatus Tovar_ConfigureDigitalLevelPauseTrigger(ViSession vi, ViConstString source, ViInt32 level) {
    // Both argument checks run before the idle check, and the three fields change together only
    // after all pass.
    return run(vi, [&](SimSession& s) {
        need(source, "trigger source", "source");
        if (level != 101 && level != 102)
            fail(kErrInvalidValue, "Level " + std::to_string(level) + " is not valid; use 101 or 102.",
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

// Only the enable flag is cleared. Source and level stay stored until the next configure call
// replaces them.
ViStatus Tovar_DisablePauseTrigger(ViSession vi) {
    return run(vi, [&](SimSession& s) {
        requireIdle(s, "The pause trigger");
        extrasOf(s).pauseTrigger = false;
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureStartTrigger(ViSession vi, ViConstString channelName, ViConstString source,
                                     ViInt32 slope) {
    (void)channelName;
    // Forwards source and slope to the digital edge start trigger; channelName plays no part.
    return Tovar_ConfigureDigitalEdgeStartTrigger(vi, source, slope);
}

ViStatus Tovar_ConfigureSampleClockOutputEnabled(ViSession vi, ViBoolean enabled) {
    // Disabling stores an empty terminal in the same attribute.
    return run(vi, [&](SimSession& s) {
        // The sample clock leaves on PFI4 when enabled.
        s.setString(0, 1150320, enabled ? "PFI4" : "");
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureSampleClockInputSource(ViSession vi, ViInt32 source) {
    return run(vi, [&](SimSession& s) {
        // Only 0 and 1 map to a terminal name; any other value leaves name null and fails.
        const char* name = source == 0 ? "OnboardClock" : source == 1 ? "ClkIn" : nullptr;
        if (name == nullptr)
            fail(kErrInvalidValue,
                 "Sample clock input " + std::to_string(source) +
                     " is not valid; use 0 (onboard) or 1 (external).",
                 {Detail::explanation("kAuxTermSimClockInputInvalid"),
                  Detail::of("kUsageTypeValue", std::to_string(source))});
        s.setString(0, 1150112, name);
        return VI_SUCCESS;
    });
}

// ---- Obsolete entries ------------------------------------------------------------------------

ViStatus Tovar_ConfigureTrigger(ViSession vi, ViConstString channelName, ViInt32 trigSource,
                                ViInt32 cycleCount) {
    return run(vi, [&](SimSession& s) {
        int ch = s.channelIndex(channelName);
        s.setInt32(ch, 1250302, trigSource);  // TOVAR_ATTR_TRIGGER_SOURCE
        // A cycleCount of 0 or below leaves the burst count as it was; only the trigger source is
        // set then.
        if (cycleCount > 0) s.setInt32(ch, 1250350, cycleCount);  // TOVAR_ATTR_BURST_COUNT
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureTriggerSource(ViSession vi, ViConstString channelName, ViInt32 trigSource) {
    return run(vi, [&](SimSession& s) {
        s.setInt32(s.channelIndex(channelName), 1250302, trigSource);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureRefClockSource(ViSession vi, ViInt32 referenceClockSource) {
    return run(vi, [&](SimSession& s) {
        s.setInt32(0, 1250002, referenceClockSource);  // TOVAR_ATTR_REF_CLOCK_SOURCE
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureRefClockFrequency(ViSession vi, ViReal64 frequency) {
    return run(vi, [&](SimSession& s) {
        s.setReal64(0, 1150107, frequency);  // TOVAR_ATTR_REF_CLOCK_FREQUENCY
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureUpdateClockSource(ViSession vi, ViInt32 source) {
    return run(vi, [&](SimSession& s) {
        s.setInt32(0, 1150106, source);  // TOVAR_ATTR_UPDATE_CLOCK_SOURCE
        return VI_SUCCESS;
    });
}

ViStatus Tovar_GetErrorInfo(ViSession vi, ViStatus* primaryError, ViStatus* secondaryError,
                            ViChar errorElaboration[]) {
    // errorElaboration must hold 256 characters, the size passed on.
    return Ivi_GetErrorInfo(vi, primaryError, secondaryError, 256, errorElaboration);  // IVI size
}

ViStatus Tovar_ClearErrorInfo(ViSession vi) { return Ivi_ClearErrorInfo(vi); }

ViStatus Tovar_ErrorHandler(ViSession vi, ViStatus statusCode, ViChar errorMessage[256]) {
    return Tovar_error_message(vi, statusCode, errorMessage);
}

// Engine sessions made elsewhere cannot be adopted: a session is opened with Tovar_init.
ViStatus Tovar_IviInit(ViRsrc resourceName, ViBoolean IDQuery, ViBoolean resetDevice, ViSession vi) {
    (void)resourceName, (void)IDQuery, (void)resetDevice;
    // The error is recorded on vi directly and the status returned without run; the text uses that
    // session's language.
    reportError(vi, IVI_ERROR_FUNCTION_NOT_SUPPORTED,
                describeDetails(IVI_ERROR_FUNCTION_NOT_SUPPORTED,
                                {Detail::explanation("kAuxTermSimIviInitUnsupported")},
                                sessionLanguage(vi)));
    return IVI_ERROR_FUNCTION_NOT_SUPPORTED;
}

ViStatus Tovar_IviClose(ViSession vi) {
    // Only generation stops here; Tovar_close is still needed to end the session.
    return run(vi, [&](SimSession& s) {
        s.instrument().abort();  // the instrument I/O ends; the session stays for Tovar_close
        return VI_SUCCESS;
    });
}

// ---- Waveforms from typed data of the graphical environment ----------------------------------

ViStatus Tovar_CreateWaveformWDT(ViSession vi, ViConstString, ViBoolean, ViInt32*) {
    // Each of these exports fails with its own name in the message; their other arguments are not
    // read.
    return wdtUnsupported(vi, "Tovar_CreateWaveformWDT");
}
ViStatus Tovar_CreateWDTArbWaveform(ViSession vi, ViBoolean, ViInt32*) {
    return wdtUnsupported(vi, "Tovar_CreateWDTArbWaveform");
}
ViStatus Tovar_WriteWDTWaveform(ViSession vi, ViConstString, ViInt32, ViBoolean) {
    return wdtUnsupported(vi, "Tovar_WriteWDTWaveform");
}
ViStatus Tovar_WriteComplexWDTWaveform(ViSession vi, ViConstString, ViInt32, ViBoolean) {
    return wdtUnsupported(vi, "Tovar_WriteComplexWDTWaveform");
}
ViStatus Tovar_WriteNamedWaveformWDT(ViSession vi, ViConstString, ViConstString, ViBoolean) {
    return wdtUnsupported(vi, "Tovar_WriteNamedWaveformWDT");
}
ViStatus Tovar_WriteNamedWaveformComplexWDT(ViSession vi, ViConstString, ViConstString, ViBoolean) {
    return wdtUnsupported(vi, "Tovar_WriteNamedWaveformComplexWDT");
}

// The simulated task: its id is the session handle, its name "SimTask<vi>".
ViStatus Tovar_GetTaskioTask(ViSession vi, ViInt32* taskId, ViInt32 sizeOfString, ViChar stringHandle[]) {
    // The task ID is the session handle itself.
    return run(vi, [&](SimSession&) {
        need(taskId, "task id output", "taskId");
        *taskId = static_cast<ViInt32>(vi);
        std::string name = "SimTask" + std::to_string(vi);
        if (sizeOfString > 0) {
            need(stringHandle, "name buffer", "stringHandle");
            // Copies at most sizeOfString - 1 characters and always terminates. Example: vi 5
            // gives "SimTask5" (8 characters). A size of 9 or more returns VI_SUCCESS, a size of 6
            // writes "SimTa" and returns 9, and a size of 0 writes nothing and returns 9.
            std::size_t n = std::min<std::size_t>(name.size(), std::size_t(sizeOfString) - 1);
            std::memcpy(stringHandle, name.data(), n);
            stringHandle[n] = '\0';
        }
        return static_cast<ViStatus>(sizeOfString > 0 && std::size_t(sizeOfString) > name.size()
                                         ? VI_SUCCESS
                                         : static_cast<ViStatus>(name.size() + 1));
    });
}

// ---- Channel waveforms and sparse markers ----------------------------------------------------

ViStatus Tovar_CreateChannelArbWaveform(ViSession vi, ViConstString channelName, ViInt64 size,
                                        ViReal64 data[], ViInt32* wfmHandle) {
    // The 64-bit size is narrowed to ViInt32 for the F64 export, which creates the waveform.
    return Tovar_CreateWaveformF64(vi, channelName, static_cast<ViInt32>(size), data, wfmHandle);
}

ViStatus Tovar_CreateChannelArbWaveform16(ViSession vi, ViConstString channelName, ViInt64 size,
                                          ViInt16 data[], ViInt32* wfmHandle) {
    return Tovar_CreateWaveformI16(vi, channelName, static_cast<ViInt32>(size), data, wfmHandle);
}

// 32-bit samples, full scale +/-2147483647.
ViStatus Tovar_CreateChannelArbWaveform32(ViSession vi, ViConstString channelName, ViInt64 size,
                                          ViInt32 data[], ViInt32* wfmHandle) {
    // An out-of-range size, or null data, is passed to the F64 export with null data instead of
    // being reported here.
    if (size < 0 || size > 0x7FFFFFFF || data == nullptr)
        return Tovar_CreateWaveformF64(vi, channelName, static_cast<ViInt32>(size), nullptr, wfmHandle);
    std::vector<ViReal64> scaled(static_cast<std::size_t>(size));
    // Scales by the positive full scale: 2147483647 maps to 1.0 and 1073741824 to about 0.5, while
    // -2147483648 lands just below -1.
    for (std::size_t i = 0; i < scaled.size(); ++i) scaled[i] = data[i] / 2147483647.0;
    return Tovar_CreateWaveformF64(vi, channelName, static_cast<ViInt32>(size), scaled.data(), wfmHandle);
}

ViStatus Tovar_ConfigureSparseMarker(ViSession vi, ViConstString name, ViInt32 wfmHandle,
                                     ViInt64 numIndexes, ViInt64 indexes[], ViConstString destination) {
    return run(vi, [&](SimSession& s) {
        // A null destination is stored as an empty string.
        configureSparse(s, name, wfmHandle, numIndexes, indexes,
                        destination != nullptr ? destination : "");
        return VI_SUCCESS;
    });
}

ViStatus Tovar_GetSparseMarkerName(ViSession vi, ViInt32 index, ViInt32 nameBufferSize, ViChar name[]) {
    return run(vi, [&](SimSession& s) -> ViStatus {
        SessionExtras& e = extrasOf(s);
        // index is a position in the marker list, which keeps the order in which names were first
        // configured.
        if (index < 0 || index >= static_cast<ViInt32>(e.sparseMarkers.size()))
            fail(kErrInvalidValue, "There is no sparse marker " + std::to_string(index) + ".",
                 {Detail::explanation("kAuxTermSimNoSparseMarker"),
                  Detail::of("kUsageTypeSimMarkerIndex", std::to_string(index))});
        const std::string& n = e.sparseMarkers[static_cast<std::size_t>(index)].name;
        // A size of 0 or below writes nothing and returns the name length plus one for the
        // terminator.
        if (nameBufferSize <= 0) return static_cast<ViStatus>(n.size() + 1);
        need(name, "name buffer", "name");
        std::size_t k = std::min<std::size_t>(n.size(), std::size_t(nameBufferSize) - 1);
        std::memcpy(name, n.data(), k);
        name[k] = '\0';
        // Truncation returns the needed size instead of VI_SUCCESS. Example: "Marker1" into a
        // 4-character buffer writes "Mar" and returns 8.
        return k < n.size() ? static_cast<ViStatus>(n.size() + 1) : VI_SUCCESS;
    });
}

ViStatus Tovar_GetSparseMarkerIndexes(ViSession vi, ViConstString name, ViInt64 indexesArraySize,
                                      ViInt64 indexes[], ViInt64* indexesActualSize) {
    return run(vi, [&](SimSession& s) {
        need(name, "marker name", "name");
        need(indexesActualSize, "size output", "indexesActualSize");
        // Matches ignoring case. The actual size is always written, and up to indexesArraySize
        // indexes are copied; with a size of 0, indexes may be null.
        for (const SparseMarker& m : extrasOf(s).sparseMarkers)
            if (lower(m.name) == lower(name)) {
                *indexesActualSize = static_cast<ViInt64>(m.indexes.size());
                if (indexesArraySize > 0) {
                    need(indexes, "index array", "indexes");
                    std::copy_n(m.indexes.begin(),
                                std::min<std::size_t>(m.indexes.size(), std::size_t(indexesArraySize)), indexes);
                }
                return VI_SUCCESS;
            }
        // Reached only when no marker name matches.
        fail(kErrInvalidMarker, std::string("There is no sparse marker named \"") + name + "\".",
             {Detail::explanation("kAuxTermSimNoSparseMarker"), Detail::of("kUsageTypeSimMarkerName", name)});
    });
}

ViStatus Tovar_SetSparseMarkerIndexes(ViSession vi, ViConstString name, ViInt64 indexesArraySize,
                                      ViInt64 indexes[]) {
    return run(vi, [&](SimSession& s) {
        need(name, "marker name", "name");
        for (const SparseMarker& m : extrasOf(s).sparseMarkers)
            if (lower(m.name) == lower(name)) {
                // configureSparse overwrites the matching entry m refers to, so its waveform
                // handle and destination are copied out first. The new indexes are checked against
                // that same waveform.
                SparseMarker copy = m;
                configureSparse(s, name, copy.waveform, indexesArraySize, indexes, copy.destination);
                return VI_SUCCESS;
            }
        fail(kErrInvalidMarker, std::string("There is no sparse marker named \"") + name + "\".",
             {Detail::explanation("kAuxTermSimNoSparseMarker"), Detail::of("kUsageTypeSimMarkerName", name)});
    });
}

ViStatus Tovar_DisableAllSparseMarkers(ViSession vi) {
    return run(vi, [&](SimSession& s) {
        // After clearing, every index passed to Tovar_GetSparseMarkerName fails until a marker is
        // configured again.
        extrasOf(s).sparseMarkers.clear();
        return VI_SUCCESS;
    });
}

}  // extern "C"
