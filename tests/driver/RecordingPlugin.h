#pragma once
// Interface of the recording test back-end.

#include <cstdint>
#include <string>
#include <vector>

#define TEST_PLUGIN_API __attribute__((visibility("default")))

struct PluginCall {
    std::string name;            // entry name, "FD_" prefixed for the graphical table
    std::vector<uint64_t> args;  // each argument's bits (pointers as addresses)
    int count = 0;               // calls recorded so far
};

extern "C" {
using TestPlugin_lastCall_fn = void (*)(PluginCall*);
using TestPlugin_setResult_fn = void (*)(const char*, int32_t);
using TestPlugin_reset_fn = void (*)();
}
