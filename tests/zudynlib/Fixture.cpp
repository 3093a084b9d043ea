// A library with one exported function for the loader tests.
extern "C" __attribute__((visibility("default"))) int zudynlib_fixture_answer() { return 42; }
