// The calibration store when the writing process dies before the replacement
// (a forked child; POSIX only).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Calibration.h"
#include "sim_calstore_fixture.h"

using namespace simbackend;
using simtest::CalStoreTest;

namespace {

// Names in the store's directory other than the store and its lock file.
std::vector<std::string> filesBesideTheStore(const std::string& store) {
    std::vector<std::string> out;
    std::filesystem::path p(store);
    for (const auto& f : std::filesystem::directory_iterator(p.parent_path())) {
        std::string n = f.path().filename().string();
        if (n != p.filename().string() && n != p.filename().string() + ".lock") out.push_back(n);
    }
    return out;
}

TEST_F(CalStoreTest, CrashBeforeReplaceKeepsThePreviousFile) {
    CalStore store(path_);
    store.update("S", [](CalRecord& r) {
        r.constants["k"] = 1.0;
        return true;
    });
    std::string before = fileText();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CalStore dying(path_);
        dying.beforeReplace = [] { ::_exit(7); };  // the process dies after the data is on disk
        dying.update("S", [](CalRecord& r) {
            r.constants["k"] = 2.0;
            return true;
        });
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(fileText(), before);
    EXPECT_DOUBLE_EQ(CalStore(path_).read("S").constants.at("k"), 1.0);
    EXPECT_GT(filesBesideTheStore(path_).size(), 0u);  // the dead writer's new text
    // The lock died with the process; the next change goes through and removes what the
    // dead writer left (it may hold password hashes).
    store.update("S", [](CalRecord& r) {
        r.constants["k"] = 3.0;
        return true;
    });
    EXPECT_DOUBLE_EQ(CalStore(path_).read("S").constants.at("k"), 3.0);
    EXPECT_EQ(filesBesideTheStore(path_), std::vector<std::string>{}) << "left by the dead writer";
}

}  // namespace
