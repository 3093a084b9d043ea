/*
 * Wraps the platform loader so that each failure becomes a tagged status rather than a bare null.
 * Both lookups do nothing when the status already holds an error, so a chain of load and getSymbol
 * calls reports only the first failure.
 */
#include "zudynlib/dynload.h"

#include <string>

#include "platform/DynLib.h"
#include "zuerr/Codes.h"
#include "zuerr/Raise.h"

namespace zudynlib {

namespace {

// Tags a loader failure; "what" names the group member ("path" or "zudynlib_symbol").
void fail(zuerr::Status& status, int line, const char* what, const char* name,
          const std::string& error) {
    // The platform's message becomes the internal error string, while the numeric code recorded is
    // always 0.
    zuerr::tagError(status, zuapalerr_invalidParameter, "zuapalerr_invalidParameter", __FILE__,
                    line,
                    {{"zudynlib_debug",
                      {{"debug", "failed to zudynlib_load library"},
                       {what, name ? name : ""},
                       {"internal_error", {{"api", "dlfcn"}, {"code", 0}, {"string", error}}}}}},
                    {}, nullptr);
}

}  // namespace

Handle load(const char* utf8Name, zuerr::Status& status) {
    if (status.code() < 0) return nullptr;
    std::string error;
    Handle h = nullptr;
    // A null or empty name fails with its own message and never reaches the platform loader.
    if (!utf8Name || !*utf8Name)
        error = "empty library name";
    else
        h = platform::openLibrary(platform::libraryFileName(utf8Name), &error);
    if (!h) fail(status, __LINE__, "path", utf8Name, error);
    return h;
}

void* getSymbol(Handle library, const char* name, zuerr::Status& status) {
    if (status.code() < 0) return nullptr;
    std::string error;
    void* p = platform::findSymbol(library, name, &error);
    if (!p) fail(status, __LINE__, "zudynlib_symbol", name, error);
    return p;
}

void unload(Handle library) { platform::closeLibrary(library); }

}  // namespace zudynlib
