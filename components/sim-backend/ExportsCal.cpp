// External and self calibration exports, and the script parser without a session.
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Calibration.h"
#include "ExportGuard.h"
#include "OpenSessions.h"
#include "Script.h"
#include "SessionExtras.h"
#include "SimExtraStatus.h"
#include "SimSession.h"
#include "Tovar.h"
#include "TovarSim.h"
#include "platform/Export.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "zusysapi.h"

using namespace simbackend;

namespace {

// `what` reads in the instrument's English error text; `param` is the parameter's name
// in the function's prototype.
void need(const void* p, const char* what, const char* param) {
    // need does not return on null: fail throws. For example, what "year output" gives "The year
    // output is a null pointer.", and param is named in a detail of its own.
    if (p == nullptr)
        fail(IVI_ERROR_NULL_POINTER, std::string("The ") + what + " is a null pointer.",
             {Detail::explanation("kAuxTermSimCallNullArgument"),
              Detail::of("kUsageTypeSimArgumentName", param)});
}

// The error information a SimError leaves: its details in `language`, else its sentence.
std::string describeFailure(const SimError& e, std::uint32_t language) {
    // A SimError with no details has only its English sentence to offer. Otherwise describeDetails
    // renders the status and details in language. Language 0 is used when no session exists yet.
    return e.details().empty() ? std::string(e.what())
                               : describeDetails(e.status(), e.details(), language);
}

// The char goes through unsigned char because std::tolower is undefined for negative values other
// than EOF.
std::string lower(std::string v) {
    for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return v;
}

// The serial number the calibration store files a device under: the configuration store's
// serial of the resource, else "SIM:<resource>".
std::string calSerialOf(const std::string& resource) {
    // The configuration store on the local host is searched for hardware whose resource-name
    // property equals resource. Only the first match is used. If any step fails or nothing
    // matches, serial stays empty and the fallback applies: for example "Dev1" becomes "SIM:dev1".
    std::string serial;
    zusysFramework* fw = nullptr;
    // An empty resource skips the query entirely and gives just "SIM:".
    if (!resource.empty() && zusysInstantiateFramework2(ZUSYS_FRAMEWORK_VERSION, 0, &fw) >= 0) {
        zusysFilter* filter = nullptr;
        zusysEnum* items = nullptr;
        if (zusysCreateFilter(fw, &filter) >= 0 &&
            zusysFilterSetString(filter, ZUSYS_PROP_RESOURCE_NAME, resource.c_str()) >= 0 &&
            zusysFindHardware(fw, "//localhost/", ZUSYS_SEARCH_FILTERED, filter, &items) >= 0) {
            zusysItem* item = nullptr;
            if (zusysEnumNext(items, &item) == ZUSYS_OK && item != nullptr) {
                // The buffer starts zero-filled, so a failed read leaves an empty string.
                char text[128] = {};
                if (zusysGetString(item, ZUSYS_PROP_SERIAL_NUMBER, text, sizeof text, nullptr) >= 0)
                    serial = text;
                zusysReleaseItem(item);
            }
            zusysReleaseEnum(items);
        }
        // A filter can exist even when a later step failed, so it is released outside the inner
        // branch. items is released only after a successful search.
        if (filter != nullptr) zusysReleaseFilter(filter);
        zusysReleaseFramework(fw);
    }
    return serial.empty() ? "SIM:" + lower(resource) : serial;
}

// The serial is looked up at most once per session and then cached in the session's extras.
// initExtCal fills the cache itself with the serial it claimed.
std::string serialOf(SimSession& s) {
    SessionExtras& e = extrasOf(s);
    if (e.calSerial.empty()) e.calSerial = calSerialOf(s.resource());
    return e.calSerial;
}

// Only sessions that initExtCal flagged pass this check. Every export that changes pending
// calibration state calls it first.
SessionExtras& extCalSession(SimSession& s) {
    SessionExtras& e = extrasOf(s);
    if (!e.extCal)
        fail(kErrNotExtCalSession,
             "This function needs an external calibration session (opened with Tovar_InitExtCal).",
             {Detail::explanation("kAuxTermSimOpenWithInitExtCal")});
    return e;
}

constexpr double kSimTemperature = 25.0;  // degrees Celsius, constant in simulation

// The finite check runs before the session check, so NaN or an infinity is rejected even on an
// ordinary session. Values only go into the session's pending map; the store is touched at
// closeExtCal commit. Setting the same key again overwrites it.
void setConstant(SimSession& s, const std::string& key, double value) {
    if (!std::isfinite(value))
        fail(kErrInvalidValue,
             "The measurements give a calibration constant that is not a finite number.",
             {Detail::explanation("kAuxTermSimCalConstantNotFinite")});
    SessionExtras& e = extCalSession(s);
    e.pendingConstants[key] = value;
    e.calPending = true;
}

// For example, channel index 1 gives "ch1", which callers extend to keys such as "ch1.cfg0.gain".
std::string chKey(SimSession& s, ViConstString ch) {
    return "ch" + std::to_string(s.channelIndex(ch));
}

// The straight line y = gain * x + offset through two points.
std::pair<double, double> line(double x0, double y0, double x1, double y1) {
    // Equal x values give a vertical line with no slope. The comparison is exact, so x values that
    // differ only slightly still pass.
    if (x1 == x0)
        fail(kErrInvalidValue, "The two calibration points must differ.",
             {Detail::explanation("kAuxTermSimCalPointsEqual"),
              Detail::of("kUsageTypeValue", formatReal(x0))});
    // For example, the points (1, 2) and (3, 6) give gain 4 / 2 = 2 and offset 2 - 2 * 1 = 0.
    double gain = (y1 - y0) / (x1 - x0);
    return {gain, y0 - gain * x0};
}

void outputDate(const CalTime& t, ViInt32* y, ViInt32* mo, ViInt32* d, ViInt32* h, ViInt32* mi) {
    // All five pointers are checked before any is written. A single null output therefore leaves
    // every output untouched.
    need(y, "year output", "y");
    need(mo, "month output", "mo");
    need(d, "day output", "d");
    need(h, "hour output", "h");
    need(mi, "minute output", "mi");
    *y = t.year, *mo = t.month, *d = t.day, *h = t.hour, *mi = t.minute;
}

// The calling thread's error information, replacing what an earlier call left there (the
// calibration exports report there when no session outlives the call).
void reportThreadError(ViStatus status, const std::string& text) {
    // Session 0 targets the thread's error information, and VI_TRUE overwrites whatever was there.
    Ivi_SetErrorInfo(0, VI_TRUE, status, 0, text.c_str());
}

// Held while an external calibration session is checked for and registered, so that the
// check and the registration are one step for every process and thread. Keyed by the
// device's serial: two resource names of one device share the lock.
class DeviceClaim {
public:
    // The directory is created first so that the lock file can be opened on a fresh system. The
    // lock file is named by calDeviceKey(serial), so every alias of the device maps to the same
    // file. A failure to open or to lock throws, with the system's error text in the message.
    DeviceClaim(const std::string& registryDir, const std::string& serial) {
        platform::createDirectories(registryDir);
        std::string path = registryDir + "/extcal-" + calDeviceKey(serial) + ".lock";
        std::string error;
        if (!lock_.open(path, &error) || !lock_.lock(&error))
            fail(kErrCannotOpenFile,
                 "The external calibration lock " + path + " of device " + serial +
                     " cannot be taken: " + error + "; without it the session could not be exclusive.",
                 {Detail::explanation("kAuxTermSimCalLockNotTaken"), Detail::of("kUsageTypeFile", path),
                  Detail::of("kUsageTypeDevice", serial), Detail::of("kUsageTypeSystemError", error)});
    }

private:
    // The lock is held as long as this object lives. In initExtCal that is the whole try block:
    // the check, Tovar_init and registry.add.
    platform::FileLock lock_;
};

// The pending state of an external calibration whose commit failed, by device serial,
// until a later session on the device in this process commits or aborts it.
struct KeptCalibration {
    // These fields mirror the session's pendingConstants, calPending, pendingUserInfo and
    // userInfoPending. closeExtCal copies them here and initExtCal copies them back.
    std::map<std::string, double> constants;
    bool constantsPending = false;
    std::string userInfo;
    bool userInfoPending = false;
};

// Guards every read and write of keptCalibrations, in both initExtCal and closeExtCal.
std::mutex gKeptMutex;

std::map<std::string, KeptCalibration>& keptCalibrations() {
    // The map is allocated once and never deleted, so it stays usable even while static objects
    // are being destroyed.
    static auto* kept = new std::map<std::string, KeptCalibration>;
    return *kept;
}

// The sessions of `open` on the device `serial`, whatever resource name they were opened by.
std::vector<OpenSessionEntry> sessionsOnDevice(const std::vector<OpenSessionEntry>& open,
                                               const std::string& serial) {
    // calSerialOf queries the configuration store, so each distinct resource name is resolved once
    // per call here.
    std::map<std::string, std::string> serialOfResource;
    std::vector<OpenSessionEntry> out;
    for (const OpenSessionEntry& e : open) {
        auto it = serialOfResource.find(e.resource);
        if (it == serialOfResource.end())
            it = serialOfResource.emplace(e.resource, calSerialOf(e.resource)).first;
        // Matching is by serial, not by resource name, so a session opened under another name of
        // the same device is included.
        if (it->second == serial) out.push_back(e);
    }
    return out;
}

// The steps run in this order: argument checks, the device claim, the exclusivity checks, the
// password check, closing this process's own sessions on the device, opening, registering, and
// restoring any kept calibration.
ViStatus initExtCal(ViRsrc resourceName, ViConstString password, ViSession* newVi) {
    // No session yet: the texts are in English.
    auto nullArgument = [](const char* param) {
        // No session exists yet, so the error goes to the thread (session 0) in language 0.
        reportError(0, IVI_ERROR_NULL_POINTER,
                    describeDetails(IVI_ERROR_NULL_POINTER,
                                    {Detail::explanation("kAuxTermSimCallNullArgument"),
                                     Detail::of("kUsageTypeSimArgumentName", param)},
                                    0));
        return IVI_ERROR_NULL_POINTER;
    };
    // newVi is checked before it is cleared. From here on, every failure leaves the caller holding
    // 0.
    if (newVi == nullptr) return nullArgument("newVi");
    *newVi = 0;
    if (password == nullptr) return nullArgument("password");
    // A null resourceName becomes "". Its serial is then "SIM:" unless the store resolves it.
    std::string resource = resourceName != nullptr ? resourceName : "";
    std::string serial = calSerialOf(resource);
    ViSession vi = 0;
    try {
        OpenSessionRegistry registry;
        // The claim is taken before the registry is listed, so no other process or thread can
        // register on the device between the check and registry.add.
        DeviceClaim claim(registry.directory(), serial);
        // The device must be free of sessions in other processes and of another
        // calibration session in this one.
        std::vector<OpenSessionEntry> open = sessionsOnDevice(registry.list(""), serial);
        for (const OpenSessionEntry& e : open) {
            // A session in any other process blocks the calibration, whether or not it is a
            // calibration session itself.
            if (e.pid != platform::processId())
                fail(kErrDeviceReserved,
                     "Device \"" + resource + "\" (serial " + serial +
                         ") has a session open in process " + std::to_string(e.pid) +
                         "; an external calibration needs it to itself.",
                     {Detail::explanation("kAuxTermSimCalDeviceOpenElsewhere"),
                      Detail::of("kUsageTypeResourceName", resource), Detail::of("kUsageTypeDevice", serial),
                      Detail::of("kUsageTypeSimProcessId", std::to_string(e.pid))});
            if (e.extCal)
                fail(kErrDeviceReserved,
                     "Device \"" + resource + "\" (serial " + serial +
                         ") already has an external calibration session (" +
                         std::to_string(e.session) + ") in this process.",
                     {Detail::explanation("kAuxTermSimCalSessionAlreadyOpen"),
                      Detail::of("kUsageTypeResourceName", resource), Detail::of("kUsageTypeDevice", serial),
                      Detail::of("kUsageTypeSimSessionHandle", std::to_string(e.session))});
        }
        // The rule is this: a record with no password hash accepts only the factory password,
        // compared as plain text. Otherwise the password is verified against the stored hash.
        CalRecord record = CalStore().read(serial);
        bool ok = record.passwordHash.empty() ? std::string(password) == factoryCalPassword()
                                              : verifyCalPassword(password, record.passwordHash);
        if (!ok)
            fail(kErrCalPassword,
                 "The external calibration password for device \"" + resource + "\" (serial " +
                     serial + ") is not correct.",
                 {Detail::explanation("kAuxTermSimCalPasswordWrong"),
                  Detail::of("kUsageTypeResourceName", resource), Detail::of("kUsageTypeDevice", serial)});
        // This process's own sessions on the device end, through the driver when it handed
        // its close function over, so that it forgets them too.
        TovarCloseFunctionPointer driverClose = TovarSim_DriverCloseFunction();
        // These are sessions of this process only: the loop above has already rejected any other
        // process.
        for (const OpenSessionEntry& e : open) {
            ViSession other = static_cast<ViSession>(e.session);
            // A registry entry can outlive its session in this process, so entries with no live
            // session are skipped.
            if (findSession(other) == nullptr) continue;
            // The driver's close is tried first. Tovar_close ends the session when the driver gave
            // no close function or its close failed.
            if (driverClose == nullptr || driverClose(other) < 0) Tovar_close(other);
        }
        ViStatus st = Tovar_init(resourceName, VI_FALSE, VI_FALSE, &vi);
        // A failed Tovar_init returns its own status here; vi is still 0, so there is nothing to
        // close.
        if (st < 0) return st;
        SessionRef s = findSession(vi);
        SessionExtras& e = extrasOf(*s);
        // The flag is what lets extCalSession accept this session. Setting calSerial means
        // serialOf never queries the store again.
        e.extCal = true;
        e.calSerial = serial;
        // Without its entry other processes would not see the session: no session then.
        registry.add(vi, resource, s->model().name, true);
        // Calibration kept from an earlier failed commit on this device is restored into the new
        // session. It stays in the map until a close commits or aborts.
        std::lock_guard<std::mutex> lock(gKeptMutex);
        auto kept = keptCalibrations().find(serial);
        if (kept != keptCalibrations().end()) {
            e.pendingConstants = kept->second.constants;
            e.calPending = kept->second.constantsPending;
            e.pendingUserInfo = kept->second.userInfo;
            e.userInfoPending = kept->second.userInfoPending;
        }
        *newVi = vi;
        // A positive warning from Tovar_init reaches the caller unchanged.
        return st;
    } catch (const SimError& e) {
        // In the language of the session, once there is one.
        std::string text = describeFailure(e, vi != 0 ? sessionLanguage(vi) : 0);
        // Any failure after Tovar_init, including registry.add, closes the new session, so no
        // half-set-up session remains.
        if (vi != 0) Tovar_close(vi);
        reportThreadError(e.status(), text);
        return e.status();
    }
}

ViStatus closeExtCal(ViSession vi, ViInt32 action) {
    // The failure is described inside the session call, while the session and its language still
    // exist.
    std::string failure;
    ViStatus st = run(vi, [&](SimSession& s) {
        try {
            SessionExtras& e = extCalSession(s);
            // An invalid action throws before anything is written. The session is closed below
            // either way, so the pending constants are lost, as the message says.
            if (action != TOVAR_VAL_EXT_CAL_COMMIT && action != TOVAR_VAL_EXT_CAL_ABORT)
                fail(kErrInvalidValue,
                     "Action " + std::to_string(action) +
                         " is neither TOVAR_VAL_EXT_CAL_COMMIT (1) nor "
                         "TOVAR_VAL_EXT_CAL_ABORT (0); the new constants were discarded.",
                     {Detail::explanation("kAuxTermSimCalCloseAction"),
                      Detail::of("kUsageTypeValue", std::to_string(action))});
            if (action == TOVAR_VAL_EXT_CAL_COMMIT) {
                try {
                    // Returning true from the callback marks the record to be written.
                    CalStore().update(e.calSerial, [&](CalRecord& r) {
                        // previous is replaced only when constants are pending, so a commit of
                        // user information alone keeps the earlier constants. Pending keys are
                        // merged over the current ones. For example, constants {a:1, b:2} with
                        // pending {b:3} give previous {a:1, b:2} and constants {a:1, b:3}.
                        if (e.calPending) {
                            r.previous = r.constants;
                            for (const auto& [k, v] : e.pendingConstants) r.constants[k] = v;
                        }
                        if (e.userInfoPending) r.userInfo = e.pendingUserInfo;
                        // The time and the simulated temperature are stamped on every commit, even
                        // one with nothing pending.
                        r.extCalTime = CalTime::now();
                        r.extCalTemp = kSimTemperature;
                        return true;
                    });
                } catch (const SimError& err) {
                    {
                        std::lock_guard<std::mutex> lock(gKeptMutex);
                        // The pending state is saved under the device's serial before the rethrow,
                        // so that a later session in this process can commit it again.
                        keptCalibrations()[e.calSerial] = {e.pendingConstants, e.calPending,
                                                           e.pendingUserInfo, e.userInfoPending};
                    }
                    // The store's own details, then what became of the constants (a
                    // labelled detail: the translator joins sentences without a break).
                    std::vector<Detail> details = err.details();
                    // Details are never left empty, so the kept-constants detail that follows
                    // always has the store's reason before it.
                    if (details.empty()) details.push_back(Detail::of("kUsageTypeSystemError", err.what()));
                    details.push_back(Detail::of("kUsageTypeSimConstantsKeptForDevice", e.calSerial));
                    fail(err.status(),
                         std::string(err.what()) +
                             " The new calibration constants are kept in this process: "
                             "open an external calibration session on device " +
                             e.calSerial + " again and commit to retry.",
                         std::move(details));
                }
            }
            // Reached on abort and on a successful commit. Either way, any kept state for the
            // device is dropped.
            std::lock_guard<std::mutex> lock(gKeptMutex);
            keptCalibrations().erase(e.calSerial);
        } catch (const SimError& err) {
            // The error is rethrown so that run reports the status. The captured text is reported
            // again for the thread after the close.
            failure = describeFailure(err, sessionLanguage(vi));
            throw;
        }
        return VI_SUCCESS;
    });
    // The session ends whatever the outcome: the driver forgets the handle of a
    // failed close too, so a session kept here could never be closed again. The
    // failure is then reported for the thread, where it outlives the session.
    if (findSession(vi) != nullptr) {
        // The close status replaces st only when the calibration step itself succeeded. An earlier
        // failure keeps its status.
        ViStatus closed = Tovar_close(vi);
        if (st >= 0) st = closed;
    }
    // Only failures raised inside the lambda have text here. Failures reported by run itself, such
    // as an unknown session, are left as run reported them.
    if (st < 0 && !failure.empty()) reportThreadError(st, failure);
    return st;
}

}  // namespace

