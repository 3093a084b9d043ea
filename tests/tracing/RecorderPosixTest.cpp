// The trace recorder against files that block, fill up or lie elsewhere than named:
// FIFOs and devices as control or trace file (each in a child process that must end
// in time), a full device and a file that stops growing, and a relative system
// directory. POSIX only: fork, FIFOs, file size limits.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ZuSpyControl.h"
#include "trace_command.h"
#include "trace_file.h"
#include "tracing/IOTraceLinker.h"

using iotracetools::IOTraceLinker;
using iotracetools::TraceCall;
using tovarcli::TraceRecord;

namespace {

const std::string kLibDir = TOVAR_LIB_DIR;
const std::string kTestLibs = TOVAR_TESTLIBS_DIR;

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string tempDir() {
    std::string tmpl = ::testing::TempDir() + "recorder-posix-XXXXXX";
    return ::mkdtemp(tmpl.data()) ? tmpl : "";
}

struct ChildResult {
    bool finished = false;  // false: still running at the deadline, killed
    int exitCode = -1;
    std::string err;  // what it wrote on standard error
};

// Runs body in a child process (its result is the exit code; static destructors run)
// and waits at most `seconds` for it.
ChildResult runChild(const std::function<int()>& body, int seconds) {
    const std::string errPath = ::testing::TempDir() + "child-stderr-" + std::to_string(getpid());
    ChildResult result;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return result;
    if (child == 0) {
        const int fd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::alarm(static_cast<unsigned>(seconds) * 2);  // never outlives a parent that failed
        std::exit(body());
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            result.err = fileText(errPath);
            std::remove(errPath.c_str());
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    result.finished = true;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.err = fileText(errPath);
    std::remove(errPath.c_str());
    return result;
}

// In the child: loads the recorder, asks for its mode word as the driver's first mode
// test does, optionally lets the poller look at the control file, and exits.
int loadRecorderAndExit(int pollMs, const std::function<void()>& meanwhile) {
    void* h = dlopen((kLibDir + "/libZuSpyLog.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) return 10;
    auto modeLocation = reinterpret_cast<int32_t* (*)()>(dlsym(h, "ZuSpyModeLocation"));
    if (modeLocation == nullptr || modeLocation() == nullptr) return 11;
    if (meanwhile) meanwhile();
    std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    return 0;
}

}  // namespace

// A control or trace file that would block on open (a FIFO with no writer or reader, a
// device) never holds up the load, a call or the exit of the process.
TEST(RecorderFiles, NothingBlocksOnAFifoOrDevice) {
    const std::string dir = tempDir();
    ASSERT_FALSE(dir.empty());
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string fifoLink = dir + "/fifo-link";
    ASSERT_EQ(::symlink(fifo.c_str(), fifoLink.c_str()), 0);
    const std::string trace = dir + "/trace.jsonl";
    const std::string control = dir + "/control";

    struct Case {
        const char* name;
        std::string traceFile, controlFile;
        std::function<void()> meanwhile;  // runs after the first call
        std::string said;                 // on standard error
    } cases[] = {
        {"control file is a FIFO",
         trace,
         fifo,
         {},
         "ZuSpyLog: ignoring control file " + fifo + ": not a regular file\n"},
        {"control file links to a FIFO",
         trace,
         fifoLink,
         {},
         "ZuSpyLog: ignoring control file " + fifoLink + ": not a regular file\n"},
        {"control file is a directory",
         trace,
         dir,
         {},
         "ZuSpyLog: ignoring control file " + dir + ": not a regular file\n"},
        {"control file is a device",
         trace,
         "/dev/zero",
         {},
         "ZuSpyLog: ignoring control file /dev/zero: not a regular file\n"},
        {"control file becomes a FIFO while the poller runs", trace, control,
         [&] {
             std::remove(control.c_str());
             ::mkfifo(control.c_str(), 0600);
         },
         "ZuSpyLog: ignoring control file " + control + ": not a regular file\n"},
        {"trace file is a FIFO without reader",
         fifo,
         "",
         {},
         "ZuSpyLog: cannot open trace file " + fifo + ": a FIFO or device with no reader\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(control.c_str());
        std::ofstream(control) << "on\n";
        const ChildResult r = runChild(
            [&] {
                ::setenv("TOVAR_TRACE_FILE", c.traceFile.c_str(), 1);
                ::setenv("TOVAR_TRACE_CONTROL", c.controlFile.c_str(), 1);
                return loadRecorderAndExit(c.meanwhile ? 600 : 300, c.meanwhile);
            },
            10);
        EXPECT_TRUE(r.finished) << "the process hung; it said: " << r.err;
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, c.said);
    }
    std::remove(control.c_str());
    std::remove(fifoLink.c_str());
    std::remove(fifo.c_str());
    std::remove(trace.c_str());
    ::rmdir(dir.c_str());
}

// A relative TOVAR_SYSTEM_DIR would find the trace service in the current directory:
// it is ignored with one warning, and the service there is never loaded.
TEST(RecorderFiles, RelativeSystemDirectoryIsIgnored) {
    const std::string planted = kTestLibs + "/recsvc_nomode/libZuSpyLog.so";
    const ChildResult r = runChild(
        [&] {
            if (::chdir(kTestLibs.c_str()) != 0) return 20;
            ::setenv("TOVAR_SYSTEM_DIR", "recsvc_nomode", 1);
            // The planted service lacks ZuSpyModeLocation: loaded, it would switch tracing on.
            if (IOTraceLinker::instance().isOn()) return 21;
            if (dlopen(planted.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr) return 22;
            return 0;
        },
        10);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << "21: tracing on, 22: service loaded";
    EXPECT_EQ(r.err,
              "tovar: warning: ignoring TOVAR_SYSTEM_DIR=\"recsvc_nomode\": not an "
              "absolute path\n");
}

namespace {

IOTraceLinker& linker() {
    static IOTraceLinker l(kLibDir.c_str());
    return l;
}

void simpleCall(const char* name, int32_t status) {
    TraceCall trace(linker());
    if (!linker().isOn() || !trace.begin(7, name)) return;
    trace.endParams();
    if (trace.active() && linker().isOn()) {
        trace.funcReturn(&status);
        trace.endReturns();
    }
}

}  // namespace

// Records that cannot be written are counted; the first failure is said once on standard
// error and the count reaches the file (and the viewer) once writing works again.
TEST(RecorderFiles, WriteFailuresAreReportedOnceAndCounted) {
    void* h = dlopen((kLibDir + "/libZuSpyLog.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    auto setFile = reinterpret_cast<ZuSpyControl_SetFile_fn>(dlsym(h, "ZuSpyControl_SetFile"));
    auto setEnabled =
        reinterpret_cast<ZuSpyControl_SetEnabled_fn>(dlsym(h, "ZuSpyControl_SetEnabled"));
    auto dropped =
        reinterpret_cast<ZuSpyControl_DroppedRecords_fn>(dlsym(h, "ZuSpyControl_DroppedRecords"));
    ASSERT_TRUE(setFile && setEnabled && dropped);

    // A device that is always full: nothing reaches it, the recorder counts.
    ASSERT_EQ(setFile("/dev/full"), 0);
    ASSERT_EQ(setEnabled(1), 0);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) simpleCall("Tovar_ToFullDevice", i);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said,
              "ZuSpyLog: cannot write to trace file /dev/full: No space left on device; the "
              "trace is incomplete (records are dropped and counted in the file once writing "
              "works again)\n");
    EXPECT_EQ(dropped(), 3u);

    // A file that stops growing in the middle of a record (a file size limit stands in for
    // a full disk), then grows again.
    const std::string path = ::testing::TempDir() + "recorder-full-" + std::to_string(getpid());
    std::remove(path.c_str());
    ASSERT_EQ(setFile(path.c_str()), 0);
    ASSERT_EQ(setEnabled(1), 0);
    EXPECT_EQ(dropped(), 0u);
    simpleCall("Tovar_First", 0);
    const std::string first = fileText(path);
    ASSERT_FALSE(first.empty());
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limit = old;
    limit.rlim_cur = first.size() + 40;  // room for 40 bytes of the next record
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    testing::internal::CaptureStderr();
    simpleCall("Tovar_CutShort", 0);
    simpleCall("Tovar_Lost", 0);
    said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_NE(said.find("cannot write to trace file " + path + ": File too large"),
              std::string::npos)
        << said;
    EXPECT_EQ(dropped(), 2u);
    simpleCall("Tovar_Last", 0);
    EXPECT_EQ(dropped(), 0u);

    std::vector<TraceRecord> recs;
    tovarcli::TraceFileSummary summary;
    std::string error;
    ASSERT_TRUE(tovarcli::readTraceFile(path, recs, error, &summary)) << error;
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].function, "Tovar_First");
    EXPECT_EQ(recs[1].function, "Tovar_Last");
    EXPECT_EQ(summary.dropped, 2);

    std::ostringstream out, err;
    EXPECT_EQ(tovarcli::runTrace({"show", path, "--format", "csv"}, out, err), 0);
    EXPECT_EQ(err.str(),
              "tovar trace show: warning: 2 records were dropped by the recorder (the "
              "trace file could not be written); " +
                  path + " is incomplete\n");
    EXPECT_NE(out.str().find("Tovar_Last"), std::string::npos);
    setFile(nullptr);
    std::remove(path.c_str());
}
