// Helpers the export files share: argument checks, text buffers, status texts, the
// capture after a trigger and the calibration session's device.
#include "ExportHelpers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "Capture.h"
#include "ErrorLanguage.h"
#include "SimExtraStatus.h"
#include "zusysapi.h"

namespace simbackend::exports {

std::string num(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

void need(const void* p, const char* what, const char* param) {
    if (p == nullptr)
        fail(IVI_ERROR_NULL_POINTER, std::string("The ") + what + " is a null pointer.",
             {Detail::explanation("kAuxTermSimCallNullArgument"),
              Detail::of("kUsageTypeSimArgumentName", param)});
}

std::string describeFailure(const SimError& e, std::uint32_t language) {
    return e.details().empty() ? std::string(e.what())
                               : describeDetails(e.status(), e.details(), language);
}

ViStatus copyText(const std::string& text, ViInt32 size, ViChar* buffer) {
    ViInt32 needed = static_cast<ViInt32>(text.size() + 1);
    if (size == 0) return needed;
    need(buffer, "text buffer", "buffer");
    if (size < 0)
        fail(IVI_ERROR_INVALID_VALUE, "The buffer size " + std::to_string(size) + " is negative.",
             {Detail::explanation("kAuxTermSimCallBufferSizeNegative"),
              Detail::of("kUsageTypeValue", std::to_string(size))});
    std::size_t n = std::min<std::size_t>(text.size(), std::size_t(size) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return size < needed ? needed : VI_SUCCESS;
}

void copyFixed(const std::string& text, ViChar* buffer, std::size_t size) {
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
    if (status == VI_SUCCESS) return "Success.";
    return describeStatus(status, sessionLanguage(vi));
}

std::string statusText(ViStatus status) { return statusTextIn(0, status); }

ArbMemory& memoryOf(SimSession& s) { return s.instrument().memory(); }

void requireIdle(SimSession& s, const char* what) {
    if (s.instrument().generating())
        fail(kErrNotConfigurable,
             std::string(what) + " cannot change while the generator is generating.",
             {Detail::explanation("kAuxTermSimCallNotWhileGenerating")});
}

void requireCount(ViInt64 count, const char* what, const char* param) {
    if (count < 0)
        fail(kErrInvalidValue, std::string("The ") + what + " is negative.",
             {Detail::explanation("kAuxTermSimCallCountNegative"),
              Detail::of("kUsageTypeSimArgumentName", param),
              Detail::of("kUsageTypeValue", std::to_string(count))});
}

std::string lower(std::string v) {
    for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return v;
}

void requireScripts(SimSession& s) {
    if (!s.model().scripts)
        fail(IVI_ERROR_FUNCTION_NOT_SUPPORTED,
             std::string("Model ") + s.model().name +
                 " has no script mode; models with scripts are "
                 "7303 to 7307 and 7311.",
             {Detail::explanation("kAuxTermSimModelNoScripts"),
              Detail::of("kUsageTypeModel", s.model().name)});
}

// The warning a capture just written deserves (silence, aliasing), stored as the session's
// error information so that Tovar_GetError describes it; VI_SUCCESS when there is none.
ViStatus captureWarningOf(SimSession& s) {
    std::string message;
    std::vector<Detail> details;
    ViStatus warning = captureWarning(s.instrument(), message, &details);
    if (warning != VI_SUCCESS)
        reportError(s.vi(), warning, describeDetails(warning, details, sessionLanguage(s.vi())));
    return warning;
}

ViStatus recapture(SimSession& s) {
    const SimSetup& setup = s.setup();
    if (setup.capturePath.empty()) return VI_SUCCESS;
    writeCapture(s.instrument(), setup.capturePath,
                 setup.captureLength > 0 ? setup.captureLength : 65536);
    return captureWarningOf(s);
}

// The serial number the calibration store files a device under: the configuration store's
// serial of the resource, else "SIM:<resource>".
std::string calSerialOf(const std::string& resource) {
    std::string serial;
    zusysFramework* fw = nullptr;
    if (!resource.empty() && zusysInstantiateFramework2(ZUSYS_FRAMEWORK_VERSION, 0, &fw) >= 0) {
        zusysFilter* filter = nullptr;
        zusysEnum* items = nullptr;
        if (zusysCreateFilter(fw, &filter) >= 0 &&
            zusysFilterSetString(filter, ZUSYS_PROP_RESOURCE_NAME, resource.c_str()) >= 0 &&
            zusysFindHardware(fw, "//localhost/", ZUSYS_SEARCH_FILTERED, filter, &items) >= 0) {
            zusysItem* item = nullptr;
            if (zusysEnumNext(items, &item) == ZUSYS_OK && item != nullptr) {
                char text[128] = {};
                if (zusysGetString(item, ZUSYS_PROP_SERIAL_NUMBER, text, sizeof text, nullptr) >= 0)
                    serial = text;
                zusysReleaseItem(item);
            }
            zusysReleaseEnum(items);
        }
        if (filter != nullptr) zusysReleaseFilter(filter);
        zusysReleaseFramework(fw);
    }
    return serial.empty() ? "SIM:" + lower(resource) : serial;
}

std::string serialOf(SimSession& s) {
    SessionExtras& e = extrasOf(s);
    if (e.calSerial.empty()) e.calSerial = calSerialOf(s.resource());
    return e.calSerial;
}

SessionExtras& extCalSession(SimSession& s) {
    SessionExtras& e = extrasOf(s);
    if (!e.extCal)
        fail(kErrNotExtCalSession,
             "This function needs an external calibration session (opened with Tovar_InitExtCal).",
             {Detail::explanation("kAuxTermSimOpenWithInitExtCal")});
    return e;
}

}  // namespace simbackend::exports
