// The open-session registry shared by processes.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include "OpenSessions.h"

using namespace simbackend;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/registry-XXXXXX";
        dir_ = std::string(::mkdtemp(tmpl)) + "/sessions";
    }
    void TearDown() override { std::system(("rm -rf " + dir_.substr(0, dir_.rfind('/'))).c_str()); }
    std::string dir_;
};

TEST_F(RegistryTest, EntriesOfThisProcessByResource) {
    OpenSessionRegistry r(dir_);
    r.add(7, "Dev1", "7302", false);
    r.add(9, "dev1", "7302", true);
    r.add(8, "Dev2", "7314 (2CH)", false);
    std::vector<OpenSessionEntry> dev1 = r.list("DEV1");
    ASSERT_EQ(dev1.size(), 2u);
    EXPECT_EQ(dev1[0].session, 7);
    EXPECT_EQ(dev1[1].session, 9);
    EXPECT_TRUE(dev1[1].extCal);
    EXPECT_EQ(dev1[0].pid, ::getpid());
    EXPECT_EQ(r.list("").size(), 3u);
    int pid = ::getpid();
    EXPECT_EQ(formatOpenSessions(r.list("Dev2")),
              "pid=" + std::to_string(pid) + ",session=8,model=7314 (2CH)");
    r.remove(9);
    r.remove(12345);  // unknown: nothing happens
    EXPECT_EQ(r.list("Dev1").size(), 1u);
}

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
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    OpenSessionRegistry r(dir_);
    r.add(2, "Dev1", "7302", false);
    std::vector<OpenSessionEntry> both = r.list("Dev1");
    ASSERT_EQ(both.size(), 2u);
    EXPECT_TRUE((both[0].pid == child) != (both[1].pid == child));

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    std::vector<OpenSessionEntry> left = r.list("Dev1");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].pid, ::getpid());
    r.remove(2);
    EXPECT_TRUE(r.list("").empty());
}

}  // namespace
