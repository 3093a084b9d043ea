#include "OpenSessions.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SimStatus.h"

namespace simbackend {

namespace {

std::string env(const char* name) {
    const char* v = ::secure_getenv(name);
    return v != nullptr ? v : "";
}

void makeDirs(const std::string& dir) {
    for (std::size_t i = 1; i <= dir.size(); ++i)
        if (i == dir.size() || dir[i] == '/') ::mkdir(dir.substr(0, i).c_str(), 0700);
}

// Start time of a process in clock ticks since boot ("" when it does not exist).
std::string startTime(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return "";
    std::size_t close = stat.rfind(')');  // the command name may hold blanks
    if (close == std::string::npos) return "";
    std::istringstream fields(stat.substr(close + 2));
    std::string f;
    for (int i = 3; i <= 22 && fields >> f; ++i) {
        if (i == 22) return f;
    }
    return "";
}

bool alive(int pid, const std::string& started) {
    if (pid <= 0) return false;
    if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
    std::string now = startTime(pid);
    return started.empty() || now.empty() || now == started;
}

bool sameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

class DirLock {
public:
    explicit DirLock(const std::string& dir) {
        makeDirs(dir);
        std::string path = dir + "/.lock";
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0)
            fail(kErrCannotOpenFile, "The open-session registry " + path +
                                         " cannot be opened: " + std::strerror(errno) + ".");
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~DirLock() { ::close(fd_); }
    DirLock(const DirLock&) = delete;
    DirLock& operator=(const DirLock&) = delete;

private:
    int fd_ = -1;
};

// "key=value" lines; values are single lines (resource names have no newline).
std::string field(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    return "";
}

std::string oneLine(std::string s) {
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
}

}  // namespace

OpenSessionRegistry::OpenSessionRegistry(std::string directory) : dir_(std::move(directory)) {}

std::string OpenSessionRegistry::defaultDirectory() {
    std::string d = env("TOVAR_SESSION_DIR");
    if (!d.empty()) return d;
    std::string run = env("XDG_RUNTIME_DIR");
    if (!run.empty()) return run + "/tovar/sessions";
    return "/tmp/tovar-" + std::to_string(::getuid()) + "/sessions";
}

std::string OpenSessionRegistry::fileOf(int pid, long session) const {
    return dir_ + "/" + std::to_string(pid) + "-" + std::to_string(session) + ".session";
}

void OpenSessionRegistry::add(long session, const std::string& resource, const std::string& model,
                              bool extCal) {
    DirLock lock(dir_);
    int pid = ::getpid();
    std::string path = fileOf(pid, session);
    std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << "pid=" << pid << "\nstarted=" << startTime(pid) << "\nsession=" << session
            << "\nresource=" << oneLine(resource) << "\nmodel=" << oneLine(model)
            << "\nextcal=" << (extCal ? 1 : 0) << "\n";
        if (!out.flush())
            fail(kErrWritingFile, "The open-session registry entry " + temp + " cannot be written.");
    }
    if (::rename(temp.c_str(), path.c_str()) != 0)
        fail(kErrWritingFile, "The open-session registry entry " + path + " cannot be written.");
}

void OpenSessionRegistry::remove(long session) {
    DirLock lock(dir_);
    ::unlink(fileOf(::getpid(), session).c_str());
}

std::vector<OpenSessionEntry> OpenSessionRegistry::list(const std::string& resource) {
    DirLock lock(dir_);
    std::vector<OpenSessionEntry> out;
    DIR* d = ::opendir(dir_.c_str());
    if (d == nullptr) return out;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > 8 && n.compare(n.size() - 8, 8, ".session") == 0) names.push_back(n);
    }
    ::closedir(d);
    for (const std::string& n : names) {
        std::string path = dir_ + "/" + n;
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        std::string t = text.str();
        OpenSessionEntry entry;
        entry.pid = std::atoi(field(t, "pid").c_str());
        entry.session = std::atol(field(t, "session").c_str());
        entry.resource = field(t, "resource");
        entry.model = field(t, "model");
        entry.extCal = field(t, "extcal") == "1";
        if (!alive(entry.pid, field(t, "started"))) {
            ::unlink(path.c_str());  // left behind by a process that ended without closing
            continue;
        }
        if (resource.empty() || sameNoCase(resource, entry.resource)) out.push_back(entry);
    }
    std::sort(out.begin(), out.end(), [](const OpenSessionEntry& a, const OpenSessionEntry& b) {
        return a.pid != b.pid ? a.pid < b.pid : a.session < b.session;
    });
    return out;
}

std::string formatOpenSessions(const std::vector<OpenSessionEntry>& entries) {
    std::string s;
    for (const OpenSessionEntry& e : entries) {
        if (!s.empty()) s += ";";
        s += "pid=" + std::to_string(e.pid) + ",session=" + std::to_string(e.session) +
             ",model=" + e.model;
        if (e.extCal) s += ",extcal=1";
    }
    return s;
}

}  // namespace simbackend
