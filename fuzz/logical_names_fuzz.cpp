// Fuzzes the IVI engine's configuration file reader (logical names).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "LogicalNames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The path carries the process id, so fuzzing processes running side by side each write their
    // own file. It is built once per process, and every input overwrites the same file.
    static const std::string path = "/tmp/logical_names_fuzz." + std::to_string(getpid()) + ".conf";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const zuivi::Configuration config = zuivi::loadConfiguration(path);
    // Every loaded name is looked up again, and then the empty name is looked up. The results are
    // thrown away: the loop only exercises the lookup on parsed data.
    for (const auto& entry : config.names) config.find(entry.name);
    config.find("");
    return 0;
}
