// A stand-in external translator library: serves translators whose name
// begins "ext_", with a static description "external <code> <language>" and
// one dynamic usage item; "ext_Echo" returns the error context itself as its
// dynamic description.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zuxlator/Xlator.h"

using namespace zuxlator;

namespace {

// Copies s and its terminator into memory from the caller's allocator, passing ctx and status
// through. If the allocator returns null, no copy is made and null is returned.
char* copy(const std::string& s, AllocateFn allocate, void* ctx, Result* status) {
    char* out = static_cast<char*>(allocate(nullptr, s.size() + 1, ctx, status));
    if (out) std::memcpy(out, s.c_str(), s.size() + 1);
    return out;
}

// Ignores the translator object and builds the text from the two numbers alone; code -7 with
// language 2 gives "external -7 2".
char* staticDesc(XlatorInterface*, int32_t code, uint32_t language, AllocateFn allocate, void* ctx,
                 Result* status) {
    return copy("external " + std::to_string(code) + " " + std::to_string(language), allocate, ctx,
                status);
}

// Returns the same JSON whatever the context: one usage item, From with value outside.
char* dynamicDesc(XlatorInterface*, const char*, uint32_t, const char*, AllocateFn allocate,
                  void* ctx, Result* status) {
    return copy(
        "{\"dynamic\":[{\"type\":\"usage\",\"key\":\"From\",\"value\":\"outside\"}],\"debug\":[]}",
        allocate, ctx, status);
}

// Returns the context unchanged, so a test decides which dynamic JSON the manager renders.
char* echoDesc(XlatorInterface*, const char* context, uint32_t, const char*, AllocateFn allocate,
               void* ctx, Result* status) {
    return copy(context, allocate, ctx, status);
}

void destroy(XlatorInterface* x) { delete x; }

// Its address is the session handle given to every caller.
int gSessions = 0;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* zuxlatormgr_createSession(Result*) {
    return &gSessions;
}

__attribute__((visibility("default"))) void zuxlatormgr_destroySession(void*) {}

// The trailing int is ignored. The name decides between refusing and building a new interface.
__attribute__((visibility("default"))) XlatorInterface* zuxlatormgr_createXlator(void*,
                                                                                 const char* name,
                                                                                 Result* status,
                                                                                 int) {
    // A name without the ext_ prefix sets -52006 with a debug member and yields no translator.
    if (std::strncmp(name, "ext_", 4) != 0) {
        status->fail(-52006, "zuapalerr_resourceNotFound", __FILE__, __LINE__, "zuxlator_debug",
                     "{\"debug\":\"unknown translator\"}");
        return nullptr;
    }
    bool echo = std::strcmp(name, "ext_Echo") == 0;
    // The first member is the structure's size. Only ext_Echo gets echoDesc as its dynamic
    // description.
    return new XlatorInterface{sizeof(XlatorInterface), destroy, staticDesc,
                               echo ? echoDesc : dynamicDesc};
}

// Releases through the translator's own destroy entry, which deletes the object created with new
// above.
__attribute__((visibility("default"))) void zuxlatormgr_destroyXlator(void*, XlatorInterface* x) {
    x->destroy(x);
}
}
