// Shared set-up of the driver benchmarks: simulated sessions opened through the
// driver, the same back-end functions called directly, the recorder switch and
// the frame built with and without its tracing code.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Tovar.h"

namespace tovarbench {

// Every figure uses this model: two channels, 32 M samples of waveform memory.
inline const char* const kSimOptions = "Simulate=1, DriverSetup=Model:7302";

inline std::string simOptions(const char* language) {
    if (language == nullptr || *language == '\0') return kSimOptions;
    return std::string("Simulate=1, DriverSetup=Language:") + language + ";Model:7302";
}

[[noreturn]] inline void fail(const char* what, ViStatus status) {
    std::fprintf(stderr, "%s failed: status 0x%08X\n", what, static_cast<unsigned>(status));
    std::exit(2);
}

// Exits when a call that the figures assume to succeed fails.
inline void check(const char* what, ViStatus status) {
    if (status < 0) fail(what, status);
}

inline ViSession openSim(const char* language = nullptr) {
    ViSession vi = 0;
    ViStatus s = Tovar_InitWithOptions(const_cast<ViChar*>(""), VI_FALSE, VI_FALSE,
                                       simOptions(language).c_str(), &vi);
    if (s < 0) fail("Tovar_InitWithOptions", s);
    return vi;
}

// Back-end functions of the simulator, bound directly (the driver has loaded it).
struct Backend {
    using ConfigureSampleRateFn = ViStatus (*)(ViSession, ViReal64);
    using GetAttributeViInt32Fn = ViStatus (*)(ViSession, ViConstString, ViAttr, ViInt32*);
    using CreateWaveformF64Fn = ViStatus (*)(ViSession, ViConstString, ViInt32, ViReal64*,
                                             ViInt32*);

    ConfigureSampleRateFn configureSampleRate = nullptr;
    GetAttributeViInt32Fn getAttributeViInt32 = nullptr;
    CreateWaveformF64Fn createWaveformF64 = nullptr;

    static const Backend& get() {
        static const Backend b = bind();
        return b;
    }

private:
    static Backend bind() {
        void* h = dlopen("libTovarPAL.so", RTLD_NOW | RTLD_NOLOAD);
        if (h == nullptr) {
            std::fprintf(stderr, "libTovarPAL.so is not loaded: %s\n", dlerror());
            std::exit(2);
        }
        Backend b;
        b.configureSampleRate =
            reinterpret_cast<ConfigureSampleRateFn>(dlsym(h, "Tovar_ConfigureSampleRate"));
        b.getAttributeViInt32 =
            reinterpret_cast<GetAttributeViInt32Fn>(dlsym(h, "Tovar_GetAttributeViInt32"));
        b.createWaveformF64 =
            reinterpret_cast<CreateWaveformF64Fn>(dlsym(h, "Tovar_CreateWaveformF64"));
        if (!b.configureSampleRate || !b.getAttributeViInt32 || !b.createWaveformF64) {
            std::fprintf(stderr, "libTovarPAL.so lacks a benchmarked function\n");
            std::exit(2);
        }
        return b;
    }
};

// The recorder's own switch (libZuSpyLog.so, loaded by the driver's first call).
class Recorder {
public:
    static bool available() { return handle() != nullptr; }
    // Starts recording into `path`; false without the recorder.
    static bool start(const char* path) {
        void* h = handle();
        if (h == nullptr) return false;
        auto setFile = reinterpret_cast<int32_t (*)(const char*)>(dlsym(h, "ZuSpyControl_SetFile"));
        auto setEnabled =
            reinterpret_cast<int32_t (*)(int32_t)>(dlsym(h, "ZuSpyControl_SetEnabled"));
        if (!setFile || !setEnabled) return false;
        setFile(path);
        setEnabled(1);
        return true;
    }
    static void stop() {
        void* h = handle();
        if (h == nullptr) return;
        auto setEnabled =
            reinterpret_cast<int32_t (*)(int32_t)>(dlsym(h, "ZuSpyControl_SetEnabled"));
        if (setEnabled) setEnabled(0);
    }

private:
    static void* handle() { return dlopen("libZuSpyLog.so", RTLD_NOW | RTLD_NOLOAD); }
};

// An export the back-end does not implement: the driver raises 0xBFFA0011. The
// error scenarios run on the error plug-in (bench/error-plugin/libTovarPAL.so
// found first through LD_LIBRARY_PATH), which exports only open, close and
// Tovar_GetError.
inline ViStatus unsupportedCall(ViSession vi) {
    return Tovar_AdjustSampleClockRelativeDelay(vi, 0.0);
}

// Exits unless the call raises as the error figures assume.
inline void checkUnsupported(ViSession vi) {
    ViStatus s = unsupportedCall(vi);
    if (s != static_cast<ViStatus>(0xBFFA0011u)) {
        std::fprintf(stderr,
                     "Tovar_AdjustSampleClockRelativeDelay returned 0x%08X, not 0xBFFA0011: "
                     "run the error scenarios with LD_LIBRARY_PATH=<build>/bench/error-plugin\n",
                     static_cast<unsigned>(s));
        std::exit(2);
    }
}

// The frame of Tovar_ConfigureSampleRate compiled into the benchmark from the
// driver's own sources: once as generated, once with every tracing statement
// removed. The difference is what the tracing code costs while tracing is off.
ViStatus frameConfigureSampleRateTraced(ViSession vi, ViReal64 sampleRate);
ViStatus frameConfigureSampleRateUntraced(ViSession vi, ViReal64 sampleRate);

}  // namespace tovarbench
