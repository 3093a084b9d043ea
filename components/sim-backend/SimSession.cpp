/*
 * Keeps the process-wide registry of simulator sessions and ties each session to the IVI engine.
 * It registers every attribute of a model with range tables, check callbacks and read callbacks,
 * then moves values between engine attributes and the simulated instrument. findSession answers
 * lookups from a per-thread cache that stays valid until gSessionsVersion changes; addSession and
 * removeSession bump that version under gSessionsMutex, and removed sessions are retired through
 * the epoch guard so existing SessionRefs stay usable. Attribute tables are built once per model
 * and shared by all its sessions. Derived reads and captures call syncConfig first, and failed
 * engine calls become SimErrors built by attributeError and failAttribute.
 */
#include "SimSession.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "Capture.h"
#include "Family.h"
#include "SessionExtras.h"
#include "SimExtraStatus.h"

namespace simbackend {

namespace {

// Guards the map returned by sessions() and each bump of gSessionsVersion. openSessionsText also
// holds it for its whole walk over the map.
std::mutex gSessionsMutex;
// Changed under gSessionsMutex whenever a session is added or removed.
std::atomic<std::uint64_t> gSessionsVersion{1};
// A function-local static, built on first use. The map owns each session until removeSession
// releases it.
std::map<ViSession, std::unique_ptr<SimSession>>& sessions() {
    static std::map<ViSession, std::unique_ptr<SimSession>> map;
    return map;
}

// Formats a value with at most 9 significant digits for messages and details. For example,
// 250000000 gives "250000000", but 1e9 needs ten digits and so gives "1e+09".
std::string num(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

// Gives the type name shown in mismatch messages and details. "?" is reached only by a value
// outside the enum.
const char* typeName(AttrType t) {
    switch (t) {
        case AttrType::Int32:
            return "ViInt32";
        case AttrType::Int64:
            return "ViInt64";
        case AttrType::Real64:
            return "ViReal64";
        case AttrType::String:
            return "ViString";
        case AttrType::Boolean:
            return "ViBoolean";
    }
    return "?";
}

// The session a check callback runs for and the attribute's description: the session of
// the export running on this thread when it is vi's (no lookup), else found by handle.
struct CheckTarget {
    SessionRef ref;
    SimSession* session = nullptr;
    const AttrSpec* spec = nullptr;
};

// When the thread's export session is vi's, no lookup or reference is taken and ref stays empty.
// Otherwise ref pins the found session while the callback runs. spec stays null when no session is
// found or the model has no such attribute.
CheckTarget checkTarget(ViSession vi, ViAttr id) {
    CheckTarget t;
    t.session = tExportSession;
    if (t.session == nullptr || t.session->vi() != vi) {
        t.ref = findSession(vi);
        t.session = t.ref != nullptr && t.ref->vi() == vi ? t.ref.get() : nullptr;
    }
    if (t.session != nullptr) t.spec = t.session->spec(id);
    return t;
}

// True when the value lies in the attribute's own ranged table, the one its engine range
// table is built from (and never replaced): the engine's default check would pass, so the
// check callbacks skip it. For 32-bit and real values, which a double holds exactly.
bool withinOwnRange(const CheckTarget& t, double value) {
    // Needs exactly two values, a minimum and a maximum. With values {0, 100}, 50 passes and the
    // engine's default check is skipped; 150 fails here, so the default check runs and reports the
    // error.
    const AttrSpec* spec = t.spec;
    return spec != nullptr && spec->range == RangeKind::Ranged && spec->values.size() == 2 &&
           value >= spec->values[0] && value <= spec->values[1];
}

// Checks shared by every attribute type: generation lock-out and handle validity.
// `unchanged()` tells that the value is the one the attribute has: no change, so allowed
// while generating. It reads the attribute back, so it is asked only while generating.
template <class Unchanged>
ViStatus checkState(const CheckTarget& t, ViConstString channelName, ViAttr id, double value,
                    Unchanged unchanged) {
    // Without a known session there is no state to check, so the value is let through.
    SimSession* s = t.session;
    if (s == nullptr) return VI_SUCCESS;
    const AttrSpec* spec = t.spec;
    // Only attributes without kLive are locked while generating. unchanged() comes last in the
    // condition, so the engine read-back runs only when the other conditions already hold.
    if (spec != nullptr && !(spec->flags & kLive) && s->instrument().generating() && !unchanged()) {
        return kErrNotConfigurable;
    }
    // Truncates the value to a handle. -1 means "no handle" and is accepted for every attribute.
    // The branches below act only for the three handle attributes.
    auto handle = static_cast<std::int32_t>(value);
    if (handle == -1) return VI_SUCCESS;
    ArbMemory& memory = s->instrument().memory();
    try {
        if (id == attr::kArbWaveformHandle) {
            if (!memory.hasWaveform(handle)) return kErrInvalidWaveform;
            // A waveform may be assigned only on the channel it was created for. channelIndex
            // throws a SimError for a bad channel name, and the catch below turns it into a
            // status.
            if (memory.waveform(handle).channel != s->channelIndex(channelName)) {
                return kErrWfmOtherChannel;
            }
        } else if (id == attr::kArbSequenceHandle) {
            if (!memory.hasSequence(handle)) return kErrInvalidSequence;
        } else if (id == attr::kFreqListHandle) {
            // The result is unused: the call is made only for the SimError it throws, which is
            // returned as the status.
            memory.freqList(handle);
        }
    } catch (const SimError& e) {
        return e.status();
    }
    return VI_SUCCESS;
}

// Builds the `unchanged` predicate for checkState. The lambda captures by value, so it stays valid
// after this returns. A failed read counts as a change.
template <class T, class Get>
auto sameAsNow(ViSession vi, ViConstString ch, ViAttr id, T value, Get get) {
    return [=] {
        T now{};
        return get(vi, ch, id, 0, &now) >= 0 && now == value;
    };
}

// The own-range test comes first. The engine's default check runs only when that test fails, and
// checkState runs only when the value has passed.
ViStatus checkInt32(ViSession vi, ViConstString ch, ViAttr id, ViInt32 value) {
    const CheckTarget t = checkTarget(vi, id);
    ViStatus st = withinOwnRange(t, static_cast<double>(value))
                      ? VI_SUCCESS
                      : Ivi_DefaultCheckCallbackViInt32(vi, ch, id, value);
    return st < 0 ? st
                  : checkState(t, ch, id, value,
                               sameAsNow(vi, ch, id, value, Ivi_GetAttributeViInt32));
}

// No own-range shortcut is taken here, because a double cannot hold every 64-bit value exactly.
// The value is narrowed to a double only for the handle test in checkState.
ViStatus checkInt64(ViSession vi, ViConstString ch, ViAttr id, ViInt64 value) {
    ViStatus st = Ivi_DefaultCheckCallbackViInt64(vi, ch, id, value);
    return st < 0 ? st
                  : checkState(checkTarget(vi, id), ch, id, static_cast<double>(value),
                               sameAsNow(vi, ch, id, value, Ivi_GetAttributeViInt64));
}

// Passes 0.0 to checkState rather than the value, so the handle test sees handle 0 instead of a
// truncated real.
ViStatus checkReal64(ViSession vi, ViConstString ch, ViAttr id, ViReal64 value) {
    const CheckTarget t = checkTarget(vi, id);
    ViStatus st =
        withinOwnRange(t, value) ? VI_SUCCESS : Ivi_DefaultCheckCallbackViReal64(vi, ch, id, value);
    return st < 0
               ? st
               : checkState(t, ch, id, 0.0, sameAsNow(vi, ch, id, value, Ivi_GetAttributeViReal64));
}

// Booleans get no range test. Values are compared by truth, so any nonzero value matches a stored
// VI_TRUE.
ViStatus checkBoolean(ViSession vi, ViConstString ch, ViAttr id, ViBoolean value) {
    return checkState(checkTarget(vi, id), ch, id, 0.0, [=] {
        ViBoolean now = VI_FALSE;
        return Ivi_GetAttributeViBoolean(vi, ch, id, 0, &now) >= 0 &&
               (now != VI_FALSE) == (value != VI_FALSE);
    });
}

// When the attribute lists allowed texts, the value must equal one of them exactly, case included.
// A null value never matches and is rejected as invalid.
ViStatus checkString(ViSession vi, ViConstString ch, ViAttr id, ViConstString value) {
    SessionRef s = findSession(vi);
    const AttrSpec* spec = s != nullptr ? s->spec(id) : nullptr;
    if (spec != nullptr && !spec->allowedTexts.empty()) {
        bool ok = false;
        for (const std::string& t : spec->allowedTexts) ok = ok || (value != nullptr && t == value);
        if (!ok) return IVI_ERROR_INVALID_VALUE;
    }
    return checkState(checkTarget(vi, id), ch, id, 0.0, [=] {
        // A current value longer than this buffer is cut short, so the comparison fails and the
        // value is treated as a change.
        ViChar now[1024] = {};
        return value != nullptr && Ivi_GetAttributeViString(vi, ch, id, 0, sizeof now, now) >= 0 &&
               std::string(now) == value;
    });
}

// Values the instrument computes.
ViStatus readReal64(ViSession vi, ViSession, ViConstString ch, ViAttr id, ViReal64* value) {
    // Read callback for derived real attributes. It first pulls the engine's settings into the
    // instrument's config, so the computed value reflects pending changes.
    SessionRef s = findSession(vi);
    if (s == nullptr) return IVI_ERROR_INVALID_SESSION_HANDLE;
    try {
        s->syncConfig();
        Instrument& inst = s->instrument();
        if (id == attr::kActualArbSampleRate) {
            *value = inst.actualSampleRate();
        } else if (id == attr::kArbFrequency) {
            // The arbitrary frequency is the sample rate divided by the waveform length. For
            // example, 100e6 samples/s over a 1000-point waveform gives 100000. With no waveform
            // (-1) or an unknown handle it reports 0.
            std::int32_t h =
                inst.config().channels.at(std::size_t(s->channelIndex(ch))).arbWaveform;
            *value = h >= 0 && inst.memory().hasWaveform(h)
                         ? inst.actualSampleRate() / double(inst.memory().waveform(h).size())
                         : 0.0;
        }
    } catch (const SimError& e) {
        return e.status();
    } catch (const EngineError& e) {
        return e.status;
    }
    return VI_SUCCESS;
}

// Read callback for derived 32-bit attributes; it always reports 0.
ViStatus readInt32(ViSession vi, ViSession, ViConstString, ViAttr, ViInt32* value) {
    *value = 0;  // streaming space: the simulator has no streaming waveform
    return VI_SUCCESS;
}

ViStatus readBoolean(ViSession vi, ViSession, ViConstString, ViAttr id, ViBoolean* value) {
    SessionRef s = findSession(vi);
    if (s == nullptr) return IVI_ERROR_INVALID_SESSION_HANDLE;
    // Maps the instrument's hardware state onto the event attributes. "Started" stays true after
    // the run is done, and any other id reads VI_FALSE.
    std::int32_t state = s->instrument().hardwareState();
    bool v = false;
    if (id == attr::kReadyForStartEventLiveStatus) v = state == kStateWaitingForStartTrigger;
    if (id == attr::kDoneEventLatchedStatus) v = state == kStateDone;
    if (id == attr::kStartedEventLatchedStatus) v = state == kStateRunning || state == kStateDone;
    *value = v ? VI_TRUE : VI_FALSE;
    return VI_SUCCESS;
}

}  // namespace

// Returns an empty reference when vi is unknown. A miss is cached too, until the version changes.
SessionRef findSession(ViSession vi) {
    // The thread's last lookup stays right while no session was added or removed:
    // calls on an open session take no process-wide lock. The pin comes before the
    // version is read, so a session removed after that outlives the reference.
    struct LastLookup {
        ViSession vi = 0;
        std::uint64_t version = 0;
        SimSession* session = nullptr;
    };
    thread_local LastLookup last;
    zu::epoch::Guard pin;
    const std::uint64_t version = gSessionsVersion.load(std::memory_order_seq_cst);
    if (last.vi != vi || last.version != version) {
        std::lock_guard<std::mutex> lock(gSessionsMutex);
        auto it = sessions().find(vi);
        last.vi = vi;
        // The version is re-read under the lock, so the cached entry matches the map state it was
        // taken from.
        last.version = gSessionsVersion.load(std::memory_order_relaxed);
        last.session = it == sessions().end() ? nullptr : it->second.get();
    }
    if (last.session == nullptr) return SessionRef();
    // The returned reference carries the pin, which keeps the session alive even if it is removed
    // meanwhile.
    return SessionRef(std::move(pin), last.session);
}

void addSession(std::unique_ptr<SimSession> session) {
    // The reference is taken before ownership moves into the map, so sessionOpened can run after
    // the lock is released.
    SimSession& s = *session;
    {
        std::lock_guard<std::mutex> lock(gSessionsMutex);
        ViSession vi = session->vi();
        sessions()[vi] = std::move(session);
        gSessionsVersion.fetch_add(1, std::memory_order_seq_cst);
    }
    sessionOpened(s);  // registry entry, script output
}

// Returns an empty reference, doing nothing else, when vi is not registered.
SessionRef removeSession(ViSession vi) {
    zu::epoch::Guard pin;
    SimSession* s = nullptr;
    {
        std::lock_guard<std::mutex> lock(gSessionsMutex);
        auto it = sessions().find(vi);
        if (it == sessions().end()) return SessionRef();
        // Ownership leaves the map without destroying the session. retireDelete defers the
        // deletion until pins such as this one are released, so the returned reference stays valid
        // for the caller.
        s = it->second.release();
        sessions().erase(it);
        gSessionsVersion.fetch_add(1, std::memory_order_seq_cst);
    }
    zu::epoch::retireDelete(s);
    sessionClosed(vi);
    return SessionRef(std::move(pin), s);
}

// Lists open sessions in ascending handle order, for example
// "session=3,model=A;session=7,model=B". The resource is compared case-insensitively, and an empty
// resource lists every session.
std::string openSessionsText(const std::string& resource) {
    auto same = [](const std::string& a, const std::string& b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    };
    std::lock_guard<std::mutex> lock(gSessionsMutex);
    std::string out;
    for (const auto& s : sessions()) {
        if (!resource.empty() && !same(resource, s.second->resource())) continue;
        out += (out.empty() ? "" : ";") + std::string("session=") + std::to_string(s.first) +
               ",model=" + s.second->model().name;
    }
    return out;
}

// Records error info on the engine session vi without looking up a SimSession.
void reportError(ViSession vi, ViStatus status, const std::string& elaboration) {
    Ivi_SetErrorInfo(vi, VI_FALSE, status, 0, elaboration.c_str());
}

namespace {

// Turns an attribute's value list into an engine range table. Discrete gives one entry per value.
// Ranged uses the first two values as minimum and maximum. Coerced reads triples of minimum,
// maximum and coerced value, ignoring a trailing partial triple, so 7 values give 2 entries.
// RangeKind::None leaves the table untouched.
void buildRange(const AttrSpec& s, ModelAttributes::Range& r) {
    if (s.range == RangeKind::None) return;
    ViInt32 type = IVI_VAL_DISCRETE;
    if (s.range == RangeKind::Discrete) {
        for (double v : s.values) r.entries.push_back({v, 0.0, 0.0, nullptr, 0});
    } else if (s.range == RangeKind::Ranged) {
        type = IVI_VAL_RANGED;
        r.entries.push_back({s.values[0], s.values[1], 0.0, nullptr, 0});
    } else {
        type = IVI_VAL_COERCED;
        for (std::size_t i = 0; i + 2 < s.values.size(); i += 3) {
            r.entries.push_back({s.values[i], s.values[i + 1], s.values[i + 2], nullptr, 0});
        }
    }
    r.entries.push_back(IviRangeTableEntry IVI_RANGE_TABLE_LAST_ENTRY);
    r.table.type = type;
    r.table.hasMin = VI_TRUE;
    r.table.hasMax = VI_TRUE;
    r.table.customInfo = nullptr;
    // Points into entries, so entries must not grow after this. registerWithEngine passes no table
    // when rangeValues is null.
    r.table.rangeValues = r.entries.data();
}

}  // namespace

const ModelAttributes& modelAttributes(const ModelInfo& model) {
    // Models live in static tables, so the address names the model. The tables are
    // never freed: engine sessions still open at exit point into them.
    static std::mutex mutex;
    static auto* tables = new std::map<const ModelInfo*, std::unique_ptr<ModelAttributes>>();
    std::lock_guard<std::mutex> lock(mutex);
    // The first call for a model creates an empty slot; later calls return the table built here.
    std::unique_ptr<ModelAttributes>& slot = (*tables)[&model];
    if (slot == nullptr) {
        auto t = std::make_unique<ModelAttributes>();
        t->specs = attributeSpecs(model);
        t->buildIndex();
        // Sized once before any table is built, so the vector never reallocates and each table's
        // address, which is handed to the engine, stays fixed.
        t->ranges.resize(t->specs.size());
        for (std::size_t i = 0; i < t->specs.size(); ++i) buildRange(t->specs[i], t->ranges[i]);
        slot = std::move(t);
    }
    return *slot;
}

// Channels are named "0", "1" and so on up to the model's count. Engine registration is a separate
// step, done by registerWithEngine.
SimSession::SimSession(ViSession vi, const ModelInfo& model, SimSetup setup, std::string resource)
    : vi_(vi),
      instrument_(model),
      setup_(std::move(setup)),
      resource_(std::move(resource)),
      attrs_(modelAttributes(model)) {
    for (int ch = 0; ch < model.channels; ++ch) channelNames_.push_back(std::to_string(ch));
    instrument_.setAnalogReal(setup_.analogReal);
    instrument_.setCaptureRate(setup_.captureRate);
}

// Builds an open-addressing table sized to a power of two, at least 8 and at least twice the spec
// count. For example, 20 specs give 64 slots and a mask of 63.
void ModelAttributes::buildIndex() {
    std::size_t size = 8;
    while (size < specs.size() * 2) size *= 2;
    index.assign(size, Slot());
    mask = size - 1;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        std::size_t at = spread(specs[i].id);
        while (index[at].at != 0 && index[at].id != specs[i].id) at = (at + 1) & mask;
        // A slot stores the spec's index plus one, so 0 marks an empty slot. Collisions move to
        // the next slot, and for a repeated id the first spec keeps the slot.
        if (index[at].at == 0) index[at] = Slot{specs[i].id, static_cast<std::uint32_t>(i + 1)};
    }
}

const AttrSpec* SimSession::spec(ViAttr id) const { return attrs_.find(id); }

// Builds the channel table from the names made in the constructor, then adds every attribute, with
// its range table when it has one.
void SimSession::registerWithEngine() {
    std::string list;
    for (const std::string& n : channelNames_) list += (list.empty() ? "" : ",") + n;
    engineCheck(Ivi_BuildChannelTable(vi_, list.c_str(), VI_FALSE, nullptr));
    for (std::size_t i = 0; i < attrs_.specs.size(); ++i) {
        const IviRangeTable& range = attrs_.ranges[i].table;
        // The engine only reads a range table through this pointer.
        addAttribute(attrs_.specs[i],
                     range.rangeValues != nullptr ? const_cast<IviRangeTablePtr>(&range) : nullptr);
    }
    // Changing the sample rate or clock mode invalidates the actual sample rate. That attribute is
    // the one derived attribute that is cached, so it would otherwise read stale.
    engineCheck(Ivi_AddAttributeInvalidation(vi_, attr::kArbSampleRate, attr::kActualArbSampleRate,
                                             VI_FALSE));
    engineCheck(
        Ivi_AddAttributeInvalidation(vi_, attr::kClockMode, attr::kActualArbSampleRate, VI_FALSE));

    const ModelInfo& m = model();
    std::string idn =
        std::string("Tovar Simulated Instruments,") + m.name + ",SIM" + m.name + "0001,1.0.0";
    auto text = [this](ViAttr id, const std::string& v) {
        // The status is ignored, so a failed informational write does not stop registration.
        Ivi_SetAttributeViString(vi_, "", id, 0, v.c_str());  // informational; best effort
    };
    text(attr::kIdQueryResponse, idn);
    text(IVI_ATTR_INSTRUMENT_MANUFACTURER, "Tovar Simulated Instruments");
    text(IVI_ATTR_INSTRUMENT_MODEL, m.name);
    text(IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION, "1.0.0 (simulated)");
    text(IVI_ATTR_SPECIFIC_DRIVER_DESCRIPTION, "Simulated arbitrary waveform/function generator");
    text(IVI_ATTR_SPECIFIC_DRIVER_VENDOR, "Tovar");
    text(IVI_ATTR_SPECIFIC_DRIVER_REVISION, "1.600");
    text(IVI_ATTR_GROUP_CAPABILITIES, groupCapabilities(m));
    std::string models;
    // The supported-model list depends on the library's family: only its own models for Harbor,
    // every model otherwise.
    for (const ModelInfo& each : libraryFamily() == Family::Harbor ? harborModels() : allModels())
        models += (models.empty() ? "" : ",") + std::string(each.name);
    text(IVI_ATTR_SUPPORTED_INSTRUMENT_MODELS, models);
    Ivi_SetAttributeViInt32(vi_, "", IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION, 0, 5);
    Ivi_SetAttributeViInt32(vi_, "", IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION, 0, 0);
}

void SimSession::addAttribute(const AttrSpec& s, IviRangeTablePtr table) {
    // Callbacks are used in simulation too, so check and read callbacks run for every simulated
    // session.
    ViInt32 flags = IVI_VAL_USE_CALLBACKS_FOR_SIMULATION;
    if (s.flags & kChannelBased) flags |= IVI_VAL_MULTI_CHANNEL;
    if (s.flags & kReadOnly) flags |= IVI_VAL_NOT_USER_WRITABLE;
    if (s.flags & kUnsupported) flags |= IVI_VAL_NOT_SUPPORTED;
    // Derived values are never cached except the actual sample rate, which relies on the
    // invalidations set in registerWithEngine.
    if ((s.flags & kDerived) && s.id != attr::kActualArbSampleRate) flags |= IVI_VAL_NEVER_CACHE;

    const bool derived = (s.flags & kDerived) != 0;
    // Only derived Int32, Real64 and Boolean attributes get read callbacks, and no type gets a
    // write callback. Boolean and String attributes get no range table.
    switch (s.type) {
        case AttrType::Int32:
            engineCheck(Ivi_AddAttributeViInt32(vi_, s.id, s.name.c_str(),
                                                static_cast<ViInt32>(s.defaultValue), flags,
                                                derived ? readInt32 : nullptr, nullptr, table));
            engineCheck(Ivi_SetAttrCheckCallbackViInt32(vi_, s.id, checkInt32));
            break;
        case AttrType::Int64:
            engineCheck(Ivi_AddAttributeViInt64(vi_, s.id, s.name.c_str(),
                                                static_cast<ViInt64>(s.defaultValue), flags,
                                                nullptr, nullptr, table));
            engineCheck(Ivi_SetAttrCheckCallbackViInt64(vi_, s.id, checkInt64));
            break;
        case AttrType::Real64:
            engineCheck(Ivi_AddAttributeViReal64(vi_, s.id, s.name.c_str(), s.defaultValue, flags,
                                                 derived ? readReal64 : nullptr, nullptr, table,
                                                 0));
            engineCheck(Ivi_SetAttrCheckCallbackViReal64(vi_, s.id, checkReal64));
            break;
        case AttrType::Boolean:
            engineCheck(Ivi_AddAttributeViBoolean(vi_, s.id, s.name.c_str(),
                                                  s.defaultValue != 0.0 ? VI_TRUE : VI_FALSE, flags,
                                                  derived ? readBoolean : nullptr, nullptr));
            engineCheck(Ivi_SetAttrCheckCallbackViBoolean(vi_, s.id, checkBoolean));
            break;
        case AttrType::String:
            engineCheck(Ivi_AddAttributeViString(vi_, s.id, s.name.c_str(), s.defaultText.c_str(),
                                                 flags, nullptr, nullptr));
            engineCheck(Ivi_SetAttrCheckCallbackViString(vi_, s.id, checkString));
            break;
    }
}

// An empty or null name is accepted only on a one-channel model, where it means channel 0. Other
// names are first coerced by the engine; if coercion fails, the name is used as given. Unknown
// names throw with the list of valid channels.
int SimSession::channelIndex(ViConstString channelName) const {
    std::string name = channelName != nullptr ? channelName : "";
    if (name.empty()) {
        if (channelNames_.size() == 1) return 0;
        throw SimError(kErrChannelNameRequired,
                       "A channel name is required: model " + std::string(model().name) + " has " +
                           std::to_string(channelNames_.size()) + " channels.",
                       {Detail::of("kUsageTypeModel", model().name), validChannels()});
    }
    ViConstString coerced = nullptr;
    if (Ivi_CoerceChannelName(vi_, name.c_str(), &coerced) >= 0 && coerced != nullptr) {
        name = coerced;
    }
    for (std::size_t i = 0; i < channelNames_.size(); ++i) {
        if (channelNames_[i] == name) return static_cast<int>(i);
    }
    throw SimError(IVI_ERROR_UNKNOWN_CHANNEL_NAME,
                   "The channel name \"" + std::string(channelName) + "\" is unknown; model " +
                       model().name + " has channels 0 to " +
                       std::to_string(channelNames_.size() - 1) + ".",
                   {Detail::of("kUsageTypeChannelName", channelName), validChannels()});
}

// Attributes that are not channel-based use the empty channel name. An id without a spec is
// treated as channel-based. at() rejects an out-of-range channel index.
const char* SimSession::engineChannel(int channel, ViAttr id) const {
    const AttrSpec* s = spec(id);
    if (s != nullptr && !(s->flags & kChannelBased)) return "";
    return channelNames_.at(static_cast<std::size_t>(channel)).c_str();
}

// Evaluates the call once and, only on failure, builds the value text and throws through
// failAttribute. It relies on `channel` and `id` being in scope at the call site.
#define SIM_ENGINE_SET(call, valueText)                                           \
    do {                                                                          \
        ViStatus st_ = (call);                                                    \
        if (st_ < 0) {                                                            \
            failAttribute(st_, engineChannel(channel, id), id, valueText, "set"); \
        }                                                                         \
    } while (0)

void SimSession::setInt32(int channel, ViAttr id, ViInt32 value) {
    SIM_ENGINE_SET(Ivi_SetAttributeViInt32(vi_, engineChannel(channel, id), id, 0, value),
                   std::to_string(value));
}

void SimSession::setReal64(int channel, ViAttr id, ViReal64 value) {
    SIM_ENGINE_SET(Ivi_SetAttributeViReal64(vi_, engineChannel(channel, id), id, 0, value),
                   num(value));
}

void SimSession::setBoolean(int channel, ViAttr id, bool value) {
    SIM_ENGINE_SET(Ivi_SetAttributeViBoolean(vi_, engineChannel(channel, id), id, 0,
                                             value ? VI_TRUE : VI_FALSE),
                   value ? "VI_TRUE" : "VI_FALSE");
}

void SimSession::setString(int channel, ViAttr id, const std::string& value) {
    SIM_ENGINE_SET(Ivi_SetAttributeViString(vi_, engineChannel(channel, id), id, 0, value.c_str()),
                   "\"" + value + "\"");
}

#undef SIM_ENGINE_SET

ViInt32 SimSession::getInt32(int channel, ViAttr id) {
    ViInt32 v = 0;
    engineCheck(Ivi_GetAttributeViInt32(vi_, engineChannel(channel, id), id, 0, &v));
    return v;
}

ViReal64 SimSession::getReal64(int channel, ViAttr id) {
    ViReal64 v = 0;
    engineCheck(Ivi_GetAttributeViReal64(vi_, engineChannel(channel, id), id, 0, &v));
    return v;
}

// Any nonzero engine value reads as true.
bool SimSession::getBoolean(int channel, ViAttr id) {
    ViBoolean v = VI_FALSE;
    engineCheck(Ivi_GetAttributeViBoolean(vi_, engineChannel(channel, id), id, 0, &v));
    return v != VI_FALSE;
}

// Copies engine attributes into the instrument's config. Global settings are read through channel
// 0, which engineChannel maps to the empty name. Features the model lacks are set to -1 or false
// without asking the engine.
void SimSession::syncConfig() {
    InstrumentConfig& c = instrument_.config();
    const ModelInfo& m = model();
    c.outputMode = getInt32(0, attr::kOutputMode);
    c.sampleRate = getReal64(0, attr::kArbSampleRate);
    c.clockMode = getInt32(0, attr::kClockMode);
    c.startTrigger = getInt32(0, attr::kStartTriggerType);
    for (int ch = 0; ch < m.channels; ++ch) {
        ChannelConfig& k = c.channels[std::size_t(ch)];
        k.outputEnabled = getBoolean(ch, attr::kOutputEnabled);
        k.outputImpedance = getReal64(ch, attr::kOutputImpedance);
        k.loadImpedance = getReal64(ch, attr::kLoadImpedance);
        k.operationMode = getInt32(ch, attr::kOperationMode);
        k.triggerMode = getInt32(ch, attr::kTriggerMode);
        k.triggerSource = getInt32(ch, attr::kTriggerSource);
        k.burstCount = getInt32(ch, attr::kBurstCount);
        k.funcWaveform = getInt32(ch, attr::kFuncWaveform);
        k.funcAmplitude = getReal64(ch, attr::kFuncAmplitude);
        k.funcOffset = getReal64(ch, attr::kFuncDcOffset);
        k.funcFrequency = getReal64(ch, attr::kFuncFrequency);
        k.funcStartPhase = getReal64(ch, attr::kFuncStartPhase);
        k.funcDutyCycle = getReal64(ch, attr::kFuncDutyCycleHigh);
        k.arbWaveform = getInt32(ch, attr::kArbWaveformHandle);
        k.arbGain = getReal64(ch, attr::kArbGain);
        k.arbOffset = getReal64(ch, attr::kArbOffset);
        k.arbSequence = m.sequences ? getInt32(ch, attr::kArbSequenceHandle) : -1;
        k.freqList = m.frequencyLists ? getInt32(ch, attr::kFreqListHandle) : -1;
        k.analogFilter = m.analogFilter && getBoolean(ch, attr::kAnalogFilterEnabled);
        k.digitalFilter = m.digitalFilter && getBoolean(ch, attr::kDigitalFilterEnabled);
    }
}

void SimSession::reset() {
    // Generation stops before the instrument is reset, then every writable, supported attribute
    // gets its default again on each channel it has.
    instrument_.abort();
    instrument_.reset();
    for (const AttrSpec& s : attrs_.specs) {
        if (s.flags & (kReadOnly | kUnsupported)) continue;
        int channels = (s.flags & kChannelBased) ? model().channels : 1;
        for (int ch = 0; ch < channels; ++ch) {
            const char* name = engineChannel(ch, s.id);
            // Defaults are written without marking them as set by the user, so interchangeCheck
            // still reports them as unset.
            ViInt32 flags = IVI_VAL_DONT_MARK_AS_SET_BY_USER;
            switch (s.type) {
                case AttrType::Int32:
                    engineCheck(Ivi_SetAttributeViInt32(vi_, name, s.id, flags,
                                                        static_cast<ViInt32>(s.defaultValue)));
                    break;
                case AttrType::Int64:
                    engineCheck(Ivi_SetAttributeViInt64(vi_, name, s.id, flags,
                                                        static_cast<ViInt64>(s.defaultValue)));
                    break;
                case AttrType::Real64:
                    engineCheck(Ivi_SetAttributeViReal64(vi_, name, s.id, flags, s.defaultValue));
                    break;
                case AttrType::Boolean:
                    engineCheck(Ivi_SetAttributeViBoolean(
                        vi_, name, s.id, flags, s.defaultValue != 0 ? VI_TRUE : VI_FALSE));
                    break;
                case AttrType::String:
                    engineCheck(
                        Ivi_SetAttributeViString(vi_, name, s.id, flags, s.defaultText.c_str()));
                    break;
            }
        }
    }
}

// Runs only while the engine's interchange checking is on. It uses the config as last synced,
// without calling syncConfig itself.
void SimSession::interchangeCheck() {
    if (!Ivi_InterchangeCheck(vi_)) return;
    const InstrumentConfig& c = instrument_.config();
    std::vector<ViAttr> needed;
    if (c.outputMode == kOutputFunc) {
        needed = {attr::kFuncWaveform, attr::kFuncAmplitude, attr::kFuncDcOffset,
                  attr::kFuncFrequency, attr::kFuncStartPhase};
    } else if (c.outputMode == kOutputArb) {
        needed = {attr::kArbWaveformHandle, attr::kArbGain, attr::kArbOffset};
    } else if (c.outputMode == kOutputSeq) {
        needed = {attr::kArbSequenceHandle, attr::kArbGain, attr::kArbOffset};
    }
    // Output impedance is checked in every mode. For other output modes it is the only attribute
    // checked.
    needed.push_back(attr::kOutputImpedance);
    for (int ch = 0; ch < model().channels; ++ch) {
        // Only enabled channels are checked. One warning is logged per attribute the application
        // left unset.
        if (!c.channels[std::size_t(ch)].outputEnabled) continue;
        for (ViAttr id : needed) {
            const char* name = engineChannel(ch, id);
            if (Ivi_AttributeWasSetByUser(vi_, name, id)) continue;
            std::string text = spec(id)->name + " on channel \"" + channelName(ch) +
                               "\" was not set by the application; the generated output uses "
                               "the instrument's default.";
            Ivi_LogInterchangeWarning(vi_, text.c_str());
        }
    }
}

void SimSession::capture(const std::string& path, std::int64_t samples) {
    // Syncing first makes the capture reflect the engine's current attribute values.
    syncConfig();
    writeCapture(instrument_, path, samples);
}

// Builds the message for a failed attribute access. The name includes the numeric id, or falls
// back to the id alone when the model has no such attribute.
std::string SimSession::attributeError(ViStatus status, ViConstString channelName, ViAttr id,
                                       const std::string& value, const char* action) const {
    const AttrSpec* s = spec(id);
    std::string name = s != nullptr ? s->name + " (" + std::to_string(id) + ")"
                                    : "attribute " + std::to_string(id);
    std::string ch = channelName != nullptr ? channelName : "";
    std::string where = ch.empty() ? "" : " on channel \"" + ch + "\"";
    std::string withValue = value.empty() ? "" : " (value " + value + ")";
    switch (status) {
        case IVI_ERROR_INVALID_VALUE:
            return "The value " + value + " is not valid for " + name + where +
                   (s != nullptr ? "; valid values are " + describeRange(*s) : "") + ".";
        case IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED:
            return name + " is not supported by model " + model().name + where + withValue + ".";
        case IVI_ERROR_INVALID_ATTRIBUTE:
            return "Attribute id " + std::to_string(id) +
                   " is not an attribute of this instrument" + where + withValue + ".";
        case IVI_ERROR_TYPES_DO_NOT_MATCH:
            return name + " is of type " + (s != nullptr ? typeName(s->type) : "another type") +
                   "; it cannot be " + action + " with a value of another type" + where +
                   withValue + ".";
        case IVI_ERROR_UNKNOWN_CHANNEL_NAME:
            return "The channel name \"" + ch + "\" given for " + name + " is unknown; model " +
                   model().name + " has channels 0 to " + std::to_string(channelNames_.size() - 1) +
                   withValue + ".";
        case IVI_ERROR_CHANNEL_NAME_REQUIRED:
            return name + " has one value per channel; a channel name is required" + withValue +
                   ".";
        case IVI_ERROR_CHANNEL_NAME_NOT_ALLOWED:
            return name +
                   " does not belong to a channel; pass an empty channel name instead of \"" + ch +
                   "\"" + withValue + ".";
        case IVI_ERROR_ATTR_NOT_WRITABLE:
            return name + " is read-only; it cannot be set" + where + withValue + ".";
        case IVI_ERROR_ATTR_NOT_READABLE:
            return name + " cannot be read" + where + ".";
        case kErrNotConfigurable:
            return name + where + " cannot be changed" + withValue +
                   " while the generator is generating; abort generation first.";
        case kErrInvalidWaveform:
            return "The waveform handle " + value + " given for " + name + where +
                   " does not name a waveform of that channel.";
        case kErrWfmOtherChannel:
            return "The waveform " + value + " given for " + name + where +
                   " was created for another channel; a waveform plays only on its own channel.";
        case kErrInvalidSequence:
            return "The sequence handle " + value + " given for " + name + where +
                   " does not name a sequence.";
        case kErrInvalidFreqList:
            return "The frequency list handle " + value + " given for " + name + where +
                   " does not name a frequency list.";
        // Any other status is shown as eight hexadecimal digits after the action and the
        // attribute.
        default: {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(status));
            return std::string("Could not ") + action + " " + name + where + withValue +
                   ": status " + code + ".";
        }
    }
}

