// `tovar generate`: one standard waveform on a (simulated) generator, with an
// optional capture of the output and a plot of it.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "capture_io.h"
#include "cli_args.h"
#include "commands.h"
#include "driver_session.h"
#include "svg_plot.h"
#include "waveform_names.h"
#include "zu/text/Text.h"

namespace tovarcli {

namespace {

const char kHelp[] =
    "Usage: tovar generate [options]\n"
    "\n"
    "Generates a standard waveform on one channel, optionally captures what the\n"
    "outputs produce (simulated instruments) and plots it. Quiet unless it fails.\n"
    "\n"
    "Options (defaults in brackets):\n"
    "  --resource R        device or resource name [Dev1, a simulated device of the\n"
    "                      shipped configuration]\n"
    "  --options O         IVI option string [empty], for example\n"
    "                      \"Simulate=1, DriverSetup=Model:7311\"; its DriverSetup\n"
    "                      entries Capture and CaptureLength may replace --capture\n"
    "                      and --length\n"
    "  --channel C         output channel [0]\n"
    "  --waveform W        sine, square, triangle, ramp-up, ramp-down, dc, noise or\n"
    "                      arb [sine]\n"
    "  --file FILE         the samples of --waveform arb: .wav (first channel) or\n"
    "                      .csv (one sample per line, or a 'time,<channel>' table\n"
    "                      such as a capture), each sample within -1..+1\n"
    "  --frequency HZ      waveform frequency [1000]; not for arb\n"
    "  --amplitude V       peak-to-peak amplitude [1]; for arb, of a waveform that\n"
    "                      spans -1..+1 (the gain is half of it)\n"
    "  --offset V          DC offset [0]\n"
    "  --sample-rate SPS   sample rate of the capture [1e6]; for arb, the rate the\n"
    "                      samples play at [the file's rate, else 1e6]\n"
    "  --length SAMPLES    samples per channel in the capture [4000]; a whole number,\n"
    "                      also in exponent form (1e6)\n"
    "  --capture FILE      write the output to FILE (.wav: 32-bit float, .csv: text)\n"
    "  --plot FILE.svg     plot the generated channel as SVG (captures to a temporary\n"
    "                      file when --capture is not given)\n"
    "  --plot-periods N    periods of the waveform the plot shows [4]; the whole\n"
    "                      capture for dc and noise, or when it is shorter\n"
    "  --help              show this help\n";

// "sine 1 kHz, 2 Vpp, offset 0.5 V": what was generated, in the words of the options
// that matter for the waveform (dc has a level only, noise no frequency).
std::string describeWaveform(const std::string& name, ViInt32 waveform, double frequency,
                             double amplitude, double offset) {
    // dc shows only its level, noise omits the frequency, and the offset is added only when it is
    // non-zero.
    if (waveform == TOVAR_VAL_WFM_DC) return name + ' ' + formatSi(offset, "V");
    std::string text = name + ' ';
    if (waveform != TOVAR_VAL_WFM_NOISE) text += formatSi(frequency, "Hz") + ", ";
    text += formatSi(amplitude, "Vpp");
    if (offset != 0) text += ", offset " + formatSi(offset, "V");
    return text;
}

// Keeps what the plot shows: the generated channel (the others are disabled) over
// `periods` periods from the start.
void plotWindow(Capture& capture, const std::string& channel, ViInt32 waveform, double frequency,
                double periods) {
    // If no captured channel has the generated channel's name, every channel stays in the plot.
    for (std::size_t c = 0; c < capture.channelNames.size(); ++c) {
        if (capture.channelNames[c] != channel) continue;
        capture.channelNames = {capture.channelNames[c]};
        capture.samples = {capture.samples[c]};
        break;
    }
    // dc and noise have no period, so the whole capture is plotted.
    if (waveform == TOVAR_VAL_WFM_DC || waveform == TOVAR_VAL_WFM_NOISE || frequency <= 0) return;
    // Example: 4 periods at 1e6 S/s and 1000 Hz give ceil(4000) + 1 = 4001 samples. That is not
    // below the default capture of 4000, so the whole capture is kept. At 2 kHz it is 2001, and
    // the data is cut to that length. The extra sample closes the last period.
    const double samples = std::ceil(periods * capture.sampleRate / frequency) + 1;
    for (auto& data : capture.samples) {
        if (samples >= 2 && samples < static_cast<double>(data.size()))
            data.resize(static_cast<std::size_t>(samples));
    }
}

// An absent option takes the fallback. A present one must parse as a real number; otherwise the
// error is printed and false is returned, which the caller turns into exit 2.
bool realOption(const ParsedArgs& parsed, const char* name, double fallback, double& value,
                std::ostream& err) {
    if (!parsed.has(name)) {
        value = fallback;
        return true;
    }
    if (parseReal(parsed.get(name, ""), value)) return true;
    err << "tovar generate: " << name << ": '" << parsed.get(name, "") << "' is not a number\n";
    return false;
}

}  // namespace

// Validates everything before opening a session: usage errors return 2 and an unreadable arb file
// returns 1. It then merges the capture settings into the option string, configures and runs one
// generation, and, when a plot is asked for, reads the capture back and writes the SVG. The exit
// status is 1 if the driver or plot step fails.
int runGenerate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ParsedArgs parsed = parseArgs(args, {{"--resource", true},
                                               {"--options", true},
                                               {"--channel", true},
                                               {"--waveform", true},
                                               {"--file", true},
                                               {"--frequency", true},
                                               {"--amplitude", true},
                                               {"--offset", true},
                                               {"--sample-rate", true},
                                               {"--length", true},
                                               {"--capture", true},
                                               {"--plot", true},
                                               {"--plot-periods", true}});
    if (parsed.help) {
        out << kHelp;
        return 0;
    }
    if (!parsed.error.empty() || !parsed.positionals.empty()) {
        err << "tovar generate: "
            << (parsed.error.empty() ? "unexpected argument '" + parsed.positionals[0] + "'"
                                     : parsed.error)
            << "\nRun 'tovar generate --help' for the options.\n";
        return 2;
    }

