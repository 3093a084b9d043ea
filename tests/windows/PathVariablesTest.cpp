/*
 * Tests zuxlator::lookupVariable against values written to the 32-bit registry view, with no
 * settings file involved. SetUp removes TOVAR_REGISTRY and writes one shared-directory value and
 * one plugin value; TearDown deletes both keys. Each table row gives a variable with the expected
 * code and either its value or text that must appear in the failure context.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "windows/RegistryWriter.h"
#include "zuxlator/Paths.h"

namespace {

// Path variables answered by the system registry (32-bit view), as an installed
// driver sees them: no settings file.
class RegistryPathVariables : public ::testing::Test {
protected:
    void SetUp() override {
        // Both calls are needed: SetEnvironmentVariableA removes the variable from the process
        // block, while _putenv_s with an empty value removes it from the C runtime copy that
        // getenv reads.
        SetEnvironmentVariableA("TOVAR_REGISTRY", nullptr);
        _putenv_s("TOVAR_REGISTRY", "");
        // The stored text has leading spaces and a doubled trailing backslash; the first case
        // expects the bare path, so the lookup must trim both.
        wintest::writeRegistryString(kInstaller, L"ZUSHAREDDIR",
                                     L"  C:\\Program Files (x86)\\Shared\\\\");
        wintest::writeRegistryString(kPlugin, L"_myDir", L"D:\\plugins");
    }
    void TearDown() override {
        // The 32-bit view flag must match the view the keys were written in, or a different key is
        // deleted.
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kInstaller, KEY_WOW64_32KEY, 0);
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kPlugin, KEY_WOW64_32KEY, 0);
    }
    static constexpr const wchar_t* kInstaller = L"SOFTWARE\\Kelmora\\Common\\Installer";
    static constexpr const wchar_t* kPlugin = L"SOFTWARE\\Kelmora\\ZU-Xlator\\plugins\\winxl";
};

TEST_F(RegistryPathVariables, ValuesAndFailures) {
    struct Case {
        const char* variable;
        int32_t code;
        const char* value;  // expected value, or the "debug" text of the failure
    };
    const Case cases[] = {
        {"_zuShared32Dir", 0, "C:\\Program Files (x86)\\Shared"},
        {"_myDir", 0, "D:\\plugins"},
        {"_zuSharedDir", -52006, "RegQueryValue failed"},  // ZUSHAREDDIR64 absent
        {"_other", -52006, "RegQueryValue failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        std::string value;
        zuxlator::Result status;
        bool ok = zuxlator::lookupVariable("winxl", c.variable, value, status);
        EXPECT_EQ(ok, c.code == 0);
        EXPECT_EQ(status.code, c.code);
        if (c.code == 0)
            EXPECT_EQ(value, c.value);
        else
            EXPECT_NE(status.context.find(c.value), std::string::npos) << status.context;
    }
    std::string value;
    zuxlator::Result status;
    // The plugin name selects the registry key, so an unknown plugin fails when the key is opened,
    // not when a value is read.
    EXPECT_FALSE(zuxlator::lookupVariable("nosuchxl", "_myDir", value, status));
    EXPECT_NE(status.context.find("RegOpenKeyEx failed"), std::string::npos) << status.context;
}

}  // namespace
