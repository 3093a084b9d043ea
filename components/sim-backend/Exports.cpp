// The plug-in exports: each forwards into the session's instrument under the engine's
// session lock and turns failures into a status plus an elaboration in the engine.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "Capture.h"
#include "DeviceStore.h"
#include "ErrorLanguage.h"
#include "ExportGuard.h"
#include "Family.h"
#include "OpenSessions.h"
#include "SessionExtras.h"
#include "SimSession.h"
#include "Tovar.h"
#include "TovarSim.h"
#include "tovarerr/ErrorText.h"

using namespace simbackend;

namespace {

// Set only by Tovar_SetCloseFunctionPointer and handed back unchanged by
// TovarSim_DriverCloseFunction; it stays null until the driver registers its close function, and
// nothing else in this file calls through it.
TovarCloseFunctionPointer gDriverClose = nullptr;  // the driver's Tovar_close
// Starts with every bit set and changes only when SetFDRTTLSIndex stores an index; no other code
// shown here reads it.
ViUInt32 gTlsIndex = 0xFFFFFFFFu;

// "%.9g" keeps at most nine significant digits and drops trailing zeros: 0.5 prints as "0.5", 1e10
// as "1e+10" and 1/3 as "0.333333333". The 64-byte buffer is far longer than any such rendering.
std::string num(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}


// `what` reads in the instrument's English error text; `param` is the parameter's name
// in the function's prototype.
void need(const void* p, const char* what, const char* param) {
    // fail throws, so the export stops at the first null argument it checks. The SimError carries
    // both the English sentence and labelled details, and run renders the details in the session's
    // language.
    if (p == nullptr)
        fail(IVI_ERROR_NULL_POINTER, std::string("The ") + what + " is a null pointer.",
             {Detail::explanation("kAuxTermSimCallNullArgument"),
              Detail::of("kUsageTypeSimArgumentName", param)});
}

// The error information a SimError leaves: its details in `language`, else its sentence.
std::string describeFailure(const SimError& e, std::uint32_t language) {
    // A failure raised without details keeps its English sentence whatever the language. One with
    // details is translated, so the same failure can read differently in two sessions.
    return e.details().empty() ? std::string(e.what())
                               : describeDetails(e.status(), e.details(), language);
}

// An open session of the simulator, or the failure that says it is none.
std::vector<Detail> notASession(ViSession vi) {
    // Shared by Tovar_close and Tovar_GetError for a handle that names no open session; the handle
    // is printed as a plain decimal number.
    return {Detail::explanation("kAuxTermSimCallNotASession"),
            Detail::of("kUsageTypeSimSessionHandle", std::to_string(vi))};
}

// IVI buffer rule: size 0 asks for the size; a short buffer gets a truncated text and the
// needed size comes back as a positive value.
ViStatus copyText(const std::string& text, ViInt32 size, ViChar* buffer) {
    // The count includes the terminating NUL, so "abc" needs 4.
    ViInt32 needed = static_cast<ViInt32>(text.size() + 1);
    // Size 0 is a query: the buffer may then be null, nothing is written, and the needed size
    // comes back as a positive status.
    if (size == 0) return needed;
    // The null check comes before the sign check, so a null buffer with a negative size reports
    // the null pointer.
    need(buffer, "text buffer", "buffer");
    if (size < 0)
        fail(IVI_ERROR_INVALID_VALUE, "The buffer size " + std::to_string(size) + " is negative.",
             {Detail::explanation("kAuxTermSimCallBufferSizeNegative"),
              Detail::of("kUsageTypeValue", std::to_string(size))});
    // For text "abcdef" and size 4, n = min(6, 3) = 3, so the buffer gets "abc" and a NUL. The
    // call then returns 7, the size needed for the whole text.
    std::size_t n = std::min<std::size_t>(text.size(), std::size_t(size) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return size < needed ? needed : VI_SUCCESS;
}

// Used for the fixed 256-byte output arrays of the IVI prototypes. Longer text is cut at size-1
// characters and no status reports the cut; size must be at least 1.
void copyFixed(const std::string& text, ViChar* buffer, std::size_t size = 256) {
    need(buffer, "text buffer", "buffer");
    std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// A status described in the language and code page of the session's DriverSetup
// "Language" entry (English for handle 0 or a handle that is no session), by the
// translator the driver uses: the same bytes as the driver's error_message for handle 0.
// Success keeps the engine's text.
std::string statusTextIn(ViSession vi, ViStatus status) {
    // Success bypasses the translator and reads "Success." in English, whatever the session's
    // language.
    if (status == VI_SUCCESS) return "Success.";
    // sessionLanguage gives 0, English, for handle 0 and for a session without a Language entry.
    return describeStatus(status, sessionLanguage(vi));
}

// Always English: used when the handle gives no session to take a language from.
std::string statusText(ViStatus status) { return statusTextIn(0, status); }

// How the open reached its resource, for failure texts: empty for a plain resource
// name; for a logical name, its name, resolved resource and effective options.
std::string throughLogicalName(bool logical, const std::string& given, const std::string& resource,
                               const std::string& options) {
    // The result starts with a space because it is appended to an English sentence. For given
    // "MyArb", resource "PXI1Slot2" and options "Simulate=1" it reads ' "MyArb" is a logical name
    // of the IVI engine configuration, for resource "PXI1Slot2" with the options "Simulate=1".'
    if (!logical) return {};
    return " \"" + given + "\" is a logical name of the IVI engine configuration, for resource \"" +
           resource + "\" with the options \"" + options + "\".";
}

// The same as labelled details of a failure.
std::vector<Detail> throughLogicalNameDetails(bool logical, const std::string& given,
                                              const std::string& resource,
                                              const std::string& options) {
    // Three labelled details; describeOpenFailure adds those the failure does not carry already.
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
    // Each detail of `via` is appended only when no detail with the same key is present. A failure
    // that already names kUsageTypeResourceName keeps its own resource and gains only the logical
    // name and the option string.
    for (const Detail& d : via) {
        bool shown = std::any_of(details.begin(), details.end(),
                                 [&](const Detail& e) { return e.key == d.key; });
        if (!shown) details.push_back(d);
    }
    // vi is the new engine session. Its DriverSetup names the language, so this must run before
    // Ivi_Dispose.
    return describeDetails(status, details, sessionLanguage(vi));
}

// The body of the three open exports, in this order: resolve the name through the engine, create
// the engine session, parse DriverSetup, decide on simulation, pick the model, register the
// SimSession, record descriptors, check the channel list, then reset if asked. Once the engine
// session exists, every failure disposes it, removes any registered session and records the error
// on handle 0.
ViStatus openSession(ViRsrc resourceName, ViBoolean idQuery, ViBoolean resetDevice,
                     ViConstString options, ViConstString channels, ViSession* newVi) {
    // There is nowhere to put a handle and no session exists yet to name a language, so the
    // failure is recorded on handle 0 in English.
    if (newVi == nullptr) {
        reportError(0, IVI_ERROR_NULL_POINTER,
                    describeDetails(IVI_ERROR_NULL_POINTER,
                                    {Detail::explanation("kAuxTermSimCallNullArgument"),
                                     Detail::of("kUsageTypeSimArgumentName", "newVi")},
                                    0));
        return IVI_ERROR_NULL_POINTER;
    }
    *newVi = 0;
    // A null resource name is passed to the engine as an empty string.
    const std::string given = resourceName != nullptr ? resourceName : "";
    // A logical name opens its resource with its options merged with the caller's;
    // the engine resolves it, as for the driver. Other names pass through unchanged.
    ViChar resolvedName[256] = {};
    ViChar resolvedOptions[256] = {};
    ViBoolean logical = VI_FALSE;
    // The engine resolves a logical name into its resource and merged options and sets `logical`.
    // Each 256-byte array receives one of those results.
    ViStatus st = Ivi_GetInfoFromResourceName(given.c_str(), options != nullptr ? options : "",
                                              resolvedName, resolvedOptions, &logical);
    // The engine has already recorded its own error information, so the status is returned without
    // adding any.
    if (st < 0) return st;  // the engine's error information names the file, line or item
    const std::string resource = resolvedName;
    const std::string effectiveOptions = resolvedOptions;
    // Built once so that every failure path below can append how the resource was reached; empty
    // for a plain resource name.
    const std::string via = throughLogicalName(logical == VI_TRUE, given, resource, effectiveOptions);
    const std::vector<Detail> viaDetails =
        throughLogicalNameDetails(logical == VI_TRUE, given, resource, effectiveOptions);
    ViSession vi = 0;
    // The engine session is created with the effective options, which carry the DriverSetup that
    // the language, model and capture settings come from.
    st = Ivi_SpecificDriverNew("Tovar", effectiveOptions.c_str(), &vi);
    if (st < 0) return st;  // the engine's error information names the wrong item
    // From here on the engine session exists, so each catch below disposes it.
    try {
        SimSetup setup;
        {
            ViChar text[1024] = {};
            // engineCheck turns a negative status into an EngineError, which lands in the
            // EngineError catch below.
            engineCheck(
                Ivi_GetAttributeViString(vi, "", IVI_ATTR_DRIVER_SETUP, 0, sizeof text, text));
            setup = parseSimSetup(text);
        }
        StoredDevice stored;
        // Outside simulation the resource must be one the configuration store lists as simulated.
        // Only then is simulation switched on for the engine session.
        if (!Ivi_Simulating(vi)) {
            stored = lookupDevice(resource);
            // Three cases get their own explanation: listed but not simulated, not listed, and a
            // store that could not be read. Only the last adds the system error as a detail.
            if (!stored.found || !stored.simulated) {
                // One explanation per case: the translator joins sentences without a break.
                std::vector<Detail> details{
                    Detail::explanation(stored.found                 ? "kAuxTermSimOpenNoHardware"
                                        : stored.storeError.empty() ? "kAuxTermSimOpenNoHardwareUnlisted"
                                                                    : "kAuxTermSimOpenNoHardwareNoStore"),
                    Detail::of("kUsageTypeResourceName", resource)};
                if (!stored.found && !stored.storeError.empty())
                    details.push_back(Detail::of("kUsageTypeSystemError", stored.storeError));
                // Because details are supplied, the catch below shows the translated details
                // rather than this English sentence; the sentence follows the same three cases.
                fail(kErrResourceNotFound,
                     "No instrument was found at resource \"" + resource +
                         "\": this machine has no generator hardware" +
                         (stored.found                 ? std::string()
                          : stored.storeError.empty() ? std::string(" and the configuration store does not list it")
                                                      : " and the configuration store cannot be read (" +
                                                            stored.storeError + ")") +
                         ". Open the session with \"Simulate=1\" in the option string, or "
                         "use a device that the configuration store marks as simulated.",
                     std::move(details));
            }
            // Reached only for a device the store marks as simulated.
            engineCheck(Ivi_SetAttributeViBoolean(vi, "", IVI_ATTR_SIMULATE, 0, VI_TRUE));
        } else {
            // In simulation the store entry is consulted only for the model text used below.
            stored = lookupDevice(resource);
        }
        // A model named in DriverSetup wins over the store's; when both are empty, familyModel
        // decides what an empty text means.
        std::string modelText = !setup.modelText.empty() ? setup.modelText : stored.modelText;
        const ModelInfo* model = familyModel(modelText);
        if (model == nullptr) {
            // The available models appear both in the sentence and as the valid-values detail.
            fail(IVI_ERROR_BAD_OPTION_VALUE,
                 "The model \"" + modelText + "\" names no simulated model of this library; " +
                     "models " + familyModelNames() + " are available.",
                 {Detail::explanation("kAuxTermSimOpenUnknownModel"),
                  Detail::of("kUsageTypeModel", modelText),
                  Detail::of("kUsageTypeValidValues", familyModelNames())});
        }
        // addSession takes ownership; `s` stays a raw pointer into the registered session.
        auto owned = std::make_unique<SimSession>(vi, *model, setup, resource);
        // The guard is set up before addSession publishes the session, so `s` stays usable for the
        // rest of this scope even if another thread closes the handle.
        zu::epoch::Guard pin;  // keeps s alive should another thread close the handle
        SimSession* s = owned.get();
        addSession(std::move(owned));
        s->registerWithEngine();
        // What the session was opened on; informational, like the identity texts.
        Ivi_SetAttributeViString(vi, "", IVI_ATTR_IO_RESOURCE_DESCRIPTOR, 0, resource.c_str());
        // The logical-name attribute is set to an empty string when a plain resource name was
        // opened.
        Ivi_SetAttributeViString(vi, "", IVI_ATTR_LOGICAL_NAME, 0,
                                 logical == VI_TRUE ? given.c_str() : "");
        // The channel list is split on commas and each name is trimmed of spaces and passed to
        // channelIndex. Its result is discarded; it serves to check the names.
        if (channels != nullptr && *channels != '\0') {
            std::string list = channels;
            std::size_t pos = 0;
            // `<=` lets a trailing comma yield a final empty name: "a," gives "a" and then "". For
            // "CH0, CH1" the names are "CH0" and then " CH1", trimmed to "CH1"; pos becomes 9,
            // past the size 8, and the loop ends.
            while (pos <= list.size()) {
                std::size_t comma = list.find(',', pos);
                std::string name =
                    list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
                // A name of spaces alone ends up empty: the first erase removes everything, then
                // find_last_not_of returns npos and npos+1 is 0, so erase(0) leaves the string
                // empty.
                name.erase(0, name.find_first_not_of(' '));
                name.erase(name.find_last_not_of(' ') + 1);
                s->channelIndex(name.c_str());
                // After the last item pos goes one past the end, which ends the loop.
                pos = comma == std::string::npos ? list.size() + 1 : comma + 1;
            }
        }
        // Channel checks come first, so a bad channel list fails the open before any reset.
        if (resetDevice) s->reset();
        (void)idQuery;  // the simulated instrument always answers with its own model
        *newVi = vi;
        // st still holds Ivi_SpecificDriverNew's status, so a positive warning from it is what a
        // successful open returns.
        return st;
    } catch (const SimError& e) {
        // Described before the engine session, whose DriverSetup names the language, goes.
        std::string text = e.details().empty()
                               ? e.what() + via
                               : describeOpenFailure(vi, e.status(), e.details(), viaDetails);
        // The text is built before Ivi_Dispose, because describeOpenFailure reads the language
        // from vi's DriverSetup.
        Ivi_Dispose(vi);
        // For failures thrown before addSession there is no registered session for vi.
        removeSession(vi);
        // Recorded on handle 0 because vi no longer exists; *newVi was set to 0 earlier and stays
        // 0.
        reportError(0, e.status(), text);
        return e.status();
    } catch (const EngineError& e) {
        // An engine failure has no details of its own, so it gets the generic explanation plus how
        // the resource was reached.
        std::string text = describeOpenFailure(
            vi, e.status, {Detail::explanation("kAuxTermSimOpenEngineFailed")}, viaDetails);
        Ivi_Dispose(vi);
        removeSession(vi);
        reportError(0, e.status, text);
        return e.status;
    } catch (const std::exception& e) {
        // Any other exception becomes IVI_ERROR_CANNOT_RECOVER, with its what() text as the
        // internal-error detail.
        std::string text = describeOpenFailure(
            vi, IVI_ERROR_CANNOT_RECOVER,
            {Detail::explanation("kAuxTermSimOpenFailed"), Detail::of("kUsageTypeInternalError", e.what())},
            viaDetails);
        Ivi_Dispose(vi);
        removeSession(vi);
        reportError(0, IVI_ERROR_CANNOT_RECOVER, text);
        return IVI_ERROR_CANNOT_RECOVER;
    }
}

// The valueText overloads give how a value appears in attribute failure texts: 3.5 as "3.5", a
// true boolean as "VI_TRUE", a string in quotes and a null string as "null".
std::string valueText(ViInt32 v) { return std::to_string(v); }
std::string valueText(ViInt64 v) { return std::to_string(v); }
std::string valueText(ViUInt32 v) { return std::to_string(v); }
std::string valueText(ViReal64 v) { return num(v); }
// Any nonzero ViBoolean reads as VI_TRUE.
std::string valueText(ViBoolean v) { return v ? "VI_TRUE" : "VI_FALSE"; }
std::string valueText(ViConstString v) {
    return v != nullptr ? "\"" + std::string(v) + "\"" : "null";
}

// User-facing attribute access: the engine with the direct-user-call flag, so that hidden
// attributes stay hidden; failures get a sentence naming attribute, channel and value.
template <class Call>
ViStatus userAttribute(ViSession vi, ViConstString ch, ViAttr id, const std::string& value,
                       const char* action, Call&& call) {
    // The engine call runs inside run, so the session lock and the failure handling apply. A
    // negative status goes to failAttribute with the attribute, channel, value text and action
    // word ("set", "checked", "read", "reset"); a positive warning is returned as it is.
    return run(vi, [&](SimSession& s) -> ViStatus {
        ViStatus st = call();
        if (st < 0) s.failAttribute(st, ch, id, value, action);
        return st;
    });
}

// The instrument's arbitrary memory, which holds the waveforms, sequences and frequency lists that
// the exports below create, configure and clear.
ArbMemory& memoryOf(SimSession& s) { return s.instrument().memory(); }

// `what` begins the English sentence, e.g. "Defining a user standard waveform is not possible
// while the generator is generating; abort generation first."
void requireIdle(SimSession& s, const char* what) {
    if (s.instrument().generating()) {
        fail(kErrNotConfigurable,
             std::string(what) +
                 " is not possible while the generator is generating; abort generation first.",
             {Detail::explanation("kAuxTermSimCallNotWhileGenerating")});
    }
}

// Shared by the create exports. channelIndex resolves the channel name before the memory takes n
// samples in format f, and the new handle is written to *handle.
ViStatus createWaveform(ViSession vi, ViConstString ch, SampleFormat f, ViInt64 n, const void* data,
                        ViInt32* handle) {
    return run(vi, [&](SimSession& s) {
        // Checked inside run, so a null output is recorded as the session's error information like
        // any other failure.
        need(handle, "waveform handle output", "handle");
        *handle = memoryOf(s).createWaveform(s.channelIndex(ch), f, n, data);
        return VI_SUCCESS;
    });
}

// The handle alone picks the waveform to write.
ViStatus writeWaveform(ViSession vi, ViInt32 handle, SampleFormat f, ViInt32 n, const void* data) {
    return run(vi, [&](SimSession& s) {
        memoryOf(s).writeWaveform(handle, f, n, data);
        return VI_SUCCESS;
    });
}

// The name is resolved to a handle on the given channel, then written as writeWaveform does.
ViStatus writeNamed(ViSession vi, ViConstString ch, ViConstString name, SampleFormat f, ViInt32 n,
                    const void* data) {
    return run(vi, [&](SimSession& s) {
        need(name, "waveform name", "name");
        memoryOf(s).writeWaveform(memoryOf(s).namedWaveform(s.channelIndex(ch), name), f, n, data);
        return VI_SUCCESS;
    });
}

// Reads a whole binary sample file.
std::vector<char> readFile(const std::string& path) {
    // Binary mode, so no line-ending translation alters the sample bytes.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail(IVI_ERROR_FILE_NOT_FOUND, "The waveform file \"" + path + "\" could not be opened.",
             {Detail::explanation("kAuxTermSimWaveformFileNotOpened"), Detail::of("kUsageTypeFile", path)});
    // Reads the file to its end; an empty file gives an empty vector, which decode rejects.
    return std::vector<char>((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
}

// The byte order is checked first, so a bad order fails even for a well-formed file.
template <class T>
std::vector<T> decode(const std::vector<char>& bytes, ViInt32 byteOrder, const std::string& path) {
    if (byteOrder != kLittleEndian && byteOrder != kBigEndian) {
        fail(IVI_ERROR_INVALID_VALUE,
             "The byte order " + std::to_string(byteOrder) +
                 " is neither little (0) nor big endian (1).",
             {Detail::explanation("kAuxTermSimByteOrder"),
              Detail::of("kUsageTypeValue", std::to_string(byteOrder)),
              Detail::list("kUsageTypeValidValues", {"0", "1"})});
    }
    // A 10-byte file holds five I16 samples, but as F64 it leaves 10 % 8 = 2 bytes over and fails.
    // An empty file fails too.
    if (bytes.size() % sizeof(T) != 0 || bytes.empty()) {
        fail(IVI_ERROR_INVALID_FILE_FORMAT,
             "The file \"" + path + "\" holds " + std::to_string(bytes.size()) +
                 " bytes, not a whole number of " + std::to_string(sizeof(T)) + "-byte samples.",
             {Detail::explanation("kAuxTermSimFileNotWholeSamples"), Detail::of("kUsageTypeFile", path),
              Detail::of("kUsageTypeSimFileBytes", std::to_string(bytes.size())),
              Detail::of("kUsageTypeSimSampleBytes", std::to_string(sizeof(T)))});
    }
    // One element per sizeof(T) bytes; the size check above guarantees no remainder.
    std::vector<T> out(bytes.size() / sizeof(T));
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned char b[sizeof(T)];
        // Each sample's bytes go through a small buffer, which avoids reading an unaligned T from
        // the char data.
        std::memcpy(b, bytes.data() + i * sizeof(T), sizeof(T));
        // Bytes are reversed only for big endian, so the host is taken as little-endian.
        // Big-endian bytes 01 02 as I16 become 02 01 and read as 258.
        if (byteOrder == kBigEndian) std::reverse(b, b + sizeof(T));
        std::memcpy(&out[i], b, sizeof(T));
    }
    return out;
}

}  // namespace

extern "C" {

// ---- Plug-in contract -----------------------------------------------------------------------

TOVAR_EXPORT ViStatus Tovar_SetCloseFunctionPointer(TovarCloseFunctionPointer closeFunction) {
    // A null pointer is accepted and clears any registered function.
    gDriverClose = closeFunction;
    return VI_SUCCESS;
}

void SetFDRTTLSIndex(ViUInt32 index) { gTlsIndex = index; }

TovarCloseFunctionPointer TovarSim_DriverCloseFunction(void) { return gDriverClose; }

// Sessions open on a resource in every process (all when the name is empty or null), as
// "pid=<p>,session=<handle>,model=<m>[,extcal=1]" entries separated by ';'.
TOVAR_EXPORT ViStatus Tovar_GetOpenSessionsInformation(ViRsrc resourceName, ViInt32 bufferSize,
                                                       ViChar sessionInfo[], ViInt32* actualSize) {
    // Not under run: no session is involved. A registry failure is recorded on handle 0 in
    // English.
    std::string info;
    try {
        info = formatOpenSessions(
            OpenSessionRegistry().list(resourceName != nullptr ? resourceName : ""));
    } catch (const SimError& e) {
        reportError(0, e.status(), describeFailure(e, 0));
        return e.status();
    }
    // actualSize gets the size with its NUL even when no buffer is given, so a caller can ask for
    // the size first.
    if (actualSize != nullptr) *actualSize = static_cast<ViInt32>(info.size() + 1);
    // Unlike copyText, a missing buffer or a nonpositive size is not a failure here: the call
    // simply writes nothing.
    if (bufferSize <= 0 || sessionInfo == nullptr) return VI_SUCCESS;
    // A short buffer gets the text cut to bufferSize-1 characters and still VI_SUCCESS; for
    // "pid=1" (6 with NUL) and size 4 it holds "pid".
    std::size_t n = std::min<std::size_t>(info.size(), std::size_t(bufferSize) - 1);
    std::memcpy(sessionInfo, info.data(), n);
    sessionInfo[n] = '\0';
    return VI_SUCCESS;
}

// The warning a capture just written deserves (silence, aliasing), stored as the session's
// error information so that Tovar_GetError describes it; VI_SUCCESS when there is none.
static ViStatus captureWarningOf(SimSession& s) {
    // This version records captureWarning's English message as it is, with no details to
    // translate.
    std::string message;
    ViStatus warning = captureWarning(s.instrument(), message);
    if (warning != VI_SUCCESS) reportError(s.vi(), warning, message);
    return warning;
}

// The capture's warning, if there is one, becomes the call's return status.
ViStatus TovarSim_CaptureTo(ViSession vi, const char* path, ViInt64 samples) {
    return run(vi, [&](SimSession& s) {
        need(path, "capture path", "path");
        s.capture(path, samples);
        return captureWarningOf(s);
    });
}

// ---- Sessions -------------------------------------------------------------------------------

ViStatus Tovar_init(ViRsrc resourceName, ViBoolean IDQuery, ViBoolean resetDevice,
                    ViSession* newVi) {
    // No options and no channel list; idQuery is passed on but openSession does not use it.
    return openSession(resourceName, IDQuery, resetDevice, "", nullptr, newVi);
}

ViStatus Tovar_InitWithOptions(ViRsrc resourceName, ViBoolean IDQuery, ViBoolean resetDevice,
                               ViConstString optionString, ViSession* newVi) {
    return openSession(resourceName, IDQuery, resetDevice, optionString, nullptr, newVi);
}

ViStatus Tovar_InitializeWithChannels(ViRsrc resourceName, ViConstString channelName,
                                      ViBoolean resetDevice, ViConstString optionString,
                                      ViSession* newVi) {
    // IDQuery is passed as VI_TRUE; openSession does not use it either way.
    return openSession(resourceName, VI_TRUE, resetDevice, optionString, channelName, newVi);
}

ViStatus Tovar_close(ViSession vi) {
    // The session leaves the table first, so no later call can find the handle.
    SessionRef s = removeSession(vi);
    if (!s) {
        // An unknown handle is reported on handle 0 in English.
        reportError(0, IVI_ERROR_INVALID_SESSION_HANDLE,
                    describeDetails(IVI_ERROR_INVALID_SESSION_HANDLE, notASession(vi), 0));
        return IVI_ERROR_INVALID_SESSION_HANDLE;
    }
    // Under the session's lock: a call still inside the session may be reading the
    // instrument's state.
    Ivi_LockSession(vi, nullptr);
    // Taking the lock waits for a call still inside the session before generation is aborted.
    s->instrument().abort();
    Ivi_UnlockSession(vi, nullptr);
    // The engine session refers to our range tables; calls still inside it came
    // through this library and hold the session back until they return.
    return Ivi_Dispose(vi);
}

ViStatus Tovar_reset(ViSession vi) {
    // run holds the lock while the session resets.
    return run(vi, [](SimSession& s) {
        s.reset();
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ResetWithDefaults(ViSession vi) {
    return run(vi, [](SimSession& s) {
        // The simulated state is reset first, then the engine applies its default setup;
        // engineCheck throws on a negative engine status.
        s.reset();
        return engineCheck(Ivi_ApplyDefaultSetup(s.vi()));
    });
}

// In simulation, resetting the device is the same as Tovar_reset.
ViStatus Tovar_ResetDevice(ViSession vi) { return Tovar_reset(vi); }

ViStatus Tovar_self_test(ViSession vi, ViInt16* testResult, ViChar testMessage[]) {
    return run(vi, [&](SimSession& s) {
        // testResult 0 means passed; copyFixed rejects a null testMessage in the same way.
        need(testResult, "test result output", "testResult");
        *testResult = 0;
        copyFixed("Self test passed (simulated model " + std::string(s.model().name) + ").",
                  testMessage);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_revision_query(ViSession vi, ViChar driverRev[], ViChar instrRev[]) {
    return run(vi, [&](SimSession& s) {
        // Both outputs are fixed 256-byte arrays, filled by copyFixed.
        copyFixed("1.600 (simulated instrument back-end)", driverRev);
        copyFixed(std::string(s.model().name) + " firmware 1.0.0 (simulated)", instrRev);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_error_query(ViSession vi, ViInt32* errorCode, ViChar errorMessage[]) {
    return run(vi, [&](SimSession& s) {
        // Entries reach this queue when run catches an instrument status; an empty queue gives
        // code 0 and "No error.".
        need(errorCode, "error code output", "errorCode");
        std::int32_t code = 0;
        std::string text;
        if (!s.instrument().popError(code, text)) text = "No error.";
        *errorCode = code;
        copyFixed(text, errorMessage);
        return VI_SUCCESS;
    });
}

// The error queries' own failures are returned, described in the outputs that are usable,
// and never recorded: the error information stays for the application to read.
ViStatus Tovar_error_message(ViSession vi, ViStatus statusCode, ViChar message[256]) {
    // A null message buffer gives only the status; like every failure here, nothing is recorded.
    if (message == nullptr) return IVI_ERROR_NULL_POINTER;
    // Handle 0 is valid here and gives English text.
    if (vi != 0 && findSession(vi) == nullptr) {
        // The handle names no session, so the invalid-handle text is English.
        copyFixed(statusText(IVI_ERROR_INVALID_SESSION_HANDLE), message);
        return IVI_ERROR_INVALID_SESSION_HANDLE;
    }
    // For a live session the text follows its DriverSetup language; a positive code gets its
    // description too.
    copyFixed(statusTextIn(vi, statusCode), message);
    return VI_SUCCESS;
}

ViStatus Tovar_GetError(ViSession vi, ViStatus* errorCode, ViInt32 bufferSize,
                        ViChar description[]) {
    // The call's own argument checks run in this order: negative size, null buffer with a positive
    // size, unknown handle. The first that fails decides the status.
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
    // Failures of this call never touch the stored error information. The outputs get the base
    // text joined with English details, when the buffer can take them.
    if (own != VI_SUCCESS) {
        if (errorCode != nullptr) *errorCode = own;
        if (bufferSize > 0 && description != nullptr)
            copyText(tovarerr::joinDescription(statusText(own), describeDetails(own, why, 0)),
                     bufferSize, description);
        return own;
    }
    ViStatus primary = 0, secondary = 0;
    ViChar elaboration[1024] = {};
    // Reading the error information clears it in the engine, which is why the size query below
    // puts it back.
    ViStatus st = Ivi_GetErrorInfo(vi, &primary, &secondary, sizeof elaboration, elaboration);
    if (st < 0) return st;
    // Base description, secondary and elaboration separated by blank lines, as the driver
    // joins its own; the elaboration is already in the session's code page.
    std::string text;
    // When nothing is pending the text stays empty.
    if (primary != VI_SUCCESS) {
        text = statusTextIn(vi, primary);
        // A zero secondary status is left out, so the text is base description, optional
        // secondary, then elaboration.
        if (secondary != VI_SUCCESS)
            text = tovarerr::joinDescription(text, statusTextIn(vi, secondary));
        text = tovarerr::joinDescription(text, elaboration);
    }
    // errorCode receives the primary status even when it is VI_SUCCESS.
    if (errorCode != nullptr) *errorCode = primary;
    if (bufferSize == 0) {
        // Nothing pending: size 0, nothing written. Otherwise a size query leaves the
        // error information in place.
        if (primary == VI_SUCCESS && text.empty()) return VI_SUCCESS;
        // The engine's error information is restored as it was read; an empty elaboration is
        // passed as null.
        Ivi_SetErrorInfo(vi, VI_TRUE, primary, secondary, elaboration[0] ? elaboration : nullptr);
        // The size counts the NUL: a 40-character description returns 41.
        return static_cast<ViStatus>(text.size() + 1);
    }
    // copyText's own failures are returned without being recorded, so the error information just
    // read is not overwritten.
    try {
        return copyText(text, bufferSize, description);
    } catch (const SimError& e) {
        return e.status();
    }
}

// The handle is passed straight to the engine without a session check.
ViStatus Tovar_ClearError(ViSession vi) { return Ivi_ClearErrorInfo(vi); }

ViStatus Tovar_LockSession(ViSession vi, ViBoolean* callerHasLock) {
    // Only checks that the session exists; not under run, so failures are returned without error
    // information.
    if (findSession(vi) == nullptr) return IVI_ERROR_INVALID_SESSION_HANDLE;
    return Ivi_LockSession(vi, callerHasLock);
}

ViStatus Tovar_UnlockSession(ViSession vi, ViBoolean* callerHasLock) {
    // Same check as Tovar_LockSession.
    if (findSession(vi) == nullptr) return IVI_ERROR_INVALID_SESSION_HANDLE;
    return Ivi_UnlockSession(vi, callerHasLock);
}

ViStatus Tovar_GetChannelName(ViSession vi, ViInt32 index, ViInt32 bufferSize, ViChar name[]) {
    return run(vi, [&](SimSession& s) {
        // The index is 1-based: a two-channel model accepts 1 and 2, and index 1 is channel 0.
        if (index < 1 || index > s.model().channels) {
            fail(IVI_ERROR_INVALID_VALUE,
                 "The channel index " + std::to_string(index) + " is outside 1 to " +
                     std::to_string(s.model().channels) + ".",
                 {Detail::explanation("kAuxTermSimChannelIndexOutside"),
                  Detail::of("kUsageTypeValue", std::to_string(index)),
                  Detail::of("kUsageTypeMinimum", "1"),
                  Detail::of("kUsageTypeMaximum", std::to_string(s.model().channels))});
        }
        // copyText's positive needed-size status passes through run as the return value.
        return copyText(s.channelName(index - 1), bufferSize, name);
    });
}

ViStatus Tovar_GetNextInterchangeWarning(ViSession vi, ViInt32 bufferSize, ViChar warnString[]) {
    return run(vi, [&](SimSession&) {
        // The engine fills the buffer; a negative status becomes an EngineError, described with
        // the generic engine-refused explanation.
        return engineCheck(Ivi_GetNextInterchangeCheckString(vi, bufferSize, warnString));
    });
}

ViStatus Tovar_ResetInterchangeCheck(ViSession vi) {
    // Same engine pass-through as the interchange warning query.
    return run(vi, [&](SimSession&) { return engineCheck(Ivi_ResetInterchangeCheck(vi)); });
}

ViStatus Tovar_ClearInterchangeWarnings(ViSession vi) {
    return run(vi, [&](SimSession&) { return engineCheck(Ivi_ClearInterchangeWarnings(vi)); });
}

ViStatus Tovar_GetNextCoercionRecord(ViSession vi, ViInt32 bufferSize, ViChar record[]) {
    return run(vi, [&](SimSession&) {
        // Same engine pass-through, for coercion records.
        return engineCheck(Ivi_GetNextCoercionString(vi, bufferSize, record));
    });
}

ViStatus Tovar_InvalidateAllAttributes(ViSession vi) {
    // Engine pass-through under the session lock.
    return run(vi, [&](SimSession&) { return engineCheck(Ivi_InvalidateAllAttributes(vi)); });
}

// ---- Generation -----------------------------------------------------------------------------

// Rewrites the DriverSetup capture, if any, so that it shows the triggers sent so far.
static ViStatus recapture(SimSession& s) {
    const SimSetup& setup = s.setup();
    if (setup.capturePath.empty()) return VI_SUCCESS;
    writeCapture(s.instrument(), setup.capturePath,
                 setup.captureLength > 0 ? setup.captureLength : 65536);
    return captureWarningOf(s);
}

ViStatus Tovar_InitiateGeneration(ViSession vi) {
    return run(vi, [](SimSession& s) {
        // A second initiate while generating changes nothing.
        if (s.instrument().generating()) return VI_SUCCESS;
        // Order: settings synced into the instrument, script triggers reset, generation started,
        // interchange check, then the capture rewritten.
        s.syncConfig();
        resetScriptTriggers(s);
        s.instrument().initiate();
        s.interchangeCheck();
        ViStatus status = VI_SUCCESS;
        try {
            status = recapture(s);
        } catch (...) {
            // A failed capture aborts generation again, so the call does not fail with the
            // generator left running.
            s.instrument().abort();
            throw;
        }
        // Sample 0 of the instrument's time line is when this call returns.
        s.instrument().startClock();
        return status;
    });
}

ViStatus Tovar_AbortGeneration(ViSession vi) {
    return run(vi, [](SimSession& s) {
        // Called whether or not the generator is generating.
        s.instrument().abort();
        return VI_SUCCESS;
    });
}

ViStatus Tovar_Commit(ViSession vi) {
    return run(vi, [](SimSession& s) {
        // Settings are synced and output levels checked before each channel, 0 to channels-1, is
        // sourced; a failing check throws before any channel is sourced.
        s.syncConfig();
        s.instrument().checkOutputLevels();
        for (int ch = 0; ch < s.model().channels; ++ch) s.instrument().source(ch);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_Disable(ViSession vi) {
    return run(vi, [](SimSession& s) {
        // Generation stops first, then the output of every channel is disabled.
        s.instrument().abort();
        for (int ch = 0; ch < s.model().channels; ++ch)
            s.setBoolean(ch, attr::kOutputEnabled, false);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_GetHardwareState(ViSession vi, ViInt32* state) {
    return run(vi, [&](SimSession& s) {
        need(state, "state output", "state");
        *state = s.instrument().hardwareState();
        return VI_SUCCESS;
    });
}

ViStatus Tovar_IsDone(ViSession vi, ViBoolean* done) {
    return run(vi, [&](SimSession& s) {
        need(done, "done output", "done");
        *done = s.instrument().isDone() ? VI_TRUE : VI_FALSE;
        return VI_SUCCESS;
    });
}

ViStatus Tovar_WaitUntilDone(ViSession vi, ViInt32 maxTime) {
    return run(vi, [&](SimSession& s) {
        // maxTime is passed to the instrument as given.
        s.instrument().waitUntilDone(maxTime);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_SendSoftwareEdgeTrigger(ViSession vi, ViInt32 triggerName,
                                       ViConstString triggerIdentifier) {
    return run(vi, [&](SimSession& s) {
        // A script trigger goes to the script machinery with its identifier, null taken as an
        // empty string; every other trigger name goes to the instrument.
        if (triggerName == kSignalScriptTrigger) {
            sendScriptTrigger(s, triggerIdentifier != nullptr ? triggerIdentifier : "");
        } else {
            s.instrument().sendSoftwareTrigger(triggerName);
        }
        // After any trigger the DriverSetup capture is rewritten, and its warning, if any, is the
        // return status.
        return recapture(s);
    });
}

ViStatus Tovar_ConfigureSoftwareEdgeStartTrigger(ViSession vi) {
    return run(vi, [](SimSession& s) {
        // Start-trigger attributes are session-wide, so channel 0 stands for the session.
        s.setInt32(0, attr::kStartTriggerType, kTrigSoftwareEdge);
        // Each of the three start-trigger configurations sets this level to -1.
        extrasOf(s).p2pFullnessLevel = -1;
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureDigitalEdgeStartTrigger(ViSession vi, ViConstString source, ViInt32 edge) {
    return run(vi, [&](SimSession& s) {
        need(source, "trigger source", "source");
        // Source and edge are set before the trigger type.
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
        // Same reset as in the other start-trigger configurations.
        extrasOf(s).p2pFullnessLevel = -1;
        return VI_SUCCESS;
    });
}

// ---- Output configuration -------------------------------------------------------------------

ViStatus Tovar_ConfigureOutputMode(ViSession vi, ViInt32 outputMode) {
    return run(vi, [&](SimSession& s) {
        // Session-wide settings use channel 0.
        s.setInt32(0, attr::kOutputMode, outputMode);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureOperationMode(ViSession vi, ViConstString channelName, ViInt32 mode) {
    return run(vi, [&](SimSession& s) {
        // channelIndex turns the name into the 0-based index the setters take; an unknown name
        // fails.
        s.setInt32(s.channelIndex(channelName), attr::kOperationMode, mode);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureTriggerMode(ViSession vi, ViConstString channelName, ViInt32 mode) {
    return run(vi, [&](SimSession& s) {
        s.setInt32(s.channelIndex(channelName), attr::kTriggerMode, mode);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureOutputImpedance(ViSession vi, ViConstString channelName,
                                        ViReal64 impedance) {
    return run(vi, [&](SimSession& s) {
        s.setReal64(s.channelIndex(channelName), attr::kOutputImpedance, impedance);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureOutputEnabled(ViSession vi, ViConstString channelName, ViBoolean enabled) {
    return run(vi, [&](SimSession& s) {
        s.setBoolean(s.channelIndex(channelName), attr::kOutputEnabled, enabled != VI_FALSE);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureChannels(ViSession vi, ViConstString channelName) {
    return run(vi, [&](SimSession& s) {
        // Only checks that the name resolves; nothing is stored.
        s.channelIndex(channelName);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureSampleRate(ViSession vi, ViReal64 sampleRate) {
    return run(vi, [&](SimSession& s) {
        // Session-wide, on channel 0.
        s.setReal64(0, attr::kArbSampleRate, sampleRate);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureClockMode(ViSession vi, ViInt32 clockMode) {
    return run(vi, [&](SimSession& s) {
        s.setInt32(0, attr::kClockMode, clockMode);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureSampleClockSource(ViSession vi, ViString source) {
    return run(vi, [&](SimSession& s) {
        // need rejects a null source before the engine sees it.
        need(source, "clock source", "source");
        s.setString(0, attr::kSampleClockSource, source);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureReferenceClock(ViSession vi, ViString source, ViReal64 frequency) {
    return run(vi, [&](SimSession& s) {
        need(source, "reference clock source", "source");
        // The source is set before the frequency.
        s.setString(0, attr::kReferenceClockSource, source);
        s.setReal64(0, attr::kRefClockFrequency, frequency);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureSynchronization(ViSession vi, ViConstString channelName, ViInt32 sync) {
    return run(vi, [&](SimSession& s) {
        s.setInt32(s.channelIndex(channelName), attr::kSynchronization, sync);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_EnableAnalogFilter(ViSession vi, ViConstString channelName,
                                  ViReal64 correctionFreq) {
    return run(vi, [&](SimSession& s) {
        // Enabling and the correction frequency go to the same resolved channel.
        int ch = s.channelIndex(channelName);
        s.setBoolean(ch, attr::kAnalogFilterEnabled, true);
        s.setReal64(ch, attr::kFilterCorrectionFrequency, correctionFreq);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_DisableAnalogFilter(ViSession vi, ViConstString channelName) {
    return run(vi, [&](SimSession& s) {
        // Only the enable flag changes; the correction frequency set earlier stays.
        s.setBoolean(s.channelIndex(channelName), attr::kAnalogFilterEnabled, false);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_EnableDigitalFilter(ViSession vi, ViConstString channelName) {
    return run(vi, [&](SimSession& s) {
        // A single boolean on the resolved channel.
        s.setBoolean(s.channelIndex(channelName), attr::kDigitalFilterEnabled, true);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_DisableDigitalFilter(ViSession vi, ViConstString channelName) {
    return run(vi, [&](SimSession& s) {
        s.setBoolean(s.channelIndex(channelName), attr::kDigitalFilterEnabled, false);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_EnableDigitalPatterning(ViSession vi, ViConstString channelName) {
    return run(vi, [&](SimSession& s) {
        // A single boolean on the resolved channel.
        s.setBoolean(s.channelIndex(channelName), attr::kDigitalPatternEnabled, true);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_DisableDigitalPatterning(ViSession vi, ViConstString channelName) {
    return run(vi, [&](SimSession& s) {
        s.setBoolean(s.channelIndex(channelName), attr::kDigitalPatternEnabled, false);
        return VI_SUCCESS;
    });
}

// ---- Standard functions ---------------------------------------------------------------------

ViStatus Tovar_ConfigureStandardWaveform(ViSession vi, ViConstString channelName, ViInt32 waveform,
                                         ViReal64 amplitude, ViReal64 dcOffset, ViReal64 frequency,
                                         ViReal64 startPhase) {
    return run(vi, [&](SimSession& s) {
        int ch = s.channelIndex(channelName);
        // The frequency is checked against the waveform before anything is set, so a bad pair
        // changes nothing.
        s.instrument().checkFunctionFrequency(ch, waveform, frequency);
        s.setInt32(ch, attr::kFuncWaveform, waveform);
        // The DC offset is set for every waveform, DC included.
        s.setReal64(ch, attr::kFuncDcOffset, dcOffset);
        // DC is its offset alone: amplitude, frequency and phase are ignored.
        if (waveform != kWfmDC) {
            s.setReal64(ch, attr::kFuncAmplitude, amplitude);
            s.setReal64(ch, attr::kFuncFrequency, frequency);
            s.setReal64(ch, attr::kFuncStartPhase, startPhase);
        }
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureFrequency(ViSession vi, ViConstString channelName, ViReal64 frequency) {
    return run(vi, [&](SimSession& s) {
        s.setReal64(s.channelIndex(channelName), attr::kFuncFrequency, frequency);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureAmplitude(ViSession vi, ViConstString channelName, ViReal64 amplitude) {
    return run(vi, [&](SimSession& s) {
        s.setReal64(s.channelIndex(channelName), attr::kFuncAmplitude, amplitude);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_DefineUserStandardWaveform(ViSession vi, ViConstString channelName, ViInt32 n,
                                          ViReal64 data[]) {
    return run(vi, [&](SimSession& s) {
        // Checks run in order: channel, null data, length from 2 to 65536, element range, then
        // idle state.
        int ch = s.channelIndex(channelName);
        need(data, "waveform data array", "data");
        if (n < 2 || n > 65536)
            fail(kErrInvalidWfmLength,
                 "A user standard waveform needs 2 to 65536 samples, not " + std::to_string(n) + ".",
                 {Detail::explanation("kAuxTermSimUserWaveformLength"),
                  Detail::of("kUsageTypeValue", std::to_string(n)),
                  Detail::of("kUsageTypeMinimum", "2"), Detail::of("kUsageTypeMaximum", "65536")});
        for (ViInt32 i = 0; i < n; ++i) {
            // Written as a negated range test so that NaN, for which both comparisons are false,
            // fails too; 1.0 passes and 1.0001 fails.
            if (!(data[i] >= -1.0 && data[i] <= 1.0)) {
                fail(kErrInvalidWfmElement,
                     "Element " + std::to_string(i) + " of the user waveform is " + num(data[i]) +
                         ", outside -1.0 to +1.0.",
                     {Detail::explanation("kAuxTermSimUserWaveformElement"),
                      Detail::of("kUsageTypeSimElementIndex", std::to_string(i)),
                      Detail::of("kUsageTypeValue", num(data[i]))});
            }
        }
        requireIdle(s, "Defining a user standard waveform");
        // Stored directly in the instrument's channel configuration rather than through an
        // attribute.
        s.instrument().config().channels[std::size_t(ch)].userWaveform.assign(data, data + n);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ClearUserStandardWaveform(ViSession vi, ViConstString channelName) {
    return run(vi, [&](SimSession& s) {
        int ch = s.channelIndex(channelName);
        requireIdle(s, "Clearing the user standard waveform");
        // Checked for idle first, like the define call.
        s.instrument().config().channels[std::size_t(ch)].userWaveform.clear();
        return VI_SUCCESS;
    });
}

// ---- Arbitrary waveforms --------------------------------------------------------------------

ViStatus Tovar_QueryArbWfmCapabilities(ViSession vi, ViInt32* maxNum, ViInt32* quantum,
                                       ViInt32* minSize, ViInt32* maxSize) {
    return run(vi, [&](SimSession& s) {
        const ModelInfo& m = s.model();
        // Null outputs are skipped, so a caller can ask for just one value.
        if (maxNum) *maxNum = m.maxWaveforms;
        if (quantum) *quantum = m.waveformQuantum;
        if (minSize) *minSize = m.minWaveformSize;
        // The model's maximum size is narrowed to the prototype's ViInt32.
        if (maxSize) *maxSize = static_cast<ViInt32>(m.maxWaveformSize);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_CreateWaveformF64(ViSession vi, ViConstString ch, ViInt32 n, ViReal64 data[],
                                 ViInt32* handle) {
    // Each create export differs only in the sample format it passes.
    return createWaveform(vi, ch, SampleFormat::F64, n, data, handle);
}

ViStatus Tovar_CreateWaveformI16(ViSession vi, ViConstString ch, ViInt32 n, ViInt16 data[],
                                 ViInt32* handle) {
    return createWaveform(vi, ch, SampleFormat::I16, n, data, handle);
}

ViStatus Tovar_CreateWaveformComplexF64(ViSession vi, ViConstString ch, ViInt32 n,
                                        Tovar_ComplexNumber data[], ViInt32* handle) {
    return createWaveform(vi, ch, SampleFormat::ComplexF64, n, data, handle);
}

ViStatus Tovar_CreateWaveformFromFileI16(ViSession vi, ViConstString ch, ViConstString fileName,
                                         ViInt32 byteOrder, ViInt32* handle) {
    return run(vi, [&](SimSession& s) {
        need(fileName, "file name", "fileName");
        need(handle, "waveform handle output", "handle");
        // The decoded samples live until createWaveform returns with the new handle.
        std::vector<std::int16_t> samples =
            decode<std::int16_t>(readFile(fileName), byteOrder, fileName);
        *handle = memoryOf(s).createWaveform(s.channelIndex(ch), SampleFormat::I16,
                                             ViInt64(samples.size()), samples.data());
        return VI_SUCCESS;
    });
}

ViStatus Tovar_CreateWaveformFromFileF64(ViSession vi, ViConstString ch, ViConstString fileName,
                                         ViInt32 byteOrder, ViInt32* handle) {
    return run(vi, [&](SimSession& s) {
        need(fileName, "file name", "fileName");
        need(handle, "waveform handle output", "handle");
        // Same path as the I16 file, with 8-byte samples.
        std::vector<double> samples = decode<double>(readFile(fileName), byteOrder, fileName);
        *handle = memoryOf(s).createWaveform(s.channelIndex(ch), SampleFormat::F64,
                                             ViInt64(samples.size()), samples.data());
        return VI_SUCCESS;
    });
}

ViStatus Tovar_CreateWaveformFromFileHWS(ViSession vi, ViConstString ch, ViConstString fileName,
                                         ViBoolean useRate, ViBoolean useGainAndOffset,
                                         ViInt32* handle) {
    return run(vi, [&](SimSession& s) -> ViStatus {
        // Every call fails, whatever the arguments.
        fail(IVI_ERROR_FUNCTION_NOT_SUPPORTED,
             "The simulator does not read HWS waveform files; convert the waveform to a binary I16 "
             "or F64 file "
             "and use CreateWaveformFromFileI16 or CreateWaveformFromFileF64.",
             {Detail::explanation("kAuxTermSimNoHwsFiles")});
    });
}

ViStatus Tovar_ConfigureArbWaveform(ViSession vi, ViConstString channelName, ViInt32 handle,
                                    ViReal64 gain, ViReal64 offset) {
    return run(vi, [&](SimSession& s) {
        int ch = s.channelIndex(channelName);
        // Handle, gain and offset go to the same channel, in that order.
        s.setInt32(ch, attr::kArbWaveformHandle, handle);
        s.setReal64(ch, attr::kArbGain, gain);
        s.setReal64(ch, attr::kArbOffset, offset);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ClearArbWaveform(ViSession vi, ViInt32 handle) {
    return run(vi, [&](SimSession& s) {
        // The memory decides what an unknown handle means.
        memoryOf(s).clearWaveform(handle);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_AllocateWaveform(ViSession vi, ViConstString ch, ViInt32 n, ViInt32* handle) {
    return run(vi, [&](SimSession& s) {
        need(handle, "waveform handle output", "handle");
        *handle = memoryOf(s).allocateWaveform(s.channelIndex(ch), n);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_SetWaveformNextWritePosition(ViSession vi, ViConstString ch, ViInt32 handle,
                                            ViInt32 relativeTo, ViInt32 offset) {
    return run(vi, [&](SimSession& s) {
        // The channel name is resolved only to check it; the handle picks the waveform.
        s.channelIndex(ch);
        memoryOf(s).setWritePosition(handle, relativeTo, offset);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_WriteWaveform(ViSession vi, ViConstString ch, ViInt32 handle, ViInt32 n,
                             ViReal64 data[]) {
    // Each write export differs only in the sample format it passes.
    return writeWaveform(vi, handle, SampleFormat::F64, n, data);
}

ViStatus Tovar_WriteBinary16Waveform(ViSession vi, ViConstString ch, ViInt32 handle, ViInt32 n,
                                     ViInt16 data[]) {
    return writeWaveform(vi, handle, SampleFormat::I16, n, data);
}

ViStatus Tovar_WriteWaveformComplexF64(ViSession vi, ViConstString ch, ViInt32 n,
                                       Tovar_ComplexNumber data[], ViInt32 handle) {
    return writeWaveform(vi, handle, SampleFormat::ComplexF64, n, data);
}

ViStatus Tovar_WriteComplexBinary16Waveform(ViSession vi, ViConstString ch, ViInt32 handle,
                                            ViInt32 n, Tovar_ComplexI16 data[]) {
    return writeWaveform(vi, handle, SampleFormat::ComplexI16, n, data);
}

ViStatus Tovar_AllocateNamedWaveform(ViSession vi, ViConstString ch, ViConstString name,
                                     ViInt32 n) {
    return run(vi, [&](SimSession& s) {
        need(name, "waveform name", "name");
        // A non-null but empty name is rejected before any lookup.
        if (*name == '\0')
            fail(IVI_ERROR_INVALID_VALUE, "A waveform name must not be empty.",
                 {Detail::explanation("kAuxTermSimWaveformNameEmpty")});
        int channel = s.channelIndex(ch);
        bool exists = true;
        try {
            // namedWaveform throws SimError for a missing name, so a throw here means the name is
            // free.
            memoryOf(s).namedWaveform(channel, name);
        } catch (const SimError&) {
            exists = false;
        }
        // A found name fails, naming the channel and the waveform.
        if (exists)
            fail(IVI_ERROR_INVALID_VALUE,
                 "Channel " + s.channelName(channel) + " already has a waveform named \"" + name +
                     "\".",
                 {Detail::explanation("kAuxTermSimWaveformNameTaken"),
                  Detail::of("kUsageTypeChannelName", s.channelName(channel)),
                  Detail::of("kUsageTypeSimWaveformName", name)});
        // The returned handle is not needed: later calls find the waveform by name.
        memoryOf(s).allocateWaveform(channel, n, name);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_SetNamedWaveformNextWritePosition(ViSession vi, ViConstString ch, ViConstString name,
                                                 ViInt32 relativeTo, ViInt32 offset) {
    return run(vi, [&](SimSession& s) {
        need(name, "waveform name", "name");
        // Name to handle on the channel, then the next write position is set.
        memoryOf(s).setWritePosition(memoryOf(s).namedWaveform(s.channelIndex(ch), name),
                                     relativeTo, offset);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_WriteNamedWaveformF64(ViSession vi, ViConstString ch, ViConstString name, ViInt32 n,
                                     ViReal64 data[]) {
    // Each named write differs only in the sample format it passes.
    return writeNamed(vi, ch, name, SampleFormat::F64, n, data);
}

ViStatus Tovar_WriteNamedWaveformI16(ViSession vi, ViConstString ch, ViConstString name, ViInt32 n,
                                     ViInt16 data[]) {
    return writeNamed(vi, ch, name, SampleFormat::I16, n, data);
}

ViStatus Tovar_WriteNamedWaveformComplexF64(ViSession vi, ViConstString ch, ViConstString name,
                                            ViInt32 n, Tovar_ComplexNumber data[]) {
    return writeNamed(vi, ch, name, SampleFormat::ComplexF64, n, data);
}

ViStatus Tovar_WriteNamedWaveformComplexI16(ViSession vi, ViConstString ch, ViConstString name,
                                            ViInt32 n, Tovar_ComplexI16 data[]) {
    return writeNamed(vi, ch, name, SampleFormat::ComplexI16, n, data);
}

ViStatus Tovar_DeleteNamedWaveform(ViSession vi, ViConstString ch, ViConstString name) {
    return run(vi, [&](SimSession& s) {
        need(name, "waveform name", "name");
        // Deletion by name resolves the name to a handle and clears that handle.
        memoryOf(s).clearWaveform(memoryOf(s).namedWaveform(s.channelIndex(ch), name));
        return VI_SUCCESS;
    });
}

// ---- Sequences and frequency lists ----------------------------------------------------------

ViStatus Tovar_QueryArbSeqCapabilities(ViSession vi, ViInt32* maxNum, ViInt32* minLen,
                                       ViInt32* maxLen, ViInt32* maxLoop) {
    return run(vi, [&](SimSession& s) {
        const ModelInfo& m = s.model();
        // Models without sequences fail before any output is written.
        if (!m.sequences)
            fail(IVI_ERROR_FUNCTION_NOT_SUPPORTED,
                 std::string("Model ") + m.name + " does not support sequences.",
                 {Detail::explanation("kAuxTermSimModelNoSequences"), Detail::of("kUsageTypeModel", m.name)});
        if (maxNum) *maxNum = m.maxSequences;
        if (minLen) *minLen = m.minSequenceLength;
        if (maxLen) *maxLen = m.maxSequenceLength;
        if (maxLoop) *maxLoop = m.maxLoopCount;
        return VI_SUCCESS;
    });
}

ViStatus Tovar_CreateArbSequence(ViSession vi, ViInt32 length, ViInt32 wfmHandle[],
                                 ViInt32 loopCount[], ViInt32* seqHandle) {
    return run(vi, [&](SimSession& s) {
        need(seqHandle, "sequence handle output", "seqHandle");
        *seqHandle =
            memoryOf(s).createSequence(length, wfmHandle, loopCount, nullptr, nullptr, nullptr);
        return VI_SUCCESS;
    });
}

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
        int ch = s.channelIndex(channelName);
        // Every step's waveform must belong to the target channel, and all are checked before any
        // attribute changes. A sequence using a waveform created on channel 1 fails on channel 0
        // and leaves the configuration untouched.
        for (const SequenceStep& step : memoryOf(s).sequence(seqHandle).steps) {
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
        s.setInt32(ch, attr::kArbSequenceHandle, seqHandle);
        s.setReal64(ch, attr::kArbGain, gain);
        s.setReal64(ch, attr::kArbOffset, offset);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ClearArbSequence(ViSession vi, ViInt32 seqHandle) {
    return run(vi, [&](SimSession& s) {
        memoryOf(s).clearSequence(seqHandle);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ClearArbMemory(ViSession vi) {
    return run(vi, [&](SimSession& s) {
        // Refused while generating, before anything is cleared.
        if (s.instrument().generating())
            fail(kErrWfmInUse,
                 "Arbitrary memory cannot be cleared while generating: it holds the "
                 "waveforms in use; abort generation first.",
                 {Detail::explanation("kAuxTermSimClearMemoryWhileGenerating")});
        memoryOf(s).clearAll();
        // After clearing, each channel's waveform handle is set to -1; the sequence handle is set
        // too only on models with sequences.
        for (int ch = 0; ch < s.model().channels; ++ch) {
            s.setInt32(ch, attr::kArbWaveformHandle, -1);
            if (s.model().sequences) s.setInt32(ch, attr::kArbSequenceHandle, -1);
        }
        return VI_SUCCESS;
    });
}

ViStatus Tovar_QueryFreqListCapabilities(ViSession vi, ViInt32* maxNum, ViInt32* minLen,
                                         ViInt32* maxLen, ViReal64* minDur, ViReal64* maxDur,
                                         ViReal64* quantum) {
    return run(vi, [&](SimSession& s) {
        const ModelInfo& m = s.model();
        // Models without frequency lists fail before any output is written.
        if (!m.frequencyLists)
            fail(IVI_ERROR_FUNCTION_NOT_SUPPORTED,
                 std::string("Model ") + m.name + " does not support frequency lists.",
                 {Detail::explanation("kAuxTermSimModelNoFreqLists"), Detail::of("kUsageTypeModel", m.name)});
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
        // The channel name is only checked. Amplitudes, offsets and phases must be non-null;
        // markers pass as given.
        s.channelIndex(channelName);
        need(handle, "frequency list handle output", "handle");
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
        int ch = s.channelIndex(channelName);
        // The list handle goes in with the amplitude, offset and phase the list is played at.
        s.setInt32(ch, attr::kFreqListHandle, handle);
        s.setReal64(ch, attr::kFuncAmplitude, amplitude);
        s.setReal64(ch, attr::kFuncDcOffset, dcOffset);
        s.setReal64(ch, attr::kFuncStartPhase, startPhase);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ClearFreqList(ViSession vi, ViInt32 handle) {
    return run(vi, [&](SimSession& s) {
        // A clear is refused only while generating in frequency-list mode, when some channel plays
        // this list or the handle is kAllHandles.
        for (const ChannelConfig& c : s.instrument().config().channels) {
            if (s.instrument().generating() && (handle == kAllHandles || c.freqList == handle) &&
                s.instrument().config().outputMode == kOutputFreqList) {
                fail(kErrInvalidFreqList,
                     "Frequency list " + std::to_string(handle) + " is being generated.",
                     {Detail::explanation("kAuxTermSimFreqListGenerated"),
                      Detail::of("kUsageTypeFrequencyListHandle", std::to_string(handle))});
            }
        }
        // Reached only when no channel is generating the list.
        memoryOf(s).clearFreqList(handle);
        return VI_SUCCESS;
    });
}

// ---- Obsolete forms -------------------------------------------------------------------------

ViStatus Tovar_CreateArbWaveform(ViSession vi, ViInt32 size, ViReal64 data[], ViInt32* handle) {
    // The obsolete create forms always use channel "0".
    return createWaveform(vi, "0", SampleFormat::F64, size, data, handle);
}

ViStatus Tovar_CreateBinary16ArbWaveform(ViSession vi, ViInt32 size, ViInt16 data[],
                                         ViInt32* handle) {
    return createWaveform(vi, "0", SampleFormat::I16, size, data, handle);
}

ViStatus Tovar_ConfigureGain(ViSession vi, ViConstString channelName, ViReal64 gain) {
    return run(vi, [&](SimSession& s) {
        // Sets only the arbitrary gain of the channel.
        s.setReal64(s.channelIndex(channelName), attr::kArbGain, gain);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_EnableOutput(ViSession vi, ViConstString channelName) {
    // Same path as Tovar_ConfigureOutputEnabled with VI_TRUE.
    return Tovar_ConfigureOutputEnabled(vi, channelName, VI_TRUE);
}

ViStatus Tovar_DisableOutput(ViSession vi, ViConstString channelName) {
    return Tovar_ConfigureOutputEnabled(vi, channelName, VI_FALSE);
}

ViStatus Tovar_SendSoftwareTrigger(ViSession vi) {
    return run(vi, [](SimSession& s) {
        // The class trigger is followed by a capture rewrite, as for the edge trigger.
        s.instrument().sendClassTrigger();
        return recapture(s);
    });
}

ViStatus Tovar_SendSWTrigger(ViSession vi) { return Tovar_SendSoftwareTrigger(vi); }

// ---- Attribute functions --------------------------------------------------------------------

#define SIM_ATTRIBUTE_FUNCTIONS(Type)                                                            \
    ViStatus Tovar_SetAttribute##Type(ViSession vi, ViConstString ch, ViAttr id, Type value) {   \
        return userAttribute(vi, ch, id, valueText(value), "set", [&] {                          \
            return Ivi_SetAttribute##Type(vi, ch, id, IVI_VAL_DIRECT_USER_CALL, value);          \
        });                                                                                      \
    }                                                                                            \
    ViStatus Tovar_CheckAttribute##Type(ViSession vi, ViConstString ch, ViAttr id, Type value) { \
        return userAttribute(vi, ch, id, valueText(value), "checked", [&] {                      \
            return Ivi_CheckAttribute##Type(vi, ch, id, IVI_VAL_DIRECT_USER_CALL, value);        \
        });                                                                                      \
    }

// Each expansion defines Set and Check exports for one type, with the value text for failure
// messages.
SIM_ATTRIBUTE_FUNCTIONS(ViInt32)
SIM_ATTRIBUTE_FUNCTIONS(ViInt64)
SIM_ATTRIBUTE_FUNCTIONS(ViReal64)
SIM_ATTRIBUTE_FUNCTIONS(ViBoolean)
SIM_ATTRIBUTE_FUNCTIONS(ViSession)
#undef SIM_ATTRIBUTE_FUNCTIONS

ViStatus Tovar_SetAttributeViString(ViSession vi, ViConstString ch, ViAttr id,
                                    ViConstString value) {
    // Strings get their own functions because the value is a pointer; valueText prints null as
    // "null".
    return userAttribute(vi, ch, id, valueText(value), "set", [&] {
        return Ivi_SetAttributeViString(vi, ch, id, IVI_VAL_DIRECT_USER_CALL, value);
    });
}

ViStatus Tovar_CheckAttributeViString(ViSession vi, ViConstString ch, ViAttr id,
                                      ViConstString value) {
    return userAttribute(vi, ch, id, valueText(value), "checked", [&] {
        return Ivi_CheckAttributeViString(vi, ch, id, IVI_VAL_DIRECT_USER_CALL, value);
    });
}

// Reads have no value to show, so the value text is empty.
#define SIM_GET_ATTRIBUTE(Type)                                                                 \
    ViStatus Tovar_GetAttribute##Type(ViSession vi, ViConstString ch, ViAttr id, Type* value) { \
        return userAttribute(vi, ch, id, "", "read", [&] {                                      \
            return Ivi_GetAttribute##Type(vi, ch, id, IVI_VAL_DIRECT_USER_CALL, value);         \
        });                                                                                     \
    }

SIM_GET_ATTRIBUTE(ViInt32)
SIM_GET_ATTRIBUTE(ViInt64)
SIM_GET_ATTRIBUTE(ViReal64)
SIM_GET_ATTRIBUTE(ViBoolean)
SIM_GET_ATTRIBUTE(ViSession)
#undef SIM_GET_ATTRIBUTE

ViStatus Tovar_GetAttributeViString(ViSession vi, ViConstString ch, ViAttr id, ViInt32 bufSize,
                                    ViChar value[]) {
    // The engine fills the buffer by its own buffer rule.
    return userAttribute(vi, ch, id, "", "read", [&] {
        return Ivi_GetAttributeViString(vi, ch, id, IVI_VAL_DIRECT_USER_CALL, bufSize, value);
    });
}

ViStatus Tovar_ResetAttribute(ViSession vi, ViConstString ch, ViAttr id) {
    return userAttribute(vi, ch, id, "", "reset", [&] {
        ViInt32 flags = 0;
        // A status from the flags query is returned before any reset.
        ViStatus st = Ivi_GetAttributeFlags(vi, id, &flags);
        if (st < 0) return st;
        // The equality test needs every bit of IVI_VAL_HIDDEN, so a hidden attribute reads as
        // invalid, as if it did not exist.
        if ((flags & IVI_VAL_HIDDEN) == IVI_VAL_HIDDEN) return IVI_ERROR_INVALID_ATTRIBUTE;
        // A read-only attribute is refused before Ivi_ResetAttribute, which is called without the
        // direct-user-call flag.
        if (flags & IVI_VAL_NOT_USER_WRITABLE) return IVI_ERROR_ATTR_NOT_WRITABLE;
        return Ivi_ResetAttribute(vi, ch, id);
    });
}

}  // extern "C"

// ---- Graphical-environment variants ---------------------------------------------------------

namespace {

// Fills the trailing error buffer of a graphical-environment call after a failure.
ViStatus withErrorText(ViStatus st, ViSession vi, ViInt32 size, ViChar* buffer) {
    // Only negative statuses fill the buffer; warnings and success leave it untouched.
    // Tovar_GetError with a positive size reads the stored error information, which clears it in
    // the engine.
    if (st < 0 && size > 0 && buffer != nullptr) {
        ViStatus code = 0;
        Tovar_GetError(vi, &code, size, buffer);
    }
    return st;
}

// The complex samples of an array handle (count at offset 0, data from offset 8).
const Tovar_ComplexNumber* complexData(Tovar_FDArrayHandle h, ViInt32& count) {
    // Both the handle and the array it points to must be non-null.
    if (h == nullptr || *h == nullptr) {
        fail(IVI_ERROR_NULL_POINTER, "The waveform array handle is a null pointer.",
             {Detail::explanation("kAuxTermSimCallNullArgument"),
              Detail::of("kUsageTypeSimArgumentName", "wfmData")});
    }
    // The count comes from the array handle itself, not from a separate argument.
    count = (*h)->dimensionSize;
    return reinterpret_cast<const Tovar_ComplexNumber*>(&(*h)->firstElement[0]);
}

}  // namespace

extern "C" {

ViStatus FD_Tovar_init(ViRsrc resourceName, ViBoolean idQuery, ViBoolean resetDevice,
                       ViSession* newVi, ViInt32 errorMessageSize, ViChar errorMessage[]) {
    // Open failures are recorded on handle 0, so the text is read from there.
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
    // Close failures are read from handle 0 as well, where Tovar_close records an unknown handle.
    return withErrorText(Tovar_close(vi), 0, errorMessageSize, errorMessage);
}

ViStatus FD_Tovar_GetError(ViSession vi, ViStatus* statusCode, ViInt32 errorBufferSize,
                           ViChar errorDescription[]) {
    // A plain pass-through with the same buffer rules.
    return Tovar_GetError(vi, statusCode, errorBufferSize, errorDescription);
}

ViStatus FD_Tovar_GetErrorMessage(ViSession vi, ViStatus statusCode, ViInt32 bufferSize,
                                  ViChar errorMessage[]) {
    try {
        // copyText's buffer rule applies; its failures are returned without being recorded.
        return copyText(statusTextIn(vi, statusCode), bufferSize, errorMessage);
    } catch (const SimError& e) {
        return e.status();
    }
}

ViStatus FD_Tovar_CreateWaveformComplexF64(ViSession vi, ViConstString channelName,
                                           Tovar_FDArrayHandle wfmData, ViInt32* wfmHandle) {
    return run(vi, [&](SimSession& s) {
        need(wfmHandle, "waveform handle output", "wfmHandle");
        ViInt32 n = 0;
        // Count and samples come from the array handle, then go on as in
        // Tovar_CreateWaveformComplexF64.
        const Tovar_ComplexNumber* data = complexData(wfmData, n);
        *wfmHandle = memoryOf(s).createWaveform(s.channelIndex(channelName),
                                                SampleFormat::ComplexF64, n, data);
        return VI_SUCCESS;
    });
}

ViStatus FD_Tovar_WriteWaveformComplexF64(ViSession vi, ViConstString channelName,
                                          Tovar_FDArrayHandle wfmData, ViInt32 wfmHandle) {
    return run(vi, [&](SimSession& s) {
        ViInt32 n = 0;
        const Tovar_ComplexNumber* data = complexData(wfmData, n);
        // Written by handle alone, as in writeWaveform.
        memoryOf(s).writeWaveform(wfmHandle, SampleFormat::ComplexF64, n, data);
        return VI_SUCCESS;
    });
}

ViStatus FD_Tovar_WriteNamedWaveformComplexF64(ViSession vi, ViConstString channelName,
                                               ViConstString wfmName, Tovar_FDArrayHandle wfmData) {
    return run(vi, [&](SimSession& s) {
        need(wfmName, "waveform name", "wfmName");
        ViInt32 n = 0;
        const Tovar_ComplexNumber* data = complexData(wfmData, n);
        // The name is resolved on the channel, then the array's samples are written to that
        // waveform.
        memoryOf(s).writeWaveform(memoryOf(s).namedWaveform(s.channelIndex(channelName), wfmName),
                                  SampleFormat::ComplexF64, n, data);
        return VI_SUCCESS;
    });
}

}  // extern "C"
