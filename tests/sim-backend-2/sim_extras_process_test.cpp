// The calibration store and the session registry of the simulated back-end seen
// from a second process (a forked child; POSIX only). Built with sim_extras_test.cpp.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "sim_extras_fixture.h"

using namespace simtest;

namespace {

// A child process makes and commits a full calibration. The parent, with a fresh driver state,
// must then see the same values in the store. bad accumulates each failing step, so the one exit
// code reports any of them.
TEST_F(Extras, CommittedCalibrationPersistsAcrossProcesses) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ViSession vi = 0;
        int bad = 0;
        bad |= Tovar_InitExtCal(const_cast<ViRsrc>("Dev1"), "TovarCal", &vi) != VI_SUCCESS;
        bad |= Tovar_InitializeOscillatorFrequencyCalibration(vi) != VI_SUCCESS;
        bad |= Tovar_CalAdjustOscillatorFrequency(vi, 10e6, 10.0001e6) != VI_SUCCESS;
        bad |= Tovar_SetCalUserDefinedInfo(vi, "bench 7") != VI_SUCCESS;
        bad |= Tovar_ChangeExtCalPassword(vi, "TovarCal", "n3w-pass") != VI_SUCCESS;
        bad |= Tovar_CloseExtCal(vi, TOVAR_VAL_EXT_CAL_COMMIT) != VI_SUCCESS;
        ::_exit(bad ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child reports any failed step through exit code 1.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    ViSession vi = 0;
    // This is a normal session, not a calibration one; it reads what the child committed to the
    // shared store.
    ASSERT_EQ(Tovar_init(const_cast<ViRsrc>("Dev1"), VI_FALSE, VI_FALSE, &vi), VI_SUCCESS);
    open_.push_back(vi);
    ViInt32 y = 0, mo = 0, d = 0, h = 0, mi = 0;
    EXPECT_EQ(Tovar_GetExtCalLastDateAndTime(vi, &y, &mo, &d, &h, &mi), VI_SUCCESS);
    EXPECT_GE(y, 2024);
    EXPECT_GE(mo, 1);
    ViReal64 temp = 0;
    EXPECT_EQ(Tovar_GetExtCalLastTemp(vi, &temp), VI_SUCCESS);
    // The child never passed a temperature, yet the commit recorded 25.0.
    EXPECT_DOUBLE_EQ(temp, 25.0);
    ViChar info[65] = {};
    EXPECT_EQ(Tovar_GetCalUserDefinedInfo(vi, info), VI_SUCCESS);
    EXPECT_STREQ(info, "bench 7");

    std::string store = fileText(store_);
    EXPECT_NE(store.find("[device SIM0001]"), std::string::npos) << store;
    EXPECT_NE(store.find("oscillator.correction"), std::string::npos);
    // The store holds an Argon2id hash, and neither the old nor the new password appears in plain
    // text.
    EXPECT_NE(store.find("password = $argon2id$"), std::string::npos);
    EXPECT_EQ(store.find("n3w-pass"), std::string::npos);
    EXPECT_EQ(store.find("TovarCal"), std::string::npos);

    // The old password no longer opens a calibration session; the new one does.
    ViSession cal = 0;
    EXPECT_EQ(Tovar_InitExtCal(const_cast<ViRsrc>("Dev1"), "TovarCal", &cal), kCalPassword);
    ASSERT_EQ(Tovar_InitExtCal(const_cast<ViRsrc>("Dev1"), "n3w-pass", &cal), VI_SUCCESS);
    EXPECT_EQ(Tovar_CloseExtCal(cal, TOVAR_VAL_EXT_CAL_ABORT), VI_SUCCESS);
}

// The first call, with size 0 and no buffer, asks for the size needed. The buffer is at least one
// character, so an empty answer comes back as "".
std::string openSessions(const char* resource) {
    ViInt32 size = 0;
    EXPECT_EQ(Tovar_GetOpenSessionsInformation(const_cast<ViRsrc>(resource), 0, nullptr, &size),
              VI_SUCCESS);
    std::vector<ViChar> buf(static_cast<std::size_t>(size > 0 ? size : 1));
    EXPECT_EQ(
        Tovar_GetOpenSessionsInformation(const_cast<ViRsrc>(resource), size, buf.data(), &size),
        VI_SUCCESS);
    return buf.data();
}

// Entries are separated by ';', so "a;b" counts as 2 and an empty string as 0.
int entries(const std::string& info) {
    return info.empty() ? 0 : static_cast<int>(std::count(info.begin(), info.end(), ';')) + 1;
}

// Two pipes keep the order fixed: the child opens a session, the parent opens one, then the child
// checks that it sees both. The child then pauses so its session stays in the registry until it is
// killed.
TEST_F(Extras, RegistrySeesSessionsOfOtherProcesses) {
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ViSession vi = 0;
        char c = Tovar_init(const_cast<ViRsrc>("Dev1"), VI_FALSE, VI_FALSE, &vi) == VI_SUCCESS;
        (void)!::write(toParent[1], &c, 1);
        (void)!::read(toChild[0], &c, 1);  // the parent has opened its session
        // The lower-case name still finds both Dev1 sessions.
        c = entries(openSessions("dev1")) == 2;
        (void)!::write(toParent[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(toParent[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    ViSession vi = 0;
    ASSERT_EQ(Tovar_init(const_cast<ViRsrc>("Dev1"), VI_FALSE, VI_FALSE, &vi), VI_SUCCESS);
    open_.push_back(vi);
    (void)!::write(toChild[1], &ok, 1);
    ASSERT_EQ(::read(toParent[0], &ok, 1), 1);
    EXPECT_EQ(ok, 1) << "the other process did not see two sessions";
    std::string both = openSessions("Dev1");
    EXPECT_EQ(entries(both), 2) << both;
    // Each entry names the owning process and session in "key=value" fields separated by commas.
    EXPECT_NE(both.find("pid=" + std::to_string(child) + ","), std::string::npos) << both;
    EXPECT_NE(both.find("session=" + std::to_string(vi) + ",model=7302"), std::string::npos)
        << both;
    EXPECT_EQ(openSessions("Dev2"), "");

    // Calibration needs the device to itself.
    ViSession cal = 0;
    // Any other open session on the device reserves it against external calibration.
    EXPECT_EQ(Tovar_InitExtCal(const_cast<ViRsrc>("Dev1"), "TovarCal", &cal),
              static_cast<ViStatus>(0xBFFA6004u));

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The killed child never closed its session, yet its entry is gone from the registry.
    std::string left = openSessions("Dev1");
    EXPECT_EQ(entries(left), 1) << left;
    EXPECT_EQ(left.find("pid=" + std::to_string(child) + ","), std::string::npos);

    // Now it may: this process's session is closed through the driver's close function.
    ASSERT_EQ(Tovar_InitExtCal(const_cast<ViRsrc>("Dev1"), "TovarCal", &cal), VI_SUCCESS);
    EXPECT_NE(openSessions("Dev1").find(",extcal=1"), std::string::npos);
    EXPECT_EQ(entries(openSessions("Dev1")), 1);
    ViInt32 state = 0;
    // The parent's own session was closed by the calibration open, so its handle is now invalid.
    EXPECT_EQ(Tovar_GetHardwareState(vi, &state), IVI_ERROR_INVALID_SESSION_HANDLE);
    // The list is cleared so TearDown does not close the already closed handle.
    open_.clear();
    EXPECT_EQ(Tovar_CloseExtCal(cal, TOVAR_VAL_EXT_CAL_ABORT), VI_SUCCESS);
    // Once the calibration is aborted, no session of the device remains in the registry.
    EXPECT_EQ(openSessions("Dev1"), "");
}

}  // namespace
