/*
 * Renders the simulated instrument's outputs into a WAV or CSV file, judges whether a capture of
 * the current configuration would be silent or aliased, and reads back the float WAV files it
 * writes. writeCapture chooses the format from the extension and checks the length and the WAV
 * limits before it opens anything. It then holds either a libsndfile handle or a stdio stream in a
 * unique_ptr with a closing deleter, so a fail() thrown partway still closes the file. Each
 * channel's SignalSource fills blocks of up to 65536 samples, which become interleaved floats for
 * WAV or text rows for CSV.
 */
#include "Capture.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sndfile.h>

#include "SimExtraStatus.h"
#include "SimStatus.h"
#include "Values.h"

namespace simbackend {

namespace {

// Deleter of File; unique_ptr calls it only for a non-null stream, so an unopened File is never
// passed to fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Deleter for the libsndfile handle, used the same way as FileCloser, so an error thrown
// mid-capture still closes the handle.
struct SndFileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

// libsndfile's sentence for the last failure, without its closing full stop.
std::string soundError(SNDFILE* f) {
    // With a null handle, libsndfile reports the failure of the last sf_open, which is how the
    // create failure in writeCapture gets its text.
    std::string text = sf_strerror(f);
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    return text;
}

void writeAll(std::FILE* f, const void* data, std::size_t size, const std::string& path) {
    // A short write counts as a failure; no partial count is retried.
    if (std::fwrite(data, 1, size, f) != size) {
        fail(kErrWritingFile, "The capture file \"" + path + "\" could not be written.",
             {Detail::explanation("kAuxTermSimCaptureNotWritten"),
              Detail::of("kUsageTypeFile", path)});
    }
}

}  // namespace

CaptureFormat captureFormatFor(const std::string& path) {
    std::string ext;
    // Only the text after the last dot counts: "out.tar.WAV" gives "WAV", and a path with no dot
    // gives an empty extension, which matches neither format.
    std::size_t dot = path.rfind('.');
    if (dot != std::string::npos) ext = path.substr(dot + 1);
    // Each char goes through unsigned char so that tolower never receives a negative value; "WAV"
    // becomes "wav".
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == "wav") return CaptureFormat::Wav;
    if (ext == "csv") return CaptureFormat::Csv;
    fail(kErrInvalidValue,
         "The capture file \"" + path + "\" must end in .wav or .csv to choose its format.",
         {Detail::explanation("kAuxTermSimCaptureExtension"), Detail::of("kUsageTypeFile", path)});
}

Status captureWarning(const Instrument& instrument, std::string& message,
                      std::vector<Detail>* details) {
    // Details are written only when the caller passed somewhere to put them; the message is always
    // set.
    auto say = [details](std::vector<Detail> d) {
        if (details != nullptr) *details = std::move(d);
    };
    const InstrumentConfig& config = instrument.config();
    const double rate = instrument.captureRate();
    const double nyquist = rate / 2.0;
    const bool function = config.outputMode == kOutputFunc;
    bool anyEnabled = false;
    for (std::size_t ch = 0; ch < config.channels.size(); ++ch) {
        const ChannelConfig& c = config.channels[ch];
        if (!c.outputEnabled) continue;
        anyEnabled = true;
        // DC and noise carry no tone frequency to compare. With a capture rate of 100000 S/s the
        // limit is 50000 Hz, so a 60 kHz tone on an enabled channel returns kWarnCaptureAliased.
        if (function && c.funcWaveform != kWfmDC && c.funcWaveform != kWfmNoise &&
            c.funcFrequency > nyquist) {
            message = "The " + std::string(standardWaveformName(c.funcWaveform)) + " of " +
                      formatReal(c.funcFrequency) + " Hz on channel " + std::to_string(ch) +
                      " is above half the capture rate (" + formatReal(nyquist) +
                      " Hz); raise the sample rate or the DriverSetup CaptureRate.";
            say({Detail::explanation("kAuxTermSimCaptureAliasedTone"),
                 Detail::of("kUsageTypeChannelName", std::to_string(ch)),
                 Detail::of("kUsageTypeSimStandardWaveform",
                            standardWaveformConstant(c.funcWaveform)),
                 Detail::of("kUsageTypeSimFrequency", formatReal(c.funcFrequency) + " Hz"),
                 Detail::of("kUsageTypeSimCaptureRate", formatReal(rate) + " S/s"),
                 Detail::of("kUsageTypeMaximum", formatReal(nyquist) + " Hz")});
            return kWarnCaptureAliased;
        }
        // For sample-playing modes (neither function nor frequency list), a capture rate of 50000
        // S/s under an actual sample rate of 100000 S/s warns.
        if (!function && config.outputMode != kOutputFreqList &&
            rate < instrument.actualSampleRate()) {
            message = "Channel " + std::to_string(ch) + " plays samples at " +
                      formatReal(instrument.actualSampleRate()) + " S/s, captured at only " +
                      formatReal(rate) +
                      " S/s: the capture may alias; raise the DriverSetup "
                      "CaptureRate.";
            say({Detail::explanation("kAuxTermSimCaptureAliasedSamples"),
                 Detail::of("kUsageTypeChannelName", std::to_string(ch)),
                 Detail::of("kUsageTypeSimSampleRate",
                            formatReal(instrument.actualSampleRate()) + " S/s"),
                 Detail::of("kUsageTypeSimCaptureRate", formatReal(rate) + " S/s")});
            return kWarnCaptureAliased;
        }
    }
    // Channels are checked in order and the first aliasing finding returns at once; silence is
    // reported only when the loop found no enabled channel at all.
    if (!anyEnabled) {
        message =
            "Every output of the session is disabled; enable one with "
            "Tovar_ConfigureOutputEnabled.";
        say({Detail::explanation("kAuxTermSimCaptureSilent")});
        return kWarnCaptureSilent;
    }
    // Zero means the capture deserves no warning.
    return 0;
}

