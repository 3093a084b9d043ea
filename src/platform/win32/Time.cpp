/*
 * Converts a time_t to local calendar time with the thread-safe localtime_s.
 */
#include "platform/Time.h"

namespace platform {

void localTime(std::time_t t, std::tm& out) { localtime_s(&out, &t); }

}  // namespace platform
