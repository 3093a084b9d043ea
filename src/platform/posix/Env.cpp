/*
 * Reads environment variables through secure_getenv, which gives nothing in set-user-ID processes,
 * and tests for POSIX absolute paths.
 */
#include "platform/Env.h"

#include <cstdlib>

namespace platform {

std::optional<std::string> getEnv(const char* name) {
    const char* v = secure_getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

}  // namespace platform

namespace platform {

bool isAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

}  // namespace platform
