// Session exports: opening (logical names included), closing, reset, identity, the error
// queries, locking, channel names, interchange and coercion records, the plug-in contract
// with the driver and the graphical-environment forms of these entries.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DeviceStore.h"
#include "ErrorLanguage.h"
#include "ExportGuard.h"
#include "ExportHelpers.h"
#include "Family.h"
#include "OpenSessions.h"
#include "SimSession.h"
#include "Tovar.h"
#include "tovarerr/ErrorText.h"
#include "TovarSim.h"

using namespace simbackend;
using namespace simbackend::exports;

namespace {

// Stays null until Tovar_SetCloseFunctionPointer stores a pointer; TovarSim_DriverCloseFunction
// hands back whatever is stored.
TovarCloseFunctionPointer gDriverClose = nullptr;  // the driver's Tovar_close

// All ones until SetFDRTTLSIndex stores an index.
ViUInt32 gTlsIndex = 0xFFFFFFFFu;

// The details that say `vi` is no open session of the simulator.
std::vector<Detail> notASession(ViSession vi) {
    return {Detail::explanation("kAuxTermSimCallNotASession"),
            Detail::of("kUsageTypeSimSessionHandle", std::to_string(vi))};
}

// How the open reached its resource, for failure texts: empty for a plain resource
// name; for a logical name, its name, resolved resource and effective options.
std::string throughLogicalName(bool logical, const std::string& given, const std::string& resource,
                               const std::string& options) {
    // A plain resource name yields an empty string, so a failure text gains nothing after its own
    // sentence.
    if (!logical) return {};
    return " \"" + given + "\" is a logical name of the IVI engine configuration, for resource \"" +
           resource + "\" with the options \"" + options + "\".";
}

// The same as labelled details of a failure.
std::vector<Detail> throughLogicalNameDetails(bool logical, const std::string& given,
                                              const std::string& resource,
                                              const std::string& options) {
    // An empty list lets describeOpenFailure add no labels for a plain resource name.
    if (!logical) return {};
    return {Detail::of("kUsageTypeSimLogicalName", given),
            Detail::of("kUsageTypeResourceName", resource),
            Detail::of("kUsageTypeSimOptionString", options)};
}

// The details of a failed open in the language of the options' DriverSetup (English when
// it names none), followed by how the open reached its resource (labels the failure does
// not show already).
std::string describeOpenFailure(ViSession vi, ViStatus status, std::vector<Detail> details,
                                const std::vector<Detail>& via) {
    // A via detail is appended only when no detail with the same key is already present. If the
    // failure names kUsageTypeResourceName itself, its own value is kept and the via copy is
    // dropped.
    for (const Detail& d : via) {
        bool shown = std::any_of(details.begin(), details.end(),
                                 [&](const Detail& e) { return e.key == d.key; });
        if (!shown) details.push_back(d);
    }
    return describeDetails(status, details, sessionLanguage(vi));
}

// Shared by all three init entries. The stages run in order: output check, name resolution, engine
// session, DriverSetup, device store, model, registration, descriptors, channel names, reset.
// Failures from the engine session onward dispose it again.
ViStatus openSession(ViRsrc resourceName, ViBoolean idQuery, ViBoolean resetDevice,
                     ViConstString options, ViConstString channels, ViSession* newVi) {
    // No session exists yet, so the failure is recorded on session 0 and described with 0 in place
    // of a session's language.
    if (newVi == nullptr) {
        reportError(0, IVI_ERROR_NULL_POINTER,
                    describeDetails(IVI_ERROR_NULL_POINTER,
                                    {Detail::explanation("kAuxTermSimCallNullArgument"),
                                     Detail::of("kUsageTypeSimArgumentName", "newVi")},
                                    0));
        return IVI_ERROR_NULL_POINTER;
    }
    *newVi = 0;
    // A null resource name is treated as an empty one.
    const std::string given = resourceName != nullptr ? resourceName : "";
    // A logical name opens its resource with its options merged with the caller's;
    // the engine resolves it, as for the driver. Other names pass through unchanged.
    ViChar resolvedName[256] = {};
    // Both outputs of the name resolution share a fixed size of 256 characters, the resolved
    // options included.
    ViChar resolvedOptions[256] = {};
    ViBoolean logical = VI_FALSE;
    ViStatus st = Ivi_GetInfoFromResourceName(given.c_str(), options != nullptr ? options : "",
                                              resolvedName, resolvedOptions, &logical);
    if (st < 0) return st;  // the engine's error information names the file, line or item
    const std::string resource = resolvedName;
    const std::string effectiveOptions = resolvedOptions;
    const std::string via =
        throughLogicalName(logical == VI_TRUE, given, resource, effectiveOptions);
    const std::vector<Detail> viaDetails =
        throughLogicalNameDetails(logical == VI_TRUE, given, resource, effectiveOptions);
    ViSession vi = 0;
    // The resolved options, not the caller's, configure the engine session. A failure here returns
    // before the try block, since there is no engine session to dispose yet.
    st = Ivi_SpecificDriverNew("Tovar", effectiveOptions.c_str(), &vi);
    if (st < 0) return st;  // the engine's error information names the wrong item
    // Inside this block, every failure builds its text while vi is still alive, disposes the
    // engine session, removes any registered session, and records the error on session 0.
    try {
        SimSetup setup;
        {
            ViChar text[1024] = {};
            // DriverSetup is read into a 1024-character buffer and parsed before any device
            // lookup, because its model text takes precedence below.
            engineCheck(
                Ivi_GetAttributeViString(vi, "", IVI_ATTR_DRIVER_SETUP, 0, sizeof text, text));
            setup = parseSimSetup(text);
        }
        StoredDevice stored;
        // Without Simulate set, the device store must list the resource and mark it as simulated.
        // Otherwise one of three explanations is chosen: the device is found but not simulated,
        // the device is unlisted, or the store is unreadable.
        if (!Ivi_Simulating(vi)) {
            stored = lookupDevice(resource);
            if (!stored.found || !stored.simulated) {
                // One explanation per case: the translator joins sentences without a break.
                std::vector<Detail> details{
                    Detail::explanation(stored.found ? "kAuxTermSimOpenNoHardware"
                                        : stored.storeError.empty()
                                            ? "kAuxTermSimOpenNoHardwareUnlisted"
                                            : "kAuxTermSimOpenNoHardwareNoStore"),
                    Detail::of("kUsageTypeResourceName", resource)};
                // The system error is added only for the unreadable-store case, the one where
                // storeError is non-empty.
                if (!stored.found && !stored.storeError.empty())
                    details.push_back(Detail::of("kUsageTypeSystemError", stored.storeError));
                fail(kErrResourceNotFound,
                     "No instrument was found at resource \"" + resource +
                         "\": this machine has no generator hardware" +
                         (stored.found ? std::string()
                          : stored.storeError.empty()
                              ? std::string(" and the configuration store does not list it")
                              : " and the configuration store cannot be read (" +
                                    stored.storeError + ")") +
                         ". Open the session with \"Simulate=1\" in the option string, or "
                         "use a device that the configuration store marks as simulated.",
                     std::move(details));
            }
            // Once the store confirms a simulated device, Simulate is forced on so the engine
            // session runs as a simulation.
            engineCheck(Ivi_SetAttributeViBoolean(vi, "", IVI_ATTR_SIMULATE, 0, VI_TRUE));
        } else {
            // With Simulate already on, the store is still consulted, but only to supply a model
            // text; nothing is checked about whether the device was found.
            stored = lookupDevice(resource);
        }
        // The DriverSetup model wins over the stored one. For example, an empty setup model with a
        // stored model text uses the stored text.
        std::string modelText = !setup.modelText.empty() ? setup.modelText : stored.modelText;
        const ModelInfo* model = familyModel(modelText);
        if (model == nullptr) {
            fail(IVI_ERROR_BAD_OPTION_VALUE,
                 "The model \"" + modelText + "\" names no simulated model of this library; " +
                     "models " + familyModelNames() + " are available.",
                 {Detail::explanation("kAuxTermSimOpenUnknownModel"),
                  Detail::of("kUsageTypeModel", modelText),
                  Detail::of("kUsageTypeValidValues", familyModelNames())});
        }
        // The new session is built on the engine session, the chosen model, the setup and the
        // resolved resource. Ownership then moves into the open-session list through addSession,
        // while s keeps a raw pointer for the steps below.
        auto owned = std::make_unique<SimSession>(vi, *model, setup, resource);
        zu::epoch::Guard pin;  // keeps s alive should another thread close the handle
        SimSession* s = owned.get();
        addSession(std::move(owned));
        s->registerWithEngine();
        // What the session was opened on; informational, like the identity texts.
        Ivi_SetAttributeViString(vi, "", IVI_ATTR_IO_RESOURCE_DESCRIPTOR, 0, resource.c_str());
        // Set to the name the caller gave for a logical name, and to an empty string for a plain
        // resource.
        Ivi_SetAttributeViString(vi, "", IVI_ATTR_LOGICAL_NAME, 0,
                                 logical == VI_TRUE ? given.c_str() : "");
        // The channel list is comma-separated, and spaces are trimmed from each end of every name.
        // " CH1 , CH2" checks "CH1" and then "CH2"; a trailing comma, as in "CH1,", also checks an
        // empty name. An unknown name fails the whole open.
        if (channels != nullptr && *channels != '\0') {
            std::string list = channels;
            std::size_t pos = 0;
            while (pos <= list.size()) {
                std::size_t comma = list.find(',', pos);
                std::string name =
                    list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
                // A name of only spaces becomes empty: find_first_not_of gives npos, so the whole
                // name is erased.
                name.erase(0, name.find_first_not_of(' '));
                name.erase(name.find_last_not_of(' ') + 1);
                s->channelIndex(name.c_str());
                // After the last segment, pos moves past the end, which ends the loop.
                pos = comma == std::string::npos ? list.size() + 1 : comma + 1;
            }
        }
        // Reset runs only after the channel names have been accepted.
        if (resetDevice) s->reset();
        (void)idQuery;  // the simulated instrument always answers with its own model
        *newVi = vi;
        // st still holds the status of Ivi_SpecificDriverNew, which is non-negative here and may
        // be a warning.
        return st;
    } catch (const SimError& e) {
        // Described before the engine session, whose DriverSetup names the language, goes.
        std::string text = e.details().empty()
                               ? e.what() + via
                               : describeOpenFailure(vi, e.status(), e.details(), viaDetails);
        // The engine session is disposed, then removed from the session list, and the error is
        // recorded on session 0 because vi no longer exists.
        Ivi_Dispose(vi);
        removeSession(vi);
        reportError(0, e.status(), text);
        return e.status();
    } catch (const EngineError& e) {
        // Engine failures get a general explanation plus the logical-name labels.
        std::string text = describeOpenFailure(
            vi, e.status, {Detail::explanation("kAuxTermSimOpenEngineFailed")}, viaDetails);
        Ivi_Dispose(vi);
        removeSession(vi);
        reportError(0, e.status, text);
        return e.status;
    } catch (const std::exception& e) {
        // Any other exception becomes IVI_ERROR_CANNOT_RECOVER, with the exception's text as an
        // internal-error detail.
        std::string text = describeOpenFailure(vi, IVI_ERROR_CANNOT_RECOVER,
                                               {Detail::explanation("kAuxTermSimOpenFailed"),
                                                Detail::of("kUsageTypeInternalError", e.what())},
                                               viaDetails);
        Ivi_Dispose(vi);
        removeSession(vi);
        reportError(0, IVI_ERROR_CANNOT_RECOVER, text);
        return IVI_ERROR_CANNOT_RECOVER;
    }
}

// Fills the trailing error buffer of a graphical-environment call after a failure.
ViStatus withErrorText(ViStatus st, ViSession vi, ViInt32 size, ViChar* buffer) {
    // Filled only for a failure with a positive size and a non-null buffer. The code written by
    // Tovar_GetError is discarded, because the status is returned as is.
    if (st < 0 && size > 0 && buffer != nullptr) {
        ViStatus code = 0;
        Tovar_GetError(vi, &code, size, buffer);
    }
    return st;
}

}  // namespace

