#pragma once
// Shared between the open/close test plug-in and the tests: what the plug-in
// should do and what it received. The tests reach it through the exported
// ocPluginState() of the loaded plug-in.

#include <cstdint>

struct OcPluginState {
    // Behaviour.
    int32_t openStatus = 0;   // returned by every open entry (the session is made anyway)
    int32_t closeStatus = 0;  // returned by close and CloseExtCal
    bool claimSessionAttribute = false;  // pre-add attribute 1104130 to new engine sessions
    // Observations.
    int opens = 0;
    int closes = 0;
    uint32_t lastClosed = 0;
    bool passwordWasNull = false;
    char password[64] = {};
    int32_t lastAction = 0;
    int closeExtCals = 0;
    char lastResource[256] = {};
    char lastOptions[256] = {};
    void* closeFunction = nullptr;
};

using OcPluginStateFn = OcPluginState* (*)();
