/*
 * Process queries and detached spawning on POSIX: the own process id and kernel thread id, a
 * liveness probe by signal 0, and the start time read from /proc. startDetached spawns through
 * PATH, and a detached thread reaps the child so it leaves no zombie.
 */
#include "platform/Process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace platform {

int processId() { return static_cast<int>(::getpid()); }

long threadId() { return static_cast<long>(::syscall(SYS_gettid)); }

bool processAlive(int pid) {
    if (pid <= 0) return false;
    // Signal 0 only checks existence; an error other than ESRCH, such as EPERM for another user's
    // process, still counts as alive.
    return !(::kill(pid, 0) != 0 && errno == ESRCH);
}

std::string processStartStamp(int pid) {
    // Field 22 of /proc/<pid>/stat: the start time in clock ticks since boot.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return "";
    size_t close = stat.rfind(')');  // the command name may hold blanks
    if (close == std::string::npos) return "";
    // Skips the ") " after the name, so the stream starts at field 3, the state, which is where
    // the loop counter starts.
    std::istringstream fields(stat.substr(close + 2));
    std::string f;
    for (int i = 3; i <= 22 && fields >> f; ++i) {
        if (i == 22) return f;
    }
    return "";
}

bool startDetached(const std::string& program, const std::vector<std::string>& args,
                   std::string& error) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        error = "cannot start " + program + ": " + std::strerror(rc);
        return false;
    }
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

}  // namespace platform
