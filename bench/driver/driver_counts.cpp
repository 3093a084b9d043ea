// Instruction counts under callgrind: runs one scenario `iterations` times with
// collection switched on only around the measured loop (after one warm-up
// call), so the total divided by the iterations is the cost of one call.
//
//   valgrind --tool=callgrind --collect-atstart=no bench/driver_counts <scenario> <iterations>
//
// bench/run runs every scenario and prints the table.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"

using namespace tovarbench;

namespace {

// name is matched against argv[1] and what is printed by --list. setup runs once, outside
// collection, and returns the call that is counted; the values it prepares, such as the session,
// are captured by that call.
struct Scenario {
    const char* name;
    const char* what;
    std::function<std::function<void()>()> setup;  // returns the measured call
};

// Confirms, before anything is counted, that the call raises the status the error scenarios
// assume, with exit 2 otherwise. The session opened in the requested language is then captured by
// the returned call.
std::function<void()> errorPath(const char* language) {
    ViSession vi = openSim(language);
    checkUnsupported(vi);
    return [vi] {
        unsupportedCall(vi);
        ViStatus code = 0;
        char text[1024];
        Tovar_GetError(vi, &code, sizeof text, text);
    };
}

// The list is built on every run, but only the selected scenario's setup runs, so the other
// scenarios open no sessions.
std::vector<Scenario> scenarios() {
    return {
        {"direct_configure", "back-end Tovar_ConfigureSampleRate called directly",
         [] {
             ViSession vi = openSim();
             auto fn = Backend::get().configureSampleRate;
             // Checked once in setup, so a failing call exits with status 2 instead of counting an
             // error path. The measured call ignores its status.
             check("direct ConfigureSampleRate", fn(vi, 1e6));
             return std::function<void()>([vi, fn] { fn(vi, 1e6); });
         }},
        {"export_configure", "Tovar_ConfigureSampleRate, tracing off",
         [] {
             ViSession vi = openSim();
             check("Tovar_ConfigureSampleRate", Tovar_ConfigureSampleRate(vi, 1e6));
             return std::function<void()>([vi] { Tovar_ConfigureSampleRate(vi, 1e6); });
         }},
        {"direct_getattr", "back-end Tovar_GetAttributeViInt32 called directly",
         [] {
             ViSession vi = openSim();
             auto fn = Backend::get().getAttributeViInt32;
             ViInt32 v = 0;
             check("direct GetAttributeViInt32", fn(vi, "", TOVAR_ATTR_OUTPUT_MODE, &v));
             return std::function<void()>([vi, fn] {
                 ViInt32 v = 0;
                 fn(vi, "", TOVAR_ATTR_OUTPUT_MODE, &v);
             });
         }},
        {"export_getattr", "Tovar_GetAttributeViInt32, tracing off",
         [] {
             ViSession vi = openSim();
             ViInt32 v = 0;
             check("Tovar_GetAttributeViInt32",
                   Tovar_GetAttributeViInt32(vi, "", TOVAR_ATTR_OUTPUT_MODE, &v));
             return std::function<void()>([vi] {
                 ViInt32 v = 0;
                 Tovar_GetAttributeViInt32(vi, "", TOVAR_ATTR_OUTPUT_MODE, &v);
             });
         }},
        {"frame_untraced", "ConfigureSampleRate frame without any tracing code",
         [] {
             ViSession vi = openSim();
             // Neither frame scenario checks a status. The first call in main is their only run
             // before collection starts.
             return std::function<void()>([vi] { frameConfigureSampleRateUntraced(vi, 1e6); });
         }},
        {"frame_traced_off", "ConfigureSampleRate frame as generated, tracing off",
         [] {
             ViSession vi = openSim();
             return std::function<void()>([vi] { frameConfigureSampleRateTraced(vi, 1e6); });
         }},
        {"traced_configure", "Tovar_ConfigureSampleRate, recorder on",
         [] {
             ViSession vi = openSim();
             // start returns false when libZuSpyLog.so is not already loaded or lacks its control
             // functions. Exit code 3 keeps this case apart from the exit 2 of fail.
             if (!Recorder::start("/tmp/tovar-counts-trace.jsonl")) {
                 std::fprintf(stderr, "libZuSpyLog.so is not in the system directory\n");
                 std::exit(3);
             }
             return std::function<void()>([vi] { Tovar_ConfigureSampleRate(vi, 1e6); });
         }},
        {"error_en", "unsupported call + Tovar_GetError, English", [] { return errorPath("en"); }},
        {"error_fr", "unsupported call + Tovar_GetError, French", [] { return errorPath("fr"); }},
        {"error_de", "unsupported call + Tovar_GetError, German", [] { return errorPath("de"); }},
        {"error_jp", "unsupported call + Tovar_GetError, Japanese", [] { return errorPath("jp"); }},
        {"sim_value_error",
         "out-of-range Tovar_ConfigureStandardWaveform on the simulator (7302) + Tovar_GetError",
         [] {
             ViSession vi = openSim("en");
             auto raise = [vi] {
                 // The call is expected to be rejected with 0xBFFA0010, the status the check below
                 // compares against.
                 return Tovar_ConfigureStandardWaveform(vi, "0", TOVAR_VAL_WFM_SINE, 50.0, 0.0,
                                                        1000.0, 0.0);
             };
             const ViStatus invalidValue = static_cast<ViStatus>(0xBFFA0010u);
             // On a mismatch the call runs a second time, and that result is the status fail
             // prints.
             if (raise() != invalidValue) fail("out-of-range amplitude", raise());
             return std::function<void()>([vi, raise] {
                 raise();
                 ViStatus code = 0;
                 char text[1024];
                 Tovar_GetError(vi, &code, sizeof text, text);
             });
         }},
        {"waveform_1m", "Tovar_CreateWaveformF64 of 1 M samples + Tovar_ClearArbWaveform",
         [] {
             ViSession vi = openSim();
             // Held through shared_ptr so that copies of the std::function share one buffer of 1
             // << 20 samples × 8 bytes = 8 MiB rather than copying it.
             auto data = std::make_shared<std::vector<ViReal64>>(1 << 20, 0.25);
             return std::function<void()>([vi, data] {
                 ViInt32 handle = -1;
                 check("Tovar_CreateWaveformF64",
                       Tovar_CreateWaveformF64(vi, "0", static_cast<ViInt32>(data->size()),
                                               data->data(), &handle));
                 // Each call frees its waveform, so the next call creates one again at the same
                 // size.
                 Tovar_ClearArbWaveform(vi, handle);
             });
         }},
        {"memcpy_1m", "memcpy of the same 8 MiB into a fresh buffer",
         [] {
             auto data = std::make_shared<std::vector<ViReal64>>(1 << 20, 0.25);
             return std::function<void()>([data] {
                 // A new vector on every call, value-initialized to zeros before the copy, so the
                 // count includes allocating and zeroing fresh memory.
                 std::vector<ViReal64> copy(data->size());
                 std::memcpy(copy.data(), data->data(), data->size() * sizeof(ViReal64));
             });
         }},
        {"open_close", "Tovar_InitWithOptions + Tovar_close, simulator",
         [] {
             return std::function<void()>([] {
                 ViSession vi = openSim();
                 Tovar_close(vi);
             });
         }},
    };
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Scenario> all = scenarios();
    if (argc < 2 || std::strcmp(argv[1], "--list") == 0) {
        for (const Scenario& s : all) std::printf("%s\t%s\n", s.name, s.what);
        // With no argument the list is printed and the exit code is 1. With --list it is 0.
        return argc < 2 ? 1 : 0;
    }
    // Defaults to 1000. atol returns 0 for a non-numeric argument, and then the loop runs zero
    // times.
    long iterations = argc > 2 ? std::atol(argv[2]) : 1000;
    for (const Scenario& s : all) {
        if (std::strcmp(s.name, argv[1]) != 0) continue;
        std::function<void()> call = s.setup();
        call();  // warm-up: engine, plug-in, translator and recorder loaded
        // Combined with --collect-atstart=no, these calls make the dump hold only the measured
        // loop, so its total divided by iterations is the cost of one call.
        CALLGRIND_ZERO_STATS;
        CALLGRIND_TOGGLE_COLLECT;
        for (long i = 0; i < iterations; ++i) call();
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT(s.name);
        // Runs for every scenario. When the recorder library is not loaded, stop returns without
        // doing anything.
        Recorder::stop();
        std::remove("/tmp/tovar-counts-trace.jsonl");
        return 0;
    }
    std::fprintf(stderr, "unknown scenario %s (--list shows them)\n", argv[1]);
    return 1;
}
