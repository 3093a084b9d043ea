// The open-session registry in a shared place that someone else prepared: a directory
// open to everybody or given to another user, a symbolic link in its place, links
// planted inside it. It refuses with a reason and touches no other file (POSIX only).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "OpenSessions.h"
#include "SimStatus.h"
#include "sim_registry_fixture.h"

using namespace simbackend;
using simtest::RegistryTest;

namespace {

// Reads the whole file into a string, so the test can show that the victim file still holds
// exactly what was written before.
std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Uses lstat, so a path that is itself a symbolic link counts as present, and no link is followed
// to get the answer.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Sets or unsets an environment variable for the scope of the object.
class ScopedEnv {
public:
    // Saves any earlier value first, so the destructor can put it back; a null value pointer
    // unsets the variable. Only the name pointer is kept, so the name must outlive the object
    // (string literals here).
    ScopedEnv(const char* name, const std::string* value) : name_(name) {
        if (const char* old = ::getenv(name)) old_ = old, had_ = true;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // Restores the saved value, or unsets the variable when it had none before construction.
    ~ScopedEnv() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// Each case plants something at the registry path before the registry is built. Building must not
// throw, but add, list and remove must each refuse with the same reason and write nothing
// anywhere.
TEST_F(RegistryTest, UnsafeDirectoriesAreRefusedAndNothingIsWrittenThrough) {
    const std::string victim = root_ + "/victim";
    ASSERT_EQ(::mkdir(victim.c_str(), 0700), 0);
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::string reason;
        // Giving a directory to another uid with chown needs privileges, so that row runs only as
        // root.
        bool needsRoot = false;
    } cases[] = {
        {"made by someone else, open to all",
         [&] {
             ::mkdir(dir_.c_str(), 0777);
             ::chmod(dir_.c_str(), 0777);
         },
         "is open to other users (mode 0777; expected 0700)"},
        {"given to another user",
         [&] {
             ::mkdir(dir_.c_str(), 0700);
             (void)!::chown(dir_.c_str(), 4242, 4242);
         },
         "belongs to another user (uid 4242)", true},
        {"a symbolic link to the victim's directory",
         [&] { (void)!::symlink(victim.c_str(), dir_.c_str()); }, "is a symbolic link"},
    };
    // All rows share the same dir_ path, so each row removes what it planted before the next row
    // starts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) {
            std::printf("skipped row \"%s\": needs root to give a directory away\n", c.name);
            continue;
        }
        c.plant();
        // Outside the try: building the registry does not look at the directory; only its
        // operations do.
        OpenSessionRegistry r(dir_);
        // One operation per pass, so a refusal by add cannot hide a later operation that would
        // have used the directory.
        for (int op = 0; op < 3; ++op) {
            try {
                if (op == 0) r.add(7, "Dev1", "7302", false);
                if (op == 1) r.list("Dev1");
                if (op == 2) r.remove(7);
                ADD_FAILURE() << "operation " << op << " used the directory";
            } catch (const SimError& e) {
                EXPECT_EQ(e.status(), kErrCannotOpenFile);
                EXPECT_EQ(std::string(e.what()),
                          "The open-session registry cannot be used: directory " + dir_ + " " +
                              c.reason + ".");
            }
        }
        // Matters for the link row: anything created through the link would appear in the victim
        // directory.
        EXPECT_TRUE(std::filesystem::is_empty(victim)) << "a file was written through the link";
        struct stat st {};
        // Only when dir_ is a real directory, and not a link or absent, can its own contents be
        // checked.
        if (::lstat(dir_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            EXPECT_TRUE(std::filesystem::is_empty(dir_)) << "a file was written there";
        }
        // remove_all deletes a planted directory, or deletes the link itself without following it;
        // unlink then clears any link that is left.
        std::filesystem::remove_all(dir_);
        ::unlink(dir_.c_str());
    }
}

TEST_F(RegistryTest, LinksPlantedInsideAreNeverFollowed) {
    const std::string victim = root_ + "/victim.txt";
    std::ofstream(victim) << "precious\n";
    const std::string entry =
        dir_ + "/" + std::to_string(::getpid()) + "-7.session";  // the entry of session 7
    // Created 0700 by this user, so the directory checks pass and only the planted links are under
    // test.
    ASSERT_EQ(::mkdir(dir_.c_str(), 0700), 0);

    // A link where the entry goes: the entry replaces the link, the victim stays.
    ASSERT_EQ(::symlink(victim.c_str(), entry.c_str()), 0);
    // Links at the entry name plus ".tmp" and ".XXXXXX" as well, so writing through a temporary
    // name would also show up in the victim.
    for (const char* stale : {".tmp", ".XXXXXX"})
        ASSERT_EQ(::symlink(victim.c_str(), (entry + stale).c_str()), 0);
    OpenSessionRegistry r(dir_);
    r.add(7, "Dev1", "7302", false);
    EXPECT_EQ(fileText(victim), "precious\n");
    struct stat st {};
    // lstat, not stat: the entry must be a regular file of its own with mode 0600, not the old
    // link.
    ASSERT_EQ(::lstat(entry.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(r.list("Dev1").size(), 1u);

    // A link in place of the lock file, to a file that does not exist yet: refused, and
    // the file is not created.
    const std::string created = root_ + "/created-by-lock";
    // The add above left a lock file here. It is swapped for a dangling link, so opening through
    // the link would create `created`.
    ASSERT_EQ(::unlink((dir_ + "/.lock").c_str()), 0);
    ASSERT_EQ(::symlink(created.c_str(), (dir_ + "/.lock").c_str()), 0);
    try {
        r.list("Dev1");
        ADD_FAILURE() << "the lock file link was followed";
    } catch (const SimError& e) {
        EXPECT_EQ(e.status(), kErrCannotOpenFile);
        EXPECT_NE(std::string(e.what()).find(dir_ + "/.lock cannot be opened"), std::string::npos)
            << e.what();
    }
    // The link target would now exist had the lock file been opened through the link.
    EXPECT_FALSE(exists(created));
}

TEST_F(RegistryTest, DefaultPlaceIsCheckedBelowTheRuntimeDirectory) {
    const std::string run = root_ + "/run";
    ASSERT_EQ(::mkdir(run.c_str(), 0700), 0);
    const std::string relative = "relative/sessions";
    // The two objects are destroyed in reverse order, so both variables are restored when the test
    // ends.
    ScopedEnv sessionDir("TOVAR_SESSION_DIR", &relative);  // not absolute: ignored
    ScopedEnv runtime("XDG_RUNTIME_DIR", &run);
    // The warning about the ignored variable is printed while the default constructor runs, so
    // only that call is captured.
    testing::internal::CaptureStderr();
    OpenSessionRegistry r;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.directory(), run + "/tovar/sessions");
    EXPECT_NE(said.find("ignoring TOVAR_SESSION_DIR=\"relative/sessions\""), std::string::npos)
        << said;

    // "tovar" below the runtime directory is checked too, not only the last directory.
    ASSERT_EQ(::mkdir((run + "/tovar").c_str(), 0700), 0);
    // Set after mkdir because the process umask can strip bits from the mode that mkdir is given.
    ASSERT_EQ(::chmod((run + "/tovar").c_str(), 0777), 0);
    try {
        r.add(1, "Dev1", "7302", false);
        ADD_FAILURE() << "a directory open to all was used";
    } catch (const SimError& e) {
        EXPECT_NE(std::string(e.what()).find("directory " + run + "/tovar is open to other users"),
                  std::string::npos)
            << e.what();
    }
    // The parent is refused before the sessions directory would be created below it.
    EXPECT_FALSE(exists(run + "/tovar/sessions"));
    ASSERT_EQ(::chmod((run + "/tovar").c_str(), 0700), 0);
    r.add(1, "Dev1", "7302", false);
    // An empty resource name lists the entries of every resource.
    EXPECT_EQ(r.list("").size(), 1u);
}

}  // namespace