    const std::string waveformName = parsed.get("--waveform", "sine");
    ViInt32 waveform = -1;
    // waveform stays -1 for names outside kWaveforms; arb is recognised by its name.
    for (const auto& w : kWaveforms) {
        if (waveformName == w.name) waveform = w.value;
    }
    const bool arb = waveformName == "arb";
    if (waveform < 0 && !arb) {
        err << "tovar generate: unknown waveform '" << waveformName
            << "' (sine, square, triangle, ramp-up, ramp-down, dc, noise, arb)\n";
        return 2;
    }
    // --file and arb must be given together.
    if (arb != parsed.has("--file")) {
        err << "tovar generate: "
            << (arb ? "--waveform arb needs --file" : "--file needs --waveform arb") << '\n';
        return 2;
    }
    if (arb && parsed.has("--frequency")) {
        err << "tovar generate: --frequency does not apply to arb (the sample rate sets the "
               "pace)\n";
        return 2;
    }
    ArbFile arbFile;
    if (arb) {
        std::string error;
        if (!readArbFile(parsed.get("--file", ""), arbFile, error)) {
            err << "tovar generate: " << error << '\n';
            return 1;
        }
    }
    double frequency, amplitude, offset, rate, periods;
    if (!realOption(parsed, "--frequency", 1000, frequency, err) ||
        !realOption(parsed, "--amplitude", 1, amplitude, err) ||
        !realOption(parsed, "--offset", 0, offset, err) ||
        !realOption(parsed, "--sample-rate", arbFile.sampleRate > 0 ? arbFile.sampleRate : 1e6,
                    rate, err) ||
        !realOption(parsed, "--plot-periods", 4, periods, err)) {
        return 2;
    }
    if (periods <= 0) {
        err << "tovar generate: --plot-periods: '" << parsed.get("--plot-periods", "")
            << "' is not a positive number\n";
        return 2;
    }
    std::string options = parsed.get("--options", "");
    // DriverSetup entries given in --options stand; the CLI adds only those
    // the option string lacks, and a value given both ways is a usage error.
    std::string setupCapture, setupLength;
    const bool hasSetupCapture = driverSetupValue(options, "Capture", setupCapture);
    const bool hasSetupLength = driverSetupValue(options, "CaptureLength", setupLength);
    if (hasSetupCapture && parsed.has("--capture")) {
        err << "tovar generate: --capture and the DriverSetup entry Capture in --options both "
               "name the capture file; give it once\n";
        return 2;
    }
    if (hasSetupLength && parsed.has("--length")) {
        err << "tovar generate: --length and the DriverSetup entry CaptureLength in --options "
               "both set the capture length; give it once\n";
        return 2;
    }
    std::int64_t length = 4000;
    // length stays 4000 when --length is absent; when given, it must be a whole number of at least
    // 1.
    if (parsed.has("--length") && (!parseInt64(parsed.get("--length", ""), length) || length < 1)) {
        err << "tovar generate: --length: '" << parsed.get("--length", "")
            << "' is not a positive whole number\n";
        return 2;
    }

