#pragma once
// What a test plug-in records about the calls it received.

struct TestPluginState {
    int closeCalls;
    void* closeFunction;
    int tlsCalls;
    unsigned tlsIndex;
    int prefixedTlsCalls;
    unsigned lastVi;
    double lastRate;
};
