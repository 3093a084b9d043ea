#include "panel_server.h"

#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "Tovar.h"
#include "capture_io.h"
#include "cli_args.h"
#include "driver_session.h"
#include "option_text.h"
#include "panel_assets.h"
#include "platform/DynLib.h"
#include "platform/Files.h"
#include "reference.h"
#include "trace_file.h"
#include "waveform_names.h"
#include "zusysapi.h"

namespace tovarcli {

using json = nlohmann::json;

// ---------------------------------------------------------------- analysis

namespace {

// This is an in-place iterative radix-2 FFT, and the size must be a power of two, which
// analyseTone guarantees. The first loop puts the elements into bit-reversed order: j holds i with
// its bits reversed, so for n = 8, index 1 swaps with 4 and 3 with 6.
void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        // The negative angle gives the forward transform. Each stage combines pairs half a block
        // apart, using the twiddle w = e^(-2πik/len).
        const double angle = -2 * M_PI / double(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

}  // namespace

// Estimates the main tone's frequency, the peak-to-peak value and a coarse dB spectrum of one
// channel. Results that cannot be computed keep the default values of ToneAnalysis.
ToneAnalysis analyseTone(const std::vector<double>& samples, double sampleRate, std::size_t bins) {
    ToneAnalysis result;
    if (samples.empty()) return result;
    const auto range = std::minmax_element(samples.begin(), samples.end());
    // The peak-to-peak value uses every sample, while the spectrum uses only the first n.
    result.peakToPeak = *range.second - *range.first;
    std::size_t n = 1;
    while (n * 2 <= samples.size() && n < (1u << 16)) n *= 2;
    // With fewer than 8 usable samples or a non-positive rate, only peakToPeak is filled in.
    if (n < 8 || sampleRate <= 0) return result;
    double mean = 0;
    // The mean is subtracted before windowing so that a DC offset does not swamp the low bins
    // through window leakage.
    for (std::size_t i = 0; i < n; ++i) mean += samples[i];
    mean /= double(n);
    // Hann window; its coherent gain (1/2) is undone in the magnitudes.
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n));
        a[i] = (samples[i] - mean) * w;
    }
    fft(a);
    const std::size_t half = n / 2;
    std::vector<double> mag(half);
    // The factor 4/n is 2/n for the one-sided amplitude, times 2 to undo the Hann window's gain. A
    // sine of amplitude A therefore reads about A at its bin.
    for (std::size_t k = 0; k < half; ++k) mag[k] = 4 * std::abs(a[k]) / double(n);
    // Bin 0 shows the removed mean rather than what is left of it after subtraction.
    mag[0] = std::fabs(mean);
    // The search starts at bin 1 so that DC is never taken as the tone. Because peak is at least
    // 1, the peak - 1 neighbour below always exists.
    std::size_t peak = 1;
    for (std::size_t k = 2; k < half; ++k) {
        if (mag[k] > mag[peak]) peak = k;
    }
    // A tone stands well above rounding noise; the peak between bins is placed by a
    // parabola through the log magnitudes of its neighbours.
    if (mag[peak] > 1e-6 * std::max(1.0, result.peakToPeak) && peak + 1 < half) {
        const double l = std::log(mag[peak - 1] + 1e-300), c = std::log(mag[peak] + 1e-300),
                     r = std::log(mag[peak + 1] + 1e-300);
        const double denom = l - 2 * c + r;
        // delta is the parabola's vertex offset in bins; equal neighbours give 0. For example, at
        // 1 MS/s with n = 16384 each bin is 61.035 Hz, so peak 16 with delta 0.4 gives about
        // 1000.98 Hz.
        const double delta = denom != 0 ? 0.5 * (l - r) / denom : 0;
        result.frequency = (double(peak) + delta) * sampleRate / double(n);
    }
    // Each output point covers group bins, the ceiling of half divided by bins and at least 1. For
    // example, half = 8192 and bins = 512 give 16 bins per point, about 976.6 Hz at 1 MS/s.
    const std::size_t group = std::max<std::size_t>(1, (half + bins - 1) / bins);
    result.binHz = sampleRate / double(n) * double(group);
    for (std::size_t k = 0; k < half; k += group) {
        double m = 0;
        for (std::size_t j = k; j < std::min(half, k + group); ++j) m = std::max(m, mag[j]);
        // Each point is the largest magnitude in its group, in dB, with 1e-12 as the floor (-240
        // dB) so that log10 never sees zero.
        result.spectrumDb.push_back(20 * std::log10(std::max(m, 1e-12)));
    }
    return result;
}

// ---------------------------------------------------------------- the server

namespace {

// A refusal with its HTTP status; the message goes to the page.
struct HttpError {
    int status;
    std::string message;
    // Extra members, such as the driver status, are sent in the error body next to "error".
    json extra = json::object();
};

// kTraceKeep is the number of most recent trace records kept in memory. kPlotPoints is the most
// points sent for a time plot, and the target size of an upload preview.
constexpr std::size_t kTraceKeep = 2000;
constexpr std::size_t kPlotPoints = 2000;

// These are the only language codes openSession accepts from the form.
const char* const kLanguages[] = {"en", "fr", "de", "jp", "ko", "ch"};

const WaveformName kModes[] = {
    {"function", TOVAR_VAL_OUTPUT_FUNC},
    {"arb", TOVAR_VAL_OUTPUT_ARB},
    {"sequence", TOVAR_VAL_OUTPUT_SEQ},
};

// A value missing from the table is shown as its decimal number, so the page still shows something
// for an unnamed setting.
std::string nameOf(const WaveformName* table, std::size_t n, ViInt32 value) {
    for (std::size_t i = 0; i < n; ++i) {
        if (table[i].value == value) return table[i].name;
    }
    return std::to_string(value);
}

ViInt32 valueOf(const WaveformName* table, std::size_t n, const std::string& name,
                const char* what) {
    for (std::size_t i = 0; i < n; ++i) {
        if (name == table[i].name) return table[i].value;
    }
    // The 400 message names the kind of value, taken from what, and the text that was given.
    throw HttpError{400, std::string("unknown ") + what + " '" + name + "'"};
}

// Members of a request body, with the type checked.
double realMember(const json& body, const char* key) {
    // Accepts any JSON number, whole or not. A missing key or any other JSON type gives a 400.
    const auto it = body.find(key);
    if (it == body.end() || !it->is_number()) {
        throw HttpError{400, std::string("'") + key + "' must be a number"};
    }
    return it->get<double>();
}

// A whole number that fits the driver's 32-bit parameters.
ViInt32 intMember(const json& body, const char* key) {
    const double v = realMember(body, key);
    // Rejects fractions and values outside the ViInt32 range before the cast; 3.5 and 3e9 are both
    // refused.
    if (v != std::floor(v) || v < -2147483648.0 || v > 2147483647.0) {
        throw HttpError{400, std::string("'") + key + "' must be a whole number (32 bits)"};
    }
    return ViInt32(v);
}

std::string textMember(const json& body, const char* key, const std::string& fallback = "") {
    const auto it = body.find(key);
    // A JSON null counts as absent, so the fallback applies.
    if (it == body.end() || it->is_null()) return fallback;
    if (!it->is_string()) throw HttpError{400, std::string("'") + key + "' must be a text"};
    return it->get<std::string>();
}

json parseBody(const httplib::Request& req) {
    const std::string type = req.get_header_value("Content-Type");
    // Only the first 16 characters are compared, so "application/json; charset=utf-8" is accepted
    // too.
    if (type.compare(0, 16, "application/json") != 0) {
        throw HttpError{415, "the request body must be application/json"};
    }
    // Parsing with exceptions off gives a discarded value on bad input, which becomes a 400 here.
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded()) throw HttpError{400, "the request body is not valid JSON"};
    if (!body.is_object()) throw HttpError{400, "the request body must be a JSON object"};
    return body;
}