extern "C" {

ViStatus Tovar_InitExtCal(ViRsrc resourceName, ViConstString password, ViSession* newVi) {
    return initExtCal(resourceName, password, newVi);
}

ViStatus Tovar_CloseExtCal(ViSession vi, ViInt32 action) { return closeExtCal(vi, action); }

ViStatus FD_Tovar_InitExtCal(ViRsrc resourceName, ViConstString password, ViSession* newVi,
                             ViInt32 errorMessageSize, ViChar errorMessage[]) {
    // The failure text is read back from the thread's error information (session 0), where
    // initExtCal left it. The error code is read but not returned.
    ViStatus st = initExtCal(resourceName, password, newVi);
    if (st < 0 && errorMessageSize > 0 && errorMessage != nullptr) {
        ViStatus code = 0;
        Tovar_GetError(0, &code, errorMessageSize, errorMessage);
    }
    return st;
}

ViStatus FD_Tovar_CloseExtCal(ViSession vi, ViInt32 action, ViInt32 errorMessageSize,
                              ViChar errorMessage[]) {
    // As with init, the text comes from the thread, because the session has already been closed by
    // the time the call returns.
    ViStatus st = closeExtCal(vi, action);
    if (st < 0 && errorMessageSize > 0 && errorMessage != nullptr) {
        ViStatus code = 0;
        Tovar_GetError(0, &code, errorMessageSize, errorMessage);
    }
    return st;
}

ViStatus Tovar_ChangeExtCalPassword(ViSession vi, ViConstString oldPassword, ViConstString newPassword) {
    return run(vi, [&](SimSession& s) {
        need(oldPassword, "old password", "oldPassword");
        need(newPassword, "new password", "newPassword");
        SessionExtras& e = extCalSession(s);
        // An empty new password is refused only after the external-calibration check, so an
        // ordinary session gets that error first.
        if (*newPassword == '\0')
            fail(kErrInvalidValue, "The new password is empty.",
                 {Detail::explanation("kAuxTermSimNewPasswordEmpty")});
        bool ok = true;
        const std::string hash = hashCalPassword(newPassword);  // slow: before the store lock
        // The old password is checked inside the store update, against the record being updated.
        // The callback returns false on a mismatch, and ok carries the result out to the check
        // below.
        CalStore().update(e.calSerial, [&](CalRecord& r) {
            ok = r.passwordHash.empty() ? std::string(oldPassword) == factoryCalPassword()
                                        : verifyCalPassword(oldPassword, r.passwordHash);
            if (!ok) return false;
            r.passwordHash = hash;
            return true;
        });
        if (!ok)
            fail(kErrCalPassword, "The old external calibration password is not correct.",
                 {Detail::explanation("kAuxTermSimOldPasswordWrong"),
                  Detail::of("kUsageTypeDevice", e.calSerial)});
        return VI_SUCCESS;
    });
}

// The earlier constants only become pending: the store changes only at a commit. The pending map
// is replaced whole, so adjustments made earlier in this session are dropped.
ViStatus Tovar_RestoreLastExtCalConstants(ViSession vi) {
    return run(vi, [&](SimSession& s) {
        SessionExtras& e = extCalSession(s);
        CalRecord r = CalStore().read(e.calSerial);
        if (r.previous.empty())
            fail(kErrInvalidValue,
                 "Device " + e.calSerial + " has no earlier external calibration to restore.",
                 {Detail::explanation("kAuxTermSimNoEarlierCalibration"),
                  Detail::of("kUsageTypeDevice", e.calSerial)});
        // A commit then saves the current constants as previous and merges these over them.
        e.pendingConstants = r.previous;
        e.calPending = true;
        return VI_SUCCESS;
    });
}

// Each step export records only its own name as text, for example "InitializeCalADCCalibration",
// and requires an external calibration session.
#define SIM_CAL_STEP(Name)                                     \
    ViStatus Tovar_##Name(ViSession vi) {                      \
        return run(vi, [&](SimSession& s) {                \
            extCalSession(s).calStep = #Name;                  \
            return VI_SUCCESS;                                 \
        });                                                    \
    }
