// Which sessions are open on which device, across all processes of the user.
//
// Every open session has one small file in the registry directory:
// $TOVAR_SESSION_DIR when set, else $XDG_RUNTIME_DIR/tovar/sessions, else the user's
// temporary directory's tovar/sessions (/tmp/tovar-<uid>/sessions on POSIX). The
// directory, and every directory the registry creates on the way to it, must be private
// to the user (owned by the user, mode 0700, not a link): anything else is refused with
// kErrCannotOpenFile, never written through. Files are created, removed and listed under
// an exclusive lock of "<dir>/.lock"; an entry is written to a new exclusively created
// file and renamed into place. A listing removes the files of processes that no longer
// exist (checked by process id and start time, so a reused id is not mistaken for the old
// process).
#pragma once

#include <string>
#include <vector>

namespace simbackend {

struct OpenSessionEntry {
    int pid = 0;
    long session = 0;
    std::string resource;
    std::string model;
    bool extCal = false;
};

class OpenSessionRegistry {
public:
    // The registry at its default place.
    OpenSessionRegistry();
    // The registry in `directory`; every directory below `root` on the way to it is
    // checked (default: the directory's parent, so only the directory itself).
    explicit OpenSessionRegistry(std::string directory, std::string root = {});
    const std::string& directory() const { return dir_; }

    // Records a session of this process; replaces an older entry of the same handle.
    void add(long session, const std::string& resource, const std::string& model, bool extCal);
    // Forgets a session of this process (nothing happens for an unknown one).
    void remove(long session);
    // Sessions open on `resource` (compared without regard to ASCII case; every session for
    // an empty name), ordered by process id and handle. Stale entries are removed first.
    std::vector<OpenSessionEntry> list(const std::string& resource);

private:
    std::string fileOf(int pid, long session) const;
    std::string dir_;
    std::string root_;
};

// "pid=<p>,session=<vi>,model=<m>[,extcal=1]" entries separated by ';'.
std::string formatOpenSessions(const std::vector<OpenSessionEntry>& entries);

}  // namespace simbackend