// The device configuration store's devices, through its C API.
json storeDevices() {
    json devices = json::array();
    zusysFramework* framework = nullptr;
    if (zusysInstantiateFramework2(ZUSYS_FRAMEWORK_VERSION, 0, &framework) < 0) return devices;
    zusysEnum* items = nullptr;
    if (zusysFindHardware(framework, "//localhost/", ZUSYS_SEARCH_ALL, nullptr, &items) >= 0) {
        // Two-call read: the first call, with a zero-length buffer, reports the size needed, and
        // the second fills a string of that size. pop_back then drops the terminating NUL. Any
        // failure gives "".
        auto text = [](zusysItem* item, std::uint32_t property) {
            std::size_t needed = 0;
            char small[1];
            const zusysResult r = zusysGetString(item, property, small, 0, &needed);
            if ((r < 0 && r != ZUSYS_E_BUFFER_TOO_SMALL) || needed == 0) return std::string();
            std::string value(needed, '\0');
            if (zusysGetString(item, property, &value[0], value.size(), nullptr) < 0)
                return std::string();
            value.pop_back();
            return value;
        };
        for (;;) {
            zusysItem* item = nullptr;
            const zusysResult r = zusysEnumNext(items, &item);
            // An error, the S_FALSE end marker or a null item all end the enumeration.
            if (r < 0 || r == ZUSYS_S_FALSE || item == nullptr) break;
            std::uint32_t simulated = 0;
            // The result is not checked, so a failed read leaves simulated at 0, which means not
            // simulated.
            zusysGetU32(item, ZUSYS_PROP_IS_SIMULATED, &simulated);
            devices.push_back({{"resource", text(item, ZUSYS_PROP_RESOURCE_NAME)},
                               {"model", text(item, ZUSYS_PROP_MODEL)},
                               {"component", text(item, ZUSYS_PROP_COMPONENT_NAME)},
                               {"simulated", simulated != 0}});
            zusysReleaseItem(item);
        }
        zusysReleaseEnum(items);
    }
    zusysReleaseFramework(framework);
    return devices;
}

// A control function of the loaded trace recorder, called with `call`; -1 when the
// recorder is not loaded.
template <typename Fn, typename Call>
int32_t withRecorder(const char* name, Call call) {
    // Looks only among libraries already loaded into the process, so nothing is loaded here. The
    // handle is closed after every call.
    platform::LibHandle lib = platform::findLoadedLibrary("libZuSpyLog.so");
    if (lib == nullptr) return -1;
    auto fn = reinterpret_cast<Fn>(platform::findSymbol(lib, name));
    // A missing symbol gives -1, the same result as a recorder that is not loaded.
    const int32_t rc = fn != nullptr ? call(fn) : -1;
    platform::closeLibrary(lib);
    return rc;
}

int32_t recorderSetEnabled(bool on) {
    return withRecorder<int32_t (*)(int32_t)>("ZuSpyControl_SetEnabled",
                                              [on](auto fn) { return fn(on ? 1 : 0); });
}

int recorderIsEnabled() {
    return withRecorder<int32_t (*)()>("ZuSpyControl_IsEnabled", [](auto fn) { return fn(); });
}

// JSON has no NaN or infinity, so such values become null. Reads that fail leave their NaN
// starting value and therefore reach the page as null.
json numberOrNull(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

}  // namespace

struct PanelServer::Impl {
    PanelConfig config;
    httplib::Server http;
    int port = 0;
    std::optional<Reference> reference;  // units, ranges and attributes; may be missing
    std::string referenceNote;           // why it is missing

    std::mutex lock;  // one request at a time on the driver and the state below
    ViSession vi = 0;
    // options is the effective option string, including the panel's DriverSetup additions.
    // language is the lower-case code from it, or "" when there is none.
    std::string resource, options, language, capturePath;
    std::string givenOptions;  // as the page gave them, without the panel's additions
    bool ownCapture = false;   // capturePath is the panel's file
    bool generating = false;
    // Counts the sessions opened so far. It numbers the panel's capture files, so each new session
    // writes to a file of its own.
    int sessionCount = 0;
    struct Upload {
        std::string name;
        double sampleRate;
        std::vector<double> samples;
    };
    // Uploaded samples are kept by id, from nextUpload, across sessions: closeSession does not
    // clear them.
    std::map<int, Upload> uploads;
    int nextUpload = 1;
    json waveforms = json::array();  // {handle, name, samples}
    json sequences = json::array();  // {handle, steps}
    // The last capture read: its file stamp and what the page gets.
    platform::FileStamp captureStamp;
    json captureJson;
    // Goes up by one each time a changed capture file is analysed. The page sends back the version
    // it has, so an unchanged capture is not sent again.
    long captureVersion = 0;
    // The trace file read so far.
    std::streamoff traceOffset = 0;
    std::deque<json> trace;
    long traceNumber = 0;

    // A missing or unreadable reference does not stop the server. Its note is shown by the page,
    // and reference-based features report it as missing.
    explicit Impl(PanelConfig c) : config(std::move(c)) {
        try {
            reference = loadInstalledReference();
        } catch (const ReferenceError& e) {
            referenceNote = e.what();
        }
        routes();
    }

    // ------------------------------------------------------------ security

    bool hostAllowed(const std::string& host) const {
        // Accepts the two loopback names, with or without this server's port. Any other Host
        // value, including another port, gets a 421.
        const std::string p = ":" + std::to_string(port);
        return host == "127.0.0.1" + p || host == "localhost" + p || host == "127.0.0.1" ||
               host == "localhost";
    }

    bool originAllowed(const std::string& origin) const {
        // Requires an exact match, scheme and port included. An origin on another port of the same
        // machine is refused.
        const std::string p = ":" + std::to_string(port);
        return origin == "http://127.0.0.1" + p || origin == "http://localhost" + p;
    }

