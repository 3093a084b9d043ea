// Path-valued overrides, private directories in shared places and files that must
// not block (POSIX: modes, owners, links and FIFOs).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "TempDir.h"
#include "platform/Env.h"
#include "platform/FileSearch.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/SystemDirs.h"

namespace {

// Counts the occurrences of what in text, overlapping ones included, because each search restarts
// one byte after the last hit: "aa" is found 3 times in "aaaa".
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(PathOverrides, RelativeValuesAreIgnoredWithOneWarning) {
    // On this platform a path is absolute only when it starts with '/'; a drive path and a "~"
    // path are both relative.
    for (const char* absolute : {"/", "/opt/tovar", "//x"})
        EXPECT_TRUE(platform::isAbsolutePath(absolute)) << absolute;
    for (const char* relative : {"", "lib", "./lib", "../lib", "C:\\lib", "~/lib"})
        EXPECT_FALSE(platform::isAbsolutePath(relative)) << relative;

    struct Case {
        const char* value;
        bool used;
    } values[] = {{nullptr, false}, {"", false},     {"lib", false},
                  {"./lib", false}, {"../x", false}, {"/abs/dir", true}};
    int row = 0;
    for (const Case& c : values) {
        // A fresh name per row: the warning is said once per variable and process.
        const std::string name = "TOVAR_TEST_PATH_" + std::to_string(row++);
        ScopedEnv env(name.c_str(), c.value);
        testing::internal::CaptureStderr();
        // The variable is read twice: both reads must agree, and a warning about a relative value
        // must appear only once.
        const auto first = platform::getPathEnv(name.c_str());
        const auto second = platform::getPathEnv(name.c_str());
        const std::string said = testing::internal::GetCapturedStderr();
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        EXPECT_EQ(first.has_value(), c.used);
        EXPECT_EQ(first, second);
        // A warning is expected only for a non-empty value that was refused; unset and empty
        // values are ignored silently.
        const bool relative = c.value && c.value[0] != '\0' && !c.used;
        EXPECT_EQ(count(said, "ignoring " + name + "="), relative ? 1u : 0u) << said;
    }

    // The platform's own readers fall back to their defaults.
    struct Reader {
        const char* variable;
        std::function<std::string()> read;
        std::string fallback;
    } readers[] = {
        {"TOVAR_SYSTEM_DIR", platform::systemDirectory, platform::libraryDirectory()},
        {"TOVAR_REGISTRY", platform::registryFilePath,
         platform::libraryDirectory() + "/../etc/tovar/registry.ini"},
        {"TMPDIR", platform::tempDirectory, "/tmp/"},
    };
    // Given a relative value, each reader must return the same fallback it uses when the variable
    // is unset, and must name the variable and its quoted value on stderr.
    for (const Reader& r : readers) {
        ScopedEnv env(r.variable, "relative/place");
        testing::internal::CaptureStderr();
        EXPECT_EQ(r.read(), r.fallback) << r.variable;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(std::string("ignoring ") + r.variable + "=\"relative/place\""),
                  std::string::npos)
            << said;
    }
}

