/*
 * Tests registry reads from an INI-style file, where section headers name keys and name=value
 * lines hold values. readRegistryString reports whether the file, the key or the value is missing,
 * and writes its output only on success. The file is found through TOVAR_REGISTRY, or by default
 * at a path relative to the library directory.
 */
#include <gtest/gtest.h>

#include "TempDir.h"
#include "platform/Registry.h"
#include "platform/SystemDirs.h"

using platform::RegistryResult;

TEST(Registry, FileSectionAndValueCases) {
    TempDir dir;
    const std::string file =
        dir.write("registry.ini",
                  "; settings\n"
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmora\\Common\\Installer]\n"
                  "ZUSHAREDDIR = /usr/share/tovar \n"
                  "ZUSHAREDDIR64=\"/usr/share/tovar 64\"\n"
                  "# comment\n"
                  "@=default\r\n"
                  "[HKEY_LOCAL_MACHINE/SOFTWARE/Kelmora/ZU-Xlator/plugins/]\n"
                  "mxlator_Other=/p/x.so\n"
                  "mxlator_Other=/p/ignored.so\n"
                  "[Empty]\n");
    struct Case {
        const char* file;
        const char* key;
        const char* name;
        RegistryResult result;
        const char* value;
    } cases[] = {
        {nullptr, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmora\\Common\\Installer", "ZUSHAREDDIR",
         RegistryResult::Ok, "/usr/share/tovar"},
        {nullptr, "hkey_local_machine/software/kelmora/common/installer\\", "zushareddir64",
         RegistryResult::Ok, "/usr/share/tovar 64"},
        {nullptr, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmora\\Common\\Installer", "",
         RegistryResult::Ok, "default"},
        {nullptr, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmora\\ZU-Xlator\\plugins\\", "mxlator_Other",
         RegistryResult::Ok, "/p/x.so"},
        {nullptr, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmora\\Common\\Installer", "NOPE",
         RegistryResult::ValueMissing, nullptr},
        {nullptr, "Empty", "x", RegistryResult::ValueMissing, nullptr},
        {nullptr, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmora\\Missing", "ZUSHAREDDIR",
         RegistryResult::KeyMissing, nullptr},
        {"/nonexistent/registry.ini", "Empty", "x", RegistryResult::FileMissing, nullptr},
    };
    for (const Case& c : cases) {
        // A sentinel value, so the failure rows prove that the output is left untouched.
        std::string value = "unchanged";
        EXPECT_EQ(platform::readRegistryString(c.file ? c.file : file, c.key, c.name, value),
                  c.result)
            << c.key << " " << c.name;
        EXPECT_EQ(value, c.value ? c.value : "unchanged") << c.key << " " << c.name;
    }
}

TEST(Registry, FileLocation) {
    TempDir dir;
    const std::string file = dir.write("r.ini", "[K]\nv=1\n");
    {
        ScopedEnv env("TOVAR_REGISTRY", file.c_str());
        EXPECT_EQ(platform::registryFilePath(), file);
        std::string v;
        EXPECT_EQ(platform::readRegistryString("K", "v", v), RegistryResult::Ok);
        EXPECT_EQ(v, "1");
        // Key existence checks ignore case too.
        EXPECT_TRUE(platform::registryKeyExists("k"));
        EXPECT_FALSE(platform::registryKeyExists("other"));
    }
    ScopedEnv env("TOVAR_REGISTRY", nullptr);
    // With no override, the file lies under etc/tovar in the parent of the library directory.
    EXPECT_EQ(platform::registryFilePath(),
              platform::libraryDirectory() + "/../etc/tovar/registry.ini");
}
