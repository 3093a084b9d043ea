/*
 * Each test gets a fresh temporary directory. SetUp points the calibration store and the session
 * directory into it and clears the default-password variable, so the driver under test reads and
 * writes only there. open() records every session it opens, and TearDown closes them all before
 * deleting the directory. errorText and fileText are helpers for failure messages and for checking
 * what the driver wrote to disk.
 */
#pragma once
// The fixture of the simulated back-end's extras: each test gets its own
// calibration store and session registry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Tovar.h"
#include "TovarScript.hpp"
#include "zuivi.h"

namespace simtest {

inline constexpr ViStatus kScriptSyntax = static_cast<ViStatus>(0xBFFA6001u);
inline constexpr ViStatus kScriptNotFound = static_cast<ViStatus>(0xBFFA6002u);
inline constexpr ViStatus kCalPassword = static_cast<ViStatus>(0xBFFA6003u);
inline constexpr ViStatus kNotExtCal = static_cast<ViStatus>(0xBFFA6005u);
inline constexpr ViStatus kEndpointFull = static_cast<ViStatus>(0xBFFA6006u);
inline constexpr ViStatus kDeviceReserved = static_cast<ViStatus>(0xBFFA6004u);
inline constexpr ViStatus kInvalidFileFormat = static_cast<ViStatus>(0xBFFA005Cu);

// The buffer starts zeroed, so if the call writes nothing this returns an empty string. Session 0
// asks for an error that has no session, as open() does after a failed init.
inline std::string errorText(ViSession vi) {
    ViStatus code = 0;
    std::vector<ViChar> buf(4096);
    Tovar_GetError(vi, &code, static_cast<ViInt32>(buf.size()), buf.data());
    return buf.data();
}

// A file that cannot be opened yields an empty string.
inline std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Extras : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "simextras-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        store_ = dir_ + "/cal/calibration.txt";
        ::setenv("TOVAR_CAL_STORE", store_.c_str(), 1);
        ::setenv("TOVAR_SESSION_DIR", (dir_ + "/sessions").c_str(), 1);
        ::unsetenv("TOVAR_CAL_DEFAULT_PASSWORD");
    }
    void TearDown() override {
        // The sessions are closed before the directory is removed, so the driver is done with its
        // registry and store files first.
        for (ViSession vi : open_) Tovar_close(vi);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    // The error text for session 0 is printed on failure, and the handle is recorded even then.
    ViSession open(const std::string& options) {
        ViSession vi = 0;
        EXPECT_EQ(Tovar_InitWithOptions(const_cast<ViRsrc>("SimDev"), VI_FALSE, VI_TRUE,
                                        options.c_str(), &vi),
                  VI_SUCCESS)
            << errorText(0);
        open_.push_back(vi);
        return vi;
    }
    ViSession openCal(const char* password) {
        ViSession vi = 0;
        ViStatus st = Tovar_InitExtCal(const_cast<ViRsrc>("Dev1"), password, &vi);
        return st < 0 ? -st : vi;  // a negative value tells the caller the status
    }
    std::string dir_, store_;
    std::vector<ViSession> open_;
};

}  // namespace simtest
