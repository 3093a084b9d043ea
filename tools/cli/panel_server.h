// `tovar panel`: the HTTP server of the soft front panel (loopback only, one driver
// session at a time, every request carrying the access token).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tovarcli {

struct PanelConfig {
    std::string token;      // 64 hex digits; every request carries it
    std::string workDir;    // private (0700) folder for captures and uploads
    std::string traceFile;  // the recorder's file (TOVAR_TRACE_FILE)
    std::string defaultResource;
    std::string defaultOptions;
};

// Largest request body (an uploaded waveform file included): larger ones get 413.
constexpr std::size_t kPanelMaxBody = 8u << 20;

// Measured frequency (Hz, 0 when there is no tone) and peak-to-peak amplitude of a
// capture, and its magnitude spectrum in dB of one volt, reduced to at most
// `bins` points (each the largest of the bins it stands for).
struct ToneAnalysis {
    double frequency = 0;
    double peakToPeak = 0;
    double binHz = 0;  // frequency step between the returned spectrum points
    std::vector<double> spectrumDb;
};
ToneAnalysis analyseTone(const std::vector<double>& samples, double sampleRate,
                         std::size_t bins = 512);

class PanelServer {
public:
    explicit PanelServer(PanelConfig config);
    ~PanelServer();
    PanelServer(const PanelServer&) = delete;
    PanelServer& operator=(const PanelServer&) = delete;

    // Binds 127.0.0.1:port (0: a free port); returns the port, or -1 with `error`.
    int bind(int port, std::string& error);
    // Serves until stop() (callable from another thread); closes the session after.
    void serve();
    void stop();

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace tovarcli
