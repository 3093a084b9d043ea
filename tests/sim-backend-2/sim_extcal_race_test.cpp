// External calibration is exclusive per device across processes: processes racing for a
// session get one between them, and a second resource name of the same device (same
// serial) is refused too. Forks children; POSIX only.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "sim_extras_fixture.h"

using namespace simtest;

namespace {

TEST_F(Extras, ProcessesRacingForACalibrationSessionGetOne) {
    // A stored password makes the check take one Argon2id hash, which widens any gap
    // between checking the device and registering the session.
    ViSession cal = 0;
    ASSERT_EQ(Tovar_InitExtCal(const_cast<ViRsrc>("Dev1"), "TovarCal", &cal), VI_SUCCESS);
    ASSERT_EQ(Tovar_ChangeExtCalPassword(cal, "TovarCal", "race-pass"), VI_SUCCESS);
    ASSERT_EQ(Tovar_CloseExtCal(cal, TOVAR_VAL_EXT_CAL_ABORT), VI_SUCCESS);

    constexpr int kProcesses = 3;
    int go[2], results[2], done[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(results), 0);
    ASSERT_EQ(::pipe(done), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            char c = 0;
            (void)!::read(go[0], &c, 1);  // all start together
            ViSession vi = 0;
            ViStatus st = Tovar_InitExtCal(const_cast<ViRsrc>("Dev1"), "race-pass", &vi);
            (void)!::write(results[1], &st, sizeof st);
            (void)!::read(done[0], &c, 1);  // the session is held until every child answered
            if (st >= 0) Tovar_CloseExtCal(vi, TOVAR_VAL_EXT_CAL_ABORT);
            ::_exit(0);
        }
        children.push_back(child);
    }
    ASSERT_EQ(::write(go[1], "xxx", kProcesses), kProcesses);
    int granted = 0, reserved = 0;
    for (int i = 0; i < kProcesses; ++i) {
        ViStatus st = 0;
        ASSERT_EQ(::read(results[0], &st, sizeof st), static_cast<ssize_t>(sizeof st));
        granted += st == VI_SUCCESS;
        reserved += st == kDeviceReserved;
    }
    ASSERT_EQ(::write(done[1], "xxx", kProcesses), kProcesses);
    for (pid_t child : children) ::waitpid(child, nullptr, 0);
    EXPECT_EQ(granted, 1);
    EXPECT_EQ(reserved, kProcesses - 1);
}

// The device configuration store of the test with "Alias1", a second name of Dev1's device.
class TwoNames : public Extras {
protected:
    void SetUp() override {
        Extras::SetUp();
        const char* original = std::getenv("TOVAR_SYSCONFIG");
        ASSERT_NE(original, nullptr);
        saved_ = original;
        std::string config = dir_ + "/sysconfig.ini";
        std::ofstream(config) << fileText(saved_)
                              << "\n[device Alias1]\ncomponent = taskio\nproduct_id = 0x9A11\n"
                                 "serial = SIM0001\nsimulated = yes\nmodel = 7302\n";
        ::setenv("TOVAR_SYSCONFIG", config.c_str(), 1);
    }
    void TearDown() override {
        ::setenv("TOVAR_SYSCONFIG", saved_.c_str(), 1);
        Extras::TearDown();
    }
    std::string saved_;
};

TEST_F(TwoNames, CalibrationIsExclusivePerDeviceNotPerName) {
    ViSession cal = 0;
    ASSERT_EQ(Tovar_InitExtCal(const_cast<ViRsrc>("Dev1"), "TovarCal", &cal), VI_SUCCESS);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ViSession vi = 0;
        ViStatus st = Tovar_InitExtCal(const_cast<ViRsrc>("Alias1"), "TovarCal", &vi);
        ::_exit(st == kDeviceReserved ? 0 : st == VI_SUCCESS ? 1 : 2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the other process got a second session on the device";
    // Nor does this process get a second one under the other name.
    ViSession second = 0;
    EXPECT_EQ(Tovar_InitExtCal(const_cast<ViRsrc>("Alias1"), "TovarCal", &second), kDeviceReserved);
    if (second != 0) Tovar_CloseExtCal(second, TOVAR_VAL_EXT_CAL_ABORT);
    EXPECT_EQ(Tovar_CloseExtCal(cal, TOVAR_VAL_EXT_CAL_ABORT), VI_SUCCESS);
}

}  // namespace