// The detail listing every channel name of this session.
Detail SimSession::validChannels() const {
    return Detail::list("kUsageTypeValidChannelNames", channelNames_);
}

// Collects usage details, then always throws. The message comes from attributeError with the same
// arguments.
void SimSession::failAttribute(ViStatus status, ViConstString channelName, ViAttr id,
                               const std::string& value, const char* action) const {
    const AttrSpec* s = spec(id);
    std::vector<Detail> details;
    std::string ch = channelName != nullptr ? channelName : "";
    if (!ch.empty()) details.push_back(Detail::of("kUsageTypeChannelName", ch));
    if (s != nullptr) details.push_back(Detail::of("kUsageTypeAttributeIdentifier", s->name));
    details.push_back(Detail::attributeId(id));
    // A handle that names nothing is shown as a handle of its kind.
    const char* valueKey = status == kErrInvalidWaveform   ? "kUsageTypeWaveformHandle"
                           : status == kErrInvalidSequence ? "kUsageTypeSequenceHandle"
                           : status == kErrInvalidFreqList ? "kUsageTypeFrequencyListHandle"
                                                           : "kUsageTypeValue";
    if (!value.empty()) details.push_back(Detail::of(valueKey, value));
    if (status == IVI_ERROR_INVALID_VALUE && s != nullptr) {
        const std::string unit = s->unit.empty() ? "" : " " + s->unit;
        if (s->range == RangeKind::Ranged || s->range == RangeKind::Coerced) {
            details.push_back(Detail::of("kUsageTypeMinimum", num(s->values.front()) + unit));
            // For Coerced tables, the maximum is the maximum of the last full triple. With 6
            // values, for example, that is index 4; Ranged uses index 1.
            std::size_t last = s->range == RangeKind::Ranged ? 1 : s->values.size() - 2;
            details.push_back(Detail::of("kUsageTypeMaximum", num(s->values[last]) + unit));
        } else if (s->range == RangeKind::Discrete) {
            std::vector<std::string> valid;
            for (double v : s->values) valid.push_back(num(v));
            details.push_back(Detail::list("kUsageTypeValidValues", valid));
        } else if (!s->allowedTexts.empty()) {
            details.push_back(Detail::list("kUsageTypeValidValues", s->allowedTexts));
        } else if (s->type == AttrType::Boolean) {
            details.push_back(Detail::list("kUsageTypeValidValues", {"VI_TRUE", "VI_FALSE"}));
        }
    } else if (status == IVI_ERROR_TYPES_DO_NOT_MATCH && s != nullptr) {
        details.push_back(Detail::of("kUsageTypeAttributeType", typeName(s->type)));
    } else if (status == IVI_ERROR_UNKNOWN_CHANNEL_NAME) {
        details.push_back(validChannels());
    } else if (status == IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED) {
        details.push_back(Detail::of("kUsageTypeModel", model().name));
    }
    throw SimError(status, attributeError(status, channelName, id, value, action),
                   std::move(details));
}

}  // namespace simbackend