void writeCapture(const Instrument& instrument, const std::string& path, std::int64_t samples) {
    // The extension is checked first, so a bad file name is reported before a bad length.
    CaptureFormat format = captureFormatFor(path);
    if (samples <= 0) {
        fail(kErrInvalidValue,
             "The capture length " + std::to_string(samples) + " is not a positive count.",
             {Detail::explanation("kAuxTermSimCaptureLength"),
              Detail::of("kUsageTypeValue", std::to_string(samples))});
    }
    // This runs before any file is opened, so the target path is left untouched if it throws.
    instrument.checkOutputLevels();
    const int nch = static_cast<int>(instrument.config().channels.size());
    const double rate = instrument.captureRate();
    std::vector<std::unique_ptr<SignalSource>> sources;
    // One source is made per channel, disabled ones included, so every channel gets its own
    // column.
    for (int ch = 0; ch < nch; ++ch) sources.push_back(instrument.captureSource(ch));

    // The RIFF size field counts the data and libsndfile's header (under 1 KiB: the fmt,
    // fact and padding chunks).
    const std::uint64_t dataBytes = std::uint64_t(samples) * std::uint64_t(nch) * 4u;
    // With 2 channels of 4-byte floats the limit is 4294966271 bytes, so at most 536870783
    // samples; one more fails here before the file is created.
    if (format == CaptureFormat::Wav && dataBytes > 0xFFFFFFFFull - 1024u) {
        fail(kErrInvalidValue,
             "A capture of " + std::to_string(samples) +
                 " samples exceeds the 4 GiB limit of a WAV file.",
             {Detail::explanation("kAuxTermSimCaptureWavTooLarge"),
              Detail::of("kUsageTypeSimSampleCount", std::to_string(samples))});
    }
    // SF_INFO holds the sample rate as an int, so a larger rounded rate cannot be written to a WAV
    // file.
    if (format == CaptureFormat::Wav && std::llround(rate) > INT_MAX) {
        fail(kErrInvalidValue,
             "A WAV file holds capture rates up to " + std::to_string(INT_MAX) + " S/s, not " +
                 formatReal(rate) + "; capture to a .csv file.",
             {Detail::explanation("kAuxTermSimCaptureWavRate"),
              Detail::of("kUsageTypeSimCaptureRate", formatReal(rate) + " S/s"),
              Detail::of("kUsageTypeMaximum", std::to_string(INT_MAX) + " S/s")});
    }
    // WAV through libsndfile: IEEE 32-bit float, no peak chunk (nothing reads it).
    std::unique_ptr<SNDFILE, SndFileCloser> sound;
    File file;
    if (format == CaptureFormat::Wav) {
        // The info struct starts zeroed, and only the rate, channel count and format are set
        // before sf_open in write mode.
        SF_INFO info{};
        info.samplerate = static_cast<int>(std::llround(rate));
        info.channels = nch;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        sound.reset(sf_open(path.c_str(), SFM_WRITE, &info));
        if (!sound) {
            const std::string error = soundError(nullptr);
            fail(kErrCannotOpenFile,
                 "The capture file \"" + path + "\" could not be created: " + error + ".",
                 {Detail::explanation("kAuxTermSimCaptureNotCreated"),
                  Detail::of("kUsageTypeFile", path), Detail::of("kUsageTypeSystemError", error)});
        }
        sf_command(sound.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    } else {
        // "wb" truncates any existing file at the path.
        file.reset(std::fopen(path.c_str(), "wb"));
        if (!file) {
            const std::string error = std::strerror(errno);
            fail(kErrCannotOpenFile,
                 "The capture file \"" + path + "\" could not be created: " + error + ".",
                 {Detail::explanation("kAuxTermSimCaptureNotCreated"),
                  Detail::of("kUsageTypeFile", path), Detail::of("kUsageTypeSystemError", error)});
        }
        // With 2 channels the header row is "time,0,1".
        std::string header = "time";
        for (int ch = 0; ch < nch; ++ch) header += "," + std::to_string(ch);
        header += "\n";
        writeAll(file.get(), header.data(), header.size(), path);
    }

    // Memory stays bounded by the block size: the nch vectors of 65536 doubles, the frame buffer
    // and the text buffer are reused on every pass.
    const std::int64_t chunk = 65536;
    std::vector<std::vector<double>> block(static_cast<std::size_t>(nch),
                                           std::vector<double>(chunk));
    std::vector<float> frames;
    std::string text;
    for (std::int64_t start = 0; start < samples; start += chunk) {
        // The last block is shorter: 100000 samples are written as 65536 and then 34464.
        std::int64_t n = std::min(chunk, samples - start);
        for (int ch = 0; ch < nch; ++ch)
            sources[std::size_t(ch)]->fill(block[std::size_t(ch)].data(), n);
        if (format == CaptureFormat::Wav) {
            // Frame i holds channels 0 to nch-1 side by side, the channel-interleaved layout
            // libsndfile expects.
            frames.resize(static_cast<std::size_t>(n * nch));
            float* p = frames.data();
            for (std::int64_t i = 0; i < n; ++i) {
                for (int ch = 0; ch < nch; ++ch) {
                    *p++ = static_cast<float>(block[std::size_t(ch)][std::size_t(i)]);
                }
            }
            // sf_writef_float counts frames, one sample of every channel, so its result is
            // compared with n and not with n*nch.
            if (sf_writef_float(sound.get(), frames.data(), n) != n) {
                const std::string error = soundError(sound.get());
                fail(kErrWritingFile,
                     "The capture file \"" + path + "\" could not be written: " + error + ".",
                     {Detail::explanation("kAuxTermSimCaptureNotWritten"),
                      Detail::of("kUsageTypeFile", path),
                      Detail::of("kUsageTypeSystemError", error)});
            }
        } else {
            text.clear();
            char buf[64];
            for (std::int64_t i = 0; i < n; ++i) {
                // The time column is the sample index over the capture rate: at 1000 S/s, sample
                // 1500 is written as 1.5.
                std::snprintf(buf, sizeof buf, "%.12g", static_cast<double>(start + i) / rate);
                text += buf;
                for (int ch = 0; ch < nch; ++ch) {
                    // %.17g gives enough digits for each double to read back to the same value.
                    std::snprintf(buf, sizeof buf, ",%.17g",
                                  block[std::size_t(ch)][std::size_t(i)]);
                    text += buf;
                }
                text += '\n';
            }
            // Each block's rows are built in one string and written with one call.
            writeAll(file.get(), text.data(), text.size(), path);
        }
    }
    // sf_close writes the final chunk sizes.
    if (format == CaptureFormat::Wav ? sf_close(sound.release()) != 0
                                     : std::fclose(file.release()) != 0) {
        // Both handles were released into their close calls, so the deleters cannot close them
        // again; a failed close is reported because it can lose buffered CSV rows or leave the WAV
        // chunk sizes unwritten.
        fail(kErrWritingFile, "The capture file \"" + path + "\" could not be completed.",
             {Detail::explanation("kAuxTermSimCaptureNotWritten"),
              Detail::of("kUsageTypeFile", path)});
    }
}

// Reads the whole file in one call; the frame count comes from the header libsndfile parsed.
WavData readWav(const std::string& path) {
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndFileCloser> sound(sf_open(path.c_str(), SFM_READ, &info));
    if (!sound)
        fail(kErrCannotOpenFile, "The file \"" + path + "\" could not be opened.",
             {Detail::explanation("kAuxTermSimCaptureWavNotOpened"),
              Detail::of("kUsageTypeFile", path)});
    // The container must be WAV and the sample encoding 32-bit float, so integer PCM or other
    // containers are rejected even if libsndfile could read them.
    if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV ||
        (info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT || info.channels < 1) {
        fail(kErrInvalidFileFormat, "\"" + path + "\" is not a float WAV file.",
             {Detail::explanation("kAuxTermSimCaptureWavNotFloat"),
              Detail::of("kUsageTypeFile", path)});
    }
    WavData out;
    out.channels = info.channels;
    out.sampleRate = static_cast<std::uint32_t>(info.samplerate);
    // The buffer is sized for every frame the header promises: frames times channels floats.
    out.samples.resize(static_cast<std::size_t>(info.frames) * std::size_t(info.channels));
    const sf_count_t read = sf_readf_float(sound.get(), out.samples.data(), info.frames);
    // If fewer frames were read than promised, the samples are cut back to what was actually
    // decoded.
    out.samples.resize(static_cast<std::size_t>(read) * std::size_t(info.channels));
    return out;
}

}  // namespace simbackend
