// Open/close test plug-in of the second family: lacks close and
// GetOpenSessionsInformation.
#define OC(name) TovarHarbor_##name
#include "open-close/oc_plugin_body.h"