    bool tokenMatches(const std::string& given) const {
        // The length is checked first because sodium_memcmp compares a fixed number of bytes in
        // time that does not depend on where they differ. An empty or missing token fails on
        // length.
        return given.size() == config.token.size() &&
               sodium_memcmp(given.data(), config.token.data(), given.size()) == 0;
    }

    static void fail(httplib::Response& res, int status, const std::string& message,
                     const json& extra = json::object()) {
        // The extra members are copied first, and "error" is added last, so it overrides an
        // "error" key in extra.
        json body = extra;
        body["error"] = message;
        res.status = status;
        res.set_content(body.dump(), "application/json");
    }

    // Runs before routing on every request, assets included. Handled ends the request with the
    // error set here; Unhandled passes it on to the routes.
    httplib::Server::HandlerResponse screen(const httplib::Request& req, httplib::Response& res) {
        if (!hostAllowed(req.get_header_value("Host"))) {
            fail(res, 421, "this server answers only to 127.0.0.1 and localhost");
            return httplib::Server::HandlerResponse::Handled;
        }
        const std::string token = req.has_header("X-Tovar-Token")
                                      ? req.get_header_value("X-Tovar-Token")
                                      : req.get_param_value("token");
        if (!tokenMatches(token)) {
            fail(res, 403, "missing or wrong access token (use the URL tovar panel printed)");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.method != "GET" && req.method != "HEAD") {
            const std::string origin = req.get_header_value("Origin");
            // The Origin check applies only to methods other than GET and HEAD, and only when the
            // header is present. Requests without an Origin still need the token.
            if (req.has_header("Origin") && !originAllowed(origin)) {
                fail(res, 403, "cross-origin request refused");
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        return httplib::Server::HandlerResponse::Unhandled;
    }

    // ------------------------------------------------------------ driver helpers

    void requireSession() const {
        // 409 tells the page that it must open a session first.
        if (vi == 0) throw HttpError{409, "no session is open"};
    }

    // A failed call: 422 with the driver's description in the session's language.
    void check(ViStatus status, const char* what) const {
        if (status >= 0) return;
        const std::string text = driverErrorText(vi, status, language);
        // Besides the message, the page gets the status in hex and the bare description, taken
        // from the extra members.
        throw HttpError{422,
                        std::string(what) + ": " + text,
                        {{"status", hexStatus(status)}, {"description", text}}};
    }

    json warning(ViStatus status) const {
        // A positive status is a driver warning and comes back as its text. Success (0) and errors
        // give null.
        if (status <= 0) return nullptr;
        return driverErrorText(vi, status, language);
    }

    // A read whose failure the page shows as a missing value: its error is not left
    // to be reported with the next failure.
    void quiet(ViStatus status) const {
        if (status < 0) Tovar_ClearError(vi);
    }

    // Channels are numbered from 1. If the count cannot be read, the list is empty, and a name
    // that fails to read is skipped. Names are read into a 64-byte buffer.
    std::vector<std::string> channels() const {
        std::vector<std::string> names;
        ViInt32 count = 0;
        const ViStatus status = Tovar_GetAttributeViInt32(vi, "", TOVAR_ATTR_CHANNEL_COUNT, &count);
        quiet(status);
        for (ViInt32 i = 1; status >= 0 && i <= count; ++i) {
            ViChar name[64] = {0};
            const ViStatus named = Tovar_GetChannelName(vi, i, sizeof name, name);
            quiet(named);
            if (named >= 0) names.emplace_back(name);
        }
        return names;
    }

    std::string stringAttribute(const char* channel, ViAttr id) const {
        ViChar value[512] = {0};
        const ViStatus status = Tovar_GetAttributeViString(vi, channel, id, sizeof value, value);
        quiet(status);
        // A failed read gives "", which the callers show as an unknown model.
        return status < 0 ? "" : value;
    }

    // Each read is independent: a failed one leaves its starting value, NaN (shown as null) for
    // reals and 0 or false otherwise, and the rest are still read.
    json channelState(const std::string& ch) const {
        const char* c = ch.c_str();
        ViInt32 waveform = 0, arbHandle = 0, seqHandle = 0;
        ViReal64 frequency = NAN, amplitude = NAN, offset = NAN, phase = NAN, gain = NAN,
                 arbOffset = NAN;
        ViBoolean enabled = VI_FALSE;
        quiet(Tovar_GetAttributeViInt32(vi, c, TOVAR_ATTR_FUNC_WAVEFORM, &waveform));
        quiet(Tovar_GetAttributeViReal64(vi, c, TOVAR_ATTR_FUNC_FREQUENCY, &frequency));
        quiet(Tovar_GetAttributeViReal64(vi, c, TOVAR_ATTR_FUNC_AMPLITUDE, &amplitude));
        quiet(Tovar_GetAttributeViReal64(vi, c, TOVAR_ATTR_FUNC_DC_OFFSET, &offset));
        quiet(Tovar_GetAttributeViReal64(vi, c, TOVAR_ATTR_FUNC_START_PHASE, &phase));
        quiet(Tovar_GetAttributeViBoolean(vi, c, TOVAR_ATTR_OUTPUT_ENABLED, &enabled));
        quiet(Tovar_GetAttributeViInt32(vi, c, TOVAR_ATTR_ARB_WAVEFORM_HANDLE, &arbHandle));
        quiet(Tovar_GetAttributeViInt32(vi, c, TOVAR_ATTR_ARB_SEQUENCE_HANDLE, &seqHandle));
        quiet(Tovar_GetAttributeViReal64(vi, c, TOVAR_ATTR_ARB_GAIN, &gain));
        quiet(Tovar_GetAttributeViReal64(vi, c, TOVAR_ATTR_ARB_OFFSET, &arbOffset));
        return {{"name", ch},
                {"waveform", nameOf(kWaveforms, std::size(kWaveforms), waveform)},
                {"waveformValue", waveform},
                {"frequency", numberOrNull(frequency)},
                {"amplitude", numberOrNull(amplitude)},
                {"offset", numberOrNull(offset)},
                {"phase", numberOrNull(phase)},
                {"enabled", enabled != VI_FALSE},
                {"arbWaveform", arbHandle},
                {"arbSequence", seqHandle},
                {"arbGain", numberOrNull(gain)},
                {"arbOffset", numberOrNull(arbOffset)}};
    }

    // The reference's model name for the instrument's model text, for per-model ranges.
    std::string referenceModel(const std::string& model) const {
        const ModelEntry* m = reference ? reference->model(model) : nullptr;
        // Falls back to the instrument's text as given when the reference has no such model, or
        // when there is no reference.
        return m != nullptr ? m->name : model;
    }

    json rangeJson(const AttributeInfo& a, const std::string& model) const {
        // Called only when a reference is loaded, since both controls() and attributes() check
        // that first. Gives null when the reference has no range for this model.
        const auto r = reference->range(a, referenceModel(model));
        if (!r) return nullptr;
        return {{"min", r->min}, {"max", r->max}};
    }

    // Unit, valid range and description of each channel control on this model.
    json controls(const std::string& model) const {
        json c = json::object();
        // Without a reference, the page gets an empty object. Controls whose attribute the
        // reference lacks are left out.
        if (!reference) return c;
        const std::pair<const char*, const char*> fields[] = {
            {"frequency", "TOVAR_ATTR_FUNC_FREQUENCY"}, {"amplitude", "TOVAR_ATTR_FUNC_AMPLITUDE"},
            {"offset", "TOVAR_ATTR_FUNC_DC_OFFSET"},    {"phase", "TOVAR_ATTR_FUNC_START_PHASE"},
            {"arbGain", "TOVAR_ATTR_ARB_GAIN"},         {"arbOffset", "TOVAR_ATTR_ARB_OFFSET"},
        };
        for (const auto& f : fields) {
            const AttributeInfo* a = reference->attribute(f.second);
            if (a == nullptr) continue;
            c[f.first] = {{"unit", a->unit},
                          {"range", rangeJson(*a, model)},
                          {"description", a->description}};
        }
        return c;
    }

    json state() const {
        json s = {{"session", vi != 0}, {"sessions", sessionCount}};
        s["defaults"] = {{"resource", config.defaultResource}, {"options", config.defaultOptions}};
        s["reference"] = reference.has_value();
        s["referenceNote"] = referenceNote;
        s["traceEnabled"] = recorderIsEnabled() == 1;
        // Without a session, only the fields above are sent; the per-session fields below are
        // absent, not null.
        if (vi == 0) return s;
        s["resource"] = resource;
        // "options" echoes what the page sent, while "effectiveOptions" shows the string actually
        // passed to the driver, with the panel's additions.
        s["options"] = givenOptions;
        s["effectiveOptions"] = options;
        s["language"] = language.empty() ? "en" : language;
        const std::string model = stringAttribute("", TOVAR_ATTR_INSTRUMENT_MODEL);
        s["model"] = model;
        s["controls"] = controls(model);
        s["generating"] = generating;
        ViInt32 mode = 0;
        quiet(Tovar_GetAttributeViInt32(vi, "", TOVAR_ATTR_OUTPUT_MODE, &mode));
        s["mode"] = nameOf(kModes, std::size(kModes), mode);
        ViReal64 rate = NAN;
        quiet(Tovar_GetAttributeViReal64(vi, "", TOVAR_ATTR_ARB_SAMPLE_RATE, &rate));
        s["sampleRate"] = numberOrNull(rate);
        json chs = json::array();
        for (const auto& ch : channels()) chs.push_back(channelState(ch));
        s["channels"] = chs;
        s["waveforms"] = waveforms;
        s["sequences"] = sequences;
        return s;
    }

    // After a change while generating, generation restarts so that the capture shows it.
    json restartIfGenerating() {
        // Returns null when not generating, or the restart's warning. If the abort fails,
        // generating stays true; if the start fails, generating is false. Either failure is thrown
        // on.
        if (!generating) return nullptr;
        check(Tovar_AbortGeneration(vi), "stop generation");
        generating = false;
        const ViStatus started = Tovar_InitiateGeneration(vi);
        check(started, "start generation");
        generating = true;
        return warning(started);
    }

    void closeSession() {
        // Calling this without a session does nothing. Generation is stopped first without
        // checking the result, and uploads are kept for the next session.
        if (vi == 0) return;
        if (generating) Tovar_AbortGeneration(vi);
        Tovar_close(vi);
        vi = 0;
        generating = false;
        waveforms = json::array();
        sequences = json::array();
        // A capture file the option string named is the user's: it stays.
        if (ownCapture) std::remove(capturePath.c_str());
        captureJson = nullptr;
        captureStamp = platform::FileStamp{};
    }

    // ------------------------------------------------------------ handlers

    json openSession(const json& body) {
        const std::string r = textMember(body, "resource", config.defaultResource);
        std::string o = textMember(body, "options", config.defaultOptions);
        const std::string lang = textMember(body, "language");
        if (r.empty()) throw HttpError{400, "'resource' is empty"};
        if (!lang.empty() &&
            std::find(std::begin(kLanguages), std::end(kLanguages), lang) == std::end(kLanguages)) {
            throw HttpError{400, "unknown language '" + lang + "' (en, fr, de, jp, ko, ch)"};
        }
        const std::string given = optionLanguage(o);
        // The form's language may not contradict a Language entry already in the option string; a
        // matching one is accepted.
        if (!lang.empty() && !given.empty() && given != lang) {
            throw HttpError{400, "the option string asks for language '" + given +
                                     "' and the form for '" + lang + "'"};
        }
        // The capture the plots show: the panel's own file unless the option string names
        // one; a window of 20 ms at 1 MS/s unless it says otherwise.
        std::string value, added;
        std::string path;
        if (driverSetupValue(o, "Capture", value)) {
            path = value;
        } else {
            // For example, the third session writes "<workDir>/capture-3.wav", so an old file is
            // never mistaken for the new session's capture.
            path = config.workDir + "/capture-" + std::to_string(sessionCount + 1) + ".wav";
            added = "Capture:" + path;
        }
        // Adds a tag only when the option string lacks it, joining entries with ';'. For example,
        // "Simulate=1" alone becomes "Simulate=1,
        // DriverSetup=Capture:<path>;CaptureLength:20000;CaptureRate:1000000".
        auto add = [&](const char* tag, const char* v) {
            if (driverSetupValue(o, tag, value)) return;
            added += (added.empty() ? "" : ";") + std::string(tag) + ":" + v;
        };
        add("CaptureLength", "20000");
        add("CaptureRate", "1000000");
        if (!lang.empty() && given.empty())
            added += std::string(added.empty() ? "" : ";") + "Language:" + lang;
        if (!added.empty()) o = withDriverSetup(o, added);

        // The old session is closed before the new one opens, so even a failed open leaves no
        // session.
        closeSession();
        // The driver takes a writable character array, so the resource name is copied into a
        // NUL-terminated buffer.
        std::vector<ViChar> name(r.begin(), r.end());
        name.push_back('\0');
        ViSession newVi = 0;
        // Read from the final string, so a language added from the form counts too. The error text
        // below uses it even when open fails.
        const std::string newLanguage = optionLanguage(o);
        const ViStatus status =
            Tovar_InitWithOptions(name.data(), VI_FALSE, VI_TRUE, o.c_str(), &newVi);
        if (status < 0) {
            const std::string text = driverErrorText(newVi, status, newLanguage);
            // A failed open may still return a handle. It is closed after its error text has been
            // read.
            if (newVi != 0) Tovar_close(newVi);
            throw HttpError{422,
                            "cannot open '" + r + "': " + text,
                            {{"status", hexStatus(status)}, {"description", text}}};
        }
        vi = newVi;
        resource = r;
        // givenOptions is read again from the body, so the page sees its own text without the
        // panel's additions.
        givenOptions = textMember(body, "options", config.defaultOptions);
        options = o;
        language = newLanguage;
        capturePath = path;
        // Only when the panel added the Capture entry is the file the panel's to delete at close;
        // added then starts with that entry.
        ownCapture = added.find("Capture:") == 0;
        ++sessionCount;
        return state();
    }

    // Only fields present in the body are changed. The channel must be one of the names the driver
    // reports.
    json configureChannel(const json& body) {
        requireSession();
        const std::string ch = textMember(body, "channel");
        const auto names = channels();
        if (std::find(names.begin(), names.end(), ch) == names.end()) {
            throw HttpError{400, "unknown channel '" + ch + "'"};
        }
        const char* c = ch.c_str();
        // Every field is read before the first call: a malformed one changes nothing.
        const json before = channelState(ch);
        ViInt32 modeBefore = TOVAR_VAL_OUTPUT_FUNC;
        quiet(Tovar_GetAttributeViInt32(vi, "", TOVAR_ATTR_OUTPUT_MODE, &modeBefore));
        // The output mode belongs to the session: it applies to every channel.
        const bool setMode = body.contains("mode");
        const ViInt32 mode =
            setMode ? valueOf(kModes, std::size(kModes), textMember(body, "mode"), "output mode")
                    : modeBefore;
        auto was = [&](const char* key) {
            // A null from a failed read counts as 0, both for missing fields and for restoring
            // after a refusal.
            return before[key].is_number() ? before[key].get<double>() : 0.0;
        };
        auto number = [&](const char* key) {
            // Missing fields take the channel's current values, because the driver call sets all
            // five standard fields at once.
            return body.contains(key) ? realMember(body, key) : was(key);
        };
        bool standard = false;
        // Any one of the five standard fields triggers a full standard-waveform call.
        for (const char* f : {"waveform", "frequency", "amplitude", "offset", "phase"})
            standard = standard || body.contains(f);
        const ViInt32 waveformBefore = before["waveformValue"].get<ViInt32>();
        const ViInt32 waveform = body.contains("waveform")
                                     ? valueOf(kWaveforms, std::size(kWaveforms),
                                               textMember(body, "waveform"), "waveform")
                                     : waveformBefore;
        const double amplitude = number("amplitude"), offset = number("offset"),
                     frequency = number("frequency"), phase = number("phase");
        if (body.contains("enabled") && !body["enabled"].is_boolean())
            throw HttpError{400, "'enabled' must be true or false"};
        const bool setEnabled = body.contains("enabled");
        const bool enabled = setEnabled && body["enabled"].get<bool>();
        const bool arbSequence = body.contains("arbSequence");
        // When both arbSequence and arbWaveform are present, the sequence wins.
        const bool arb = arbSequence || body.contains("arbWaveform");
        ViInt32 arbHandle = 0;
        double gain = 0, arbOffset = 0;
        if (arb) {
            arbHandle = intMember(body, arbSequence ? "arbSequence" : "arbWaveform");
            gain = realMember(body, "gain");
            arbOffset = realMember(body, "offset");
        }

        // A refused value leaves the instrument as it was: what changed before it is
        // set back (each call itself takes all of its values or none).
        int changed = 0;
        try {
            if (standard) {
                check(Tovar_ConfigureStandardWaveform(vi, c, waveform, amplitude, offset, frequency,
                                                      phase),
                      "standard waveform");
                changed = 1;
            }
            if (setMode) {
                check(Tovar_ConfigureOutputMode(vi, mode), "output mode");
                changed = 2;
            }
            if (setEnabled) {
                check(Tovar_ConfigureOutputEnabled(vi, c, enabled ? VI_TRUE : VI_FALSE),
                      "output enable");
                changed = 3;
            }
            if (arb) {
                check(arbSequence ? Tovar_ConfigureArbSequence(vi, c, arbHandle, gain, arbOffset)
                                  : Tovar_ConfigureArbWaveform(vi, c, arbHandle, gain, arbOffset),
                      arbSequence ? "sequence output" : "arbitrary waveform output");
            }
        } catch (const HttpError&) {
            if (changed >= 3)
                quiet(Tovar_ConfigureOutputEnabled(
                    vi, c, before["enabled"].get<bool>() ? VI_TRUE : VI_FALSE));
            if (changed >= 2) quiet(Tovar_ConfigureOutputMode(vi, modeBefore));
            // The standard check keeps the waveform from being rewritten when only the mode or the
            // enable changed; restoring the mode when it was not set just writes back the same
            // value.
            if (changed >= 1 && standard) {
                quiet(Tovar_ConfigureStandardWaveform(vi, c, waveformBefore, was("amplitude"),
                                                      was("offset"), was("frequency"),
                                                      was("phase")));
            }
            // The original refusal is rethrown, so the page sees which call failed and not the
            // results of the restores.
            throw;
        }
        json result = state();
        // Generation restarts only after every change has gone through, so the next capture shows
        // the new settings.
        result["warning"] = restartIfGenerating();
        return result;
    }

    json upload(const httplib::Request& req) {
        std::string name = req.get_param_value("name");
        // The extension of the user's file name picks the reader's format; either upper or lower
        // case is accepted.
        const bool wav = name.size() > 4 && (name.substr(name.size() - 4) == ".wav" ||
                                             name.substr(name.size() - 4) == ".WAV");
        const bool csv = name.size() > 4 && (name.substr(name.size() - 4) == ".csv" ||
                                             name.substr(name.size() - 4) == ".CSV");
        if (!wav && !csv) throw HttpError{400, "the file name must end in .wav or .csv"};
        if (req.body.empty()) throw HttpError{400, "the uploaded file is empty"};
        // The file is stored under a name the panel chooses, so the user's file name never becomes
        // part of a path.
        const std::string path =
            config.workDir + "/upload-" + std::to_string(nextUpload) + (wav ? ".wav" : ".csv");
        {
            std::ofstream out(path, std::ios::binary);
            out.write(req.body.data(), std::streamsize(req.body.size()));
            if (!out) throw HttpError{500, "cannot store the upload"};
        }
        ArbFile arb;
        std::string error;
        const bool ok = readArbFile(path, arb, error);
        // The stored file is deleted whether or not reading succeeded; the samples are kept in
        // memory.
        std::remove(path.c_str());
        if (!ok) {
            // The reader names the private file; the page knows it by the user's name.
            const auto at = error.find(path);
            if (at != std::string::npos) error.replace(at, path.size(), name);
            throw HttpError{422, error};
        }
        // An id is used up only on success, so failed uploads leave no gaps in the numbers.
        const int id = nextUpload++;
        json preview = json::array();
        // Integer division sets the preview step: 10000 samples give step 5 and 2000 points, while
        // 3000 samples give step 1, so all 3000 are sent.
        const std::size_t step = std::max<std::size_t>(1, arb.samples.size() / kPlotPoints);
        for (std::size_t i = 0; i < arb.samples.size(); i += step)
            preview.push_back(arb.samples[i]);
        json result = {{"upload", id},
                       {"name", name},
                       {"samples", arb.samples.size()},
                       {"sampleRate", arb.sampleRate},
                       {"step", step},
                       {"preview", preview}};
        uploads[id] = Upload{name, arb.sampleRate, std::move(arb.samples)};
        return result;
    }

    // The upload stays in the map after download, so it can be downloaded again into this session
    // or a later one.
    json download(const json& body) {
        requireSession();
        const int id = intMember(body, "upload");
        const auto it = uploads.find(id);
        if (it == uploads.end()) throw HttpError{404, "no upload " + std::to_string(id)};
        ViInt32 handle = 0;
        check(Tovar_CreateArbWaveform(vi, ViInt32(it->second.samples.size()),
                                      it->second.samples.data(), &handle),
              "arbitrary waveform");
        // Only handles the driver accepted are listed; a refused download adds nothing.
        waveforms.push_back({{"handle", handle},
                             {"name", it->second.name},
                             {"samples", it->second.samples.size()}});
        json result = state();
        result["handle"] = handle;
        return result;
    }

    json createSequence(const json& body) {
        requireSession();
        const auto steps = body.find("steps");
        // Between 1 and 4096 steps are accepted. Every step is checked before the driver is
        // called, so a bad step changes nothing on the instrument.
        if (steps == body.end() || !steps->is_array() || steps->empty() || steps->size() > 4096) {
            throw HttpError{400, "'steps' must be a list of {waveform, loops} (1 to 4096)"};
        }
        std::vector<ViInt32> handles, loops;
        for (const auto& step : *steps) {
            if (!step.is_object()) throw HttpError{400, "each step must be {waveform, loops}"};
            handles.push_back(intMember(step, "waveform"));
            loops.push_back(intMember(step, "loops"));
        }
        ViInt32 handle = 0;
        check(Tovar_CreateArbSequence(vi, ViInt32(handles.size()), handles.data(), loops.data(),
                                      &handle),
              "sequence");
        // The steps are stored as the page sent them, for display with the new handle.
        sequences.push_back({{"handle", handle}, {"steps", *steps}});
        json result = state();
        result["handle"] = handle;
        return result;
    }

    json initiate() {
        requireSession();
        // A second start while generating aborts first, so the instrument restarts with its
        // current settings.
        if (generating) {
            check(Tovar_AbortGeneration(vi), "stop generation");
            generating = false;
        }
        const ViStatus started = Tovar_InitiateGeneration(vi);
        check(started, "start generation");
        generating = true;
        json result = state();
        result["warning"] = warning(started);
        return result;
    }

    json abort() {
        requireSession();
        check(Tovar_AbortGeneration(vi), "stop generation");
        generating = false;
        return state();
    }

    // The capture's analysis; only its version when the page has that one already.
    json capture(long known) {
        requireSession();
        platform::FileStamp stamp;
        // Before the driver has written a capture file, the page gets the current version with
        // available false.
        if (capturePath.empty() || !platform::fileStamp(capturePath, stamp)) {
            return {{"version", captureVersion}, {"available", false}, {"generating", generating}};
        }
        // The file is reanalysed only when its stamp changes. Otherwise the cached JSON from the
        // last analysis is reused.
        if (stamp != captureStamp) {
            Capture c;
            std::string error;
            if (!readCapture(capturePath, c, error)) {
                // Being rewritten: the next poll reads it whole.
                return {{"version", captureVersion},
                        {"available", false},
                        {"error", error},
                        {"generating", generating}};
            }
            json chs = json::array();
            for (std::size_t i = 0; i < c.samples.size(); ++i) {
                const ToneAnalysis t = analyseTone(c.samples[i], c.sampleRate);
                json time = json::array();
                // Microvolts are finer than any plot shows.
                for (std::size_t k = 0; k < std::min(kPlotPoints, c.samples[i].size()); ++k)
                    time.push_back(std::round(c.samples[i][k] * 1e6) / 1e6);
                json spectrum = json::array();
                // dB values are rounded to hundredths to keep the reply small.
                for (double db : t.spectrumDb) spectrum.push_back(std::round(db * 100) / 100);
                chs.push_back({{"name", c.channelNames[i]},
                               {"frequency", t.frequency},
                               {"peakToPeak", t.peakToPeak},
                               {"binHz", t.binHz},
                               {"time", time},
                               {"spectrumDb", spectrum}});
            }
            captureStamp = stamp;
            ++captureVersion;
            captureJson = {{"sampleRate", c.sampleRate}, {"length", c.length()}, {"channels", chs}};
        }
        // For example, a page that sends known=3 while captureVersion is 3 gets only the version
        // and the flags, not the data again.
        json result = known == captureVersion ? json::object() : captureJson;
        result["version"] = captureVersion;
        result["available"] = true;
        result["generating"] = generating;
        return result;
    }

    // Attributes as the reference lists them, with their values now.
    json attributes(const std::string& channel) {
        requireSession();
        json list = json::array();
        if (!reference)
            return {{"reference", false}, {"note", referenceNote}, {"attributes", list}};
        const std::string model = stringAttribute("", TOVAR_ATTR_INSTRUMENT_MODEL);
        for (const AttributeInfo& a : reference->attributes()) {
            const char* c = a.perChannel ? channel.c_str() : "";
            const ViAttr id = ViAttr(a.id);
            json entry = {{"name", a.name},
                          {"type", a.type},
                          {"access", a.access},
                          {"unit", a.unit},
                          {"perChannel", a.perChannel},
                          {"group", a.group},
                          {"description", a.description},
                          {"range", rangeJson(a, model)}};
            // Enumerated values by name, when the reference tells their numbers apart.
            json values = json::array();
            std::set<double> numbers;
            for (const auto& name : a.values) {
                const ValueInfo* v = reference->value(name);
                // If any value is missing from the reference or shares its number with another,
                // the whole list is dropped, so the page never shows a name it cannot tell apart.
                if (v == nullptr || !numbers.insert(v->value).second) {
                    values = json::array();
                    break;
                }
                values.push_back({{"name", name}, {"value", v->value}});
            }
            if (!values.empty()) entry["values"] = values;
            // Write-only attributes are listed without a value or an error.
            if (a.access != "write-only") {
                ViStatus st = VI_SUCCESS;
                if (a.type == "ViReal64") {
                    ViReal64 v = 0;
                    st = Tovar_GetAttributeViReal64(vi, c, id, &v);
                    if (st >= 0) entry["value"] = numberOrNull(v);
                } else if (a.type == "ViInt32") {
                    ViInt32 v = 0;
                    st = Tovar_GetAttributeViInt32(vi, c, id, &v);
                    if (st >= 0) entry["value"] = v;
                } else if (a.type == "ViInt64") {
                    ViInt64 v = 0;
                    st = Tovar_GetAttributeViInt64(vi, c, id, &v);
                    if (st >= 0) entry["value"] = v;
                } else if (a.type == "ViBoolean") {
                    ViBoolean v = 0;
                    st = Tovar_GetAttributeViBoolean(vi, c, id, &v);
                    if (st >= 0) entry["value"] = v != VI_FALSE;
                } else if (a.type == "ViString") {
                    ViChar v[512] = {0};
                    st = Tovar_GetAttributeViString(vi, c, id, sizeof v, v);
                    // Driver strings come in the code page of the session's language and are
                    // turned into UTF-8 for JSON.
                    if (st >= 0) entry["value"] = messageToUtf8(v, language);
                } else if (a.type == "ViSession") {
                    ViSession v = 0;
                    st = Tovar_GetAttributeViSession(vi, c, id, &v);
                    if (st >= 0) entry["value"] = v;
                }
                // A failed read shows the driver's description in place of a value. Types not
                // handled above get neither.
                if (st < 0) entry["error"] = driverErrorText(vi, st, language);
            }
            list.push_back(entry);
        }
        return {{"reference", true}, {"attributes", list}};
    }

    json setAttribute(const json& body) {
        requireSession();
        const std::string name = textMember(body, "name");
        // Setting requires the reference, since it supplies the attribute's id, type and access.
        // Without it, every name is unknown.
        const AttributeInfo* a = reference ? reference->attribute(name) : nullptr;
        if (a == nullptr) throw HttpError{404, "unknown attribute '" + name + "'"};
        if (a->access == "read-only") throw HttpError{400, a->name + " is read-only"};
        // The channel is read only for per-channel attributes; the others use "".
        const std::string ch = a->perChannel ? textMember(body, "channel") : "";
        const char* c = ch.c_str();
        const ViAttr id = ViAttr(a->id);
        const char* what = a->name.c_str();
        const auto value = body.find("value");
        if (value == body.end()) throw HttpError{400, "'value' is missing"};
        if (a->type == "ViReal64") {
            check(Tovar_SetAttributeViReal64(vi, c, id, realMember(body, "value")), what);
        } else if (a->type == "ViInt32" || a->type == "ViInt64") {
            const double v = realMember(body, "value");
            if (v != std::floor(v)) throw HttpError{400, "'value' must be a whole number"};
            if (a->type == "ViInt32") {
                if (v < -2147483648.0 || v > 2147483647.0)
                    throw HttpError{400, "'value' is out of the 32-bit range"};
                check(Tovar_SetAttributeViInt32(vi, c, id, ViInt32(v)), what);
            } else {
                // The bound lies just below 2^63 (about 9.22e18), so the cast to ViInt64 stays in
                // range.
                if (std::fabs(v) >= 9.2e18)
                    throw HttpError{400, "'value' is out of the 64-bit range"};
                check(Tovar_SetAttributeViInt64(vi, c, id, ViInt64(v)), what);
            }
        } else if (a->type == "ViBoolean") {
            if (!value->is_boolean()) throw HttpError{400, "'value' must be true or false"};
            check(Tovar_SetAttributeViBoolean(vi, c, id, value->get<bool>() ? VI_TRUE : VI_FALSE),
                  what);
        } else if (a->type == "ViString") {
            check(Tovar_SetAttributeViString(vi, c, id, textMember(body, "value").c_str()), what);
        } else {
            // Types other than the four handled here, such as ViSession, cannot be set from the
            // page.
            throw HttpError{400, a->name + " (" + a->type + ") cannot be set here"};
        }
        json result = {{"ok", true}};
        // A set that succeeds restarts generation, as in configureChannel.
        result["warning"] = restartIfGenerating();
        return result;
    }

    // New records of the trace file, read from where the last poll stopped.
    void readTrace() {
        std::ifstream in(config.traceFile, std::ios::binary);
        if (!in) return;
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        // A file shorter than what was already read has been replaced, so reading starts again
        // from its beginning; record numbers keep counting.
        if (size < traceOffset) traceOffset = 0;  // replaced by a new file
        in.seekg(traceOffset);
        std::string line;
        while (std::getline(in, line)) {
            // A last line without a newline is left unread and its offset is not advanced, so the
            // next poll reads it whole.
            if (in.eof()) break;  // a line still being written
            // The extra one counts the newline that getline removed.
            traceOffset += std::streamoff(line.size() + 1);
            TraceRecord r;
            std::string error;
            // Lines that cannot be parsed are skipped but still consumed, so they are never
            // reread.
            if (line.empty() || !parseTraceRecord(line, r, error)) continue;
            std::string params;
            for (const auto& p : r.params) {
                if (p.contents) continue;
                params += (params.empty() ? "" : ", ") + p.name + "=" + p.display(4);
            }
            std::string returns;
            for (const auto& p : r.returns) {
                if (p.name.empty() || p.contents) continue;
                returns += (returns.empty() ? "" : ", ") + p.name + "=" + p.display(4);
            }
            trace.push_back({{"number", ++traceNumber},
                             {"function", r.function},
                             {"params", params},
                             {"returns", returns},
                             {"status", r.hasStatus ? hexStatus(std::int32_t(r.status)) : ""},
                             {"ok", r.ok},
                             {"durationUs", double(r.durationNs) / 1000.0}});
            // Only the newest kTraceKeep records are kept; older ones drop off the front.
            if (trace.size() > kTraceKeep) trace.pop_front();
        }
    }

    json traceSince(long after) {
        readTrace();
        json records = json::array();
        for (const auto& r : trace) {
            // Records are numbered from 1, so after=0 returns everything still kept.
            if (r["number"].get<long>() > after) records.push_back(r);
        }
        return {{"records", records}, {"enabled", recorderIsEnabled() == 1}};
    }

    // ------------------------------------------------------------ routes

    using JsonHandler = std::function<json(const httplib::Request&)>;

    // The mutex is held only while the handler runs; the reply is serialised after release.
    // Invalid UTF-8 in the result is replaced instead of throwing. A json::exception, such as
    // get<bool> on a number, becomes a 400.
    void handle(const httplib::Request& req, httplib::Response& res, const JsonHandler& fn) {
        try {
            json result;
            {
                std::lock_guard<std::mutex> hold(lock);
                result = fn(req);
            }
            res.set_content(result.dump(-1, ' ', false, json::error_handler_t::replace),
                            "application/json");
        } catch (const HttpError& e) {
            fail(res, e.status, e.message, e.extra);
        } catch (const json::exception& e) {
            fail(res, 400, std::string("malformed request: ") + e.what());
        }
    }

    void get(const char* path, JsonHandler fn) {
        http.Get(path, [this, fn](const httplib::Request& req, httplib::Response& res) {
            handle(req, res, fn);
        });
    }
    void post(const char* path, JsonHandler fn) {
        http.Post(path, [this, fn](const httplib::Request& req, httplib::Response& res) {
            handle(req, res, fn);
        });
    }

    // The asset is copied and every "@TOKEN@" is replaced on each request. The token is hex, so a
    // replacement can never create a new mark.
    void asset(const char* path, const char* name) {
        http.Get(path, [this, name](const httplib::Request&, httplib::Response& res) {
            const PanelAsset* a = findPanelAsset(name);
            if (a == nullptr) return fail(res, 404, "no such file");
            std::string body(reinterpret_cast<const char*>(a->data), a->size);
            // The page's own links carry the token; it is the same for every user of the page.
            const std::string mark = "@TOKEN@";
            for (auto at = body.find(mark); at != std::string::npos; at = body.find(mark, at))
                body.replace(at, mark.size(), config.token);
            res.set_content(body, a->type);
        });
    }

    void routes() {
        // A port in use is refused: no SO_REUSEPORT, which would let a second server share
        // it and take part of the requests.
        http.set_socket_options([](socket_t sock) {
            // Only SO_REUSEADDR is set, which lets the panel restart on a port that is still in
            // TIME_WAIT.
            int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes),
                         sizeof yes);
        });
        http.set_payload_max_length(kPanelMaxBody);
        // Small answers on kept-alive connections: without it each waits for a delayed ACK.
        http.set_tcp_nodelay(true);
        http.set_default_headers({
            {"Cache-Control", "no-store"},
            {"X-Content-Type-Options", "nosniff"},
            {"X-Frame-Options", "DENY"},
            {"Referrer-Policy", "no-referrer"},
            {"Content-Security-Policy",
             "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
             "connect-src 'self'; frame-ancestors 'none'; form-action 'none'; base-uri 'none'"},
        });
        // screen() runs ahead of every route, so no handler below is reached without a valid Host
        // and token.
        http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            return screen(req, res);
        });
        http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            // Replies that already carry a body, such as those from fail(), are left as they are.
            // Others get a short JSON error for their status.
            if (!res.body.empty()) return;
            const char* text = res.status == 413   ? "request body too large"
                               : res.status == 404 ? "no such page"
                               : res.status == 405 ? "method not allowed"
                                                   : "bad request";
            fail(res, res.status, text);
        });
        http.set_exception_handler(
            [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
                // Anything not derived from std::exception is reported as a bare "internal error"
                // with status 500.
                std::string what = "internal error";
                try {
                    if (ep) std::rethrow_exception(ep);
                } catch (const std::exception& e) {
                    what += std::string(": ") + e.what();
                } catch (...) {
                }
                fail(res, 500, what);
            });

        asset("/", "index.html");
        asset("/panel.js", "panel.js");
        asset("/panel.css", "panel.css");
        get("/api/state", [this](const httplib::Request&) { return state(); });
        get("/api/devices", [](const httplib::Request&) {
            return json{{"devices", storeDevices()}};
        });
        post("/api/session/open",
             [this](const httplib::Request& r) { return openSession(parseBody(r)); });
        post("/api/session/close", [this](const httplib::Request& r) {
            // The body is parsed only to require application/json, which a plain HTML form cannot
            // send.
            parseBody(r);
            closeSession();
            return state();
        });
        post("/api/channel",
             [this](const httplib::Request& r) { return configureChannel(parseBody(r)); });
        http.Post("/api/arb/upload", [this](const httplib::Request& req, httplib::Response& res) {
            handle(req, res, [this](const httplib::Request& r) {
                // The Content-Type must match exactly, with no parameters, unlike the JSON prefix
                // check.
                if (r.get_header_value("Content-Type") != "application/octet-stream") {
                    throw HttpError{415, "upload the file as application/octet-stream"};
                }
                return upload(r);
            });
        });
        post("/api/arb/download",
             [this](const httplib::Request& r) { return download(parseBody(r)); });
        post("/api/sequence",
             [this](const httplib::Request& r) { return createSequence(parseBody(r)); });
        post("/api/initiate", [this](const httplib::Request& r) {
            parseBody(r);
            return initiate();
        });
        post("/api/abort", [this](const httplib::Request& r) {
            parseBody(r);
            return abort();
        });
        get("/api/capture", [this](const httplib::Request& r) {
            // The default of -1 never equals a version, since versions start at 0, so a first poll
            // always gets the full analysis.
            std::int64_t known = -1;
            if (r.has_param("known") && !parseInt64(r.get_param_value("known"), known))
                throw HttpError{400, "'known' must be a whole number"};
            return capture(long(known));
        });
        get("/api/attributes", [this](const httplib::Request& r) {
            return attributes(r.has_param("channel") ? r.get_param_value("channel") : "");
        });
        post("/api/attribute",
             [this](const httplib::Request& r) { return setAttribute(parseBody(r)); });
        get("/api/trace", [this](const httplib::Request& r) {
            long after = 0;
            if (r.has_param("after")) {
                std::int64_t v = 0;
                // Negative values are refused, like malformed ones.
                if (!parseInt64(r.get_param_value("after"), v) || v < 0)
                    throw HttpError{400, "'after' must be a whole number"};
                after = long(v);
            }
            return traceSince(after);
        });
        post("/api/trace", [this](const httplib::Request& r) {
            const json body = parseBody(r);
            if (!body.contains("enabled") || !body["enabled"].is_boolean())
                throw HttpError{400, "'enabled' must be true or false"};
            // Any non-zero result, including -1 when the recorder is not loaded, becomes a 409.
            if (recorderSetEnabled(body["enabled"].get<bool>()) != 0)
                throw HttpError{409, "the trace recorder is not loaded or has no file"};
            return json{{"enabled", recorderIsEnabled() == 1}};
        });
    }
};

