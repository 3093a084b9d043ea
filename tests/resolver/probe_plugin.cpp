// A library that only has to load: stands for an installed plug-in while the
// resolver probes the installed components.
extern "C" __attribute__((visibility("default"))) int tovarProbePlugin() { return 0; }
