// What one session open pays for the configuration files when they are large:
// the device store's lookup of one resource name (the driver's query per open)
// and the engine's logical-name resolution, on files of N sections. The files
// do not change between iterations, as between the opens of an application;
// the "Edited" variants change one comment before every iteration (untimed),
// so every lookup parses the whole file again.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "zuivi.h"
#include "zusysapi.h"

namespace {

// Builds the path from TMPDIR when it is set and non-empty, else from /tmp, so
// writeTemp("store.ini", …) with TMPDIR unset gives /tmp/config_bench_store.ini. The same name
// always gives the same path, which is how the edited variants overwrite the file that the
// environment variable already names.
std::string writeTemp(const std::string& name, const std::string& text) {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir != nullptr && *dir ? dir : "/tmp") + "/config_bench_" + name;
    // The ofstream is a temporary, so it is flushed and closed at the end of this statement,
    // before any lookup reads the file.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// A store with `components` [component] sections and `devices` devices.
std::string storeText(int components, int devices) {
    // Every device below names component taskio, which this first section declares. Target is
    // written last, after all filler sections: storeText(2, 1) gives taskio, extra0, extra1, Dev0,
    // then Target, five sections.
    std::string text = "[component taskio]\n";
    for (int i = 0; i < components; ++i)
        text += "[component extra" + std::to_string(i) + "]\nversion = 1.0\n";
    for (int i = 0; i < devices; ++i)
        text += "[device Dev" + std::to_string(i) + "]\ncomponent = taskio\nproduct_id = 0x9A11\n";
    text += "[device Target]\ncomponent = taskio\nproduct_id = 0x9A11\n";
    return text;
}

void storeLookup(benchmark::State& state, int components, int devices, bool edited = false) {
    const std::string text = storeText(components, devices);
    const std::string path = writeTemp("store.ini", text);
    // Set before the framework is instantiated, with overwrite on, so each benchmark replaces the
    // path left by the previous one.
    setenv("TOVAR_SYSCONFIG", path.c_str(), 1);
    zusysFramework* fw = nullptr;
    if (zusysInstantiateFramework2(ZUSYS_FRAMEWORK_VERSION, 0, &fw) != ZUSYS_OK) {
        state.SkipWithError("the store does not load");
        return;
    }
    // Numbers each rewrite so that every file differs from the last one: the first iteration
    // appends "# edit 1", the second "# edit 2".
    long edit = 0;
    for (auto _ : state) {
        if (edited) {
            // The rewrite is paused out of the timing, so only the lookup that must reparse the
            // file is measured.
            state.PauseTiming();
            writeTemp("store.ini", text + "# edit " + std::to_string(++edit) + "\n");
            state.ResumeTiming();
        }
        zusysFilter* filter = nullptr;
        zusysCreateFilter(fw, &filter);
        zusysFilterSetString(filter, ZUSYS_PROP_RESOURCE_NAME, "Target");
        zusysEnum* items = nullptr;
        if (zusysFindHardware(fw, "//localhost/taskio,tovar7314", ZUSYS_SEARCH_FILTERED, filter,
                              &items) != ZUSYS_OK) {
            state.SkipWithError("lookup failed");
            break;
        }
        zusysItem* item = nullptr;
        while (zusysEnumNext(items, &item) == ZUSYS_OK) zusysReleaseItem(item);
        zusysReleaseEnum(items);
        zusysReleaseFilter(filter);
    }
    zusysReleaseFramework(fw);
    std::remove(path.c_str());
}

void StoreLookupManyComponents(benchmark::State& state) {
    // With one filler device, the file holds taskio, the extra components, Dev0 and Target.
    storeLookup(state, static_cast<int>(state.range(0)), 1);
}
BENCHMARK(StoreLookupManyComponents)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void StoreLookupManyDevices(benchmark::State& state) {
    storeLookup(state, 1, static_cast<int>(state.range(0)));
}
BENCHMARK(StoreLookupManyDevices)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void StoreLookupManyComponentsEdited(benchmark::State& state) {
    storeLookup(state, static_cast<int>(state.range(0)), 1, true);
}
BENCHMARK(StoreLookupManyComponentsEdited)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void logicalNameResolve(benchmark::State& state, bool edited) {
    const int n = static_cast<int>(state.range(0));
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "[Name" + std::to_string(i) + "]\nResource = PXI1Slot" + std::to_string(i) +
                "\nOptions = Simulate=1, DriverSetup=Model:7302\n";
    const std::string path = writeTemp("ivi.conf", text);
    setenv("TOVAR_IVI_CONFIG", path.c_str(), 1);
    // The middle entry, written in a different case from the section names: n = 2000 gives
    // name1000 against [Name1000]. The loop runs only while resolution matches the two and reports
    // a logical name.
    const std::string wanted = "name" + std::to_string(n / 2);
    long edit = 0;
    for (auto _ : state) {
        if (edited) {
            state.PauseTiming();
            writeTemp("ivi.conf", text + "# edit " + std::to_string(++edit) + "\n");
            state.ResumeTiming();
        }
        // Each output buffer holds 256 characters.
        ViChar resource[256], options[256];
        ViBoolean logical = VI_FALSE;
        if (Ivi_GetInfoFromResourceName(wanted.c_str(), "RangeCheck=1", resource, options,
                                        &logical) != VI_SUCCESS ||
            logical != VI_TRUE) {
            state.SkipWithError("resolution failed");
            break;
        }
    }
    std::remove(path.c_str());
}
void LogicalNameResolve(benchmark::State& state) { logicalNameResolve(state, false); }
BENCHMARK(LogicalNameResolve)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void LogicalNameResolveEdited(benchmark::State& state) { logicalNameResolve(state, true); }
BENCHMARK(LogicalNameResolveEdited)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
