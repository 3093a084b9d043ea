// Test back-end for the script-parsing entry (built as libTovarPAL.so) that
// lacks the parser.

extern "C" __attribute__((visibility("default"))) int TestBackEndWithoutParser() { return 1; }
