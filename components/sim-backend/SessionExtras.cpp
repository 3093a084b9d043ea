/*
 * Turns a session's scripts and script triggers into playable output and keeps one SessionExtras
 * per open session in a process-wide map keyed by ViSession and guarded by gExtrasMutex.
 * sessionOpened installs scriptSourceFor as the instrument's script hook. That hook snapshots the
 * software edges counted by sendScriptTrigger into a ScriptSource, which re-expands the script on
 * each fill. resetScriptTriggers zeroes those counts at initiate. sessionClosed drops the extras
 * and the registry entry.
 */
#include "SessionExtras.h"

#include <algorithm>
#include <mutex>

#include "OpenSessions.h"
#include "SimExtraStatus.h"

namespace simbackend {

namespace {

std::mutex gExtrasMutex;

std::map<ViSession, std::unique_ptr<SessionExtras>>& extrasMap() {
    // Allocated once and never freed, so the map outlives static destruction.
    static auto* map = new std::map<ViSession, std::unique_ptr<SessionExtras>>;
    return *map;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Plays the segments of an expanded script: waveform samples times gain plus offset, and
// the last value held while the script waits.
class ScriptSource : public SignalSource {
public:
    ScriptSource(const ArbMemory& memory, int channel, Script script, ScriptTriggers triggers,
                 double gain, double offset)
        : memory_(memory),
          channel_(channel),
          script_(std::move(script)),
          triggers_(triggers),
          gain_(gain),
          offset_(offset) {
        // Computed once from the trigger snapshot taken at construction; later triggers do not
        // change it.
        length_ = scriptLength(script_, triggers_, lengthOf());
    }

    // Each call expands the script again from its start up to pos_ + count and discards the
    // samples before pos_. Example: pos_ = 100, count = 50, a 120-sample block, then an endless
    // hold. The block writes its samples 100..119; the hold gets n = 150 - 120 = 30 copies of the
    // block's last value.
    void fill(double* out, std::int64_t count) override {
        std::vector<ScriptSegment> segs =
            expandScript(script_, triggers_, lengthOf(), pos_ + count);
        std::int64_t at = 0;  // sample index of the segment start
        std::int64_t written = 0;
        // Before any block has played, a hold outputs the offset alone.
        double last = offset_;
        for (const ScriptSegment& seg : segs) {
            // An endless hold (count -1) is stretched just to the end of the requested window.
            std::int64_t n = seg.count < 0 ? pos_ + count - at : seg.count;
            const double* data = nullptr;
            if (seg.kind == ScriptSegment::Samples)
                data = memory_.waveform(memory_.namedWaveform(channel_, seg.waveform)).real.data();
            for (std::int64_t i = 0; i < n && written < count; ++i) {
                double v = data != nullptr ? gain_ * data[seg.offset + i] + offset_ : last;
                if (at + i >= pos_) out[written++] = v;
            }
            // Tracks the block's final sample so a following hold or the end of the script repeats
            // it.
            if (data != nullptr && n > 0 && written < count)
                last = gain_ * data[seg.offset + n - 1] + offset_;
            at += n;
            if (written >= count) break;
        }
        for (; written < count; ++written) out[written] = last;  // the script has ended
        pos_ += count;
    }

    std::int64_t length() const override { return length_; }

private:
    std::function<std::int64_t(const std::string&)> lengthOf() const {
        // Captures this, so it is valid only while the source lives.
        return [this](const std::string& name) {
            return memory_.waveform(memory_.namedWaveform(channel_, name)).size();
        };
    }

    const ArbMemory& memory_;
    int channel_;
    Script script_;
    ScriptTriggers triggers_;
    double gain_, offset_;
    std::int64_t pos_ = 0;
    std::int64_t length_ = -1;
};

}  // namespace

SessionExtras& extrasOf(SimSession& s) {
    std::lock_guard<std::mutex> lock(gExtrasMutex);
    std::unique_ptr<SessionExtras>& e = extrasMap()[s.vi()];
    // A different owner means the handle now belongs to a newer session, whose extras start fresh.
    if (!e || e->owner != &s) {
        e = std::make_unique<SessionExtras>();
        e->owner = &s;
    }
    return *e;
}

void sessionOpened(SimSession& s) {
    // The hook captures the session by reference and relies on it staying alive while open.
    s.instrument().scriptSource = [&s](int channel) { return scriptSourceFor(s, channel); };
    try {
        OpenSessionRegistry().add(s.vi(), s.resource(), s.model().name, false);
    } catch (const SimError&) {
        // An unwritable registry directory only hides the session from other processes.
    }
}

void sessionClosed(ViSession vi) {
    {
        std::lock_guard<std::mutex> lock(gExtrasMutex);
        // The lock is released before the registry call so that work never holds gExtrasMutex.
        extrasMap().erase(vi);
    }
    try {
        OpenSessionRegistry().remove(vi);
    } catch (const SimError&) {
    }
}

int scriptTriggerIndex(const std::string& id) {
    std::string l = lower(id);
    // An empty id means trigger 0; otherwise the match ignores case. For example, "scriptTRIGGER2"
    // gives 2, and "ScriptTrigger4" or "ScriptTrigger" fails.
    if (l.empty()) return 0;
    const std::string prefix = "scripttrigger";
    if (l.size() == prefix.size() + 1 && l.compare(0, prefix.size(), prefix) == 0 &&
        l.back() >= '0' && l.back() <= '3')
        return l.back() - '0';
    fail(kErrInvalidValue,
         "\"" + id + "\" is not a script trigger; use ScriptTrigger0 to ScriptTrigger3.",
         {Detail::explanation("kAuxTermSimNotScriptTrigger"), Detail::of("kUsageTypeValue", id)});
}

void sendScriptTrigger(SimSession& s, const std::string& triggerId) {
    int t = scriptTriggerIndex(triggerId);
    SessionExtras& e = extrasOf(s);
    if (e.scriptTriggers[static_cast<std::size_t>(t)].type != kTrigSoftwareEdge)
        fail(kErrTriggerNotSoftware,
             "ScriptTrigger" + std::to_string(t) + " is not configured as a software edge trigger.",
             {Detail::of("kUsageTypeScriptTrigger", "ScriptTrigger" + std::to_string(t))});
    if (!s.instrument().generating())
        fail(kErrNotGenerating, "A script trigger was sent while the generator is idle.",
             {Detail::explanation("kAuxTermSimTriggerWhileIdle"),
              Detail::of("kUsageTypeScriptTrigger", "ScriptTrigger" + std::to_string(t))});
    // Only counted here; sources already built keep their earlier snapshot and do not see it.
    ++e.softwareEdges[static_cast<std::size_t>(t)];
}

void resetScriptTriggers(SimSession& s) { extrasOf(s).softwareEdges.fill(0); }

std::unique_ptr<SignalSource> scriptSourceFor(SimSession& s, int channel) {
    SessionExtras& e = extrasOf(s);
    ViChar name[256] = {};
    std::string ch = s.channelName(channel);
    engineCheck(Ivi_GetAttributeViString(s.vi(), ch.c_str(), 1150270, 0, sizeof name, name));
    if (name[0] == '\0')
        fail(kErrScriptNotFound,
             "No script to generate is set on channel " + ch + " (TOVAR_ATTR_SCRIPT_TO_GENERATE).",
             {Detail::explanation("kAuxTermSimNoScriptToGenerate"),
              Detail::of("kUsageTypeChannelName", ch)});
    auto& scripts = e.scripts[channel];
    // Keys in scripts are lower-case, so the lookup ignores the case of the attribute's value.
    auto it = scripts.find(lower(name));
    if (it == scripts.end())
        fail(kErrScriptNotFound,
             "Channel " + ch + " has no script named \"" + std::string(name) + "\".",
             {Detail::explanation("kAuxTermSimNoSuchScript"),
              Detail::of("kUsageTypeChannelName", ch), Detail::of("kUsageTypeScriptName", name)});
    const Script& script = it->second;
    // Looks up every waveform now, so a missing one fails when the source is built rather than
    // during fill.
    for (const std::string& w : script.waveforms())
        s.instrument().memory().namedWaveform(channel, w);  // throws for a missing waveform
    ScriptTriggers trig;
    for (std::size_t i = 0; i < kScriptTriggerCount; ++i) {
        std::int32_t type = e.scriptTriggers[i].type;
        // Digital edge and level triggers count as always asserted; software edges come from the
        // counts sent since initiate.
        trig.alwaysAsserted[i] = type == kTrigDigitalEdge || type == kTrigDigitalLevel;
        trig.pending[i] = e.softwareEdges[i];
    }
    const ChannelConfig& c = s.instrument().config().channels.at(static_cast<std::size_t>(channel));
    return std::make_unique<ScriptSource>(s.instrument().memory(), channel, script, trig, c.arbGain,
                                          c.arbOffset);
}

}  // namespace simbackend
