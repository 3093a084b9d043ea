#pragma once
#include <ctime>

namespace platform {

// Broken-down local time of t (thread-safe).
void localTime(std::time_t t, std::tm& out);

}  // namespace platform
