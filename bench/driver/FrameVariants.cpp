// Tovar_ConfigureSampleRate's frame built into the benchmark: as the generator
// writes it, and as it would be with no tracing code at all.
#include <exception>

#include "BenchSupport.h"
#include "Tovar/dvlgen/PluginTables.h"
#include "Tovar/frame/CallFrame.h"
#include "Tovar/frame/ErrorReporting.h"
#include "Tovar/frame/Families.h"
#include "Tovar/session/Lookup.h"
#include "miivi/IviWrapper.h"
#include "zu/epoch/Epoch.h"
#include "zuerr/Status.h"

namespace tovarbench {

ViStatus frameConfigureSampleRateTraced(ViSession vi, ViReal64 sampleRate) {
    dvlgen::CallFrame<dvlgen::Family::Main> f(vi);
    if (f.traceEntry(29, "Tovar_ConfigureSampleRate")) {
        auto& t = f.trace();
        t.param("sampleRate", &sampleRate, 8, 8, 19);
        f.endParams();
    }
    f.invoke([&](Plugin& p) -> ViStatus {
        auto* w = p.getTovarWrapper();
        if (!w->isSupported_ConfigureSampleRate()) f.notSupported(__LINE__);
        return w->ConfigureSampleRate(vi, sampleRate);
    });
    f.traceExit();
    return f.finish();
}

ViStatus frameConfigureSampleRateUntraced(ViSession vi, ViReal64 sampleRate) {
    // The generated frame's pin, which keeps the session object alive against a
    // concurrent close: part of every frame, traced or not.
    zu::epoch::Guard pin;
    ViStatus result = 0;
    try {
        Plugin& p = *Tovar::getSession(vi).plugin();
        auto* w = p.getTovarWrapper();
        if (!w->isSupported_ConfigureSampleRate()) return static_cast<ViStatus>(0xBFFA0011u);
        result = w->ConfigureSampleRate(vi, sampleRate);
    } catch (const std::exception&) {
        // As the frame: the converted exception's status is the result.
        zuerr::Status status;
        miivi::IviWrapper engine(vi);
        Tovar::reportCurrentException(status, engine,
                                      dvlgen::languageAccessor(dvlgen::Family::Main));
        result = status.code();
    }
    return result;
}

}  // namespace tovarbench
