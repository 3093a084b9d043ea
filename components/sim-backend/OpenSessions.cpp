#include "OpenSessions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "SimStatus.h"
#include "platform/Env.h"
#include "platform/FileSearch.h"
#include "platform/Files.h"
#include "platform/Process.h"

namespace simbackend {

namespace {

std::string env(const char* name) {
    return platform::getEnv(name).value_or("");
}

bool alive(int pid, const std::string& started) {
    if (!platform::processAlive(pid)) return false;
    std::string now = platform::processStartStamp(pid);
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
        platform::createDirectories(dir);
        std::string path = dir + "/.lock";
        std::string error;
        if (!lock_.open(path, &error))
            fail(kErrCannotOpenFile,
                 "The open-session registry " + path + " cannot be opened: " + error + ".");
        lock_.lock();
    }

private:
    platform::FileLock lock_;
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
    return platform::userTempDirectory("tovar") + "/sessions";
}

std::string OpenSessionRegistry::fileOf(int pid, long session) const {
    return dir_ + "/" + std::to_string(pid) + "-" + std::to_string(session) + ".session";
}

void OpenSessionRegistry::add(long session, const std::string& resource, const std::string& model,
                              bool extCal) {
    DirLock lock(dir_);
    int pid = platform::processId();
    std::string path = fileOf(pid, session);
    std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << "pid=" << pid << "\nstarted=" << platform::processStartStamp(pid) << "\nsession=" << session
            << "\nresource=" << oneLine(resource) << "\nmodel=" << oneLine(model)
            << "\nextcal=" << (extCal ? 1 : 0) << "\n";
        if (!out.flush())
            fail(kErrWritingFile, "The open-session registry entry " + temp + " cannot be written.");
    }
    if (!platform::replaceFile(temp, path))
        fail(kErrWritingFile, "The open-session registry entry " + path + " cannot be written.");
}

void OpenSessionRegistry::remove(long session) {
    DirLock lock(dir_);
    platform::removeFile(fileOf(platform::processId(), session));
}

std::vector<OpenSessionEntry> OpenSessionRegistry::list(const std::string& resource) {
    DirLock lock(dir_);
    std::vector<OpenSessionEntry> out;
    for (const std::string& n : platform::listFiles(dir_, "?*.session")) {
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
            platform::removeFile(path);  // left behind by a process that ended without closing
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
