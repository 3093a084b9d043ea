// Run-time engine location state, the hooks through which the graphical
// environment sets it, the resolving entries of the two engine functions and
// the language detection that gives every language accessor its default.

#include "graphical/RuntimeEngine.h"

#include <atomic>
#include <string>

#include "Tovar.h"
#include "graphical/LoadTimeLanguage.h"
#include "platform/Fatal.h"
#include "platform/ThreadSlot.h"

namespace graphical {

namespace {

// Plain process-wide values, written by the environment before first use.
std::atomic<Module> g_module{nullptr};
std::atomic<uint32_t> g_threadSlot{kNoThreadSlot};

// Constant-initialised, so language detection may run during static
// initialisation of the driver.
ImportedFunction g_getLangStr{"GetLangStr"};
ImportedFunction g_pStrCmp{"PStrCmp"};

const char kFatalTitle[] = "Fatal Error";

template <typename Fn>
Fn resolveOrExit(ImportedFunction& function) {
    Module module = locateEngine();
    if (module == nullptr) {
        platform::messageAndExit(kFatalTitle,
                                 "flowdeskv.lib was not called from a Flowdesk process.");
    }
    void* address = function.resolve(module, systemModules());
    if (address == nullptr) {
        std::string text = "flowdeskv.lib was unable to locate a suitable location to resolve ";
        text += '"';
        text += function.name();
        text += '"';
        text +=
            ". This may happen when too many instances of Flowdesk have been loaded into the "
            "same process.";
        platform::messageAndExit(kFatalTitle, text.c_str());
    }
    return reinterpret_cast<Fn>(address);
}

// Language names as length-prefixed strings, in the order they are tried;
// the position + 1 is the language number.
const unsigned char* const kLanguageNames[] = {
    reinterpret_cast<const unsigned char*>("\x06"
                                           "French"),
    reinterpret_cast<const unsigned char*>("\x06"
                                           "German"),
    reinterpret_cast<const unsigned char*>("\x08"
                                           "Japanese"),
    reinterpret_cast<const unsigned char*>("\x06"
                                           "Korean"),
    reinterpret_cast<const unsigned char*>("\x08"
                                           "ChineseS"),
};

}  // namespace

Module storedModule() { return g_module.load(std::memory_order_acquire); }

uint32_t storedThreadSlot() { return g_threadSlot.load(std::memory_order_acquire); }

Module locateEngine() {
    uint32_t slot = storedThreadSlot();
    if (slot != kNoThreadSlot) {
        if (Module module = platform::ThreadSlot::getValue(slot)) return module;
    }
    if (Module module = storedModule()) return module;
    Module program = mainProgramModule();
    if (definesSymbol(program, "gFDRTVersion") || definesSymbol(program, "AZNewHandle")) {
        return program;
    }
    if (Module module = loadedModule("fdrt.dll")) return module;
    return loadedModule("fdffrt.dll");
}

ImportedFunction& getLangStrImport() { return g_getLangStr; }

ImportedFunction& pStrCmpImport() { return g_pStrCmp; }

int32_t GetLangStr(unsigned char* name) {
    using Fn = int32_t (*)(unsigned char*);
    return resolveOrExit<Fn>(g_getLangStr)(name);
}

int32_t PStrCmp(const unsigned char* a, const unsigned char* b) {
    using Fn = int32_t (*)(const unsigned char*, const unsigned char*);
    return resolveOrExit<Fn>(g_pStrCmp)(a, b);
}

uint32_t environmentLanguage() {
    if (locateEngine() == nullptr) return 0;
    unsigned char name[256] = {};
    GetLangStr(name);
    for (uint32_t i = 0; i < sizeof kLanguageNames / sizeof kLanguageNames[0]; ++i) {
        if (PStrCmp(name, kLanguageNames[i]) == 0) return i + 1;
    }
    return 0;
}

}  // namespace graphical

namespace Tovar {

// Overrides the driver's weak default: every language accessor starts with the
// environment's language, detected once.
uint32_t loadTimeLanguage() {
    static const uint32_t language = graphical::environmentLanguage();
    return language;
}

}  // namespace Tovar

extern "C" {

TOVAR_EXPORT void _VI_FUNC SetFDRTModuleHook(void) {}

TOVAR_EXPORT void _VI_FUNC SetFDRTTLSIndexHook(void)
    __attribute__((nothrow, alias("SetFDRTModuleHook")));

TOVAR_EXPORT void _VI_FUNC SetFDRTModule(ViAddr module) {
    graphical::g_module.store(module, std::memory_order_release);
    SetFDRTModuleHook();
}

TOVAR_EXPORT void _VI_FUNC SetFDRTTLSIndex(ViUInt32 index) {
    graphical::g_threadSlot.store(index, std::memory_order_release);
    SetFDRTModuleHook();
}

}  // extern "C"
