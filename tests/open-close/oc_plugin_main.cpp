// Open/close test plug-in of the main family: every entry the tests use.
#define OC(name) Tovar_##name
#include "open-close/oc_plugin_body.h"

OC_EXPORT ViStatus OC(close)(ViSession vi) { return closeSession(vi); }

OC_EXPORT ViStatus OC(GetOpenSessionsInformation)(ViRsrc resourceName, ViInt32 bufferSize,
                                                  ViChar info[], ViInt32* actualSize) {
    int n = std::snprintf(info, bufferSize > 0 ? static_cast<size_t>(bufferSize) : 0,
                          "sessions of %s", resourceName);
    if (actualSize) *actualSize = n + 1;
    return 0;
}
