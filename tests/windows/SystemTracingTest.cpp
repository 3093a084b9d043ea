// Tracing through the trace service installed in the system's own system
// directory: the program runs without TOVAR_SYSTEM_DIR, as on a user's machine.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "Tovar.h"

namespace {

// n is the count of characters written, so the string carries no trailing NULs; a zero result
// gives an empty string.
std::string systemDirectory() {
    char dir[MAX_PATH] = {};
    UINT n = GetSystemDirectoryA(dir, MAX_PATH);
    return std::string(dir, n);
}

std::string modulePath(HMODULE module) {
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
    return std::string(path, n);
}

TEST(WindowsSystemTracing, ServiceInTheSystemDirectoryRecordsDriverCalls) {
    // With TOVAR_SYSTEM_DIR unset, the driver must find the service in the real system directory;
    // the trace file path comes from TOVAR_TRACE_FILE.
    ASSERT_EQ(std::getenv("TOVAR_SYSTEM_DIR"), nullptr);
    const char* traceFile = std::getenv("TOVAR_TRACE_FILE");
    ASSERT_NE(traceFile, nullptr);
    const std::string service = systemDirectory() + "\\ZuSpyLog.dll";
    ASSERT_NE(GetFileAttributesA(service.c_str()), INVALID_FILE_ATTRIBUTES)
        << service << " is missing: the Windows test job installs it in the prefix";
    // Removing any earlier trace makes sure the names found below were written by this run.
    std::remove(traceFile);

    ViSession vi = 0;
    ASSERT_EQ(Tovar_InitWithOptions(const_cast<ViRsrc>("SimDev"), VI_FALSE, VI_FALSE,
                                    "Simulate=1, DriverSetup=Model:7302", &vi),
              VI_SUCCESS);
    EXPECT_EQ(Tovar_close(vi), VI_SUCCESS);

    HMODULE loaded = GetModuleHandleA("ZuSpyLog.dll");
    ASSERT_NE(loaded, nullptr) << "the driver did not load the trace service";
    // The service must have been loaded from exactly the system-directory path; the comparison
    // ignores case, as Windows paths do.
    EXPECT_EQ(_stricmp(modulePath(loaded).c_str(), service.c_str()), 0) << modulePath(loaded);

    std::ifstream in(traceFile, std::ios::binary);
    std::stringstream records;
    records << in.rdbuf();
    // The search includes the quotes, so a name only matches as a whole quoted string, not as part
    // of a longer name.
    EXPECT_NE(records.str().find("\"Tovar_InitWithOptions\""), std::string::npos) << records.str();
    EXPECT_NE(records.str().find("\"Tovar_close\""), std::string::npos) << records.str();
}

}  // namespace
