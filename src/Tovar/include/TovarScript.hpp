#pragma once
// Generation-script parsing through the driver library (libTovar_64.so).
//
// The driver does not parse scripts itself: it forwards the call, arguments
// unchanged, to the function of the same name in the main back-end library
// (libTovarPAL.so), which defines the script language, the meaning of the
// first argument and what is written into the result vector.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Same export marker as Tovar.h (a Windows build defines it as dllexport).
#ifndef TOVAR_EXPORT
#define TOVAR_EXPORT __attribute__((visibility("default")))
#endif

namespace nTOVAR240 {

// Pairs of a name and its values, written by the back-end.
using ScriptEntries = std::vector<std::pair<std::wstring, std::vector<std::wstring>>>;

// Returns the back-end's status unchanged (negative: error), or -52005 when
// the back-end library or its parser cannot be found. Exceptions thrown by
// the back-end reach the caller.
TOVAR_EXPORT long Tovar_parseScript(std::uint32_t value, const std::string& script,
                                    ScriptEntries& entries);

}  // namespace nTOVAR240
