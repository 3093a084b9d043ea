/*
 * Checks the Windows platform layer against the Win32 API directly: registry reads in the 32-bit
 * view, named mutexes and their fallback when the system refuses a name, thread-local slots, code
 * page conversion, dynamic library handling and system directories. Most results are confirmed
 * with an independent system call, such as OpenMutexA, TlsGetValue, GetACP or GetSystemDirectoryW.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

#include "platform/CodePage.h"
#include "platform/DynLib.h"
#include "platform/NamedMutex.h"
#include "platform/Registry.h"
#include "platform/SystemDirs.h"
#include "platform/ThreadSlot.h"
#include "windows/RegistryWriter.h"

namespace {

// Clears $TOVAR_REGISTRY so reads go to the system registry.
class SystemRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        SetEnvironmentVariableA("TOVAR_REGISTRY", nullptr);
        _putenv_s("TOVAR_REGISTRY", "");
    }
    // Deletes in the 32-bit view, the same view writeRegistryString writes in.
    static void remove(const wchar_t* subKey) {
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, subKey, KEY_WOW64_32KEY, 0);
    }
};

TEST_F(SystemRegistry, ReadsThe32BitViewWithOpenAndQueryFailures) {
    const wchar_t* sub = L"SOFTWARE\\Kelmora\\TovarWindowsTest";
    wintest::writeRegistryString(sub, L"ZUSHAREDDIR",
                                 L"C:\\Program Files (x86)\\Kelmora\\Shared \u00e9");
    std::string v;
    using R = platform::RegistryResult;
    EXPECT_EQ(platform::readRegistryString(
                  "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmora\\TovarWindowsTest", "ZUSHAREDDIR", v),
              R::Ok);
    // The wide value written above is read back as UTF-8, so the final character arrives as its
    // two-byte UTF-8 form.
    EXPECT_EQ(v, "C:\\Program Files (x86)\\Kelmora\\Shared \xc3\xa9");
    // The key path also accepts forward slashes and a trailing separator.
    EXPECT_TRUE(
        platform::registryKeyExists("HKEY_LOCAL_MACHINE/SOFTWARE/Kelmora/TovarWindowsTest/"));
    EXPECT_EQ(platform::readRegistryString(
                  "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmora\\TovarWindowsTest", "ZUSHAREDDIR64", v),
              R::ValueMissing);
    EXPECT_EQ(platform::readRegistryString("HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmora\\NoSuchKey",
                                           "ZUSHAREDDIR", v),
              R::KeyMissing);
    // An unknown root is reported as KeyMissing, not as a separate kind of failure.
    EXPECT_EQ(platform::readRegistryString("NOT_A_ROOT\\SOFTWARE", "x", v), R::KeyMissing);

    // The value lives in the 32-bit view only: the 64-bit view does not see it.
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, sub, 0, KEY_READ | KEY_WOW64_64KEY, &key),
              ERROR_SUCCESS);
    remove(sub);
    EXPECT_FALSE(
        platform::registryKeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmora\\TovarWindowsTest"));
}

TEST(WindowsLocks, NamedMutexIsAKernelObject) {
    // The process id in the name keeps concurrent test runs from sharing the mutex.
    const std::string name =
        "Kelmora Quillfield IVI Engine Library " + std::to_string(GetCurrentProcessId());
    platform::NamedMutex engine(name);
    // OpenMutexA succeeding by name shows the lock is a real kernel object.
    HANDLE seen = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
    ASSERT_NE(seen, nullptr);
    engine.lock();
    // A Win32 mutex is recursive for its owner, so this wait succeeds and must be balanced by the
    // ReleaseMutex below.
    EXPECT_EQ(WaitForSingleObject(seen, 0), static_cast<DWORD>(WAIT_OBJECT_0));  // same thread
    ReleaseMutex(seen);
    bool otherGot = true;
    std::thread([&] { otherGot = WaitForSingleObject(seen, 0) == WAIT_OBJECT_0; }).join();
    EXPECT_FALSE(otherGot);
    engine.unlock();
    std::thread([&] {
        otherGot = WaitForSingleObject(seen, 0) == WAIT_OBJECT_0;
        // The thread releases what it acquired, so the mutex is not left abandoned when the thread
        // exits.
        if (otherGot) ReleaseMutex(seen);
    }).join();
    EXPECT_TRUE(otherGot);
    CloseHandle(seen);
}

TEST(WindowsLocks, RefusedNameStillLocksInsideTheProcess) {
    // A name in a namespace that does not exist cannot be created by the system.
    platform::NamedMutex a("NoSuchNamespace\\tovar-lock");
    platform::NamedMutex b("NoSuchNamespace\\tovar-lock");
    a.lock();
    bool otherGot = true;
    // Two objects with the same refused name still exclude each other across threads.
    std::thread([&] { otherGot = b.try_lock(); }).join();
    EXPECT_FALSE(otherGot);
    a.unlock();
    std::thread([&] {
        otherGot = b.try_lock();
        if (otherGot) b.unlock();
    }).join();
    EXPECT_TRUE(otherGot);
}

TEST(WindowsLocks, ThreadSlotIsATlsIndex) {
    platform::ThreadSlot slot;
    ASSERT_TRUE(slot.valid());
    int x = 0;
    ASSERT_TRUE(slot.set(&x));
    EXPECT_EQ(TlsGetValue(slot.index()), &x);
    void* other = &x;
    std::thread([&] { other = platform::ThreadSlot::getValue(slot.index()); }).join();
    // A newly allocated slot reads as null in any thread that has not set it.
    EXPECT_EQ(other, nullptr);
}

TEST(WindowsCodePages, SystemConversions) {
    struct Case {
        unsigned cp;
        std::string native, utf8;
    };
    const Case cases[] = {
        {1252, "caf\xe9 \x80", "caf\xc3\xa9 \xe2\x82\xac"},
        {932, "\x93\xfa\x96\x7b", "\xe6\x97\xa5\xe6\x9c\xac"},
        {949, "\xc7\xd1\xb1\xdb", "\xed\x95\x9c\xea\xb8\x80"},
        {936, "\xd6\xd0\xce\xc4", "\xe4\xb8\xad\xe6\x96\x87"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cp);
        std::string out;
        ASSERT_TRUE(platform::codePageToUtf8(c.cp, c.native, out));
        EXPECT_EQ(out, c.utf8);
        ASSERT_TRUE(platform::utf8ToCodePage(c.cp, c.utf8, out));
        EXPECT_EQ(out, c.native);
    }
    // Each failing conversion below must leave out exactly as it was.
    std::string out = "unchanged";
    EXPECT_FALSE(platform::codePageToUtf8(932, "\x93", out));           // truncated
    EXPECT_FALSE(platform::codePageToUtf8(1252, "\x81", out));          // undefined byte
    EXPECT_FALSE(platform::utf8ToCodePage(1252, "\xe6\x97\xa5", out));  // not in 1252
    EXPECT_FALSE(platform::utf8ToCodePage(1252, "\xc3\x28", out));      // bad UTF-8
    EXPECT_EQ(out, "unchanged");
    EXPECT_EQ(platform::ansiCodePage(), GetACP());
}

TEST(WindowsDynLib, NamesPathsAndErrors) {
    // A bare name gets ".dll" appended; a name that already ends in ".dll" is returned unchanged.
    EXPECT_EQ(platform::libraryFileName("TovarPAL"), "TovarPAL.dll");
    EXPECT_EQ(platform::libraryFileName("C:\\x\\zuivi.dll"), "C:\\x\\zuivi.dll");
    std::string error;
    platform::LibHandle k32 = platform::openLibrary("kernel32.dll", &error);
    ASSERT_NE(k32, nullptr) << error;
    EXPECT_NE(platform::findSymbol(k32, "GetACP"), nullptr);
    EXPECT_EQ(platform::findSymbol(k32, "NoSuchExport", &error), nullptr);
    EXPECT_FALSE(error.empty());
    platform::LibHandle loaded = platform::findLoadedLibrary("kernel32");
    EXPECT_EQ(loaded, k32);
    platform::closeLibrary(loaded);
    platform::closeLibrary(k32);
    error.clear();
    EXPECT_EQ(platform::openLibrary("no-such-library-here.dll", &error), nullptr);
    EXPECT_FALSE(error.empty());

    std::string exe = platform::mainProgramPath();
    EXPECT_NE(exe.find("windows_platform_tests.exe"), std::string::npos) << exe;
    // modulePath itself is linked into the test executable, so its own address resolves to the
    // main program's path.
    EXPECT_EQ(platform::modulePath(reinterpret_cast<const void*>(&platform::modulePath)), exe);
}

TEST(WindowsDirs, SystemTempAndCommonData) {
    SetEnvironmentVariableA("TOVAR_SYSTEM_DIR", nullptr);
    // Both the process block and the C runtime copy are cleared, so systemDirectory returns the
    // real directory.
    _putenv_s("TOVAR_SYSTEM_DIR", "");
    wchar_t sys[MAX_PATH];
    UINT n = GetSystemDirectoryW(sys, MAX_PATH);
    ASSERT_GT(n, 0u);
    std::string dir = platform::systemDirectory();
    // Comparing the UTF-8 byte count with the wide character count only holds because the path is
    // ASCII.
    EXPECT_EQ(dir.size(), static_cast<size_t>(n));  // ASCII path
    // Matching "ystem32" accepts the directory regardless of the case of its first letter.
    EXPECT_NE(dir.find("ystem32"), std::string::npos) << dir;
    std::string temp = platform::tempDirectory();
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), '\\');
    EXPECT_FALSE(platform::commonDataDirectory().empty());
}

}  // namespace
