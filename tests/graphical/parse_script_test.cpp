// nTOVAR240::Tovar_parseScript through a private copy of the driver library,
// so that the back-end it finds beside itself is the test's choice: first
// none, then one without the parser or one with it. One test per process:
// a loaded back-end would answer for every later copy of the driver.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "TovarScript.hpp"
#include "platform/DynLib.h"

namespace {

namespace fs = std::filesystem;
using ParseScriptFn = decltype(&nTOVAR240::Tovar_parseScript);

constexpr long kLoaderError = -52005;

class ParseScript : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("graphical-parse-" + std::to_string(getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::copy_file(TEST_DRIVER, dir_ / "libTovar_64.so");
        driver_ = dlopen((dir_ / "libTovar_64.so").string().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(driver_, nullptr) << dlerror();
        parse_ = reinterpret_cast<ParseScriptFn>(dlsym(driver_, kSymbol));
        ASSERT_NE(parse_, nullptr) << dlerror();
    }

    // A library still loaded cannot be removed on every system: best effort.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path backEndPath() const { return dir_ / platform::libraryFileName("TovarPAL"); }
    void installBackEnd(const char* path) { fs::copy_file(path, backEndPath()); }

    long call(std::uint32_t value, const std::string& script, nTOVAR240::ScriptEntries& entries) {
        return parse_(value, script, entries);
    }

    // The export's mangled name; the back-ends are compiled from the header.
    static const char kSymbol[];

    fs::path dir_;
    void* driver_ = nullptr;
    ParseScriptFn parse_ = nullptr;
};

const char ParseScript::kSymbol[] =
    "_ZN9nTOVAR24017Tovar_parseScriptEjRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERSt6"
    "vectorISt4pairINS1_IwS2_IwESaIwEEES8_ISC_SaISC_EEESaISF_EE";

TEST_F(ParseScript, MissingBackEndIsRetriedAndResultsPassUnchanged) {
    nTOVAR240::ScriptEntries entries;
    EXPECT_EQ(call(7, "script", entries), kLoaderError);
    EXPECT_EQ(call(7, "script", entries), kLoaderError);

    installBackEnd(TEST_PARSE_BACKEND);  // the next call loads it
    struct Case {
        std::uint32_t value;
        long expected;
    };
    for (const Case& c : {Case{0xBFFA0011u, -1074135023L}, Case{7u, 7L}, Case{0u, 0L}}) {
        nTOVAR240::ScriptEntries out;
        EXPECT_EQ(call(c.value, "repeat 2 { generate wfm1 }", out), c.expected);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].first, L"script");
        EXPECT_EQ(out[0].second, std::vector<std::wstring>{L"repeat 2 { generate wfm1 }"});
    }
}

TEST_F(ParseScript, BackEndWithoutParserFailsAndStaysLoaded) {
    installBackEnd(TEST_PARSE_BACKEND_WITHOUT_PARSER);
    nTOVAR240::ScriptEntries entries;
    EXPECT_EQ(call(1, "", entries), kLoaderError);
    void* backEnd = dlopen(backEndPath().string().c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(backEnd, nullptr) << "the driver keeps the library it loaded";
    if (backEnd) dlclose(backEnd);
    EXPECT_EQ(call(1, "", entries), kLoaderError);
    EXPECT_TRUE(entries.empty());
}

}  // namespace
