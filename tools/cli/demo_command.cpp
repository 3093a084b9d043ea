// `tovar demo`: a tour of the driver on the simulated instrument. Generates a
// standard sine, an arbitrary waveform and a sequence, captures each (WAV,
// plus CSV for the sine), plots them as SVG and shows one error on purpose in
// English and French.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "capture_io.h"
#include "cli_args.h"
#include "commands.h"
#include "driver_session.h"
#include "svg_plot.h"

namespace tovarcli {

namespace {

namespace fs = std::filesystem;

const char kHelp[] =
    "Usage: tovar demo [--out DIR]\n"
    "\n"
    "Opens a session on the simulated device Dev1 and, in DIR:\n"
    "  sine.wav sine.csv sine.svg      a standard sine on both channels\n"
    "  arbitrary.wav arbitrary.svg     arbitrary waveforms (one written in two parts)\n"
    "  sequence.wav sequence.svg       a sequence of three waveforms with loop counts\n"
    "Then asks for an amplitude out of range on purpose and prints the driver's\n"
    "description of the error in English and in French.\n"
    "\n"
    "Options:\n"
    "  --out DIR   output directory, created when missing [demo-output]\n"
    "  --help      show this help\n";

constexpr const char* kResource = "Dev1";
constexpr double kSampleRate = 1e6;
// Passed in the DriverSetup string as the capture length, so each capture read back has 2000
// frames per channel.
constexpr int kCaptureLength = 2000;  // 2 ms at 1 MS/s
constexpr double kPi = 3.14159265358979323846;

// x runs from 0 up to but not including 1: count 4 gives 0, 0.25, 0.5 and 0.75. A periodic shape
// therefore does not repeat its first point at the end.
std::vector<ViReal64> samples(int count, const std::function<double(double)>& shape) {
    std::vector<ViReal64> data(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) data[std::size_t(i)] = shape(double(i) / count);
    return data;
}

// Holds the open session and output paths for the three demo steps; `capture` is the path named in
// DriverSetup, and `written` collects output files in the order they are produced.
struct Demo {
    DriverSession& session;
    fs::path out;
    fs::path capture;
    std::vector<std::string> written;

    ViSession vi() const { return session.vi(); }

    // Starts generation (which writes the capture), stops it, and keeps the
    // capture as NAME.wav with its plot NAME.svg.
    Capture captureAs(const std::string& name, const std::string& title) {
        // Generation is started and then stopped right away, before the capture file at `capture`
        // is moved to its final name.
        session.check(Tovar_InitiateGeneration(vi()), "start generation");
        session.check(Tovar_AbortGeneration(vi()), "stop generation");
        const fs::path wav = out / (name + ".wav");
        std::error_code ec;
        // The move clears the capture path, so the next step's capture does not meet this one's
        // file. A failed move is turned into an exception that runDemo reports.
        fs::rename(capture, wav, ec);
        if (ec) throw std::runtime_error(wav.string() + ": " + ec.message());
        Capture data;
        std::string error;
        // The WAV is read back and plotted; either failure throws with the reader's or plotter's
        // one-line reason.
        if (!readCapture(wav.string(), data, error) ||
            !writeSvgPlot((out / (name + ".svg")).string(), data, title, error)) {
            throw std::runtime_error(error);
        }
        written.push_back(wav.string());
        written.push_back((out / (name + ".svg")).string());
        return data;
    }

    void sine() {
        // Output mode is set first, before the rate and the waveforms on each channel.
        session.check(Tovar_ConfigureOutputMode(vi(), TOVAR_VAL_OUTPUT_FUNC), "output mode");
        session.check(Tovar_ConfigureSampleRate(vi(), kSampleRate), "sample rate");
        session.check(
            Tovar_ConfigureStandardWaveform(vi(), "0", TOVAR_VAL_WFM_SINE, 2.0, 0.0, 1000.0, 0.0),
            "sine on channel 0");
        session.check(
            Tovar_ConfigureStandardWaveform(vi(), "1", TOVAR_VAL_WFM_SINE, 1.0, 0.5, 1000.0, 90.0),
            "sine on channel 1");
        session.check(Tovar_ConfigureOutputEnabled(vi(), "0", VI_TRUE), "output enable");
        session.check(Tovar_ConfigureOutputEnabled(vi(), "1", VI_TRUE), "output enable");
        const Capture data =
            captureAs("sine",
                      "Standard sine 1 kHz: channel 0 2 Vpp, channel 1 1 Vpp +0.5 V at 90 deg, "
                      "1 MS/s");
        std::string error;
        const fs::path csv = out / "sine.csv";
        // The CSV is written from the data read back from the WAV, so both files hold the same
        // samples.
        if (!writeCaptureCsv(csv.string(), data, error)) throw std::runtime_error(error);
        written.push_back(csv.string());
    }

