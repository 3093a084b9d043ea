// The script-parsing entry: forwarded to the parser of the same name in the
// main back-end library, which is loaded once (separately from the plug-in
// cache) and then kept for the life of the process.

#include <atomic>

#include "TovarScript.hpp"
#include "zudynlib/dynload.h"
#include "zuerr/Status.h"

namespace {

using ParseScriptFn = long (*)(std::uint32_t, const std::string&, nTOVAR240::ScriptEntries&);

// The back-end exports the parser under this export's own mangled name.
constexpr char kParseScriptSymbol[] =
    "_ZN9nTOVAR24017Tovar_parseScriptEjRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERSt6"
    "vectorISt4pairINS1_IwS2_IwESaIwEEES8_ISC_SaISC_EEESaISF_EE";

// Set by the first successful load; two first calls at once may both load the
// library, which only adds a reference.
std::atomic<zudynlib::Handle> g_backEnd{nullptr};

}  // namespace

namespace nTOVAR240 {

long Tovar_parseScript(std::uint32_t value, const std::string& script, ScriptEntries& entries) {
    zudynlib::Handle library = g_backEnd.load(std::memory_order_acquire);
    if (library == nullptr) {
        zuerr::Status status;
        library = zudynlib::load("TovarPAL", status);
        if (library == nullptr) return status.code();  // tried again on the next call
        g_backEnd.store(library, std::memory_order_release);
    }
    zuerr::Status status;
    auto parse = zudynlib::getFunction<ParseScriptFn>(library, kParseScriptSymbol, status);
    if (parse == nullptr) return status.code();
    return parse(value, script, entries);
}

}  // namespace nTOVAR240
