#pragma once
// Lua translators: one interpreter per translator, running the embedded
// scripts, with the native modules "stdint" and "zuxlatorluautils".

#include <cstddef>

#include "zuxlator/Xlator.h"

struct lua_State;

namespace zuxlator::lua {

// One embedded script. `data` is Lua 5.1 bytecode (precompiled at build time,
// undumped on first require) or source text (compiled when registered).
struct EmbeddedScript {
    const char* fileName;  // "mxlator.lua"
    const char* module;    // "mxlator"
    const char* data;
    size_t size;
};

// The scripts built into the library, in registration order.
const EmbeddedScript* embeddedScripts(size_t& count);

// Creates a Lua translator running `scripts` instead of the built-in ones
// (createLuaXlator uses embeddedScripts()). A script that fails to compile is
// reported on stderr ("ERROR: Failed to load ..."), the others are still
// registered, and creation fails with -52003.
XlatorInterface* createLuaXlatorWith(const char* name, const char* registrationInfo,
                                     const EmbeddedScript* scripts, size_t count, Result* status);

// The interpreter of a translator made by createLuaXlator (for tests).
lua_State* stateOf(XlatorInterface* xlator);

}  // namespace zuxlator::lua
