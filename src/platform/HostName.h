#pragma once
#include <string>

namespace platform {

// This machine's host name; empty when the system does not tell.
std::string hostName();

}  // namespace platform
