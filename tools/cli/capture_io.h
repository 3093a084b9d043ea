// Reading the simulator's capture files (IEEE-float WAV and CSV) for plots,
// and writing a capture as CSV.
#pragma once

#include <string>
#include <vector>

namespace tovarcli {

struct Capture {
    double sampleRate = 0;                     // samples per second
    std::vector<std::string> channelNames;     // "0", "1", ...
    std::vector<std::vector<double>> samples;  // one vector per channel, volts

    std::size_t length() const { return samples.empty() ? 0 : samples.front().size(); }
};

// Chooses the format by extension (.wav or .csv, any letter case). WAV: format 3
// (32-bit float) or 1 (16-bit PCM, scaled to -1..+1). CSV: a header "time,<names>"
// and one row of numbers per sample; the rate comes from the first two times.
// On failure returns false with a one-line reason in `error`.
bool readCapture(const std::string& path, Capture& capture, std::string& error);

// The samples of an arbitrary waveform file, as `tovar generate --waveform arb --file`
// and the panel's upload read it: a WAV file (its first channel; the rate from its
// header), a CSV capture "time,<names>" (its first channel; the rate from the times),
// or a CSV with one number per line (rate unknown: 0). Every sample must lie in
// -1..+1, the range the instrument scales by its gain; a sample outside it, or a file
// without samples, is an error naming the line or sample.
struct ArbFile {
    double sampleRate = 0;  // samples per second; 0 when the file does not say
    std::vector<double> samples;
};
bool readArbFile(const std::string& path, ArbFile& arb, std::string& error);

// CSV in the simulator's layout: "time,0,1,..." then time and volts with 17
// significant digits.
bool writeCaptureCsv(const std::string& path, const Capture& capture, std::string& error);

}  // namespace tovarcli
