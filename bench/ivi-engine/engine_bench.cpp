// The driver's hot path: one hidden-attribute read per exported call, through the forwarding
// function and through a stack IviWrapper, on a session with many attributes.
#include <benchmark/benchmark.h>

#include "miivi/EngineForwarders_gen.h"
#include "miivi/IviWrapper.h"
#include "zuivi.h"

namespace {

// Creates a simulated engine session holding `attributes` ViInt32 attributes with ids starting at
// 1150000, plus the address attribute 1104130, which points at this object's `object` member. The
// destructor disposes the session, so each benchmark run starts from a new one.
struct Session {
    ViSession vi = 0;
    int object = 0;
    explicit Session(int attributes) {
        ::Ivi_SpecificDriverNew("Tovar", "Simulate=1", &vi);
        for (int i = 0; i < attributes; ++i)
            ::Ivi_AddAttributeViInt32(vi, 1150000 + static_cast<ViAttr>(i), "A", 0, 0, nullptr,
                                      nullptr, nullptr);
        ::Ivi_AddAttributeViAddr(vi, 1104130, "TOVAR_ATTR_DVL_SESSION_PTR", nullptr, 0x18, nullptr,
                                 nullptr);
        ::Ivi_SetAttributeViAddr(vi, nullptr, 1104130, 4, &object);
    }
    ~Session() { ::Ivi_Dispose(vi); }
};

void ForwarderGetAddr(benchmark::State& state) {
    // Runs with 10 and with 1000 extra attributes, so the read's cost can be compared as the
    // session's attribute count grows.
    Session s(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ViAddr p = nullptr;
        miivi::engine::Ivi_GetAttributeViAddr(s.vi, nullptr, 1104130, 0, &p);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(ForwarderGetAddr)->Arg(10)->Arg(1000);

void WrapperSessionLookup(benchmark::State& state) {
    Session s(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Built on every iteration, so the cost of constructing the wrapper is measured together
        // with its four calls.
        miivi::IviWrapper engine(s.vi);
        char name[256] = {};
        ViAddr p = nullptr;
        benchmark::DoNotOptimize(engine.Ivi_SessionIsAvailable());
        benchmark::DoNotOptimize(engine.Ivi_AttributeIsAvailable(1104130));
        engine.Ivi_GetAttributeName(1104130, sizeof name, name, true);
        engine.Ivi_GetAttributeViAddr(nullptr, 1104130, 0, &p);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(WrapperSessionLookup)->Arg(10)->Arg(1000);

}  // namespace
