// The open-session registry seen from another process (a forked child; POSIX only).
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "OpenSessions.h"
#include "sim_registry_fixture.h"

using namespace simbackend;
using simtest::RegistryTest;

namespace {

// A forked child adds session 1 and stays alive. The pipe makes the parent list only after the
// child's entry has been written.
TEST_F(RegistryTest, OtherProcessesAreSeenAndDeadOnesForgotten) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        OpenSessionRegistry(dir_).add(1, "Dev1", "7302", false);
        char c = 1;
        (void)!::write(ready[1], &c, 1);
        ::pause();  // keeps the session "open" until killed
        ::_exit(0);
    }
    char c = 0;
    // Blocks until the child has written its byte, which happens only after its add has returned.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    OpenSessionRegistry r(dir_);
    r.add(2, "Dev1", "7302", false);
    std::vector<OpenSessionEntry> both = r.list("Dev1");
    ASSERT_EQ(both.size(), 2u);
    // Exactly one of the two entries belongs to the child; their order is not assumed.
    EXPECT_TRUE((both[0].pid == child) != (both[1].pid == child));

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Once the child is killed and reaped its pid is dead, and listing leaves its entry out.
    std::vector<OpenSessionEntry> left = r.list("Dev1");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].pid, ::getpid());
    r.remove(2);
    EXPECT_TRUE(r.list("").empty());
}

}  // namespace
