/*
 * Keeps a per-user registry of open sessions as one small "key=value" file per pair of process id
 * and session handle, so that any process can list the sessions open on a device. Each of add,
 * remove and list first builds a DirLock, which checks or creates the private directory chain from
 * root_ down to dir_ and takes the exclusive lock of "<dir>/.lock" for the rest of the call, so
 * these operations are serialised across processes. list reads every entry back with field,
 * deletes the entries of ended processes, filters by resource and sorts; formatOpenSessions turns
 * the result into one line of text.
 */
#include "OpenSessions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "SimStatus.h"
#include "platform/Env.h"
#include "platform/EnvNames.h"
#include "platform/FileSearch.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "zu/text/Text.h"

namespace simbackend {

namespace {

std::string pathEnv(const char* name) { return platform::getPathEnv(name).value_or(""); }

// Drops trailing separators, then cuts at the last '/' or '\\'. Examples: "/a/b/" gives "/a", "/a"
// gives "/", and "name" (no separator) gives "".
std::string parentOf(const std::string& dir) {
    std::string d = dir;
    while (d.size() > 1 && (d.back() == '/' || d.back() == '\\')) d.pop_back();
    const size_t slash = d.find_last_of("/\\");
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : d.substr(0, slash);
}

// The process must exist. If either start stamp is empty (not recorded, or not readable now), the
// id alone decides. Otherwise the stamps must match, so a reused id with a different start time
// counts as ended.
bool alive(int pid, const std::string& started) {
    if (!platform::processAlive(pid)) return false;
    std::string now = platform::processStartStamp(pid);
    return started.empty() || now.empty() || now == started;
}

// Any failure to make the directory chain private, or to open the lock file, is reported through
// fail. The lock lives in lock_ for the object's lifetime, which is the enclosing registry call.
class DirLock {
public:
    DirLock(const std::string& root, const std::string& dir) {
        std::string error;
        if (!platform::makePrivateDirectory(root, dir, &error))
            fail(kErrCannotOpenFile, "The open-session registry cannot be used: " + error + ".",
                 {Detail::explanation("kAuxTermSimOpenRegistryUnusable"),
                  Detail::of("kUsageTypeFile", dir), Detail::of("kUsageTypeSystemError", error)});
        std::string path = dir + "/.lock";
        if (!lock_.open(path, &error))
            fail(kErrCannotOpenFile,
                 "The open-session registry " + path + " cannot be opened: " + error + ".",
                 {Detail::explanation("kAuxTermSimOpenRegistryUnopenable"),
                  Detail::of("kUsageTypeFile", path), Detail::of("kUsageTypeSystemError", error)});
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

// Keeps a resource or model name from starting a new line, which field would otherwise read as a
// separate key.
std::string oneLine(std::string s) {
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
}

}  // namespace

OpenSessionRegistry::OpenSessionRegistry(std::string directory, std::string root)
    : dir_(std::move(directory)), root_(std::move(root)) {
    // With no root given, only dir_ itself lies below its parent, so only that directory is
    // checked.
    if (root_.empty()) root_ = parentOf(dir_);
}

OpenSessionRegistry::OpenSessionRegistry() {
    // The choice is ordered: the explicit session directory, then the runtime directory, then the
    // per-user temporary directory.
    if (std::string d = pathEnv(platform::envnames::kSessionDir); !d.empty()) {
        dir_ = d;
        root_ = parentOf(d);
    } else if (std::string run = pathEnv(platform::envnames::kXdgRuntimeDir); !run.empty()) {
        dir_ = run + "/tovar/sessions";
        root_ = run;
    } else {
        // The shared temporary area: tovar-<uid> and sessions are both checked.
        const std::string user = platform::userTempDirectory("tovar");
        dir_ = user + "/sessions";
        root_ = parentOf(user);
    }
}

std::string OpenSessionRegistry::fileOf(int pid, long session) const {
    // For example, pid 1234 and session 5 give "<dir>/1234-5.session". The name depends only on
    // these two numbers, so adding the same handle again overwrites the older entry.
    return dir_ + "/" + std::to_string(pid) + "-" + std::to_string(session) + ".session";
}

void OpenSessionRegistry::add(long session, const std::string& resource, const std::string& model,
                              bool extCal) {
    DirLock lock(root_, dir_);
    int pid = platform::processId();
    std::string path = fileOf(pid, session);
    std::ostringstream out;
    // The start stamp lets list tell this process apart from a later one that happens to get the
    // same id.
    out << "pid=" << pid << "\nstarted=" << platform::processStartStamp(pid)
        << "\nsession=" << session << "\nresource=" << oneLine(resource)
        << "\nmodel=" << oneLine(model) << "\nextcal=" << (extCal ? 1 : 0) << "\n";
    // Transient state: no flush to disk.
    platform::AtomicWriteError error;
    if (!platform::writeFileAtomically(path, out.str(), &error, {}, false))
        fail(kErrWritingFile,
             "The open-session registry entry " + error.path + " cannot be written: " + error.text +
                 ".",
             {Detail::explanation("kAuxTermSimOpenRegistryNotWritten"),
              Detail::of("kUsageTypeFile", error.path),
              Detail::of("kUsageTypeSystemError", error.text)});
}

void OpenSessionRegistry::remove(long session) {
    DirLock lock(root_, dir_);
    platform::removeFile(fileOf(platform::processId(), session));
}

std::vector<OpenSessionEntry> OpenSessionRegistry::list(const std::string& resource) {
    DirLock lock(root_, dir_);
    std::vector<OpenSessionEntry> out;
    // The pattern needs at least one character before ".session", so a bare ".session" file is
    // skipped.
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
        // Stale files are deleted even when their resource does not match the filter, so any
        // listing cleans up the whole directory.
        if (!alive(entry.pid, field(t, "started"))) {
            platform::removeFile(path);  // left behind by a process that ended without closing
            continue;
        }
        if (resource.empty() || zu::text::equalsNoCase(resource, entry.resource))
            out.push_back(entry);
    }
    // Orders by process id, then by handle within a process.
    std::sort(out.begin(), out.end(), [](const OpenSessionEntry& a, const OpenSessionEntry& b) {
        return a.pid != b.pid ? a.pid < b.pid : a.session < b.session;
    });
    return out;
}

// Example: entries (pid 10, session 1, model 7302, extCal) and (pid 12, session 3, model x) give
// "pid=10,session=1,model=7302,extcal=1;pid=12,session=3,model=x". The resource is not part of the
// text.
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
