/*
 * Tests dynamic-library handling. Windows-style library names are mapped to shared-object file
 * names, libraries are opened and searched for symbols with error text on failure, the module
 * holding an address is located, and already loaded libraries are reached. The last test runs
 * messageAndExit in a child process and checks the exit code and the stderr text.
 */
#include <gtest/gtest.h>

#include "platform/DynLib.h"
#include "platform/Fatal.h"

TEST(DynLib, LibraryFileNameMapping) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"TovarPAL.dll", "libTovarPAL.so"},
        {"TovarPAL", "libTovarPAL.so"},
        {"ZuSpyLog.Dll", "libZuSpyLog.so"},
        {"/opt/lib/zuxlator.dll", "/opt/lib/libzuxlator.so"},
        {"/opt/x.y/zuivi", "/opt/x.y/libzuivi.so"},
        {"libm.so.6", "libm.so.6"},
        {"/usr/lib/libfoo.so", "/usr/lib/libfoo.so"},
        {"", ""},
    };
    // A .dll suffix in any letter case, or no suffix at all, becomes lib…so with the directory
    // kept. Names already ending in .so or .so.N pass unchanged. A dot inside a directory name is
    // not taken as a suffix.
    for (const Case& c : cases) EXPECT_EQ(platform::libraryFileName(c.in), c.out) << c.in;
}

TEST(DynLib, OpenLookupAndErrors) {
    std::string error;
    platform::LibHandle libm = platform::openLibrary("libm.so.6", &error);
    ASSERT_NE(libm, nullptr) << error;
    EXPECT_NE(platform::findSymbol(libm, "cos", &error), nullptr);
    EXPECT_EQ(platform::findSymbol(libm, "no_such_symbol_xyz", &error), nullptr);
    // On a failed lookup the error text must name the missing symbol.
    EXPECT_NE(error.find("no_such_symbol_xyz"), std::string::npos) << error;
    platform::closeLibrary(libm);

    EXPECT_EQ(platform::openLibrary("/nonexistent/libnothing.so", &error), nullptr);
    EXPECT_NE(error.find("libnothing.so"), std::string::npos) << error;
    // A null handle fails with this exact message, and closing a null handle must be accepted
    // without harm.
    EXPECT_EQ(platform::findSymbol(nullptr, "cos", &error), nullptr);
    EXPECT_EQ(error, "null library handle");
    platform::closeLibrary(nullptr);
}

TEST(DynLib, ModuleAndProgramPaths) {
    const std::string exe = platform::mainProgramPath();
    EXPECT_NE(exe.find("/platform_tests"), std::string::npos) << exe;
    // The platform code is linked into this executable.
    EXPECT_EQ(platform::modulePath(reinterpret_cast<const void*>(&platform::modulePath)), exe);
    // moduleDirectory plus the program's file name must give back the full executable path.
    EXPECT_EQ(platform::moduleDirectory(reinterpret_cast<const void*>(&platform::modulePath)) +
                  "/platform_tests",
              exe);
    EXPECT_EQ(platform::moduleDirectory(nullptr), "");
}

TEST(DynLib, LoadedLibrariesAndMainProgram) {
    platform::LibHandle main = platform::mainProgramHandle();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(platform::libraryPath(main), platform::mainProgramPath());
    // Linked into every test program; the graphical run-time engine is not.
    platform::LibHandle cxx = platform::findLoadedLibrary("libstdc++.so.6");
    ASSERT_NE(cxx, nullptr);
    EXPECT_NE(platform::libraryPath(cxx).find("libstdc++.so.6"), std::string::npos);
    // Handles from findLoadedLibrary are closed by the caller, as is the main-program handle
    // below.
    platform::closeLibrary(cxx);
    EXPECT_EQ(platform::findLoadedLibrary("fdrt.dll"), nullptr);
    EXPECT_EQ(platform::libraryPath(nullptr), "");
    platform::closeLibrary(main);
}

TEST(FatalDeathTest, MessageOnStderrThenExitCode1) {
    EXPECT_EXIT(platform::messageAndExit("Tovar", "cannot continue"), testing::ExitedWithCode(1),
                "Tovar: cannot continue");
}
