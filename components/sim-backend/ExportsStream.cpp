// Peer-to-peer stream exports: endpoints, their writes and the endpoint-fullness start trigger.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ExportGuard.h"
#include "ExportHelpers.h"
#include "SessionExtras.h"
#include "SimExtraStatus.h"
#include "SimSession.h"
#include "Tovar.h"

using namespace simbackend;
using namespace simbackend::exports;

namespace {

// Stream exports are refused unless the session's model reports the bus exactly "PXIe"; strcmp
// compares with case, so any other spelling fails too.
void requireStreams(SimSession& s) {
    if (std::strcmp(s.model().bus, "PXIe") != 0)
        fail(IVI_ERROR_FUNCTION_NOT_SUPPORTED,
             std::string("Model ") + s.model().name +
                 " has no peer-to-peer streams (PXIe models only).",
             {Detail::explanation("kAuxTermSimModelNoStreams"),
              Detail::of("kUsageTypeModel", s.model().name)});
}

// Returns the session's endpoint with this name, compared without case, or validates the name and
// creates the endpoint on first use; the null-name check runs before the stream check, so a null
// name fails first.
StreamEndpoint& endpoint(SimSession& s, ViConstString name) {
    need(name, "stream endpoint name", "name");
    requireStreams(s);
    SessionExtras& e = extrasOf(s);
    for (StreamEndpoint& ep : e.endpoints)
        if (lower(ep.name) == lower(name)) return ep;
    std::string l = lower(name);
    const std::string prefix = "fifoendpoint";
    // Only "fifoendpoint" plus one or two digits passes: "FIFOEndpoint15" parses to 15,
    // "FIFOEndpoint16" passes the format but fails the range test below, and "FIFOEndpoint" alone
    // or "FIFOEndpoint100" fail the format.
    bool ok = l.size() > prefix.size() && l.compare(0, prefix.size(), prefix) == 0 &&
              std::all_of(l.begin() + prefix.size(), l.end(), ::isdigit) &&
              l.size() <= prefix.size() + 2;
    // At most two digits reach atoi, so it cannot overflow; a bad format becomes -1 and shares the
    // range error.
    int index = ok ? std::atoi(l.c_str() + prefix.size()) : -1;
    if (index < 0 || index > 15)
        fail(kErrInvalidValue,
             std::string("\"") + name +
                 "\" is not a stream endpoint; use FIFOEndpoint0 to FIFOEndpoint15.",
             {Detail::explanation("kAuxTermSimNotAStreamEndpoint"),
              Detail::of("kUsageTypeSimStreamEndpoint", name)});
    StreamEndpoint ep;
    ep.name = "FIFOEndpoint" + std::to_string(index);
    // Each index has its own handle, 0x50000 plus the index: FIFOEndpoint3 reports 0x50003.
    ep.handle = 0x50000 + index;
    // The capacity matches the level the fullness trigger stores for -1.
    ep.capacity = 32768;
    e.endpoints.push_back(ep);
    return e.endpoints.back();
}

}  // namespace

extern "C" {

// The session must support streams and be idle; level must be -1, stored as the 32768-sample
// capacity, or a count of zero or more. The other start-trigger configurations store -1, which
// turns this trigger off.
ViStatus Tovar_ConfigureP2PEndpointFullnessStartTrigger(ViSession vi, ViInt32 level) {
    return run(vi, [&](SimSession& s) {
        requireStreams(s);
        requireIdle(s, "The start trigger");
        if (level < 0 && level != -1)
            fail(kErrInvalidValue,
                 "Endpoint fullness level " + std::to_string(level) +
                     " is not valid; use -1 (full) or a sample count.",
                 {Detail::explanation("kAuxTermSimFullnessLevelInvalid"),
                  Detail::of("kUsageTypeValue", std::to_string(level))});
        // Generation waits as for a software start trigger until the endpoint fills.
        s.setInt32(0, attr::kStartTriggerType, kTrigSoftwareEdge);
        // A level of 0 lets any write, even one of zero samples, fire the trigger while the
        // instrument waits for it.
        extrasOf(s).p2pFullnessLevel = level < 0 ? 32768 : level;
        return VI_SUCCESS;
    });
}

ViStatus Tovar_GetStreamEndpointHandle(ViSession vi, ViConstString streamEndpoint,
                                       ViInt32* readerHandle) {
    return run(vi, [&](SimSession& s) {
        // The output pointer is checked before the name, and the lookup creates the endpoint if it
        // is new.
        need(readerHandle, "handle output", "readerHandle");
        *readerHandle = endpoint(s, streamEndpoint).handle;
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ManualEnableP2PStream(ViSession vi, ViConstString streamEndpoint) {
    return run(vi, [&](SimSession& s) {
        // Writes to this endpoint fail until this flag is set.
        endpoint(s, streamEndpoint).enabled = true;
        return VI_SUCCESS;
    });
}

ViStatus Tovar_WriteP2PEndpointI16(ViSession vi, ViConstString fifoEndpointName,
                                   ViInt32 numberOfSamples, ViInt16 endpointData[]) {
    return run(vi, [&](SimSession& s) {
        StreamEndpoint& ep = endpoint(s, fifoEndpointName);
        if (numberOfSamples < 0)
            fail(kErrInvalidValue,
                 "The sample count " + std::to_string(numberOfSamples) + " is negative.",
                 {Detail::explanation("kAuxTermSimCallCountNegative"),
                  Detail::of("kUsageTypeSimArgumentName", "numberOfSamples"),
                  Detail::of("kUsageTypeValue", std::to_string(numberOfSamples))});
        // Zero samples give an empty range at the insert below, so endpointData may then be null.
        if (numberOfSamples > 0) need(endpointData, "endpoint data", "endpointData");
        if (!ep.enabled)
            fail(kErrInvalidValue,
                 "Stream " + ep.name + " is not enabled; call ManualEnableP2PStream first.",
                 {Detail::explanation("kAuxTermSimStreamNotEnabled"),
                  Detail::of("kUsageTypeSimStreamEndpoint", ep.name)});
        // Writes that do not fit are refused whole: with 32000 of 32768 queued, 768 remain and a
        // write of 1000 fails with nothing appended.
        std::size_t space = ep.capacity - ep.fifo.size();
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
        // Fires only while a level is set (-1 disables it), only for the endpoint just written,
        // and only if the instrument is waiting for its start trigger.
        if (e.p2pFullnessLevel >= 0 &&
            static_cast<std::int64_t>(ep.fifo.size()) >= e.p2pFullnessLevel &&
            s.instrument().hardwareState() == kStateWaitingForStartTrigger)
            s.instrument().sendSoftwareTrigger(kSignalStartTrigger);
        return VI_SUCCESS;
    });
}

}  // extern "C"
