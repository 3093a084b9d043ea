// Wall-clock figures of the driver's entry points on the simulator: forwarding
// against the back-end called directly, tracing on, the error path per
// language, open and close, and waveform download against memcpy (the first
// download of a session and later ones, with their page faults).
// Run from the build tree: bench/bench_driver (bench/run runs it with the
// instruction counts of driver_counts).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "BenchSupport.h"

namespace tovarbench {
namespace {

constexpr int kMaxThreads = 2;

// One simulated session per benchmark thread, opened once for the process.
ViSession session(int thread) {
    static ViSession sessions[kMaxThreads] = {};
    static std::once_flag once;
    std::call_once(once, [] {
        for (ViSession& vi : sessions) vi = openSim();
    });
    return sessions[thread];
}

void countCalls(benchmark::State& state) { state.SetItemsProcessed(state.iterations()); }

void BM_Direct_ConfigureSampleRate(benchmark::State& state) {
    ViSession vi = session(state.thread_index());
    auto fn = Backend::get().configureSampleRate;
    for (auto _ : state) benchmark::DoNotOptimize(fn(vi, 1e6));
    countCalls(state);
}

void BM_Export_ConfigureSampleRate(benchmark::State& state) {
    ViSession vi = session(state.thread_index());
    for (auto _ : state) benchmark::DoNotOptimize(Tovar_ConfigureSampleRate(vi, 1e6));
    countCalls(state);
}

void BM_Direct_GetAttributeViInt32(benchmark::State& state) {
    ViSession vi = session(state.thread_index());
    auto fn = Backend::get().getAttributeViInt32;
    ViInt32 v = 0;
    for (auto _ : state) benchmark::DoNotOptimize(fn(vi, "", TOVAR_ATTR_OUTPUT_MODE, &v));
    countCalls(state);
}

void BM_Export_GetAttributeViInt32(benchmark::State& state) {
    ViSession vi = session(state.thread_index());
    ViInt32 v = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(Tovar_GetAttributeViInt32(vi, "", TOVAR_ATTR_OUTPUT_MODE, &v));
    countCalls(state);
}

// The same export with the recorder writing every call to a file.
void BM_Traced_ConfigureSampleRate(benchmark::State& state) {
    ViSession vi = session(0);
    if (!Recorder::start("/tmp/tovar-bench-trace.jsonl")) {
        state.SkipWithError("libZuSpyLog.so is not in the system directory");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(Tovar_ConfigureSampleRate(vi, 1e6));
    Recorder::stop();
    std::remove("/tmp/tovar-bench-trace.jsonl");
    countCalls(state);
}

// A call the simulator does not implement, then its description read back.
void BM_ErrorAndGetError(benchmark::State& state, const char* language) {
    ViSession vi = openSim(language);
    checkUnsupported(vi);
    char text[1024];
    for (auto _ : state) {
        unsupportedCall(vi);
        ViStatus code = 0;
        benchmark::DoNotOptimize(Tovar_GetError(vi, &code, sizeof text, text));
    }
    Tovar_close(vi);
}

void BM_OpenClose(benchmark::State& state) {
    for (auto _ : state) {
        ViSession vi = openSim();
        Tovar_close(vi);
    }
}

std::vector<ViReal64> samples(size_t n) {
    std::vector<ViReal64> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<double>(i % 1000) / 1000.0 - 0.5;
    return v;
}

// Minor page faults of this process so far (getrusage ru_minflt).
long pageFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// Page faults per iteration. The system call stays out of the timed parts:
// a loop counts from its start (what runs paused makes no faults of note), or
// around a call while the timing is paused.
struct FaultCount {
    long total = 0;
    long start = pageFaults();
    void resume() { start = pageFaults(); }
    void pause() { total += pageFaults() - start; }
    void report(benchmark::State& state) {
        state.counters["faults"] =
            benchmark::Counter(static_cast<double>(total), benchmark::Counter::kAvgIterations);
    }
};

void setBytes(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * state.range(0) *
                            static_cast<int64_t>(sizeof(ViReal64)));
}

ViInt32 download(ViSession vi, const std::vector<ViReal64>& data) {
    ViInt32 handle = -1;
    ViStatus s = Tovar_CreateWaveformF64(vi, "0", static_cast<ViInt32>(data.size()),
                                         const_cast<ViReal64*>(data.data()), &handle);
    return s < 0 ? -1 : handle;
}

// Later downloads: the session has held a waveform of this size before (one
// untimed download first), so the memory is the channel's, already touched.
void BM_CreateWaveformF64(benchmark::State& state) {
    ViSession vi = session(0);
    std::vector<ViReal64> data = samples(static_cast<size_t>(state.range(0)));
    Tovar_ClearArbWaveform(vi, download(vi, data));
    FaultCount faults;
    for (auto _ : state) {
        ViInt32 handle = download(vi, data);
        if (handle < 0) {
            state.SkipWithError("Tovar_CreateWaveformF64 failed");
            break;
        }
        state.PauseTiming();
        Tovar_ClearArbWaveform(vi, handle);
        state.ResumeTiming();
    }
    faults.pause();
    faults.report(state);
    setBytes(state);
}

// The first download of a session: its channel memory is new.
void BM_CreateWaveformF64First(benchmark::State& state) {
    std::vector<ViReal64> data = samples(static_cast<size_t>(state.range(0)));
    FaultCount faults;
    for (auto _ : state) {
        state.PauseTiming();
        ViSession vi = openSim();
        faults.resume();
        state.ResumeTiming();
        ViInt32 handle = download(vi, data);
        state.PauseTiming();
        faults.pause();
        Tovar_close(vi);
        state.ResumeTiming();
        if (handle < 0) {
            state.SkipWithError("Tovar_CreateWaveformF64 failed");
            break;
        }
    }
    faults.report(state);
    setBytes(state);
}

void BM_Memcpy(benchmark::State& state) {
    std::vector<ViReal64> data = samples(static_cast<size_t>(state.range(0)));
    std::vector<ViReal64> copy(data.size());
    FaultCount faults;
    for (auto _ : state) {
        std::memcpy(copy.data(), data.data(), data.size() * sizeof(ViReal64));
        benchmark::ClobberMemory();
    }
    faults.pause();
    faults.report(state);
    setBytes(state);
}

// The same copy into memory allocated for it: the page faults of fresh memory
// are part of the cost.
void BM_MemcpyFresh(benchmark::State& state) {
    std::vector<ViReal64> data = samples(static_cast<size_t>(state.range(0)));
    const size_t bytes = data.size() * sizeof(ViReal64);
    FaultCount faults;
    for (auto _ : state) {
        void* copy = std::malloc(bytes);
        std::memcpy(copy, data.data(), bytes);
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
        std::free(copy);
    }
    faults.pause();
    faults.report(state);
    setBytes(state);
}

BENCHMARK(BM_Direct_ConfigureSampleRate)->Threads(1)->Threads(2)->UseRealTime();
BENCHMARK(BM_Export_ConfigureSampleRate)->Threads(1)->Threads(2)->UseRealTime();
BENCHMARK(BM_Direct_GetAttributeViInt32)->Threads(1)->Threads(2)->UseRealTime();
BENCHMARK(BM_Export_GetAttributeViInt32)->Threads(1)->Threads(2)->UseRealTime();
BENCHMARK(BM_Traced_ConfigureSampleRate);
BENCHMARK_CAPTURE(BM_ErrorAndGetError, en, "en");
BENCHMARK_CAPTURE(BM_ErrorAndGetError, fr, "fr");
BENCHMARK_CAPTURE(BM_ErrorAndGetError, de, "de");
BENCHMARK_CAPTURE(BM_ErrorAndGetError, jp, "jp");
BENCHMARK_CAPTURE(BM_ErrorAndGetError, ko, "ko");
BENCHMARK_CAPTURE(BM_ErrorAndGetError, ch, "ch");
BENCHMARK(BM_OpenClose);
BENCHMARK(BM_CreateWaveformF64)->Arg(1 << 10)->Arg(1 << 20)->Arg(1 << 24)->UseRealTime();
BENCHMARK(BM_CreateWaveformF64First)->Arg(1 << 20)->Arg(1 << 24)->UseRealTime();
BENCHMARK(BM_Memcpy)->Arg(1 << 10)->Arg(1 << 20)->Arg(1 << 24)->UseRealTime();
BENCHMARK(BM_MemcpyFresh)->Arg(1 << 10)->Arg(1 << 20)->Arg(1 << 24)->UseRealTime();

}  // namespace
}  // namespace tovarbench

BENCHMARK_MAIN();