    void arbitrary() {
        session.check(Tovar_ConfigureOutputMode(vi(), TOVAR_VAL_OUTPUT_ARB), "output mode");
        // Channel 0: a Gaussian-windowed burst, allocated first and written in two halves.
        const int n = 1000;
        const std::vector<ViReal64> burst = samples(n, [](double x) {
            const double window = std::exp(-std::pow((x - 0.5) / 0.15, 2));
            return window * std::sin(2 * kPi * 8 * x);
        });
        ViInt32 handle0 = 0;
        // Space for all n samples is allocated first, then filled by two writes of n/2 each, using
        // the same handle.
        session.check(Tovar_AllocateWaveform(vi(), "0", n, &handle0), "allocate waveform");
        std::vector<ViReal64> half(burst.begin(), burst.begin() + n / 2);
        session.check(Tovar_WriteWaveform(vi(), "0", handle0, n / 2, half.data()),
                      "write first half");
        // The buffer is reused for the second half; n is even, so the two halves cover the whole
        // burst.
        half.assign(burst.begin() + n / 2, burst.end());
        session.check(Tovar_WriteWaveform(vi(), "0", handle0, n / 2, half.data()),
                      "write second half");
        session.check(Tovar_ConfigureArbWaveform(vi(), "0", handle0, 2.0, 0.0), "arb channel 0");
        // Channel 1: a rising ramp created in one call.
        std::vector<ViReal64> ramp = samples(n, [](double x) { return 2 * x - 1; });
        ViInt32 handle1 = 0;
        session.check(Tovar_CreateWaveformF64(vi(), "1", n, ramp.data(), &handle1),
                      "create waveform");
        session.check(Tovar_ConfigureArbWaveform(vi(), "1", handle1, 1.0, 0.0), "arb channel 1");
        captureAs("arbitrary",
                  "Arbitrary: channel 0 burst (1000 samples, gain 2), channel 1 ramp "
                  "(gain 1), 1 MS/s");
    }

    void sequence() {
        session.check(Tovar_ClearArbMemory(vi()), "clear waveform memory");
        session.check(Tovar_ConfigureOutputMode(vi(), TOVAR_VAL_OUTPUT_SEQ), "output mode");
        const int n = 200;
        const std::vector<std::vector<ViReal64>> shapes = {
            samples(n, [](double x) { return x < 0.5 ? 1.0 : -1.0; }),
            samples(n, [](double x) { return 2 * x - 1; }),
            samples(n, [](double x) { return std::sin(2 * kPi * x); }),
        };
        std::vector<ViInt32> handles;
        for (auto shape : shapes) {
            ViInt32 handle = 0;
            session.check(Tovar_CreateWaveformF64(vi(), "0", n, shape.data(), &handle),
                          "create waveform");
            handles.push_back(handle);
        }
        // Loop counts pair with handles by index: square 2 times, ramp 3, sine 1, as the plot
        // title states.
        std::vector<ViInt32> loops = {2, 3, 1};
        ViInt32 sequenceHandle = 0;
        session.check(Tovar_CreateArbSequence(vi(), ViInt32(handles.size()), handles.data(),
                                              loops.data(), &sequenceHandle),
                      "create sequence");
        session.check(Tovar_ConfigureArbSequence(vi(), "0", sequenceHandle, 1.0, 0.0),
                      "sequence on channel 0");
        // Channel 1 is switched off so the sequence capture shows only channel 0 in use.
        session.check(Tovar_ConfigureOutputEnabled(vi(), "1", VI_FALSE), "output disable");
        captureAs("sequence",
                  "Sequence on channel 0: square x2, ramp x3, sine x1 (200 samples each); "
                  "channel 1 off");
    }
};

}  // namespace

// Exit codes: 0 when everything succeeds, 2 for usage problems, 1 when the directory or a driver
// step fails.
int runDemo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ParsedArgs parsed = parseArgs(args, {{"--out", true}});
    if (parsed.help) {
        out << kHelp;
        return 0;
    }
    // The command takes no positionals; the first one found is named in the message.
    if (!parsed.error.empty() || !parsed.positionals.empty()) {
        err << "tovar demo: "
            << (parsed.error.empty() ? "unexpected argument '" + parsed.positionals[0] + "'"
                                     : parsed.error)
            << "\nRun 'tovar demo --help' for the options.\n";
        return 2;
    }
    const fs::path outDir = parsed.get("--out", "demo-output");
    std::error_code ec;
    fs::create_directories(outDir, ec);
    if (ec) {
        err << "tovar demo: cannot create '" << outDir.string() << "': " << ec.message() << '\n';
        return 1;
    }
    // Temporary capture path inside the output directory; each step renames it away.
    const fs::path capture = outDir / ".capture.wav";
    // The path is embedded in a DriverSetup string that separates settings with ';', so paths with
    // ';' or ',' are refused before any session opens.
    if (capture.string().find_first_of(";,") != std::string::npos) {
        err << "tovar demo: the output directory must not contain ';' or ','\n";
        return 2;
    }

