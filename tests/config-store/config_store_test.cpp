/*
 * Exercises the zusys configuration store, which reads an INI-style file named by the
 * TOVAR_SYSCONFIG environment variable. Each test writes a file into the test temp directory,
 * points the variable at it and creates a framework. It then looks up devices by search path and
 * resource-name filter, or lists components, and releases every item and enumeration returned. The
 * cases fix the parsing rules: section kinds, required and duplicate keys, hex or decimal 32-bit
 * ids, and names matched regardless of case. They also fix how errors are reported, as
 * "<path>:<line>: " texts read through the last-error call. Queries re-read a changed file, and a
 * built-in store is found when the variable is unset.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/HostName.h"
#include "platform/Process.h"
#include "zusysapi.h"

namespace {

// The process id in the name keeps test processes that share TempDir from overwriting each other's
// files. The temporary ofstream is flushed and closed at the end of the statement, before the path
// is returned.
std::string writeFile(const std::string& name, const std::string& text) {
    std::string path =
        ::testing::TempDir() + "zusys_" + std::to_string(platform::processId()) + "_" + name;
    std::ofstream(path) << text;
    return path;
}

// Two-call pattern: with a null buffer the call returns the size needed including the terminator.
// The string is sized to that, filled, and then the trailing '\0' is dropped.
std::string lastError() {
    std::string s(zusysGetLastErrorText(nullptr, 0), '\0');
    zusysGetLastErrorText(&s[0], s.size());
    s.pop_back();
    return s;
}

// A failed read records a test failure but does not stop the test.
std::string str(zusysItem* item, uint32_t prop) {
    char buf[128];
    EXPECT_EQ(zusysGetString(item, prop, buf, sizeof buf, nullptr), ZUSYS_OK);
    return buf;
}

// If the getter fails without writing, the 0xDEAD start value shows up in the caller's comparison.
uint32_t u32(zusysItem* item, uint32_t prop) {
    uint32_t v = 0xDEAD;
    EXPECT_EQ(zusysGetU32(item, prop, &v), ZUSYS_OK);
    return v;
}

// Items are collected until Next stops returning OK, and the last out value must then be null. The
// enumeration is released here, but the items belong to the caller.
std::vector<zusysItem*> drain(zusysEnum* e) {
    std::vector<zusysItem*> items;
    zusysItem* item = nullptr;
    while (zusysEnumNext(e, &item) == ZUSYS_OK) items.push_back(item);
    EXPECT_EQ(item, nullptr);
    zusysReleaseEnum(e);
    return items;
}

// The fixture uses hex and decimal ids, a component written in capitals but referenced in lower
// case, and a ';' comment line. Dev1 and dev1 sit under different components, so name matching and
// component scoping can be checked apart. Dev2 leaves out serial and simulated so the defaults can
// be checked.
const char* kStore = R"(# store
[component taskio]
version = 2.1
[component TOVAR7314]

[device Dev1]
component = taskio
product_id = 0x9A11
serial = S1
simulated = yes
model = 7302

[device Dev2]
component = tovar7314
product_id = 40210
; comment
[device dev1]
component = tovar7314
product_id = 0x9D01
)";

class Store : public ::testing::Test {
protected:
    // Every call rewrites the same file name, and setenv with overwrite 1 replaces any earlier
    // value.
    void use(const std::string& text) {
        setenv("TOVAR_SYSCONFIG", writeFile("store.ini", text).c_str(), 1);
    }
    void SetUp() override {
        use(kStore);
        // The framework reads the file when it is created, so the file must be written first. On
        // failure the last-error text is printed.
        ASSERT_EQ(zusysInstantiateFramework2(1, 0, &fw_), ZUSYS_OK) << lastError();
    }
    void TearDown() override {
        zusysReleaseFramework(fw_);
        unsetenv("TOVAR_SYSCONFIG");
    }
    // A null name leaves the filter without a name property. If the search fails, e stays null and
    // the result is an empty list.
    std::vector<zusysItem*> find(const char* path, const char* name) {
        zusysFilter* filter = nullptr;
        EXPECT_EQ(zusysCreateFilter(fw_, &filter), ZUSYS_OK);
        if (name) {
            EXPECT_EQ(zusysFilterSetString(filter, ZUSYS_PROP_RESOURCE_NAME, name), ZUSYS_OK);
        }
        zusysEnum* e = nullptr;
        EXPECT_EQ(zusysFindHardware(fw_, path, ZUSYS_SEARCH_FILTERED, filter, &e), ZUSYS_OK)
            << lastError();
        zusysReleaseFilter(filter);
        return e ? drain(e) : std::vector<zusysItem*>{};
    }
    zusysFramework* fw_ = nullptr;
};

TEST_F(Store, DeviceFieldsAndDefaults) {
    // The filter "DEV1" finds Dev1 regardless of case, and the name is returned as written in the
    // file.
    auto items = find("//localhost/taskio", "DEV1");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(str(items[0], ZUSYS_PROP_RESOURCE_NAME), "Dev1");
    EXPECT_EQ(str(items[0], ZUSYS_PROP_COMPONENT_NAME), "taskio");
    EXPECT_EQ(str(items[0], ZUSYS_PROP_SERIAL_NUMBER), "S1");
    EXPECT_EQ(str(items[0], ZUSYS_PROP_MODEL), "7302");
    EXPECT_EQ(u32(items[0], ZUSYS_PROP_PRODUCT_ID), 0x9A11u);
    EXPECT_EQ(u32(items[0], ZUSYS_PROP_IS_SIMULATED), 1u);
    zusysReleaseItem(items[0]);

    // Dev2 has no serial or simulated line, so it reads back an empty serial and simulated 0.
    items = find("//localhost/tovar7314", "Dev2");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(u32(items[0], ZUSYS_PROP_PRODUCT_ID), 40210u);
    EXPECT_EQ(u32(items[0], ZUSYS_PROP_IS_SIMULATED), 0u);
    EXPECT_EQ(str(items[0], ZUSYS_PROP_SERIAL_NUMBER), "");
    // "Dev2" needs 5 bytes with its terminator, so a 2-byte buffer gives BUFFER_TOO_SMALL and
    // reports 5 in needed.
    char small[2];
    size_t needed = 0;
    EXPECT_EQ(zusysGetString(items[0], ZUSYS_PROP_RESOURCE_NAME, small, sizeof small, &needed),
              ZUSYS_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(needed, 5u);
    uint32_t v;
    // model is stored as a string, so reading it as a number is WRONG_TYPE rather than a
    // conversion. A property id that does not exist gives NO_PROPERTY.
    EXPECT_EQ(zusysGetU32(items[0], ZUSYS_PROP_MODEL, &v), ZUSYS_E_WRONG_TYPE);
    EXPECT_EQ(zusysGetU32(items[0], 0x1234, &v), ZUSYS_E_NO_PROPERTY);
    zusysReleaseItem(items[0]);
}

// An empty component list after the host searches every component, and a comma list searches
// several. An empty name filter matches nothing, and an unknown component finds nothing without
// failing. The search with no filter returns all three devices.
TEST_F(Store, SearchPathSelectsComponents) {
    struct Case {
        const char* path;
        const char* name;
        size_t count;
    } cases[] = {
        {"//localhost/taskio,tovar7314", "Dev1", 2},  // same name under two components
        {"//localhost/", "Dev1", 2},
        {"//localhost/tovar7314", "dev1", 1},
        {"//localhost/taskio", "Dev2", 0},
        {"//localhost/taskio,tovar7314", "", 0},
        {"//localhost/other", "Dev1", 0},
        {"//localhost/", nullptr, 3},
    };
    for (const Case& c : cases) {
        auto items = find(c.path, c.name);
        EXPECT_EQ(items.size(), c.count) << c.path << " " << (c.name ? c.name : "(no filter)");
        for (zusysItem* item : items) zusysReleaseItem(item);
    }
    // The machine's own host name works in place of localhost.
    auto items = find(("//" + platform::hostName() + "/taskio").c_str(), "Dev1");
    EXPECT_EQ(items.size(), 1u);
    for (zusysItem* item : items) zusysReleaseItem(item);

    zusysEnum* e = nullptr;
    // An unknown host fails the search, and 7 is rejected as a search mode.
    EXPECT_EQ(zusysFindHardware(fw_, "//elsewhere/taskio", ZUSYS_SEARCH_ALL, nullptr, &e),
              ZUSYS_E_UNKNOWN_SYSTEM);
    EXPECT_EQ(zusysFindHardware(fw_, "//localhost/", 7, nullptr, &e), ZUSYS_E_INVALID_ARG);
}

// Components come back in file order with names as written, so TOVAR7314 keeps its capitals, and
// with the version given in the file.
TEST_F(Store, ListsInstalledComponents) {
    zusysEnum* e = nullptr;
    ASSERT_EQ(zusysListComponents(fw_, "//localhost/", &e), ZUSYS_OK);
    auto items = drain(e);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(str(items[0], ZUSYS_PROP_COMPONENT_NAME), "taskio");
    EXPECT_EQ(str(items[0], ZUSYS_PROP_VERSION), "2.1");
    EXPECT_EQ(str(items[1], ZUSYS_PROP_COMPONENT_NAME), "TOVAR7314");
    for (zusysItem* item : items) zusysReleaseItem(item);
}

// The framework was created on kStore in SetUp, yet after the file is replaced the next query sees
// only the new component, without a new framework.
TEST_F(Store, QueriesReadTheCurrentFile) {
    use("[component taskio]\n");
    zusysEnum* e = nullptr;
    ASSERT_EQ(zusysListComponents(fw_, "//localhost/", &e), ZUSYS_OK);
    auto items = drain(e);
    EXPECT_EQ(items.size(), 1u);
    for (zusysItem* item : items) zusysReleaseItem(item);

    use("[device Dev1]\ncomponent = taskio\n");
    EXPECT_EQ(zusysListComponents(fw_, "//localhost/", &e), ZUSYS_E_CONFIG_MALFORMED);
    EXPECT_NE(lastError().find(":1: device 'Dev1' needs"), std::string::npos) << lastError();
}

TEST(StoreFile, MalformedFileNamesFileAndLine) {
    struct Case {
        const char* text;
        int line;
        const char* message;
    } cases[] = {
        {"[device Dev1\n", 1, "without closing ']'"},
        {"# c\n[machine X]\n", 2, "unknown section kind 'machine'"},
        {"[device]\n", 1, "needs a name"},
        {"product_id = 1\n", 1, "outside a section"},
        {"[device D]\ncomponent = taskio\nproduct_id 5\n", 3, "expected 'key = value'"},
        {"[device D]\ncomponent = taskio\nproduct_id = -1\n", 3, "not an unsigned 32-bit"},
        {"[device D]\ncomponent = taskio\nproduct_id = 0x100000000\n", 3, "not an unsigned"},
        {"[device D]\ncomponent = taskio\nproduct_id = 12ab\n", 3, "not an unsigned"},
        {"[device D]\ncomponent = a\nproduct_id = 1\nsimulated = maybe\n", 4, "simulated"},
        {"[device D]\ncomponent = a\ncomponent = b\n", 3, "given twice"},
        {"[device D]\ncomponent = a\nproduct_id = 1\ncolour = red\n", 4, "unknown device key"},
        {"\n\n[device D]\nproduct_id = 1\n[component c]\n", 3, "needs 'component'"},
        {"[component c]\n[component C]\n", 2, "listed twice"},
        {"[component c]\nsize = 1\n", 2, "unknown component key"},
    };
    for (const Case& c : cases) {
        std::string path = writeFile("bad.ini", c.text);
        setenv("TOVAR_SYSCONFIG", path.c_str(), 1);
        zusysFramework* fw = reinterpret_cast<zusysFramework*>(1);
        EXPECT_EQ(zusysInstantiateFramework2(1, 0, &fw), ZUSYS_E_CONFIG_MALFORMED) << c.text;
        EXPECT_EQ(fw, nullptr);
        std::string expected = path + ":" + std::to_string(c.line) + ": ";
        EXPECT_EQ(lastError().rfind(expected, 0), 0u) << lastError();
        EXPECT_NE(lastError().find(c.message), std::string::npos) << lastError();
    }
    // A missing file is CONFIG_NOT_FOUND, not malformed. Asking for framework version 2 gives
    // UNSUPPORTED_VERSION.
    setenv("TOVAR_SYSCONFIG", (::testing::TempDir() + "no_such_store.ini").c_str(), 1);
    zusysFramework* fw = nullptr;
    EXPECT_EQ(zusysInstantiateFramework2(1, 0, &fw), ZUSYS_E_CONFIG_NOT_FOUND);
    EXPECT_NE(lastError().find("no_such_store.ini: cannot open"), std::string::npos);
    EXPECT_EQ(zusysInstantiateFramework2(2, 0, &fw), ZUSYS_E_UNSUPPORTED_VERSION);
    unsetenv("TOVAR_SYSCONFIG");
}

// Files of hostile size and shape: the problem is still found at its line, and a
// directory or an empty path in place of the file is an error that says so.
TEST(StoreFile, HostileFiles) {
    std::string many;
    for (int i = 0; i < 20000; ++i) many += "[component c" + std::to_string(i) + "]\n";
    struct Case {
        std::string text;
        zusysResult result;
        std::string message;  // expected after "<path>"
    } cases[] = {
        {many + "[component C19999]\n", ZUSYS_E_CONFIG_MALFORMED,
         ":20001: component 'C19999' listed twice"},
        {many + "[component c20000]\n[device D]\ncomponent = c0\nproduct_id = 1\n", ZUSYS_OK, ""},
        {"[device D]\r\ncomponent = c\r\nproduct_id = 1\r\n\r\nx\r\n", ZUSYS_E_CONFIG_MALFORMED,
         ":5: expected 'key = value'"},
    };
    for (const Case& c : cases) {
        std::string path = writeFile("hostile.ini", c.text);
        setenv("TOVAR_SYSCONFIG", path.c_str(), 1);
        zusysFramework* fw = nullptr;
        EXPECT_EQ(zusysInstantiateFramework2(1, 0, &fw), c.result) << c.message;
        if (c.result == ZUSYS_OK)
            zusysReleaseFramework(fw);
        else
            EXPECT_EQ(lastError(), path + c.message);
    }
    // A directory, and a device without end (bounded at 64 MiB).
    for (const std::string& path : {::testing::TempDir(), std::string("/dev/zero")}) {
        // TempDir is a directory and /dev/zero never ends. Both give CONFIG_NOT_FOUND, and their
        // messages start with the path followed by ": cannot ".
        setenv("TOVAR_SYSCONFIG", path.c_str(), 1);
        zusysFramework* fw = reinterpret_cast<zusysFramework*>(1);
        EXPECT_EQ(zusysInstantiateFramework2(1, 0, &fw), ZUSYS_E_CONFIG_NOT_FOUND) << path;
        EXPECT_EQ(fw, nullptr);
        EXPECT_EQ(lastError().rfind(path + ": cannot ", 0), 0u) << lastError();  // open or read
    }
    unsetenv("TOVAR_SYSCONFIG");
}

// A query parses the file again whenever its bytes change, also when a rewrite
// keeps the size and lands within the file system's time granularity.
TEST_F(Store, EditsOfTheSameSizeAreSeen) {
    // Each text is rewritten in turn under the same file name. The third lacks ']' and must be
    // reported as malformed, and the others must replace the previous component.
    const char* const versions[] = {
        "[component aaaaaa]\n",
        "[component bbbbbb]\n",
        "[component cccccc\n",
        "[component dddddd]\n",
    };
    for (const char* text : versions) {
        use(text);
        zusysEnum* e = nullptr;
        // The malformed version produces no enumeration, so its loop pass only checks the error
        // text and moves on.
        const bool malformed = std::string(text).find(']') == std::string::npos;
        ASSERT_EQ(zusysListComponents(fw_, "//localhost/", &e),
                  malformed ? ZUSYS_E_CONFIG_MALFORMED : ZUSYS_OK)
            << text;
        if (malformed) {
            EXPECT_NE(lastError().find(":1: section header without closing ']'"),
                      std::string::npos);
            continue;
        }
        auto items = drain(e);
        ASSERT_EQ(items.size(), 1u);
        // substr(11, 6) takes the six letters after "[component ", for example "bbbbbb".
        EXPECT_EQ(str(items[0], ZUSYS_PROP_COMPONENT_NAME), std::string(text).substr(11, 6));
        for (zusysItem* item : items) zusysReleaseItem(item);
    }
}

// With the variable unset, the framework falls back to its own store. That store must list a
// simulated taskio Dev1 first and a simulated tovar7314 Dev2 second.
TEST(StoreFile, DefaultFileHasSimulatedDeviceOfEachFamily) {
    unsetenv("TOVAR_SYSCONFIG");
    zusysFramework* fw = nullptr;
    ASSERT_EQ(zusysInstantiateFramework2(1, 0, &fw), ZUSYS_OK) << lastError();
    zusysEnum* e = nullptr;
    ASSERT_EQ(zusysFindHardware(fw, "//localhost/", ZUSYS_SEARCH_ALL, nullptr, &e), ZUSYS_OK);
    auto items = drain(e);
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(str(items[0], ZUSYS_PROP_RESOURCE_NAME), "Dev1");
    EXPECT_EQ(str(items[0], ZUSYS_PROP_COMPONENT_NAME), "taskio");
    EXPECT_EQ(u32(items[0], ZUSYS_PROP_IS_SIMULATED), 1u);
    EXPECT_EQ(str(items[1], ZUSYS_PROP_RESOURCE_NAME), "Dev2");
    EXPECT_EQ(str(items[1], ZUSYS_PROP_COMPONENT_NAME), "tovar7314");
    EXPECT_EQ(u32(items[1], ZUSYS_PROP_IS_SIMULATED), 1u);
    for (zusysItem* item : items) zusysReleaseItem(item);
    zusysReleaseFramework(fw);
}

}  // namespace
