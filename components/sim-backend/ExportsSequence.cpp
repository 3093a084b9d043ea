// Sequence, frequency list and script exports, and the script parser without a session.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ExportGuard.h"
#include "ExportHelpers.h"
#include "Script.h"
#include "SessionExtras.h"
#include "SimExtraStatus.h"
#include "SimSession.h"
#include "Tovar.h"
#include "platform/Export.h"

using namespace simbackend;
using namespace simbackend::exports;

extern "C" {

// ---- Sequences ------------------------------------------------------------------------------

ViStatus Tovar_QueryArbSeqCapabilities(ViSession vi, ViInt32* maxNum, ViInt32* minLen,
                                       ViInt32* maxLen, ViInt32* maxLoop) {
    return run(vi, [&](SimSession& s) {
        const ModelInfo& m = s.model();
        if (!m.sequences)
            fail(IVI_ERROR_FUNCTION_NOT_SUPPORTED,
                 std::string("Model ") + m.name + " does not support sequences.",
                 {Detail::explanation("kAuxTermSimModelNoSequences"),
                  Detail::of("kUsageTypeModel", m.name)});
        if (maxNum) *maxNum = m.maxSequences;
        if (minLen) *minLen = m.minSequenceLength;
        if (maxLen) *maxLen = m.maxSequenceLength;
        if (maxLoop) *maxLoop = m.maxLoopCount;
        return VI_SUCCESS;
    });
}

// A plain sequence passes null for sample counts, markers and coerced markers, so only length,
// waveform handles and loop counts reach createSequence.
ViStatus Tovar_CreateArbSequence(ViSession vi, ViInt32 length, ViInt32 wfmHandle[],
                                 ViInt32 loopCount[], ViInt32* seqHandle) {
    return run(vi, [&](SimSession& s) {
        // Checked before createSequence runs, so a null output stops the call before the session's
        // memory is touched and no sequence is left without a handle.
        need(seqHandle, "sequence handle output", "seqHandle");
        *seqHandle =
            memoryOf(s).createSequence(length, wfmHandle, loopCount, nullptr, nullptr, nullptr);
        return VI_SUCCESS;
    });
}

// Unlike Tovar_CreateArbSequence, every array is passed through to createSequence, including the
// coercedMarkers output array.
ViStatus Tovar_CreateAdvancedArbSequence(ViSession vi, ViInt32 length, ViInt32 wfmHandles[],
                                         ViInt32 loopCounts[], ViInt32 sampleCounts[],
                                         ViInt32 markers[], ViInt32 coercedMarkers[],
                                         ViInt32* seqHandle) {
    return run(vi, [&](SimSession& s) {
        need(seqHandle, "sequence handle output", "seqHandle");
        *seqHandle = memoryOf(s).createSequence(length, wfmHandles, loopCounts, sampleCounts,
                                                markers, coercedMarkers);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureArbSequence(ViSession vi, ViConstString channelName, ViInt32 seqHandle,
                                    ViReal64 gain, ViReal64 offset) {
    return run(vi, [&](SimSession& s) {
        // The channel is resolved first. Every step's waveform must then belong to that channel
        // before any attribute is set, so a rejected sequence leaves the channel's sequence
        // handle, gain and offset as they were.
        int ch = s.channelIndex(channelName);
        for (const SequenceStep& step : memoryOf(s).sequence(seqHandle).steps) {
            // The step's waveform handle is looked up in the same session memory, and its stored
            // channel is compared with the resolved index.
            if (memoryOf(s).waveform(step.waveform).channel != ch) {
                fail(kErrInvalidSequence,
                     "Sequence " + std::to_string(seqHandle) + " uses waveform " +
                         std::to_string(step.waveform) +
                         ", which belongs to another channel than \"" + s.channelName(ch) + "\".",
                     {Detail::explanation("kAuxTermSimSequenceOtherChannel"),
                      Detail::of("kUsageTypeSequenceHandle", std::to_string(seqHandle)),
                      Detail::of("kUsageTypeWaveformHandle", std::to_string(step.waveform)),
                      Detail::of("kUsageTypeChannelName", s.channelName(ch))});
            }
        }
        // These are reached only after every step has passed, and are written in the order handle,
        // gain, offset.
        s.setInt32(ch, attr::kArbSequenceHandle, seqHandle);
        s.setReal64(ch, attr::kArbGain, gain);
        s.setReal64(ch, attr::kArbOffset, offset);
        return VI_SUCCESS;
    });
}

// The handle is passed to the session's memory as given, with no check here on whether the
// sequence is being generated.
ViStatus Tovar_ClearArbSequence(ViSession vi, ViInt32 seqHandle) {
    return run(vi, [&](SimSession& s) {
        memoryOf(s).clearSequence(seqHandle);
        return VI_SUCCESS;
    });
}

// ---- Frequency lists ------------------------------------------------------------------------

ViStatus Tovar_QueryFreqListCapabilities(ViSession vi, ViInt32* maxNum, ViInt32* minLen,
                                         ViInt32* maxLen, ViReal64* minDur, ViReal64* maxDur,
                                         ViReal64* quantum) {
    return run(vi, [&](SimSession& s) {
        const ModelInfo& m = s.model();
        // Models without frequency lists fail before any output is written. Each output pointer
        // below is written only when it is non-null, so a caller can ask for just one value.
        if (!m.frequencyLists)
            fail(IVI_ERROR_FUNCTION_NOT_SUPPORTED,
                 std::string("Model ") + m.name + " does not support frequency lists.",
                 {Detail::explanation("kAuxTermSimModelNoFreqLists"),
                  Detail::of("kUsageTypeModel", m.name)});
        if (maxNum) *maxNum = m.maxFreqLists;
        if (minLen) *minLen = m.minFreqListLength;
        if (maxLen) *maxLen = m.maxFreqListLength;
        if (minDur) *minDur = m.minFreqListDuration;
        if (maxDur) *maxDur = m.maxFreqListDuration;
        if (quantum) *quantum = m.freqListDurationQuantum;
        return VI_SUCCESS;
    });
}

ViStatus Tovar_CreateFreqList(ViSession vi, ViInt32 waveform, ViInt32 length,
                              ViReal64 frequencies[], ViReal64 durations[], ViInt32* handle) {
    return run(vi, [&](SimSession& s) {
        // The four trailing nulls leave markers, amplitudes, offsets and phases out of a plain
        // list; the waveform, length, frequencies and durations are passed through.
        need(handle, "frequency list handle output", "handle");
        *handle = memoryOf(s).createFreqList(waveform, length, frequencies, durations, nullptr,
                                             nullptr, nullptr, nullptr);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_CreateAdvancedFreqList(ViSession vi, ViConstString channelName, ViInt32 waveform,
                                      ViInt32 length, ViReal64 frequencies[], ViReal64 durations[],
                                      ViReal64 markers[], ViReal64 amplitudes[], ViReal64 offsets[],
                                      ViReal64 phases[], ViInt32* handle) {
    return run(vi, [&](SimSession& s) {
        // Called only to check the channel name. The index it returns is discarded, because
        // createFreqList takes no channel.
        s.channelIndex(channelName);
        need(handle, "frequency list handle output", "handle");
        // Amplitudes, offsets and phases must be non-null, but markers may be null and are passed
        // through as given.
        need(amplitudes, "amplitude array", "amplitudes");
        need(offsets, "offset array", "offsets");
        need(phases, "phase array", "phases");
        *handle = memoryOf(s).createFreqList(waveform, length, frequencies, durations, markers,
                                             amplitudes, offsets, phases);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureFreqList(ViSession vi, ViConstString channelName, ViInt32 handle,
                                 ViReal64 amplitude, ViReal64 dcOffset, ViReal64 startPhase) {
    return run(vi, [&](SimSession& s) {
        // The list handle, amplitude, DC offset and start phase are all written on the one
        // resolved channel, in that order.
        int ch = s.channelIndex(channelName);
        s.setInt32(ch, attr::kFreqListHandle, handle);
        s.setReal64(ch, attr::kFuncAmplitude, amplitude);
        s.setReal64(ch, attr::kFuncDcOffset, dcOffset);
        s.setReal64(ch, attr::kFuncStartPhase, startPhase);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ClearFreqList(ViSession vi, ViInt32 handle) {
    return run(vi, [&](SimSession& s) {
        // The removal is refused only while the instrument is generating in frequency-list mode
        // and some channel uses the handle; kAllHandles matches every channel. For example, handle
        // 3 on a channel while generating in script mode is still cleared.
        for (const ChannelConfig& c : s.instrument().config().channels) {
            if (s.instrument().generating() && (handle == kAllHandles || c.freqList == handle) &&
                s.instrument().config().outputMode == kOutputFreqList) {
                fail(kErrInvalidFreqList,
                     "Frequency list " + std::to_string(handle) + " is being generated.",
                     {Detail::explanation("kAuxTermSimFreqListGenerated"),
                      Detail::of("kUsageTypeFrequencyListHandle", std::to_string(handle))});
            }
        }
        // Reached only when no channel blocked the removal.
        memoryOf(s).clearFreqList(handle);
        return VI_SUCCESS;
    });
}

// ---- Scripts --------------------------------------------------------------------------------

ViStatus Tovar_WriteScript(ViSession vi, ViConstString channelName, ViConstString script) {
    return run(vi, [&](SimSession& s) {
        // The text, scripts support and channel name are all checked, and the text is parsed,
        // before the generation check. A syntax error is therefore reported even while a script is
        // generated.
        need(script, "script text", "script");
        requireScripts(s);
        int ch = s.channelIndex(channelName);
        // Everything is parsed before anything is stored, so a failing text leaves the channel's
        // existing scripts untouched.
        std::vector<Script> parsed = parseScripts(script);
        SessionExtras& e = extrasOf(s);
        if (s.instrument().generating() && s.instrument().config().outputMode == kOutputScript)
            fail(kErrNotConfigurable, "Scripts cannot be written while a script is generated.",
                 {Detail::explanation("kAuxTermSimScriptsWhileGenerated")});
        // Scripts are keyed by lower-cased name per channel. "Main" replaces an existing "main",
        // and when one text defines the same name twice, the later definition wins.
        for (Script& p : parsed) e.scripts[ch][lower(p.name)] = std::move(p);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_DeleteScript(ViSession vi, ViConstString channelName, ViConstString scriptName) {
    return run(vi, [&](SimSession& s) {
        need(scriptName, "script name", "scriptName");
        requireScripts(s);
        int ch = s.channelIndex(channelName);
        SessionExtras& e = extrasOf(s);
        if (s.instrument().generating() && s.instrument().config().outputMode == kOutputScript)
            fail(kErrNotConfigurable, "Scripts cannot be deleted while a script is generated.",
                 {Detail::explanation("kAuxTermSimScriptsWhileGenerated")});
        // erase returns the number of scripts removed; 0 means no script matched the lower-cased
        // name. The error names the script as the caller spelled it.
        if (e.scripts[ch].erase(lower(scriptName)) == 0)
            fail(kErrScriptNotFound,
                 "Channel " + s.channelName(ch) + " has no script named \"" + scriptName + "\".",
                 {Detail::explanation("kAuxTermSimNoSuchScript"),
                  Detail::of("kUsageTypeChannelName", s.channelName(ch)),
                  Detail::of("kUsageTypeScriptName", scriptName)});
        return VI_SUCCESS;
    });
}

}  // extern "C"

// ---- Script parser without a session --------------------------------------------------------

namespace nTOVAR240 {

// value 0: per script, its name and the waveforms it generates (each once, in order of use);
// value 1: per script, its name and the script triggers it uses ("ScriptTrigger<N>").
// A syntax error returns its status with one entry {"error", {line, column, message}}.
// Another value returns IVI_ERROR_INVALID_VALUE and writes nothing.
TOVAR_EXPORT long Tovar_parseScript(
    std::uint32_t value, const std::string& script,
    std::vector<std::pair<std::wstring, std::vector<std::wstring>>>& entries) {
    // Copies each char into one wide character with no code-page conversion.
    auto widen = [](const std::string& s) { return std::wstring(s.begin(), s.end()); };
    if (value > 1) return IVI_ERROR_INVALID_VALUE;
    // The caller's previous contents are dropped, so each result holds only this script text.
    entries.clear();
    try {
        // One entry per parsed script, in the order parseScripts returns them.
        for (const Script& s : parseScripts(script)) {
            std::vector<std::wstring> items;
            if (value == 0) {
                for (const std::string& w : s.waveforms()) items.push_back(widen(w));
            } else {
                // A trigger number t becomes "ScriptTrigger<t>"; for example, 2 gives
                // L"ScriptTrigger2".
                for (int t : s.triggers()) items.push_back(L"ScriptTrigger" + std::to_wstring(t));
            }
            entries.emplace_back(widen(s.name), std::move(items));
        }
    } catch (const ScriptSyntaxError& e) {
        // Any entries already added are dropped, so the error entry stands alone.
        entries.clear();
        entries.emplace_back(
            L"error", std::vector<std::wstring>{std::to_wstring(e.line()),
                                                std::to_wstring(e.column()), widen(e.detail())});
        // The syntax error's own status is returned. Exceptions other than ScriptSyntaxError are
        // not caught here.
        return e.status();
    }
    return VI_SUCCESS;
}

}  // namespace nTOVAR240
