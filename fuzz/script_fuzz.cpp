// Fuzzes the simulator's generation-script parser, then the expansion of every
// script it accepts (bounded output) and the computed script length.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<simbackend::Script> scripts;
    try {
        scripts = simbackend::parseScripts(text);
    } catch (const simbackend::SimError&) {
        return 0;
    }
    // Waveform lengths from the name; "missing" is unknown to the instrument.
    auto lengthOf = [](const std::string& name) -> std::int64_t {
        if (name == "missing") simbackend::fail(-1, "unknown waveform", {});
        return static_cast<std::int64_t>(name.size()) * 97 + 1;
    };
    for (const simbackend::Script& script : scripts) {
        script.waveforms();
        script.triggers();
        simbackend::ScriptTriggers triggers;
        triggers.pending[0] = 2;
        triggers.alwaysAsserted[1] = true;
        for (const simbackend::ScriptTriggers& t : {simbackend::ScriptTriggers{}, triggers}) {
            try {
                simbackend::expandScript(script, t, lengthOf, 100000);
                simbackend::scriptLength(script, t, lengthOf);
            } catch (const simbackend::SimError&) {
            }
        }
    }
    return 0;
}
