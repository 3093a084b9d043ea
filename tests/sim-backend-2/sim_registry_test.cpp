// The open-session registry shared by processes.
#include <gtest/gtest.h>

#include <unistd.h>

#include "OpenSessions.h"
#include "sim_registry_fixture.h"

using namespace simbackend;
using simtest::RegistryTest;

namespace {

// Resources compare without case: entries added as "Dev1" and "dev1" both come back for "DEV1", in
// the order they were added.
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
    // An empty resource name lists every entry in the registry.
    EXPECT_EQ(r.list("").size(), 3u);
    int pid = ::getpid();
    EXPECT_EQ(formatOpenSessions(r.list("Dev2")),
              "pid=" + std::to_string(pid) + ",session=8,model=7314 (2CH)");
    r.remove(9);
    // Removing a session that has no entry is not an error.
    r.remove(12345);  // unknown: nothing happens
    EXPECT_EQ(r.list("Dev1").size(), 1u);
}

}  // namespace
