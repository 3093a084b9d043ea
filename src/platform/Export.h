#pragma once
// Marks a function exported from the shared library that defines it. The Windows
// build defines TOVAR_EXPORT as __declspec(dllexport) for every target; elsewhere the
// default visibility lifts it out of the build's hidden preset.
#ifndef TOVAR_EXPORT
#define TOVAR_EXPORT __attribute__((visibility("default")))
#endif
