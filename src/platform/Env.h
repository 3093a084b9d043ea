#pragma once
#include <optional>
#include <string>

namespace platform {

// Value of an environment variable; empty optional when unset or when the
// process runs setuid/setgid (secure_getenv semantics).
std::optional<std::string> getEnv(const char* name);

} // namespace platform