    const std::string resource = parsed.get("--resource", "Dev1");
    const std::string channel = parsed.get("--channel", "0");
    const std::string plotPath = parsed.get("--plot", "");
    if (parsed.has("--plot") && !zu::text::endsWithNoCase(plotPath, ".svg")) {
        err << "tovar generate: --plot: '" << plotPath
            << "' must end in .svg (the plot is an SVG file)\n";
        return 2;
    }
    std::string capturePath = hasSetupCapture ? setupCapture : parsed.get("--capture", "");
    // A plot without a capture path still needs samples, so the capture goes to
    // "<plot>.capture.wav" beside the plot and is removed at the end.
    const bool temporaryCapture = capturePath.empty() && !plotPath.empty();
    if (temporaryCapture) capturePath = plotPath + ".capture.wav";
    // The capture path travels inside the DriverSetup text, where ';' and ','
    // separate entries.
    if (capturePath.find_first_of(";,") != std::string::npos) {
        err << "tovar generate: the capture or plot path must not contain ';' or ','\n";
        return 2;
    }
    std::string added;
    // Only entries missing from --options are added. Example: --plot out.svg with neither entry in
    // the options adds "Capture:out.svg.capture.wav;CaptureLength:4000".
    if (!capturePath.empty() && !hasSetupCapture) added = "Capture:" + capturePath;
    if (!capturePath.empty() && !hasSetupLength) {
        if (!added.empty()) added += ';';
        added += "CaptureLength:" + std::to_string(length);
    }
    if (!added.empty()) options = withDriverSetup(options, added);
    // The notice reports the length from whichever source set it.
    const std::string lengthText = hasSetupLength ? setupLength : std::to_string(length);

    int rc = 0;
    try {
        DriverSession session(resource, options);
        const char* ch = channel.c_str();
        if (arb) {
            // For arb, the samples become a waveform handle played with half the peak-to-peak
            // amplitude as gain, since the samples span -1..+1.
            session.check(Tovar_ConfigureOutputMode(session.vi(), TOVAR_VAL_OUTPUT_ARB),
                          "output mode");
            ViInt32 handle = 0;
            session.check(Tovar_CreateArbWaveform(session.vi(), ViInt32(arbFile.samples.size()),
                                                  arbFile.samples.data(), &handle),
                          "arbitrary waveform");
            session.check(
                Tovar_ConfigureArbWaveform(session.vi(), ch, handle, amplitude / 2, offset),
                "arbitrary waveform output");
        } else {
            session.check(Tovar_ConfigureOutputMode(session.vi(), TOVAR_VAL_OUTPUT_FUNC),
                          "output mode");
            session.check(Tovar_ConfigureStandardWaveform(session.vi(), ch, waveform, amplitude,
                                                          offset, frequency, 0.0),
                          "standard waveform");
        }
        // The sample rate and output enable are set for both modes, after the waveform and before
        // generation starts.
        session.check(Tovar_ConfigureSampleRate(session.vi(), rate), "sample rate");
        session.check(Tovar_ConfigureOutputEnabled(session.vi(), ch, VI_TRUE), "output enable");
        {
            // The notice lives only for the generation call, so its destructor joins its thread
            // before the abort below.
            SlowStepNotice notice(
                err, "generating and capturing " + lengthText + " samples per channel");
            const ViStatus started = Tovar_InitiateGeneration(session.vi());
            session.check(started, "start generation");
            // A capture that holds silence or aliases is written with a warning.
            if (started > 0)
                err << "tovar generate: warning: " << driverErrorText(session.vi(), started)
                    << '\n';
        }
        // Generation is stopped explicitly once the initiate call has returned.
        session.check(Tovar_AbortGeneration(session.vi()), "stop generation");
    } catch (const DriverError& e) {
        err << "tovar generate: " << e.what() << '\n';
        rc = 1;
    }

    // The plot is made only after a successful generation.
    if (rc == 0 && !plotPath.empty()) {
        Capture capture;
        std::string error;
        std::ostringstream title;
        if (arb) {
            // One pass through the waveform is its period.
            frequency = rate / double(arbFile.samples.size());
            title << "arb " << parsed.get("--file", "") << ", " << formatSi(amplitude, "Vpp")
                  << (offset != 0 ? ", offset " + formatSi(offset, "V") : std::string()) << ", ";
        } else {
            title << describeWaveform(waveformName, waveform, frequency, amplitude, offset) << ", ";
        }
        title << formatSi(rate, "S/s") << " (" << resource << ", channel " << channel << ')';
        // Reads the capture file the driver wrote; a read or plot error is printed and gives exit
        // 1.
        bool ok = readCapture(capturePath, capture, error);
        if (ok) {
            plotWindow(capture, channel, waveform, frequency, periods);
            ok = writeSvgPlot(plotPath, capture, title.str(), error);
        }
        if (!ok) {
            err << "tovar generate: " << error << '\n';
            rc = 1;
        }
    }
    // Runs after both success and failure, so a temporary capture never outlives the command,
    // while a capture the user named is kept.
    if (temporaryCapture) std::remove(capturePath.c_str());
    return rc;
}

}  // namespace tovarcli