SIM_CAL_STEP(InitializeOscillatorFrequencyCalibration)
SIM_CAL_STEP(InitializeAnalogOutputCalibration)
SIM_CAL_STEP(InitializeCalADCCalibration)
SIM_CAL_STEP(InitializeFlatnessCalibration)
#undef SIM_CAL_STEP

// Adjustments take two-point arrays (elements 0 and 1) unless a count is passed.
ViStatus Tovar_CalAdjustMainPathPreAmpOffset(ViSession vi, ViConstString channelName, ViInt32 configuration,
                                             ViInt32 gainDACValues[], ViInt32 offsetDACValues[],
                                             ViReal64 measuredOutputs[]) {
    // Only elements 0 and 1 of each array are read. gainDACValues is checked for null but not used
    // in the fit.
    return run(vi, [&](SimSession& s) {
        need(gainDACValues, "gain DAC values", "gainDACValues");
        need(offsetDACValues, "offset DAC values", "offsetDACValues");
        need(measuredOutputs, "measured outputs", "measuredOutputs");
        // The output is fitted against the offset DAC code. -offset / gain is the code at which
        // the fitted output is zero. For example, (100, 0.5) and (200, 1.5) give gain 0.01 and
        // offset -0.5, so the code is 50.
        auto [gain, offset] = line(offsetDACValues[0], measuredOutputs[0], offsetDACValues[1], measuredOutputs[1]);
        std::string k = chKey(s, channelName) + ".cfg" + std::to_string(configuration);
        // A zero gain stores 0 instead of dividing by zero.
        setConstant(s, k + ".preamp_offset_dac", gain != 0.0 ? -offset / gain : 0.0);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_CalAdjustMainPathPreAmpGain(ViSession vi, ViConstString channelName, ViInt32 configuration,
                                           ViInt32 mainDACValues[], ViInt32 gainDACValues[],
                                           ViInt32 offsetDACValues[], ViReal64 measuredOutputs[]) {
    return run(vi, [&](SimSession& s) {
        need(mainDACValues, "main DAC values", "mainDACValues");
        need(gainDACValues, "gain DAC values", "gainDACValues");
        need(offsetDACValues, "offset DAC values", "offsetDACValues");
        need(measuredOutputs, "measured outputs", "measuredOutputs");
        // The output is fitted against the main DAC code, and both slope and intercept are stored
        // under the preamp keys.
        auto [gain, offset] = line(mainDACValues[0], measuredOutputs[0], mainDACValues[1], measuredOutputs[1]);
        std::string k = chKey(s, channelName) + ".cfg" + std::to_string(configuration);
        setConstant(s, k + ".preamp_gain", gain);
        setConstant(s, k + ".preamp_gain_offset", offset);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_CalAdjustMainPathPostAmpGainAndOffset(ViSession vi, ViConstString channelName,
                                                     ViInt32 configuration, ViInt32 mainDACValues[],
                                                     ViInt32 gainDACValues[], ViInt32 offsetDACValues[],
                                                     ViReal64 measuredOutputs[]) {
    return run(vi, [&](SimSession& s) {
        need(mainDACValues, "main DAC values", "mainDACValues");
        need(gainDACValues, "gain DAC values", "gainDACValues");
        need(offsetDACValues, "offset DAC values", "offsetDACValues");
        need(measuredOutputs, "measured outputs", "measuredOutputs");
        // The same fit as the preamp gain, stored under the channel and configuration's plain gain
        // and offset keys.
        auto [gain, offset] = line(mainDACValues[0], measuredOutputs[0], mainDACValues[1], measuredOutputs[1]);
        std::string k = chKey(s, channelName) + ".cfg" + std::to_string(configuration);
        setConstant(s, k + ".gain", gain);
        setConstant(s, k + ".offset", offset);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_CalAdjustDirectPathGain(ViSession vi, ViConstString channelName, ViInt32 mainDACValues[],
                                       ViInt32 gainDACValues[], ViReal64 measuredOutputs[]) {
    return run(vi, [&](SimSession& s) {
        need(mainDACValues, "main DAC values", "mainDACValues");
        need(gainDACValues, "gain DAC values", "gainDACValues");
        need(measuredOutputs, "measured outputs", "measuredOutputs");
        // The direct path has no configuration argument, so its keys are per channel only, for
        // example "ch0.direct.gain".
        auto [gain, offset] = line(mainDACValues[0], measuredOutputs[0], mainDACValues[1], measuredOutputs[1]);
        setConstant(s, chKey(s, channelName) + ".direct.gain", gain);
        setConstant(s, chKey(s, channelName) + ".direct.offset", offset);
        return VI_SUCCESS;
    });
}

static ViStatus impedance(ViSession vi, ViConstString channelName, ViInt32 configuration, ViReal64 load,
                          ViReal64 source, ViReal64 across, const char* path) {
    return run(vi, [&](SimSession& s) {
        // The conditions are negated so that NaN arguments also fail. Source equal to across is
        // allowed and gives an impedance of 0.
        if (!(load > 0.0) || !(across > 0.0) || !(source >= across))
            fail(kErrInvalidValue,
                 "The load must be positive and the voltage across it positive and no larger "
                 "than the source voltage.",
                 {Detail::explanation("kAuxTermSimLoadVoltage"),
                  Detail::of("kUsageTypeLoadImpedance", formatReal(load)),
                  Detail::of("kUsageTypeSourceVoltage", formatReal(source)),
                  Detail::of("kUsageTypeLoadVoltage", formatReal(across))});
        std::string k = chKey(s, channelName) + "." + path + ".cfg" + std::to_string(configuration);
        // This is the source impedance of a voltage divider. For example, a 50-ohm load, 2 V at
        // the source and 1 V across the load give 50 * (2 - 1) / 1 = 50 ohms.
        setConstant(s, k + ".impedance", load * (source - across) / across);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_CalAdjustMainPathOutputImpedance(ViSession vi, ViConstString channelName,
                                                ViInt32 configuration, ViReal64 loadImpedance,
                                                ViReal64 measuredSourceVoltage,
                                                ViReal64 measuredVoltageAcrossLoad) {
    return impedance(vi, channelName, configuration, loadImpedance, measuredSourceVoltage,
                     measuredVoltageAcrossLoad, "main");
}

ViStatus Tovar_CalAdjustDirectPathOutputImpedance(ViSession vi, ViConstString channelName,
                                                  ViInt32 configuration, ViReal64 loadImpedance,
                                                  ViReal64 measuredSourceVoltage,
                                                  ViReal64 measuredVoltageAcrossLoad) {
    return impedance(vi, channelName, configuration, loadImpedance, measuredSourceVoltage,
                     measuredVoltageAcrossLoad, "direct");
}

ViStatus Tovar_CalAdjustOscillatorFrequency(ViSession vi, ViReal64 desiredFrequencyInHz,
                                            ViReal64 measuredFrequencyInHz) {
    return run(vi, [&](SimSession& s) {
        // The negated comparisons also reject NaN.
        if (!(desiredFrequencyInHz > 0.0) || !(measuredFrequencyInHz > 0.0))
            fail(kErrInvalidValue, "Both frequencies must be positive.",
                 {Detail::explanation("kAuxTermSimFrequenciesPositive"),
                  Detail::of("kUsageTypeDesiredFrequency", formatReal(desiredFrequencyInHz)),
                  Detail::of("kUsageTypeMeasuredFrequency", formatReal(measuredFrequencyInHz))});
        // For example, desired 10 MHz and measured 10.005 MHz give a ratio of about 0.9995. That
        // is 500 ppm off, so it passes the 1e-3 limit.
        double ratio = desiredFrequencyInHz / measuredFrequencyInHz;
        if (std::fabs(ratio - 1.0) > 1e-3)
            fail(kErrInvalidValue,
                 "The measured frequency is more than 1000 ppm from the desired one.",
                 {Detail::explanation("kAuxTermSimFrequencyTooFar"),
                  Detail::of("kUsageTypeDesiredFrequency", formatReal(desiredFrequencyInHz)),
                  Detail::of("kUsageTypeMeasuredFrequency", formatReal(measuredFrequencyInHz))});
        // This key has no channel, so it applies to the whole session's device.
        setConstant(s, "oscillator.correction", ratio);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_CalAdjustADC(ViSession vi, ViConstString channelName, ViInt32 configuration,
                            ViReal64 voltagesMeasuredExternally[], ViReal64 voltagesMeasuredWithCalADC[]) {
    return run(vi, [&](SimSession& s) {
        need(voltagesMeasuredExternally, "external measurements", "voltagesMeasuredExternally");
        need(voltagesMeasuredWithCalADC, "cal ADC measurements", "voltagesMeasuredWithCalADC");
        // The external reading is fitted as a function of the cal ADC reading, so gain and offset
        // convert cal ADC volts into externally measured volts.
        auto [gain, offset] = line(voltagesMeasuredWithCalADC[0], voltagesMeasuredExternally[0],
                                   voltagesMeasuredWithCalADC[1], voltagesMeasuredExternally[1]);
        std::string k = chKey(s, channelName) + ".adc.cfg" + std::to_string(configuration);
        setConstant(s, k + ".gain", gain);
        setConstant(s, k + ".offset", offset);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_CalAdjustCalADC(ViSession vi, ViReal64 voltagesMeasuredExternally[],
                               ViReal64 voltagesMeasuredWithCalADC[]) {
    return run(vi, [&](SimSession& s) {
        need(voltagesMeasuredExternally, "external measurements", "voltagesMeasuredExternally");
        need(voltagesMeasuredWithCalADC, "cal ADC measurements", "voltagesMeasuredWithCalADC");
        // These global keys are the ones Tovar_ReadCalADC applies once they are committed.
        auto [gain, offset] = line(voltagesMeasuredWithCalADC[0], voltagesMeasuredExternally[0],
                                   voltagesMeasuredWithCalADC[1], voltagesMeasuredExternally[1]);
        setConstant(s, "caladc.gain", gain);
        setConstant(s, "caladc.offset", offset);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_CalAdjustFlatness(ViSession vi, ViConstString channelName, ViInt32 configuration,
                                 ViReal64 requestedAmplitude, ViReal64 frequencies[],
                                 ViReal64 measuredAmplitudes[], ViInt32 numberOfMeasurements) {
    return run(vi, [&](SimSession& s) {
        // The count is checked before the arrays, so a bad count is reported even when the arrays
        // are null.
        if (numberOfMeasurements < 1 || numberOfMeasurements > 1024)
            fail(kErrInvalidValue, "Flatness takes 1 to 1024 measurements.",
                 {Detail::explanation("kAuxTermSimFlatnessCount"),
                  Detail::of("kUsageTypeValue", std::to_string(numberOfMeasurements)),
                  Detail::of("kUsageTypeMinimum", "1"), Detail::of("kUsageTypeMaximum", "1024")});
        need(frequencies, "frequencies", "frequencies");
        need(measuredAmplitudes, "measured amplitudes", "measuredAmplitudes");
        if (!(requestedAmplitude > 0.0))
            fail(kErrInvalidValue, "The requested amplitude must be positive.",
                 {Detail::explanation("kAuxTermSimAmplitudePositive"),
                  Detail::of("kUsageTypeValue", formatReal(requestedAmplitude))});
        std::string k = chKey(s, channelName) + ".flatness.cfg" + std::to_string(configuration);
        // The amplitudes are validated one by one. If measurement i fails, the corrections for 0
        // to i-1 are already pending.
        for (ViInt32 i = 0; i < numberOfMeasurements; ++i) {
            if (!(measuredAmplitudes[i] > 0.0))
                fail(kErrInvalidValue,
                     "Measured amplitude " + std::to_string(i) + " is not positive.",
                     {Detail::explanation("kAuxTermSimMeasuredAmplitudeNotPositive"),
                      Detail::of("kUsageTypeMeasurementIndex", std::to_string(i)),
                      Detail::of("kUsageTypeValue", formatReal(measuredAmplitudes[i]))});
            char f[32];
            // %.0f rounds to whole hertz, so 1000.4 becomes "1000Hz". Two frequencies that round
            // alike share a key, and the later one wins.
            std::snprintf(f, sizeof f, "%.0f", frequencies[i]);
            // The stored correction is requested over measured. For example, 1.0 V requested and
            // 0.8 V measured gives 1.25.
            setConstant(s, k + "." + f + "Hz", requestedAmplitude / measuredAmplitudes[i]);
        }
        return VI_SUCCESS;
    });
}

// Self-calibration works on any session and writes its time and temperature straight to the store,
// with no commit step.
ViStatus Tovar_SelfCal(ViSession vi) {
    return run(vi, [&](SimSession& s) {
        if (s.instrument().generating())
            fail(kErrNotConfigurable,
                 "Self-calibration cannot run while the generator is generating.",
                 {Detail::explanation("kAuxTermSimSelfCalWhileGenerating")});
        CalStore().update(serialOf(s), [&](CalRecord& r) {
            r.selfCalTime = CalTime::now();
            r.selfCalTemp = kSimTemperature;
            return true;
        });
        return VI_SUCCESS;
    });
}

// Always reports support, on any valid session.
ViStatus Tovar_GetSelfCalSupported(ViSession vi, ViBoolean* selfCalSupported) {
    return run(vi, [&](SimSession&) {
        need(selfCalSupported, "output", "selfCalSupported");
        *selfCalSupported = VI_TRUE;
        return VI_SUCCESS;
    });
}

ViStatus Tovar_GetSelfCalLastDateAndTime(ViSession vi, ViInt32* year, ViInt32* month, ViInt32* day,
                                         ViInt32* hour, ViInt32* minute) {
    return run(vi, [&](SimSession& s) {
        // The time is read from the committed store record, so pending external calibration state
        // is not reflected.
        outputDate(CalStore().read(serialOf(s)).selfCalTime, year, month, day, hour, minute);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_GetExtCalLastDateAndTime(ViSession vi, ViInt32* year, ViInt32* month, ViInt32* day,
                                        ViInt32* hour, ViInt32* minute) {
    return run(vi, [&](SimSession& s) {
        outputDate(CalStore().read(serialOf(s)).extCalTime, year, month, day, hour, minute);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_GetSelfCalLastTemp(ViSession vi, ViReal64* temp) {
    return run(vi, [&](SimSession& s) {
        need(temp, "temperature output", "temp");
        *temp = CalStore().read(serialOf(s)).selfCalTemp;
        return VI_SUCCESS;
    });
}

ViStatus Tovar_GetExtCalLastTemp(ViSession vi, ViReal64* temp) {
    return run(vi, [&](SimSession& s) {
        need(temp, "temperature output", "temp");
        *temp = CalStore().read(serialOf(s)).extCalTemp;
        return VI_SUCCESS;
    });
}

// The interval is a fixed 24 months.
ViStatus Tovar_GetExtCalRecommendedInterval(ViSession vi, ViInt32* months) {
    return run(vi, [&](SimSession&) {
        need(months, "interval output", "months");
        *months = 24;
        return VI_SUCCESS;
    });
}

ViStatus Tovar_SetCalUserDefinedInfo(ViSession vi, ViConstString info) {
    return run(vi, [&](SimSession& s) {
        need(info, "information text", "info");
        SessionExtras& e = extCalSession(s);
        // The length is counted in bytes up to the NUL, and is checked only after the
        // external-calibration check.
        if (std::strlen(info) > static_cast<std::size_t>(kCalUserInfoMaxSize))
            fail(kErrInvalidValue,
                 "The user-defined information holds " + std::to_string(std::strlen(info)) +
                     " characters; at most " + std::to_string(kCalUserInfoMaxSize) + " are kept.",
                 {Detail::explanation("kAuxTermSimUserInfoTooLong"),
                  Detail::of("kUsageTypeValue", std::to_string(std::strlen(info))),
                  Detail::of("kUsageTypeMaximum", std::to_string(kCalUserInfoMaxSize))});
        // The text stays pending until closeExtCal commits it.
        e.pendingUserInfo = info;
        e.userInfoPending = true;
        return VI_SUCCESS;
    });
}

// `info` must hold GetCalUserDefinedInfoMaxSize characters plus the terminating NUL.
ViStatus Tovar_GetCalUserDefinedInfo(ViSession vi, ViString info) {
    // This works on any session. Text pending in an external calibration session takes precedence
    // over the stored text.
    return run(vi, [&](SimSession& s) {
        need(info, "information buffer", "info");
        SessionExtras& e = extrasOf(s);
        std::string text = e.userInfoPending ? e.pendingUserInfo : CalStore().read(serialOf(s)).userInfo;
        // Stored text longer than the limit is cut to the limit. memcpy then copies the text plus
        // its NUL, at most kCalUserInfoMaxSize + 1 bytes.
        text.resize(std::min<std::size_t>(text.size(), kCalUserInfoMaxSize));
        std::memcpy(info, text.c_str(), text.size() + 1);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_GetCalUserDefinedInfoMaxSize(ViSession vi, ViInt32* infoSize) {
    return run(vi, [&](SimSession&) {
        need(infoSize, "size output", "infoSize");
        *infoSize = kCalUserInfoMaxSize;
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ReadCurrentTemperature(ViSession vi, ViReal64* temperature) {
    return run(vi, [&](SimSession&) {
        need(temperature, "temperature output", "temperature");
        *temperature = kSimTemperature;
        return VI_SUCCESS;
    });
}

// The cal ADC reads 0 V on every input in simulation; a calibrated read applies the
// committed cal ADC constants.
ViStatus Tovar_ReadCalADC(ViSession vi, ViInt32 numberOfReadsToAverage, ViBoolean returnCalibratedValue,
                          ViReal64* calADCValue) {
    // numberOfReadsToAverage is only validated. The reading starts at 0 V, so a calibrated read
    // returns the committed offset (for example 0.002 gives 0.002). Missing constants default to
    // gain 1 and offset 0.
    return run(vi, [&](SimSession& s) {
        need(calADCValue, "value output", "calADCValue");
        if (numberOfReadsToAverage < 1)
            fail(kErrInvalidValue, "The number of reads to average must be at least 1.",
                 {Detail::explanation("kAuxTermSimReadsToAverage"),
                  Detail::of("kUsageTypeValue", std::to_string(numberOfReadsToAverage)),
                  Detail::of("kUsageTypeMinimum", "1")});
        double raw = 0.0;
        if (returnCalibratedValue) {
            CalRecord r = CalStore().read(serialOf(s));
            auto g = r.constants.find("caladc.gain");
            auto o = r.constants.find("caladc.offset");
            raw = raw * (g != r.constants.end() ? g->second : 1.0) + (o != r.constants.end() ? o->second : 0.0);
        }
        *calADCValue = raw;
        return VI_SUCCESS;
    });
}

ViStatus Tovar_WriteBinary16AnalogStaticValue(ViSession vi, ViConstString channelName, ViInt16 value) {
    return run(vi, [&](SimSession& s) {
        // The order is the channel name, then the generating state, then the external-calibration
        // check. The value is stored as a double in the pending map under "ch<N>.static_code".
        int ch = s.channelIndex(channelName);
        if (s.instrument().generating())
            fail(kErrNotConfigurable,
                 "A static value cannot be written while the generator is generating.",
                 {Detail::explanation("kAuxTermSimStaticWhileGenerating")});
        extCalSession(s);
        extrasOf(s).pendingConstants["ch" + std::to_string(ch) + ".static_code"] = value;
        return VI_SUCCESS;
    });
}

}  // extern "C"

// ---- Script parser without a session ------------------------------------------------------

namespace nTOVAR240 {

// value 0: per script, its name and the waveforms it generates (each once, in order of use);
// value 1: per script, its name and the script triggers it uses ("ScriptTrigger<N>").
// A syntax error returns its status with one entry {"error", {line, column, message}}.
// Another value returns IVI_ERROR_INVALID_VALUE and writes nothing.
TOVAR_EXPORT long Tovar_parseScript(
    std::uint32_t value, const std::string& script,
    std::vector<std::pair<std::wstring, std::vector<std::wstring>>>& entries) {
    // widen copies each byte as one wide character, with no multibyte decoding.
    auto widen = [](const std::string& s) { return std::wstring(s.begin(), s.end()); };
    // The check comes before the clear, so an invalid value leaves the caller's entries as they
    // were.
    if (value > 1) return IVI_ERROR_INVALID_VALUE;
    entries.clear();
    try {
        // There is one entry per parsed script, in the order parseScripts returns them. A script
        // with no waveforms or triggers still gets an entry, with an empty list.
        for (const Script& s : parseScripts(script)) {
            std::vector<std::wstring> items;
            if (value == 0) {
                for (const std::string& w : s.waveforms()) items.push_back(widen(w));
            } else {
                for (int t : s.triggers()) items.push_back(L"ScriptTrigger" + std::to_wstring(t));
            }
            entries.emplace_back(widen(s.name), std::move(items));
        }
    } catch (const ScriptSyntaxError& e) {
        // Entries added before the throw are discarded, so the result holds only the error entry.
        entries.clear();
        entries.emplace_back(L"error", std::vector<std::wstring>{std::to_wstring(e.line()),
                                                                 std::to_wstring(e.column()),
                                                                 widen(e.detail())});
        // The status comes from the syntax error itself, not from IVI_ERROR_INVALID_VALUE.
        return e.status();
    }
    return VI_SUCCESS;
}

}  // namespace nTOVAR240
