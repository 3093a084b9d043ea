// One open session of the simulated instrument, bound to its IVI engine session.
#pragma once

#include <map>
#include <memory>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Attributes.h"
#include "DriverSetupTags.h"
#include "Instrument.h"
#include "zu/epoch/Epoch.h"
#include "zuivi.h"

namespace simbackend {

// An engine call failed; the status is the engine's.
struct EngineError {
    ViStatus status;
};

// The attributes every session of one model registers with the engine: descriptions,
// lookup by id and the range tables handed to the engine. Built on the first open of the
// model, never changed afterwards, shared by all sessions of the model and kept until the
// process ends (engine sessions point into the range tables).
struct ModelAttributes {
    struct Range {
        IviRangeTable table{};
        std::vector<IviRangeTableEntry> entries;
    };
    std::vector<AttrSpec> specs;
    // id -> description: open addressing, at most half full; `at` is the position in
    // specs plus one, 0 for a free slot. The first description of an id wins.
    struct Slot {
        ViAttr id = 0;
        std::uint32_t at = 0;
    };
    std::vector<Slot> index;
    std::size_t mask = 0;
    void buildIndex();
    const AttrSpec* find(ViAttr id) const {
        if (index.empty()) return nullptr;
        for (std::size_t i = spread(id);; i = (i + 1) & mask) {
            const Slot& e = index[i];
            if (e.at == 0) return nullptr;
            if (e.id == id) return &specs[e.at - 1];
        }
    }
    std::size_t spread(ViAttr id) const {
        return static_cast<std::size_t>((std::uint64_t{id} * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    }
    std::vector<Range> ranges;  // one per attribute; table.rangeValues is null
                                // for an attribute without range
    ModelAttributes() = default;
    ModelAttributes(const ModelAttributes&) = delete;  // a table points into its entries
    ModelAttributes& operator=(const ModelAttributes&) = delete;
};

// The table of `model` (thread-safe; the reference stays valid for the whole process).
const ModelAttributes& modelAttributes(const ModelInfo& model);

class SimSession {
public:
    SimSession(ViSession vi, const ModelInfo& model, SimSetup setup, std::string resource);

    // Creates the engine attributes, channel table and inherent values.
    void registerWithEngine();

    ViSession vi() const { return vi_; }
    Instrument& instrument() { return instrument_; }
    const SimSetup& setup() const { return setup_; }
    const std::string& resource() const { return resource_; }
    const ModelInfo& model() const { return instrument_.model(); }

    // The attribute's description, or nullptr for an id this instrument does not define.
    const AttrSpec* spec(ViAttr id) const;

    // Index of a channel name after the engine's coercion; throws for unknown names.
    // An empty name is accepted only on a one-channel model.
    int channelIndex(ViConstString channelName) const;
    std::string channelName(int index) const { return std::to_string(index); }

    // Attribute access through the engine, as the instrument itself (no user-call flag).
    void setInt32(int channel, ViAttr id, ViInt32 value);
    void setReal64(int channel, ViAttr id, ViReal64 value);
    void setBoolean(int channel, ViAttr id, bool value);
    void setString(int channel, ViAttr id, const std::string& value);
    ViInt32 getInt32(int channel, ViAttr id);
    ViReal64 getReal64(int channel, ViAttr id);
    bool getBoolean(int channel, ViAttr id);

    // Copies the configuration held by the engine into the instrument model.
    void syncConfig();

    // Power-on state: engine attributes back to their defaults, memory cleared.
    void reset();

    // With interchange checking on, logs a warning for every setting the generated output
    // depends on that the application left at its default.
    void interchangeCheck();

    // Renders the configured output into a capture file.
    void capture(const std::string& path, std::int64_t samples);

    // A readable sentence for a failed attribute access.
    std::string attributeError(ViStatus status, ViConstString channelName, ViAttr id,
                               const std::string& value, const char* action) const;

    // Throws the failed attribute access as SimError: the sentence above, and details for
    // the translator (channel, attribute, value, and the valid range, type or channels).
    [[noreturn]] void failAttribute(ViStatus status, ViConstString channelName, ViAttr id,
                                    const std::string& value, const char* action) const;

    // The channel names of this model, as details of a channel failure.
    Detail validChannels() const;

private:
    void addAttribute(const AttrSpec& spec, IviRangeTablePtr table);
    const char* engineChannel(int channel, ViAttr id) const;

    ViSession vi_;
    Instrument instrument_;
    SimSetup setup_;
    std::string resource_;
    const ModelAttributes& attrs_;
    std::vector<std::string> channelNames_;
};

// An open session found by handle. The calling thread stays pinned while the
// reference lives, so a session that another thread closes meanwhile is deleted
// only after the reference is gone.
using SessionRef = zu::epoch::Pinned<SimSession>;

// Open sessions of this process.
SessionRef findSession(ViSession vi);

// The session whose export runs on this thread (set for the body by the export guard,
// which holds its reference): the engine's callbacks during the body take it without a
// lookup. Null outside an export.
inline thread_local SimSession* tExportSession = nullptr;

class ExportScope {
public:
    explicit ExportScope(SimSession& s) noexcept : outer_(tExportSession) { tExportSession = &s; }
    ~ExportScope() { tExportSession = outer_; }
    ExportScope(const ExportScope&) = delete;
    ExportScope& operator=(const ExportScope&) = delete;

private:
    SimSession* outer_;
};
void addSession(std::unique_ptr<SimSession> session);
// Takes the session out of the table and retires it: it is deleted once the
// returned reference and every other thread's reference are gone. Empty when
// the handle is not open.
SessionRef removeSession(ViSession vi);
// "session=<vi>,model=<n>" entries, ';'-separated, of the sessions open on `resource`
// (compared without regard to ASCII case; all sessions for an empty name).
std::string openSessionsText(const std::string& resource);

// Stores a status and elaboration as the session's (or, for vi 0, the thread's) error.
void reportError(ViSession vi, ViStatus status, const std::string& elaboration);

// Throws EngineError for a negative engine status; returns warnings.
inline ViStatus engineCheck(ViStatus status) {
    if (status < 0) throw EngineError{status};
    return status;
}

}  // namespace simbackend
