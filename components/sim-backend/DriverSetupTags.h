// The back-end's own entries of the DriverSetup text ("Tag:value" pairs separated by ';').
#pragma once

#include <cstdint>
#include <string>

namespace simbackend {

struct SimSetup {
    int model = 0;                   // 0 when no "Model" entry is present or it is a name
    std::string modelText;           // the "Model" entry as written ("7302", "7314 (2CH)")
    std::string capturePath;         // "Capture:<path>"
    std::int64_t captureLength = 0;  // "CaptureLength:<samples>"
    double captureRate = 0.0;        // "CaptureRate:<S/s>", 0: the actual sample rate
    bool analogReal = false;         // "Analog:real" (DAC steps, noise, bandwidth); "Analog:ideal"
};

// Reads the entries the simulator uses; tags compare without regard to case and
// other tags are ignored. Throws SimError for an entry without ':', and for an
// empty, repeated or malformed value of a tag the simulator uses.
SimSetup parseSimSetup(const std::string& driverSetup);

}  // namespace simbackend
