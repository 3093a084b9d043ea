// External calibration sessions: opening one (password, exclusive use of the device),
// closing it with commit or abort, the password, earlier constants and user information.
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Calibration.h"
#include "ErrorLanguage.h"
#include "ExportGuard.h"
#include "ExportHelpers.h"
#include "OpenSessions.h"
#include "SessionExtras.h"
#include "SimExtraStatus.h"
#include "SimSession.h"
#include "Tovar.h"
#include "TovarSim.h"
#include "platform/Files.h"
#include "platform/Process.h"

using namespace simbackend;
using namespace simbackend::exports;

namespace {

// The calling thread's error information, replacing what an earlier call left there (the
// calibration exports report there when no session outlives the call).
void reportThreadError(ViStatus status, const std::string& text) {
    Ivi_SetErrorInfo(0, VI_TRUE, status, 0, text.c_str());
}

// Held while an external calibration session is checked for and registered, so that the
// check and the registration are one step for every process and thread. Keyed by the
// device's serial: two resource names of one device share the lock.
class DeviceClaim {
public:
    DeviceClaim(const std::string& registryDir, const std::string& serial) {
        platform::createDirectories(registryDir);
        std::string path = registryDir + "/extcal-" + calDeviceKey(serial) + ".lock";
        std::string error;
        if (!lock_.open(path, &error) || !lock_.lock(&error))
            fail(kErrCannotOpenFile,
                 "The external calibration lock " + path + " of device " + serial +
                     " cannot be taken: " + error +
                     "; without it the session could not be exclusive.",
                 {Detail::explanation("kAuxTermSimCalLockNotTaken"),
                  Detail::of("kUsageTypeFile", path), Detail::of("kUsageTypeDevice", serial),
                  Detail::of("kUsageTypeSystemError", error)});
    }

private:
    platform::FileLock lock_;
};

// The pending state of an external calibration whose commit failed, by device serial,
// until a later session on the device in this process commits or aborts it.
struct KeptCalibration {
    std::map<std::string, double> constants;
    bool constantsPending = false;
    std::string userInfo;
    bool userInfoPending = false;
};

std::mutex gKeptMutex;

std::map<std::string, KeptCalibration>& keptCalibrations() {
    static auto* kept = new std::map<std::string, KeptCalibration>;
    return *kept;
}

// The sessions of `open` on the device `serial`, whatever resource name they were opened by.
std::vector<OpenSessionEntry> sessionsOnDevice(const std::vector<OpenSessionEntry>& open,
                                               const std::string& serial) {
    std::map<std::string, std::string> serialOfResource;
    std::vector<OpenSessionEntry> out;
    for (const OpenSessionEntry& e : open) {
        auto it = serialOfResource.find(e.resource);
        if (it == serialOfResource.end())
            it = serialOfResource.emplace(e.resource, calSerialOf(e.resource)).first;
        if (it->second == serial) out.push_back(e);
    }
    return out;
}

ViStatus initExtCal(ViRsrc resourceName, ViConstString password, ViSession* newVi) {
    // No session yet: the texts are in English.
    auto nullArgument = [](const char* param) {
        reportError(0, IVI_ERROR_NULL_POINTER,
                    describeDetails(IVI_ERROR_NULL_POINTER,
                                    {Detail::explanation("kAuxTermSimCallNullArgument"),
                                     Detail::of("kUsageTypeSimArgumentName", param)},
                                    0));
        return IVI_ERROR_NULL_POINTER;
    };
    if (newVi == nullptr) return nullArgument("newVi");
    *newVi = 0;
    if (password == nullptr) return nullArgument("password");
    std::string resource = resourceName != nullptr ? resourceName : "";
    std::string serial = calSerialOf(resource);
    ViSession vi = 0;
    try {
        OpenSessionRegistry registry;
        DeviceClaim claim(registry.directory(), serial);
        // The device must be free of sessions in other processes and of another
        // calibration session in this one.
        std::vector<OpenSessionEntry> open = sessionsOnDevice(registry.list(""), serial);
        for (const OpenSessionEntry& e : open) {
            if (e.pid != platform::processId())
                fail(kErrDeviceReserved,
                     "Device \"" + resource + "\" (serial " + serial +
                         ") has a session open in process " + std::to_string(e.pid) +
                         "; an external calibration needs it to itself.",
                     {Detail::explanation("kAuxTermSimCalDeviceOpenElsewhere"),
                      Detail::of("kUsageTypeResourceName", resource),
                      Detail::of("kUsageTypeDevice", serial),
                      Detail::of("kUsageTypeSimProcessId", std::to_string(e.pid))});
            if (e.extCal)
                fail(kErrDeviceReserved,
                     "Device \"" + resource + "\" (serial " + serial +
                         ") already has an external calibration session (" +
                         std::to_string(e.session) + ") in this process.",
                     {Detail::explanation("kAuxTermSimCalSessionAlreadyOpen"),
                      Detail::of("kUsageTypeResourceName", resource),
                      Detail::of("kUsageTypeDevice", serial),
                      Detail::of("kUsageTypeSimSessionHandle", std::to_string(e.session))});
        }
        CalRecord record = CalStore().read(serial);
        bool ok = record.passwordHash.empty() ? std::string(password) == factoryCalPassword()
                                              : verifyCalPassword(password, record.passwordHash);
        if (!ok)
            fail(kErrCalPassword,
                 "The external calibration password for device \"" + resource + "\" (serial " +
                     serial + ") is not correct.",
                 {Detail::explanation("kAuxTermSimCalPasswordWrong"),
                  Detail::of("kUsageTypeResourceName", resource),
                  Detail::of("kUsageTypeDevice", serial)});
        // This process's own sessions on the device end, through the driver when it handed
        // its close function over, so that it forgets them too.
        TovarCloseFunctionPointer driverClose = TovarSim_DriverCloseFunction();
        for (const OpenSessionEntry& e : open) {
            ViSession other = static_cast<ViSession>(e.session);
            if (findSession(other) == nullptr) continue;
            if (driverClose == nullptr || driverClose(other) < 0) Tovar_close(other);
        }
        ViStatus st = Tovar_init(resourceName, VI_FALSE, VI_FALSE, &vi);
        if (st < 0) return st;
        SessionRef s = findSession(vi);
        SessionExtras& e = extrasOf(*s);
        e.extCal = true;
        e.calSerial = serial;
        // Without its entry other processes would not see the session: no session then.
        registry.add(vi, resource, s->model().name, true);
        std::lock_guard<std::mutex> lock(gKeptMutex);
        auto kept = keptCalibrations().find(serial);
        if (kept != keptCalibrations().end()) {
            e.pendingConstants = kept->second.constants;
            e.calPending = kept->second.constantsPending;
            e.pendingUserInfo = kept->second.userInfo;
            e.userInfoPending = kept->second.userInfoPending;
        }
        *newVi = vi;
        return st;
    } catch (const SimError& e) {
        // In the language of the session, once there is one.
        std::string text = describeFailure(e, vi != 0 ? sessionLanguage(vi) : 0);
        if (vi != 0) Tovar_close(vi);
        reportThreadError(e.status(), text);
        return e.status();
    }
}

ViStatus closeExtCal(ViSession vi, ViInt32 action) {
    std::string failure;
    ViStatus st = run(vi, [&](SimSession& s) {
        try {
            SessionExtras& e = extCalSession(s);
            if (action != TOVAR_VAL_EXT_CAL_COMMIT && action != TOVAR_VAL_EXT_CAL_ABORT)
                fail(kErrInvalidValue,
                     "Action " + std::to_string(action) +
                         " is neither TOVAR_VAL_EXT_CAL_COMMIT (1) nor "
                         "TOVAR_VAL_EXT_CAL_ABORT (0); the new constants were discarded.",
                     {Detail::explanation("kAuxTermSimCalCloseAction"),
                      Detail::of("kUsageTypeValue", std::to_string(action))});
            if (action == TOVAR_VAL_EXT_CAL_COMMIT) {
                try {
                    CalStore().update(e.calSerial, [&](CalRecord& r) {
                        if (e.calPending) {
                            r.previous = r.constants;
                            for (const auto& [k, v] : e.pendingConstants) r.constants[k] = v;
                        }
                        if (e.userInfoPending) r.userInfo = e.pendingUserInfo;
                        r.extCalTime = CalTime::now();
                        r.extCalTemp = kSimTemperature;
                        return true;
                    });
                } catch (const SimError& err) {
                    {
                        std::lock_guard<std::mutex> lock(gKeptMutex);
                        keptCalibrations()[e.calSerial] = {e.pendingConstants, e.calPending,
                                                           e.pendingUserInfo, e.userInfoPending};
                    }
                    // The store's own details, then what became of the constants (a
                    // labelled detail: the translator joins sentences without a break).
                    std::vector<Detail> details = err.details();
                    if (details.empty())
                        details.push_back(Detail::of("kUsageTypeSystemError", err.what()));
                    details.push_back(
                        Detail::of("kUsageTypeSimConstantsKeptForDevice", e.calSerial));
                    fail(err.status(),
                         std::string(err.what()) +
                             " The new calibration constants are kept in this process: "
                             "open an external calibration session on device " +
                             e.calSerial + " again and commit to retry.",
                         std::move(details));
                }
            }
            std::lock_guard<std::mutex> lock(gKeptMutex);
            keptCalibrations().erase(e.calSerial);
        } catch (const SimError& err) {
            failure = describeFailure(err, sessionLanguage(vi));
            throw;
        }
        return VI_SUCCESS;
    });
    // The session ends whatever the outcome: the driver forgets the handle of a
    // failed close too, so a session kept here could never be closed again. The
    // failure is then reported for the thread, where it outlives the session.
    if (findSession(vi) != nullptr) {
        ViStatus closed = Tovar_close(vi);
        if (st >= 0) st = closed;
    }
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
    ViStatus st = initExtCal(resourceName, password, newVi);
    if (st < 0 && errorMessageSize > 0 && errorMessage != nullptr) {
        ViStatus code = 0;
        Tovar_GetError(0, &code, errorMessageSize, errorMessage);
    }
    return st;
}

ViStatus FD_Tovar_CloseExtCal(ViSession vi, ViInt32 action, ViInt32 errorMessageSize,
                              ViChar errorMessage[]) {
    ViStatus st = closeExtCal(vi, action);
    if (st < 0 && errorMessageSize > 0 && errorMessage != nullptr) {
        ViStatus code = 0;
        Tovar_GetError(0, &code, errorMessageSize, errorMessage);
    }
    return st;
}

ViStatus Tovar_ChangeExtCalPassword(ViSession vi, ViConstString oldPassword,
                                    ViConstString newPassword) {
    return run(vi, [&](SimSession& s) {
        need(oldPassword, "old password", "oldPassword");
        need(newPassword, "new password", "newPassword");
        SessionExtras& e = extCalSession(s);
        if (*newPassword == '\0')
            fail(kErrInvalidValue, "The new password is empty.",
                 {Detail::explanation("kAuxTermSimNewPasswordEmpty")});
        bool ok = true;
        const std::string hash = hashCalPassword(newPassword);  // slow: before the store lock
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

ViStatus Tovar_RestoreLastExtCalConstants(ViSession vi) {
    return run(vi, [&](SimSession& s) {
        SessionExtras& e = extCalSession(s);
        CalRecord r = CalStore().read(e.calSerial);
        if (r.previous.empty())
            fail(kErrInvalidValue,
                 "Device " + e.calSerial + " has no earlier external calibration to restore.",
                 {Detail::explanation("kAuxTermSimNoEarlierCalibration"),
                  Detail::of("kUsageTypeDevice", e.calSerial)});
        e.pendingConstants = r.previous;
        e.calPending = true;
        return VI_SUCCESS;
    });
}

ViStatus Tovar_SetCalUserDefinedInfo(ViSession vi, ViConstString info) {
    return run(vi, [&](SimSession& s) {
        need(info, "information text", "info");
        SessionExtras& e = extCalSession(s);
        if (std::strlen(info) > static_cast<std::size_t>(kCalUserInfoMaxSize))
            fail(kErrInvalidValue,
                 "The user-defined information holds " + std::to_string(std::strlen(info)) +
                     " characters; at most " + std::to_string(kCalUserInfoMaxSize) + " are kept.",
                 {Detail::explanation("kAuxTermSimUserInfoTooLong"),
                  Detail::of("kUsageTypeValue", std::to_string(std::strlen(info))),
                  Detail::of("kUsageTypeMaximum", std::to_string(kCalUserInfoMaxSize))});
        e.pendingUserInfo = info;
        e.userInfoPending = true;
        return VI_SUCCESS;
    });
}

// `info` must hold GetCalUserDefinedInfoMaxSize characters plus the terminating NUL.
ViStatus Tovar_GetCalUserDefinedInfo(ViSession vi, ViString info) {
    return run(vi, [&](SimSession& s) {
        need(info, "information buffer", "info");
        SessionExtras& e = extrasOf(s);
        std::string text =
            e.userInfoPending ? e.pendingUserInfo : CalStore().read(serialOf(s)).userInfo;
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

}  // extern "C"
