/*
 * Tests how a Tovar session is mapped to a plug-in key. The key can come from a simulated
 * DriverSetup model, from a resource name looked up in the device store, or from probing the
 * installed components; when none fits, the tests check the failure status and its JSON error
 * context. Each test first calls useStore, which writes an INI store to a temp file and points
 * TOVAR_SYSCONFIG at it, and only then builds a resolver. resolveWith pairs a fresh resolver with
 * a fake option source and a DriverSetup parser, and turns a thrown zuerr exception into an
 * Outcome that the tables of cases compare against. Further tests cover the product-id, model-name
 * and language tables, store failures, and a store that cannot be reached at startup.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Tovar/plugins/PluginResolver.h"
#include "Tovar/systemAPIHelper/SystemAPIHelper.h"
#include "Tovar/systemAPIHelper/sysapicpp.h"
#include "miivi/OptionStringInformation.h"
#include "zuerr/Exception.h"
#include "zuslid/DriverSetupParser.h"
#include "zuslid/FgenDriverSetupParser.h"

namespace {

using Tovar::PluginKey;

// The statuses expected when no plug-in fits and when a resource name matches more than one
// device.
const int32_t kNoPlugin = static_cast<int32_t>(0xBFFA0060u);
const int32_t kAmbiguous = static_cast<int32_t>(0xBFFA9175u);

// Supplies only the resource name and the simulate flag. The option string and DriverSetup stay
// empty, because the DriverSetup text reaches the resolver separately through the setup parser in
// resolveWith.
class FakeOptions final : public miivi::OptionStringInformationInterface {
public:
    FakeOptions(bool simulate, std::string resource)
        : simulate_(simulate), resource_(std::move(resource)) {}
    const std::string& getResourceName() const override { return resource_; }
    const std::string& getOptionString() const override { return options_; }
    bool isLogicalName() const override { return false; }
    bool isSimulate() const override { return simulate_; }
    std::string getDriverSetup() const override { return {}; }

private:
    bool simulate_;
    std::string resource_;
    std::string options_;
};

// A store with one device per line of `devices` ("name component product_id").
void useStore(const std::string& text) {
    // The process id and a call counter make each store file name distinct, for example
    // resolver_4242_3.ini for a process's third call. setenv replaces the previous path.
    static int n = 0;
    std::string path = ::testing::TempDir() + "resolver_" + std::to_string(getpid()) + "_" +
                       std::to_string(++n) + ".ini";
    std::ofstream(path) << text;
    setenv("TOVAR_SYSCONFIG", path.c_str(), 1);
}

// Twin and twin differ only in case and belong to different components. Foreign names a component
// that is not taskio or tovar7314. Odd has a product id that the cases expect no plug-in to claim.
const char* kDevices = R"(
[component taskio]
[component tovar7314]
[device Main]
component = taskio
product_id = 0x9B04D5D5
[device Harbor]
component = tovar7314
product_id = 0x9D12
[device Odd]
component = taskio
product_id = 0x1234
[device Twin]
component = taskio
product_id = 0x9A11
[device twin]
component = tovar7314
product_id = 0x9D01
[device Foreign]
component = elsewhere
product_id = 0x9A11
)";

// When ok is false, key is only filler, and status and context come from the exception.
struct Outcome {
    bool ok;
    PluginKey key;
    int32_t status;
    std::string context;
};

// Each call builds a new resolver. Only zuerr::ExceptionBase is turned into a failed Outcome; any
// other exception propagates and fails the test.
Outcome resolveWith(bool simulate, const char* resource, const char* driverSetup) {
    Tovar::PluginResolver resolver(&Tovar::systemAPIHelperFactory(), nullptr);
    FakeOptions options(simulate, resource);
    zuslid::DriverSetupParser parser;
    Tovar::FgenDriverSetupParser setup(driverSetup, parser);
    try {
        return {true, resolver.resolve(options, setup), 0, {}};
    } catch (const zuerr::ExceptionBase& e) {
        return {false, PluginKey::kMainPlugin, e.code(), e.errorContext()};
    }
}

TEST(Resolver, ChoosesByModelResourceOrStore) {
    useStore(kDevices);
    struct Case {
        bool simulate;
        const char* resource;
        const char* driverSetup;
        int key;  // -1: expect failure with status
        int32_t status;
    } cases[] = {
        // a simulated model never consults the store, whatever the resource names
        {true, "Harbor", "Model:7305", 0, 0},
        {true, "NotInStore", "Model:7311", 0, 0},
        {true, "", "Model:harbor rev b 325", 1, 0},
        {true, "", "Model:7314 (2CH)", 1, 0},
        {true, "", "Model:7312", -1, kNoPlugin},
        {true, "", "Model:7300", -1, kNoPlugin},
        // without a model a named device goes through the store
        {true, "Harbor", "", 1, 0},
        {true, "Harbor", "BoardType:PXI", 1, 0},
        // a real session ignores the DriverSetup model
        {false, "Harbor", "Model:7302", 1, 0},
        {false, "main", "", 0, 0},
        {false, "Odd", "", -1, kNoPlugin},
        {false, "Missing", "", -1, kNoPlugin},
        {false, "", "", -1, kNoPlugin},
        {false, "Twin", "", -1, kAmbiguous},
        {false, "Foreign", "", -1, kNoPlugin},
    };
    // The description joins the case's inputs with the error context, so a failing expectation
    // shows why resolution went the way it did.
    for (const Case& c : cases) {
        Outcome o = resolveWith(c.simulate, c.resource, c.driverSetup);
        std::string what = std::string(c.simulate ? "sim " : "real ") + c.resource + " / " +
                           c.driverSetup + " " + o.context;
        if (c.key >= 0) {
            EXPECT_TRUE(o.ok) << what;
            EXPECT_EQ(static_cast<int>(o.key), c.key) << what;
        } else {
            EXPECT_FALSE(o.ok) << what;
            EXPECT_EQ(o.status, c.status) << what;
        }
    }
}

TEST(Resolver, ErrorContexts) {
    useStore(kDevices);
    // A simulated model that no plug-in knows must name the model and list the valid ones.
    Outcome o = resolveWith(true, "", "Model:7312");
    EXPECT_NE(o.context.find("\"error_constant\":\"(((-2147483647L-1) + 0x3FFA0000L) + 0x60)\""),
              std::string::npos)
        << o.context;
    EXPECT_NE(o.context.find("PluginResolver"), std::string::npos) << o.context;
    EXPECT_NE(o.context.find("\"translator\":\"mxlator_Tovar\""), std::string::npos);
    // An unknown model is named, with the models there are.
    EXPECT_NE(o.context.find("\"usage\":\"kUsageTypeModel\",\"value\":\"7312\""), std::string::npos)
        << o.context;
    // The valid models appear as one comma-separated value, starting with 7301 and 7302 and
    // including "7314 (2CH)".
    EXPECT_NE(o.context.find("\"usage\":\"kUsageTypeValidValues\",\"value\":\"7301, 7302,"),
              std::string::npos)
        << o.context;
    EXPECT_NE(o.context.find("7314 (2CH)\""), std::string::npos) << o.context;

    o = resolveWith(false, "Missing", "");
    EXPECT_NE(o.context.find("\"usage\":\"kUsageTypeInvalidIdentifier\",\"value\":\"Missing\","
                             "\"value_type\":\"string\""),
              std::string::npos)
        << o.context;
    EXPECT_NE(o.context.find("SystemAPIHelper"), std::string::npos) << o.context;

    o = resolveWith(false, "", "");
    EXPECT_NE(o.context.find("\"usage\":\"kUsageTypeInvalidIdentifier\",\"value\":\"\""),
              std::string::npos)
        << o.context;

    // "TWIN" matches both Twin and twin because names are compared without regard to case, which
    // makes the lookup ambiguous.
    o = resolveWith(false, "TWIN", "");
    EXPECT_NE(o.context.find("\"error_constant\":\"zumxl::kErrorAmbiguousResourceName\""),
              std::string::npos)
        << o.context;
    EXPECT_NE(o.context.find("\"usage\":\"kUsageTypeRequestedDeviceName\",\"value\":\"TWIN\""),
              std::string::npos)
        << o.context;
}

// A store that cannot answer fails with 0xBFFA0000, and the store's message
// (file, line and problem) travels as a usage entry that the description shows.
TEST(Resolver, BrokenStoreNamesFileLineAndReason) {
    const std::string dir = ::testing::TempDir() + "resolver_" + std::to_string(getpid()) + "_dir";
    std::filesystem::create_directory(dir);
    struct Case {
        const char* text;     // null: the path names a directory; "": no file at all
        std::string message;  // expected after the path
    } cases[] = {
        {"[component taskio]\n[device Main]\ncomponent = taskio\nproduct_id = 12ab\n",
         ":4: product_id '12ab' is not an unsigned 32-bit number"},
        {"[device Main]\ncomponent = taskio\n",
         ":1: device 'Main' needs 'component' and 'product_id'"},
        {"", ": cannot open: "},
        {nullptr, ": cannot "},
    };
    for (const Case& c : cases) {
        std::string path = dir;
        // For a text case, useStore writes the file, and an empty text then deletes it so the path
        // names no file. For a null text, TOVAR_SYSCONFIG points at the directory itself.
        if (c.text != nullptr) {
            useStore(c.text);
            path = std::getenv("TOVAR_SYSCONFIG");
            if (*c.text == '\0') {
                std::remove(path.c_str());
            }
        } else {
            setenv("TOVAR_SYSCONFIG", dir.c_str(), 1);
        }
        // Both routes must report the same store error: a real session looks up the device "Main",
        // and a simulated session without a model probes the installed components.
        for (bool simulate : {false, true}) {  // through the device or the installed components
            Outcome o = resolveWith(simulate, simulate ? "" : "Main", "");
            EXPECT_FALSE(o.ok);
            EXPECT_EQ(o.status, static_cast<int32_t>(0xBFFA0000u)) << o.context;
            std::string jsonPath;  // as the context holds it: '\' escaped (Windows paths)
            // Each backslash is doubled to match the JSON-escaped value, so C:\t becomes C:\\t.
            // POSIX paths pass through unchanged.
            for (char ch : path) jsonPath += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
            const std::string entry =
                "\"usage\":\"kUsageTypeConfigurationStore\",\"value\":\"" + jsonPath + c.message;
            EXPECT_NE(o.context.find(entry), std::string::npos) << o.context;
            EXPECT_NE(o.context.find("\"translator\":\"mxlator_Tovar\""), std::string::npos);
        }
    }
    std::filesystem::remove(dir);
}

// A null resource name must throw with status 0xBFFA0058 and put its error constant in the
// context. "harbor" is then looked up across both comma-separated components and found as Harbor,
// whose product id is 0x9D12.
TEST(Resolver, NullResourceNameAndProductId) {
    useStore(kDevices);
    try {
        Tovar::SystemAPIHelper helper(nullptr, "taskio");
        ADD_FAILURE();
    } catch (const zuerr::ExceptionBase& e) {
        EXPECT_EQ(e.code(), static_cast<int32_t>(0xBFFA0058u));
        EXPECT_NE(std::string(e.errorContext())
                      .find("\"error_constant\":\"(((-2147483647L-1) + 0x3FFA0000L) + 0x58)\""),
                  std::string::npos);
    }
    Tovar::SystemAPIHelper helper("harbor", "taskio,tovar7314");
    EXPECT_EQ(helper.getProductId(), 0x9D12u);
}

TEST(Resolver, Tables) {
    Tovar::PluginResolver resolver(&Tovar::systemAPIHelperFactory(), nullptr);
    // The components are listed in the order taskio then tovar7314, and the second maps to the
    // Harbor key.
    EXPECT_EQ(resolver.componentNames(), "taskio,tovar7314");
    ASSERT_EQ(resolver.components().size(), 2u);
    EXPECT_EQ(resolver.components()[1].second, PluginKey::kHarborPlugin);

    struct IdCase {
        uint32_t id;
        int key;  // -1: neither set
    } ids[] = {{0x0A11, 0},     {0x0B22, 0}, {0x9A01, 0},  {0x9A02, 0},  {0x9A03, -1},
               {0x9A10, -1},    {0x9A14, 0}, {0x9A15, -1}, {0x9A42, 0},  {0x9B03D5D5, -1},
               {0x9C01D5D5, 0}, {0x9D01, 1}, {0x9D03, -1}, {0x9D20, -1}, {0x9D26, 1},
               {0x9D27, -1},    {0, -1}};
    for (const IdCase& c : ids) {
        bool main = Tovar::isMainPluginProductId(c.id);
        bool harbor = Tovar::isHarborPluginProductId(c.id);
        // No id may belong to both plug-ins. The expected key is 0 for main, 1 for Harbor and -1
        // for neither.
        EXPECT_FALSE(main && harbor) << std::hex << c.id;
        EXPECT_EQ(main ? 0 : harbor ? 1 : -1, c.key) << std::hex << c.id;
    }
    // Model names match without regard to case. "7313" without a channel suffix gives 0, the
    // result for no match.
    EXPECT_EQ(Tovar::productIdFromModelName("HARBOR REV A 160"), 0x9D02u);
    EXPECT_EQ(Tovar::productIdFromModelName("7313 (1ch)"), 0x9D23u);
    EXPECT_EQ(Tovar::productIdFromModelName("7313"), 0u);

    struct LanguageCase {
        const char* code;
        int index;
    } languages[] = {{"en", 0}, {"FR", 1},  {"De", 2}, {"JP", 3},      {"ko", 4},
                     {"ch", 5}, {"ja", -1}, {"", -1},  {"english", -1}};
    for (const LanguageCase& c : languages)
        EXPECT_EQ(Tovar::languageIndexOfCode(c.code), c.index) << c.code;
}

// Probing: the store lists the components; a component counts only when its
// plug-in library loads. The test's library path holds both test plug-ins.
TEST(Resolver, InstalledComponentsProbe) {
    // Component names match without regard to case, as "TASKIO" shows. When both components are
    // listed, taskio wins whichever comes first in the store. An empty or unknown component list
    // gives kNoPlugin.
    struct Case {
        const char* components;
        int key;
    } cases[] = {
        {"", -1},
        {"[component TASKIO]\n", 0},
        {"[component tovar7314]\n", 1},
        {"[component tovar7314]\n[component taskio]\n", 0},
        {"[component other]\n", -1},
    };
    for (const Case& c : cases) {
        useStore(c.components);
        Outcome o = resolveWith(true, "", "");
        if (c.key < 0) {
            EXPECT_FALSE(o.ok) << c.components;
            EXPECT_EQ(o.status, kNoPlugin);
        } else {
            EXPECT_TRUE(o.ok) << c.components << o.context;
            EXPECT_EQ(static_cast<int>(o.key), c.key) << c.components;
        }
    }
}

// Without the plug-in libraries on the search path nothing is loadable.
TEST(ResolverNoLibraries, InstalledButNotLoadable) {
    useStore("[component taskio]\n[component tovar7314]\n");
    // Both components are listed, but neither library can be loaded, so resolution must still
    // report kNoPlugin.
    Outcome o = resolveWith(true, "", "");
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.status, kNoPlugin);
}

// Run in a process of its own: the store connection is made once per process.
TEST(StoreStartup, FailsEveryLookupAndRetries) {
    // The store path names no file. Both loop passes must fail, so an earlier failure is not
    // turned into a later success. The error here is a sysapicpp::HResultException, not a
    // zuerr::ExceptionBase, and the dynamic_cast checks that.
    setenv("TOVAR_SYSCONFIG", (::testing::TempDir() + "no_such_store.ini").c_str(), 1);
    for (int i = 0; i < 2; ++i) {
        Tovar::PluginResolver resolver(&Tovar::systemAPIHelperFactory(), nullptr);
        try {
            resolver.resolveByResource("Main");
            ADD_FAILURE();
        } catch (const sysapicpp::HResultException& e) {
            EXPECT_LT(e.result(), 0);
            std::string what = e.what();
            EXPECT_NE(what.find("\"component\":\"Tovar\""), std::string::npos) << what;
            EXPECT_NE(what.find("no_such_store.ini: cannot open"), std::string::npos) << what;
            EXPECT_NE(e.message().find("no_such_store.ini: cannot open"), std::string::npos);
            EXPECT_EQ(dynamic_cast<const zuerr::ExceptionBase*>(&e), nullptr);
        }
        EXPECT_THROW(resolver.resolveByInstalledComponents(), sysapicpp::HResultException);
    }
    // Once the store exists, a new resolver finds Main, so the store connection is attempted again
    // after the failures.
    useStore(kDevices);
    Tovar::PluginResolver resolver(&Tovar::systemAPIHelperFactory(), nullptr);
    EXPECT_EQ(resolver.resolveByResource("Main"), PluginKey::kMainPlugin);
}

}  // namespace