    try {
        SlowStepNotice notice(err, "running the demo");
        std::string english, french, model;
        ViStatus provoked = 0;
        std::vector<std::string> written;
        {
            DriverSession session(kResource,
                                  "DriverSetup=Capture:" + capture.string() +
                                      ";CaptureLength:" + std::to_string(kCaptureLength));
            // The zeroed buffer keeps the text terminated even if nothing is written into it.
            ViChar text[256] = {0};
            session.check(Tovar_GetAttributeViString(session.vi(), "", TOVAR_ATTR_INSTRUMENT_MODEL,
                                                     sizeof text, text),
                          "instrument model");
            model = text;
            Demo demo{session, outDir, capture, {}};
            demo.sine();
            demo.arbitrary();
            demo.sequence();
            // The file list is copied out while the Demo and its session are still in scope.
            written = demo.written;

            // An amplitude the instrument cannot produce, on purpose.
            session.check(Tovar_ConfigureOutputMode(session.vi(), TOVAR_VAL_OUTPUT_FUNC),
                          "output mode");
            provoked = Tovar_ConfigureStandardWaveform(session.vi(), "0", TOVAR_VAL_WFM_SINE, 50.0,
                                                       0.0, 1000.0, 0.0);
            // A status below zero is an error. A non-negative one means the out-of-range amplitude
            // was accepted, which makes the demo fail.
            if (provoked >= 0) throw std::runtime_error("50 Vpp was accepted");
            english = driverErrorText(session.vi(), provoked);
        }
        {
            // Descriptions without a session come in the language of the latest
            // session opened: a French one.
            DriverSession frenchSession(kResource, "DriverSetup=Language:fr");
            ViChar message[256] = {0};
            // Passes VI_NULL for the session, so the description comes in the language of the
            // session opened just above.
            check(0, Tovar_error_message(VI_NULL, provoked, message), "error message");
            french = messageToUtf8(message, "fr");
        }
        {
            // Back to English for whatever the process does next.
            DriverSession englishSession(kResource, "DriverSetup=Language:en");
        }

        out << "Simulated generator " << kResource << " (model " << model << ")\n\nFiles:\n";
        for (const auto& file : written) out << "  " << file << '\n';
        out << "\nOut-of-range request on purpose (sine of 50 Vpp on channel 0):\n"
            << "  English: " << english << '\n'
            << "  French:  " << french << '\n'
            << "\nThe captures and plots are in " << fs::absolute(outDir).string() << '\n';
    } catch (const std::exception& e) {
        // Removes any leftover temporary capture after a failure; on success each step has already
        // renamed it away.
        std::remove(capture.string().c_str());
        err << "tovar demo: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace tovarcli
