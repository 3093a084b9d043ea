/*
 * Resolves the library, system, temporary and common-data directories. Each of the last three can
 * be overridden by an environment variable; the library directory is where the module containing
 * this code lives.
 */
#include "platform/SystemDirs.h"

#include "platform/DynLib.h"
#include "platform/Env.h"
#include "platform/EnvNames.h"

namespace platform {

namespace {

// Keeps one character, so "/" stays "/" rather than becoming empty, while "/opt/x//" becomes
// "/opt/x".
std::string withoutTrailingSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

std::string libraryDirectory() {
    return moduleDirectory(reinterpret_cast<const void*>(&libraryDirectory));
}

std::string systemDirectory() {
    if (auto v = getPathEnv(envnames::kSystemDir)) return withoutTrailingSlash(*v);
    return libraryDirectory();
}

std::string tempDirectory() {
    std::string dir = "/tmp/";
    if (auto v = getPathEnv(envnames::kTmpDir)) dir = *v;
    if (dir.back() != '/') dir += '/';
    return dir;
}

std::string commonDataDirectory() {
    if (auto v = getPathEnv(envnames::kCommonDataDir)) return withoutTrailingSlash(*v);
    // Variable data that programs keep for the whole machine.
    return "/var/lib";
}

}  // namespace platform
