/*
 * Reads an environment variable that holds a path and accepts only absolute values. An empty value
 * gives nothing; a relative value is refused.
 */
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "platform/Env.h"

namespace platform {

std::optional<std::string> getPathEnv(const char* name) {
    std::optional<std::string> value = getEnv(name);
    if (!value || value->empty()) return std::nullopt;
    if (isAbsolutePath(*value)) return value;
    static std::mutex lock;
    static std::set<std::string> warned;
    std::lock_guard<std::mutex> guard(lock);
    // insert succeeds only the first time, so each variable name warns once per process.
    if (warned.insert(name).second)
        std::fprintf(stderr, "tovar: warning: ignoring %s=\"%s\": not an absolute path\n", name,
                     value->c_str());
    return std::nullopt;
}

}  // namespace platform
