#pragma once
#include <optional>
#include <string>

namespace platform {

// Value of an environment variable; empty optional when unset or when the
// process runs setuid/setgid (secure_getenv semantics).
std::optional<std::string> getEnv(const char* name);

// True for a path that does not depend on the current directory: "/x" on POSIX;
// "C:\\x", "\\\\server\\x" and "\\x" (rooted on the current drive) on Windows.
bool isAbsolutePath(const std::string& path);

// Value of a path-valued override (a file or directory the stack reads, writes or
// loads from). Empty optional when unset or empty, and when the value is a relative
// path: a relative override would depend on the current directory, so it is ignored
// and one warning per variable goes to standard error.
std::optional<std::string> getPathEnv(const char* name);

}  // namespace platform