extern "C" {

// ---- Plug-in contract -----------------------------------------------------------------------

TOVAR_EXPORT ViStatus Tovar_SetCloseFunctionPointer(TovarCloseFunctionPointer closeFunction) {
    // Passing null clears the stored pointer.
    gDriverClose = closeFunction;
    return VI_SUCCESS;
}

void SetFDRTTLSIndex(ViUInt32 index) { gTlsIndex = index; }

TovarCloseFunctionPointer TovarSim_DriverCloseFunction(void) { return gDriverClose; }

// Sessions open on a resource in every process (all when the name is empty or null), as
// "pid=<p>,session=<handle>,model=<m>[,extcal=1]" entries separated by ';'.
TOVAR_EXPORT ViStatus Tovar_GetOpenSessionsInformation(ViRsrc resourceName, ViInt32 bufferSize,
                                                       ViChar sessionInfo[], ViInt32* actualSize) {
    std::string info;
    try {
        // An empty or null resource name lists the sessions on every resource.
        info = formatOpenSessions(
            OpenSessionRegistry().list(resourceName != nullptr ? resourceName : ""));
    } catch (const SimError& e) {
        reportError(0, e.status(), describeFailure(e, 0));
        return e.status();
    }
    // The reported size counts the terminating null.
    if (actualSize != nullptr) *actualSize = static_cast<ViInt32>(info.size() + 1);
    // A size query with no buffer succeeds and writes nothing.
    if (bufferSize <= 0 || sessionInfo == nullptr) return VI_SUCCESS;
    // Output is truncated to bufferSize - 1 characters plus a null, still with VI_SUCCESS. For
    // example, 30 characters into a 10-byte buffer leave 9 and a null.
    std::size_t n = std::min<std::size_t>(info.size(), std::size_t(bufferSize) - 1);
    std::memcpy(sessionInfo, info.data(), n);
    sessionInfo[n] = '\0';
    return VI_SUCCESS;
}

ViStatus TovarSim_CaptureTo(ViSession vi, const char* path, ViInt64 samples) {
    return run(vi, [&](SimSession& s) {
        need(path, "capture path", "path");
        // The capture runs first, and the call then returns the session's capture warning status.
        s.capture(path, samples);
        return captureWarningOf(s);
    });
}

// ---- Sessions -------------------------------------------------------------------------------

ViStatus Tovar_init(ViRsrc resourceName, ViBoolean IDQuery, ViBoolean resetDevice,
                    ViSession* newVi) {
    // Opened with empty options and no channel list.
    return openSession(resourceName, IDQuery, resetDevice, "", nullptr, newVi);
}

ViStatus Tovar_InitWithOptions(ViRsrc resourceName, ViBoolean IDQuery, ViBoolean resetDevice,
                               ViConstString optionString, ViSession* newVi) {
    return openSession(resourceName, IDQuery, resetDevice, optionString, nullptr, newVi);
}

ViStatus Tovar_InitializeWithChannels(ViRsrc resourceName, ViConstString channelName,
                                      ViBoolean resetDevice, ViConstString optionString,
                                      ViSession* newVi) {
    // IDQuery is always passed as VI_TRUE; openSession ignores it.
    return openSession(resourceName, VI_TRUE, resetDevice, optionString, channelName, newVi);
}

ViStatus Tovar_close(ViSession vi) {
    // Removed first so no new call can find the handle, while s keeps the session for the abort
    // below.
    SessionRef s = removeSession(vi);
    if (!s) {
        reportError(0, IVI_ERROR_INVALID_SESSION_HANDLE,
                    describeDetails(IVI_ERROR_INVALID_SESSION_HANDLE, notASession(vi), 0));
        return IVI_ERROR_INVALID_SESSION_HANDLE;
    }
    // Under the session's lock: a call still inside the session may be reading the
    // instrument's state.
    Ivi_LockSession(vi, nullptr);
    // Generation stops under the engine lock, so a call still inside the session cannot read the
    // instrument's state while the abort changes it.
    s->instrument().abort();
    Ivi_UnlockSession(vi, nullptr);
    // The engine session refers to our range tables; calls still inside it came
    // through this library and hold the session back until they return.
    return Ivi_Dispose(vi);
}

ViStatus Tovar_reset(ViSession vi) {
    return run(vi, [](SimSession& s) {
        s.reset();
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ResetWithDefaults(ViSession vi) {
    return run(vi, [](SimSession& s) {
        s.reset();
        // The session's own reset runs before the engine applies its default setup.
        return engineCheck(Ivi_ApplyDefaultSetup(s.vi()));
    });
}

ViStatus Tovar_ResetDevice(ViSession vi) { return Tovar_reset(vi); }

ViStatus Tovar_self_test(ViSession vi, ViInt16* testResult, ViChar testMessage[]) {
    return run(vi, [&](SimSession& s) {
        need(testResult, "test result output", "testResult");
        *testResult = 0;
        // 0 means the test passed. The message is copied into the caller's fixed buffer.
        copyFixed("Self test passed (simulated model " + std::string(s.model().name) + ").",
                  testMessage);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_revision_query(ViSession vi, ViChar driverRev[], ViChar instrRev[]) {
    return run(vi, [&](SimSession& s) {
        copyFixed("1.600 (simulated instrument back-end)", driverRev);
        copyFixed(std::string(s.model().name) + " firmware 1.0.0 (simulated)", instrRev);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_error_query(ViSession vi, ViInt32* errorCode, ViChar errorMessage[]) {
    return run(vi, [&](SimSession& s) {
        need(errorCode, "error code output", "errorCode");
        std::int32_t code = 0;
        std::string text;
        // When no instrument error is queued, the code stays 0 and the text is "No error.".
        if (!s.instrument().popError(code, text)) text = "No error.";
        *errorCode = code;
        copyFixed(text, errorMessage);
        return VI_SUCCESS;
    });
}

// The error queries' own failures are returned, described in the outputs that are usable,
// and never recorded: the error information stays for the application to read.
ViStatus Tovar_error_message(ViSession vi, ViStatus statusCode, ViChar message[256]) {
    // A null buffer fails without writing or recording anything.
    if (message == nullptr) return IVI_ERROR_NULL_POINTER;
    // Session 0 is allowed and describes the status without a session. A non-zero handle must
    // belong to an open session.
    if (vi != 0 && findSession(vi) == nullptr) {
        copyFixed(statusText(IVI_ERROR_INVALID_SESSION_HANDLE), message);
        return IVI_ERROR_INVALID_SESSION_HANDLE;
    }
    copyFixed(statusTextIn(vi, statusCode), message);
    return VI_SUCCESS;
}

ViStatus Tovar_GetError(ViSession vi, ViStatus* errorCode, ViInt32 bufferSize,
                        ViChar description[]) {
    // The argument checks run in order: negative size, then null buffer with a positive size, then
    // unknown session. The first that applies is the one reported.
    ViStatus own = VI_SUCCESS;
    std::vector<Detail> why;
    if (bufferSize < 0) {
        own = IVI_ERROR_INVALID_VALUE;
        why = {Detail::explanation("kAuxTermSimCallBufferSizeNegative"),
               Detail::of("kUsageTypeValue", std::to_string(bufferSize))};
    } else if (bufferSize > 0 && description == nullptr) {
        own = IVI_ERROR_NULL_POINTER;
        why = {Detail::explanation("kAuxTermSimCallNullArgument"),
               Detail::of("kUsageTypeSimArgumentName", "description")};
    } else if (vi != 0 && findSession(vi) == nullptr) {
        own = IVI_ERROR_INVALID_SESSION_HANDLE;
        why = notASession(vi);
    }
    // A failure of this query itself is described in the outputs but leaves the engine's error
    // information untouched.
    if (own != VI_SUCCESS) {
        if (errorCode != nullptr) *errorCode = own;
        if (bufferSize > 0 && description != nullptr)
            copyText(tovarerr::joinDescription(statusText(own), describeDetails(own, why, 0)),
                     bufferSize, description);
        return own;
    }
    ViStatus primary = 0, secondary = 0;
    ViChar elaboration[1024] = {};
    // Reading the IVI error information takes it away, which is why the size query below puts it
    // back.
    ViStatus st = Ivi_GetErrorInfo(vi, &primary, &secondary, sizeof elaboration, elaboration);
    if (st < 0) return st;
    // Base description, secondary and elaboration separated by blank lines, as the driver
    // joins its own; the elaboration is already in the session's code page.
    std::string text;
    // With no primary error, the text stays empty.
    if (primary != VI_SUCCESS) {
        text = statusTextIn(vi, primary);
        if (secondary != VI_SUCCESS)
            text = tovarerr::joinDescription(text, statusTextIn(vi, secondary));
        text = tovarerr::joinDescription(text, elaboration);
    }
    if (errorCode != nullptr) *errorCode = primary;
    if (bufferSize == 0) {
        // Nothing pending: size 0, nothing written. Otherwise a size query leaves the
        // error information in place.
        if (primary == VI_SUCCESS && text.empty()) return VI_SUCCESS;
        Ivi_SetErrorInfo(vi, VI_TRUE, primary, secondary, elaboration[0] ? elaboration : nullptr);
        // The returned size includes the terminating null; for example, a 57-character text
        // returns 58.
        return static_cast<ViStatus>(text.size() + 1);
    }
    try {
        return copyText(text, bufferSize, description);
    } catch (const SimError& e) {
        return e.status();
    }
}

ViStatus Tovar_ClearError(ViSession vi) { return Ivi_ClearErrorInfo(vi); }

ViStatus Tovar_LockSession(ViSession vi, ViBoolean* callerHasLock) {
    // Only sessions opened through this library can be locked or unlocked here.
    if (findSession(vi) == nullptr) return IVI_ERROR_INVALID_SESSION_HANDLE;
    return Ivi_LockSession(vi, callerHasLock);
}

ViStatus Tovar_UnlockSession(ViSession vi, ViBoolean* callerHasLock) {
    if (findSession(vi) == nullptr) return IVI_ERROR_INVALID_SESSION_HANDLE;
    return Ivi_UnlockSession(vi, callerHasLock);
}

ViStatus Tovar_GetChannelName(ViSession vi, ViInt32 index, ViInt32 bufferSize, ViChar name[]) {
    return run(vi, [&](SimSession& s) {
        // The index is 1-based and checked against the model's channel count, while channelName
        // takes a 0-based index, so index 1 reads channelName(0).
        if (index < 1 || index > s.model().channels) {
            fail(IVI_ERROR_INVALID_VALUE,
                 "The channel index " + std::to_string(index) + " is outside 1 to " +
                     std::to_string(s.model().channels) + ".",
                 {Detail::explanation("kAuxTermSimChannelIndexOutside"),
                  Detail::of("kUsageTypeValue", std::to_string(index)),
                  Detail::of("kUsageTypeMinimum", "1"),
                  Detail::of("kUsageTypeMaximum", std::to_string(s.model().channels))});
        }
        return copyText(s.channelName(index - 1), bufferSize, name);
    });
}

ViStatus Tovar_GetNextInterchangeWarning(ViSession vi, ViInt32 bufferSize, ViChar warnString[]) {
    return run(vi, [&](SimSession&) {
        // run only confirms that the session exists; the engine does the work on the same handle.
        return engineCheck(Ivi_GetNextInterchangeCheckString(vi, bufferSize, warnString));
    });
}

ViStatus Tovar_ResetInterchangeCheck(ViSession vi) {
    return run(vi, [&](SimSession&) { return engineCheck(Ivi_ResetInterchangeCheck(vi)); });
}

ViStatus Tovar_ClearInterchangeWarnings(ViSession vi) {
    return run(vi, [&](SimSession&) { return engineCheck(Ivi_ClearInterchangeWarnings(vi)); });
}

ViStatus Tovar_GetNextCoercionRecord(ViSession vi, ViInt32 bufferSize, ViChar record[]) {
    return run(vi, [&](SimSession&) {
        return engineCheck(Ivi_GetNextCoercionString(vi, bufferSize, record));
    });
}

ViStatus Tovar_InvalidateAllAttributes(ViSession vi) {
    return run(vi, [&](SimSession&) { return engineCheck(Ivi_InvalidateAllAttributes(vi)); });
}

// ---- Obsolete and private session entries ---------------------------------------------------

ViStatus Tovar_GetErrorInfo(ViSession vi, ViStatus* primaryError, ViStatus* secondaryError,
                            ViChar errorElaboration[]) {
    // The elaboration buffer size is fixed at 256, because this entry takes no size argument.
    return Ivi_GetErrorInfo(vi, primaryError, secondaryError, 256, errorElaboration);  // IVI size
}

ViStatus Tovar_ClearErrorInfo(ViSession vi) { return Ivi_ClearErrorInfo(vi); }

ViStatus Tovar_ErrorHandler(ViSession vi, ViStatus statusCode, ViChar errorMessage[256]) {
    return Tovar_error_message(vi, statusCode, errorMessage);
}

// Engine sessions made elsewhere cannot be adopted: a session is opened with Tovar_init.
ViStatus Tovar_IviInit(ViRsrc resourceName, ViBoolean IDQuery, ViBoolean resetDevice,
                       ViSession vi) {
    (void)resourceName, (void)IDQuery, (void)resetDevice;
    // The failure is recorded on the handle given and described in that session's language,
    // although the session is not adopted.
    reportError(vi, IVI_ERROR_FUNCTION_NOT_SUPPORTED,
                describeDetails(IVI_ERROR_FUNCTION_NOT_SUPPORTED,
                                {Detail::explanation("kAuxTermSimIviInitUnsupported")},
                                sessionLanguage(vi)));
    return IVI_ERROR_FUNCTION_NOT_SUPPORTED;
}

ViStatus Tovar_IviClose(ViSession vi) {
    return run(vi, [&](SimSession& s) {
        s.instrument().abort();  // the instrument I/O ends; the session stays for Tovar_close
        return VI_SUCCESS;
    });
}

// The simulated task: its id is the session handle, its name "SimTask<vi>".
ViStatus Tovar_GetTaskioTask(ViSession vi, ViInt32* taskId, ViInt32 sizeOfString,
                             ViChar stringHandle[]) {
    return run(vi, [&](SimSession&) {
        need(taskId, "task id output", "taskId");
        *taskId = static_cast<ViInt32>(vi);
        std::string name = "SimTask" + std::to_string(vi);
        if (sizeOfString > 0) {
            need(stringHandle, "name buffer", "stringHandle");
            // A name longer than the buffer is truncated to sizeOfString - 1 characters plus a
            // null.
            std::size_t n = std::min<std::size_t>(name.size(), std::size_t(sizeOfString) - 1);
            std::memcpy(stringHandle, name.data(), n);
            stringHandle[n] = '\0';
        }
        // VI_SUCCESS only when the whole name and its null fit; otherwise the size needed is
        // returned. For session 5 the name is "SimTask5": size 9 succeeds, while size 8 copies 7
        // characters and returns 9.
        return static_cast<ViStatus>(sizeOfString > 0 && std::size_t(sizeOfString) > name.size()
                                         ? VI_SUCCESS
                                         : static_cast<ViStatus>(name.size() + 1));
    });
}

// ---- Graphical-environment variants ---------------------------------------------------------

ViStatus FD_Tovar_init(ViRsrc resourceName, ViBoolean idQuery, ViBoolean resetDevice,
                       ViSession* newVi, ViInt32 errorMessageSize, ViChar errorMessage[]) {
    // A failed init leaves no session, so the error text is read from session 0, where openSession
    // records it.
    return withErrorText(Tovar_init(resourceName, idQuery, resetDevice, newVi), 0, errorMessageSize,
                         errorMessage);
}

ViStatus FD_Tovar_InitWithOptions(ViRsrc resourceName, ViBoolean idQuery, ViBoolean resetDevice,
                                  ViConstString optionsString, ViSession* newVi,
                                  ViInt32 errorMessageSize, ViChar errorMessage[]) {
    return withErrorText(
        Tovar_InitWithOptions(resourceName, idQuery, resetDevice, optionsString, newVi), 0,
        errorMessageSize, errorMessage);
}

ViStatus FD_Tovar_InitializeWithChannels(ViRsrc resourceName, ViConstString channelName,
                                         ViBoolean resetDevice, ViConstString optionsString,
                                         ViSession* newVi, ViInt32 errorMessageSize,
                                         ViChar errorMessage[]) {
    return withErrorText(
        Tovar_InitializeWithChannels(resourceName, channelName, resetDevice, optionsString, newVi),
        0, errorMessageSize, errorMessage);
}

ViStatus FD_Tovar_close(ViSession vi, ViInt32 errorMessageSize, ViChar errorMessage[]) {
    // Tovar_close records an unknown handle on session 0, so the text is read from there as well.
    return withErrorText(Tovar_close(vi), 0, errorMessageSize, errorMessage);
}

ViStatus FD_Tovar_GetError(ViSession vi, ViStatus* statusCode, ViInt32 errorBufferSize,
                           ViChar errorDescription[]) {
    return Tovar_GetError(vi, statusCode, errorBufferSize, errorDescription);
}

ViStatus FD_Tovar_GetErrorMessage(ViSession vi, ViStatus statusCode, ViInt32 bufferSize,
                                  ViChar errorMessage[]) {
    try {
        // A copy failure returns its status without recording anything.
        return copyText(statusTextIn(vi, statusCode), bufferSize, errorMessage);
    } catch (const SimError& e) {
        return e.status();
    }
}

}  // extern "C"