TEST(PrivateDirectory, CreatesOrRefusesWithTheReason) {
    // Giving a directory to another uid needs root, so that row is skipped otherwise.
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        std::function<void(const std::string& dir, const std::string& other)> setUp;
        // The text expected after "directory <path> " in the error message.
        const char* reason;  // null: accepted
        bool needsRoot;
    } cases[] = {
        {"missing", [](const std::string&, const std::string&) {}, nullptr, false},
        {"private", [](const std::string& d, const std::string&) { ::mkdir(d.c_str(), 0700); },
         nullptr, false},
        {"world-writable",
         [](const std::string& d, const std::string&) {
             ::mkdir(d.c_str(), 0700);
             ::chmod(d.c_str(), 0777);
         },
         "is open to other users (mode 0777; expected 0700)", false},
        {"group-readable",
         [](const std::string& d, const std::string&) {
             ::mkdir(d.c_str(), 0700);
             ::chmod(d.c_str(), 0750);
         },
         "is open to other users (mode 0750", false},
        {"another user's",
         [](const std::string& d, const std::string&) {
             ::mkdir(d.c_str(), 0700);
             (void)!::chown(d.c_str(), 4242, 4242);
         },
         "belongs to another user (uid 4242)", true},
        {"symbolic link",
         [](const std::string& d, const std::string& other) {
             (void)!::symlink(other.c_str(), d.c_str());
         },
         "is a symbolic link", false},
        {"regular file", [](const std::string& d, const std::string&) { std::ofstream(d) << "x"; },
         "is not a directory", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root) {
            std::printf("skipped row \"%s\": needs root to give a directory away\n", c.name);
            continue;
        }
        TempDir place;
        // A separate private directory that the symbolic-link row points at, so anything made
        // through the link would show up here.
        const std::string other = place.path() + "/other";
        ::mkdir(other.c_str(), 0700);
        const std::string dir = place.path() + "/tovar-x";
        // setUp prepares the intermediate tovar-x path: absent, a directory with a given mode or
        // owner, a link, or a plain file.
        c.setUp(dir, other);
        std::string error;
        // The shared place is the base and sessions lies two levels below it, so tovar-x is an
        // intermediate directory that must pass the checks too; accepted rows must end with
        // sessions in place at mode 0700.
        const bool ok = platform::makePrivateDirectory(place.path(), dir + "/sessions", &error);
        if (!c.reason) {
            EXPECT_TRUE(ok) << error;
            struct stat st {};
            ASSERT_EQ(::lstat((dir + "/sessions").c_str(), &st), 0);
            // Only the permission bits are compared, so the file-type bits in st_mode don't
            // matter.
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            continue;
        }
        EXPECT_FALSE(ok);
        // The error names the refused directory, followed by the reason.
        EXPECT_NE(error.find("directory " + dir + " " + c.reason), std::string::npos) << error;
        // Nothing was made through the refused directory.
        EXPECT_FALSE(platform::directoryExists(other + "/sessions"));
        struct stat st {};
        // lstat is used so that a link named sessions would be caught as well as a real directory.
        EXPECT_NE(::lstat((dir + "/sessions").c_str(), &st), 0);
    }

    std::string error;
    // "/tmp/ab" shares "/tmp/a" as text but does not lie below it, so the base check must compare
    // whole path components.
    EXPECT_FALSE(platform::makePrivateDirectory("/tmp/a", "/tmp/ab/c", &error));
    EXPECT_NE(error.find("does not lie below /tmp/a"), std::string::npos) << error;
}

TEST(PrivateDirectory, LockFilesAreNeverOpenedThroughALink) {
    TempDir dir;
    const std::string victim = dir.path() + "/victim";
    // .lock is a dangling link to victim; opening it must fail without creating the link's target.
    ASSERT_EQ(::symlink(victim.c_str(), (dir.path() + "/.lock").c_str()), 0);
    platform::FileLock lock;
    std::string error;
    EXPECT_FALSE(lock.open(dir.path() + "/.lock", &error));
    EXPECT_FALSE(error.empty());
    struct stat st {};
    EXPECT_NE(::lstat(victim.c_str(), &st), 0) << "the link's target was created";
}

TEST(ReadRegularFile, RefusesWhatCouldBlock) {
    TempDir dir;
    const std::string fifo = dir.path() + "/fifo";
    // A FIFO could block a reader that waits for a writer, so it must be refused by its file type.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir.path() + "/link";
    ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);
    const std::string file = dir.write("control", "on\n");
    struct Case {
        std::string path;
        const char* error;  // null: read
    } cases[] = {
        {file, nullptr},
        {fifo, "not a regular file"},
        {link, "not a regular file"},
        {dir.path(), "not a regular file"},
        {"/dev/null", "not a regular file"},
        {dir.path() + "/missing", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string text, error;
        // A link to the FIFO, the directory and /dev/null all fail with the same message, while a
        // missing file reports the system's error text.
        const bool ok = platform::readRegularFile(c.path, 64, text, &error);
        EXPECT_EQ(ok, c.error == nullptr) << error;
        if (c.error)
            EXPECT_EQ(error, c.error);
        else
            EXPECT_EQ(text, "on\n");
    }
    std::string text;
    // The second argument caps the number of bytes read: with 2, "on\n" comes back as "on".
    ASSERT_TRUE(platform::readRegularFile(file, 2, text));
    EXPECT_EQ(text, "on");
}

TEST(AppendFile, FifoWithoutReaderFailsAtOnceAndWritesReportWhatReachedTheFile) {
    TempDir dir;
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    platform::AppendFile file;
    std::string error;
    EXPECT_FALSE(file.open(fifo, &error));  // blocked for a reader before
    // The refusal has its own message rather than a system error string.
    EXPECT_EQ(error, "a FIFO or device with no reader");

    // /dev/full accepts the open, but every write to it fails with ENOSPC.
    ASSERT_TRUE(file.open("/dev/full", &error)) << error;
    // written starts nonzero, so the check below proves that a failed write sets it to 0.
    size_t written = 99;
    EXPECT_FALSE(file.write("abc", 3, &written, &error));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(error, "No space left on device");
}