// Constructing Impl loads the reference and registers every route. Listening starts only with bind
// and serve.
PanelServer::PanelServer(PanelConfig config) : impl_(new Impl(std::move(config))) {}

PanelServer::~PanelServer() {
    {
        // The session is closed under the lock, so a handler still finishing cannot use the
        // session while it closes.
        std::lock_guard<std::mutex> hold(impl_->lock);
        impl_->closeSession();
    }
    delete impl_;
}

int PanelServer::bind(int port, std::string& error) {
    // Port 0 asks for any free port on loopback, and the one chosen is returned. A fixed port
    // gives itself back, or -1 when it is taken.
    const int bound = port == 0 ? impl_->http.bind_to_any_port("127.0.0.1")
                                : (impl_->http.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound < 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port);
        return -1;
    }
    // The bound port is stored for the Host and Origin checks, which compare against it.
    impl_->port = bound;
    return bound;
}

void PanelServer::serve() {
    // Blocks until stop() is called from another thread. The session is then closed under the
    // lock.
    impl_->http.listen_after_bind();
    std::lock_guard<std::mutex> hold(impl_->lock);
    impl_->closeSession();
}

// Called from the signal-waiting thread in runPanel. It makes listen_after_bind return in serve().
void PanelServer::stop() { impl_->http.stop(); }

}  // namespace tovarcli
