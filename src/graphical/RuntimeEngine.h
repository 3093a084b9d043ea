#pragma once
// The graphical environment's run-time engine as seen from the driver: where
// the engine module is, its two functions the driver calls, and the message
// language it reports. The hooks SetFDRTModule, SetFDRTModuleHook,
// SetFDRTTLSIndex and SetFDRTTLSIndexHook (declared in Tovar.h) are defined in
// RuntimeEngine.cpp.

#include <cstdint>

#include "graphical/ImportCache.h"
#include "graphical/Modules.h"

namespace graphical {

inline constexpr uint32_t kNoThreadSlot = 0xFFFFFFFFu;

// Location state written by the hooks.
Module storedModule();
uint32_t storedThreadSlot();

// The engine module: the calling thread's value in the stored thread slot,
// else the stored module, else the main program when it exports
// "gFDRTVersion" or "AZNewHandle", else a loaded libfdrt.so, else a loaded
// libfdffrt.so. Null when none; nothing is loaded.
Module locateEngine();

// Engine functions, resolved through their caches before every call. With no
// engine module, or no slot able to serve it, the process ends with exit
// code 1 after a "Fatal Error" message.
// GetLangStr writes the environment's language name as a length-prefixed
// string (a length byte, then the characters) into name, 256 bytes.
int32_t GetLangStr(unsigned char* name);
// Compares two length-prefixed strings; 0 when equal.
int32_t PStrCmp(const unsigned char* a, const unsigned char* b);

// The caches behind the two functions above.
ImportedFunction& getLangStrImport();
ImportedFunction& pStrCmpImport();

// Message language of the environment: 1 French, 2 German, 3 Japanese,
// 4 Korean, 5 ChineseS; 0 for any other name or when no engine is present
// (never fatal for want of an engine).
uint32_t environmentLanguage();

}  // namespace graphical
