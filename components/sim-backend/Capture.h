// Writes what the simulated generator outputs into a WAV or CSV file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Instrument.h"
#include "SimStatus.h"

namespace simbackend {

enum class CaptureFormat { Wav, Csv };

// Chooses the format from the file extension (".wav" or ".csv", any case); throws otherwise.
CaptureFormat captureFormatFor(const std::string& path);

// Renders `samples` samples of every channel, at the instrument's capture rate, from sample 0
// of generation into `path`:
// WAV as 32-bit float with one channel per output, CSV as "time,<channel>,..." rows.
void writeCapture(const Instrument& instrument, const std::string& path, std::int64_t samples);

// The warning a capture of the current configuration deserves, with its sentence in
// `message`: kWarnCaptureSilent when no output is enabled, kWarnCaptureAliased when an
// enabled function output is above half the capture rate or samples are captured below the
// sample rate; 0 when the capture is sound. `details`, when given, receives what the error
// queries show in the session's language.
Status captureWarning(const Instrument& instrument, std::string& message,
                      std::vector<Detail>* details = nullptr);

// A decoded 32-bit float WAV file, channel-interleaved.
struct WavData {
    int channels = 0;
    std::uint32_t sampleRate = 0;
    std::vector<float> samples;
};

// Reads a file written by writeCapture; throws on anything else.
WavData readWav(const std::string& path);

}  // namespace simbackend
