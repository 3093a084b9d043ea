// The Lua translator: embedded scripts, dictionaries and native modules.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "zuerr/Json.h"
#include "zuxlator/LuaXlator.h"
#include "zuxlator/TestSupport.h"

using namespace zuxlator;

namespace {

// Lets unique_ptr release a translator through its own destroy entry.
struct XlatorDeleter {
    void operator()(XlatorInterface* x) const { x->destroy(x); }
};
using XlatorPtr = std::unique_ptr<XlatorInterface, XlatorDeleter>;

// A null result leaves the reason in status.
XlatorPtr makeXlator(Result& status) {
    return XlatorPtr(createLuaXlator(kTovarXlatorName, kTovarRegistrationInfo, &status));
}

// Runs a Lua chunk in the translator's state and returns its string result
// ("nil" for nil, "error: ..." on failure).
std::string run(XlatorInterface* x, const std::string& chunk) {
    // The state belongs to the translator and persists between calls. On a load or call error the
    // message is the value on top of the stack.
    lua_State* L = lua::stateOf(x);
    std::string out;
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0)
        out = std::string("error: ") + lua_tostring(L, -1);
    else if (lua_isnil(L, -1))
        out = "nil";
    else
        out = lua_tostring(L, -1);
    // Emptying the stack keeps results from piling up across chunks run in the same state.
    lua_settop(L, 0);
    return out;
}

// Allocates through heapAllocate, so the text is released with free. A null result becomes
// "<null>" so tests can compare it as a string.
std::string staticDesc(XlatorInterface* x, int32_t code, uint32_t language, Result& status) {
    char* text = x->getStaticDesc(x, code, language, heapAllocate, nullptr, &status);
    std::string s = text ? text : "<null>";
    std::free(text);
    return s;
}

// Dictionary modules return text in their language's code page, not UTF-8. German and French hold
// single 1252 bytes and Japanese holds cp932 bytes until mbsToUtf8 converts them. An atat_ key
// present in English is nil in French, and requiring the Korean dictionary raises an error.
TEST(LuaXlator, DictionariesAndTheirEncodings) {
    Result status;
    XlatorPtr x = makeXlator(status);
    ASSERT_TRUE(x) << status.context;
    struct Case {
        const char* chunk;
        std::string expected;
    } cases[] = {
        {"return require('commonTerms_eng').getString('kAuxTermItemSeparator')", ", "},
        {"return require('commonTerms_eng').getString('atat_kUsageTypeConfigurationListName')",
         "Configuration List Name"},
        {"return require('commonTerms_fra').getString('atat_kUsageTypeConfigurationListName')",
         "nil"},
        {"return require('commonTerms_deu').getString('kUsageTypeDevice')", "Ger\xE4t"},
        {"return require('commonTerms_fra').getString('kUsageTypeDevice')", "P\xE9riph\xE9rique"},
        {"return require('commonTerms_jpn').getString('kUsageTypeResourceName')",
         zuxtest::cp932("リソース名")},
        {"return zuxlatorluautils.mbsToUtf8(3, "
         "require('commonTerms_jpn').getString('kUsageTypeResourceName'))",
         "リソース名"},
        {"return zuxlatorluautils.mbsToUtf8(2, "
         "require('commonTerms_deu').getString('kUsageTypeInvalidIdentifier'))",
         "Ungültiger Bezeichner"},
        {"return type(require('commonTerms_kor'))", "error: "},
    };
    for (const Case& c : cases) {
        std::string got = run(x.get(), c.chunk);
        // Only the prefix is checked, since the rest of the message is Lua's own.
        if (c.expected == "error: ")
            EXPECT_EQ(got.rfind("error: ", 0), 0u) << c.chunk;
        else
            EXPECT_EQ(got, c.expected) << c.chunk;
    }
}

// Both package search paths are empty, so require finds only modules already registered in the
// state. The setup's globals, the mxlator module, lfs, the JSON libraries and stdint are in place.
// stdint parses 64-bit values from strings, including the full unsigned range, and raises the
// messages shown for bad strings and tables.
TEST(LuaXlator, EnvironmentAfterSetup) {
    Result status;
    XlatorPtr x = makeXlator(status);
    ASSERT_TRUE(x) << status.context;
    struct Case {
        const char* chunk;
        const char* expected;
    } cases[] = {
        {"return package.path .. '|' .. package.cpath", "|"},
        {"return zuxlatorlua_name", "mxlator_Tovar"},
        {"return zuxlatorlua_settings.driverName", "Tovar"},
        {"return tostring(zuxlatorlua_xlator == require('mxlator'))", "true"},
        {"return table.concat(require('mxlator').ThreeLetterLngStrings, ',')",
         "eng,fra,deu,jpn,kor,chs"},
        {"return require('zumxl_utilities').convertLangShortToLong('zzz')", "Zzzzzzz"},
        {"return tostring(require('zumxl_utilities').convertLangLongToShort('Zzzzzzz'))", "nil"},
        {"return tostring(require('zumxl_defaultAttrTable').getAttribute('0010D902'))", "nil"},
        {"return tostring(zumxl_unmapErrorCode(-1074135023))", "-1074135023"},
        {"return type(lfs.attributes) .. type(cjson.encode) .. type(require('json').decode) .. "
         "type(require('util'))",
         "functionfunctionfunctiontable"},
        {"return zuxlatorluautils.convertLangToDir(5)", "ChineseS"},
        {"return tostring(stdint.i64('-5') * stdint.i64(3))", "-15"},
        {"return tostring(stdint.u64('18446744073709551615'))", "18446744073709551615"},
        {"return stdint.i64(255):hexstring()", "ff"},
        {"return tostring(stdint.i64(2) < stdint.i64(3))", "true"},
        {"return select(2, pcall(stdint.u64, 'abc'))", "Unable to parse a number out of \"abc\""},
        {"return select(2, pcall(stdint.i64, {}))",
         "i64 constructor arg must be a number or a string"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(x.get(), c.chunk), c.expected) << c.chunk;
}

// Only the json1 format is accepted; json2 gives null and -52029. With json1, comment items are
// dropped. A usage item takes its key from the German dictionary for language 2, and its numbers
// become eight-digit hex, so 1250001 shows as 0x001312D1. The debug array lists component, file
// and line, then the remaining members as rest_of_input_json.
TEST(LuaXlator, DynamicDescriptionFormatAndItems) {
    Result status;
    XlatorPtr x = makeXlator(status);
    ASSERT_TRUE(x) << status.context;

    char* text = x->getDynamicDesc(x.get(), "{}", 0, "json2", heapAllocate, nullptr, &status);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(status.code, -52029);

    status.clear();
    std::string context = zuxtest::tovarContext(
        "c",
        "{\"type\":\"comment\",\"comment\":\"ignored\"},"
        "{\"type\":\"usage\",\"usage\":\"kUsageTypeConflictingAttr\",\"value\":[1250001,1150108]}");
    text = x->getDynamicDesc(x.get(), context.c_str(), 2, "json1", heapAllocate, nullptr, &status);
    ASSERT_NE(text, nullptr) << status.context;
    // Member order of the encoder is unspecified: compare the decoded items.
    ASSERT_NE(zuerr::endOf(text), nullptr) << text;
    auto str = [](const char* v) {
        std::string s;
        zuerr::readString(v, s);
        return s;
    };
    // Flattens each item to type|key| followed by a string value, or by each array element with a
    // ';' after it, so a whole array compares as one string.
    auto items = [&](const char* name) {
        std::vector<std::string> out;
        for (const char* item : zuerr::arrayElements(zuerr::findMember(text, name))) {
            std::string line = str(zuerr::findMember(item, "type")) + "|" +
                               str(zuerr::findMember(item, "key")) + "|";
            const char* value = zuerr::findMember(item, "value");
            if (*value == '"') line += str(value);
            for (const char* e : zuerr::arrayElements(value)) line += str(e) + ";";
            out.push_back(line);
        }
        return out;
    };
    EXPECT_EQ(
        items("dynamic"),
        std::vector<std::string>({"usage|In Konflikt stehendes Attribut|0x001312D1;0x00118C9C;"}));
    EXPECT_EQ(items("debug"),
              std::vector<std::string>({"usage|Component|Tovar",
                                        "usage|File|src/Tovar/frame/Frame.cpp", "usage|Line|120",
                                        "usage|rest_of_input_json|{\"error_constant\":\"c\","
                                        "\"translator\":\"mxlator_Tovar\"}"}));
    // The text came from heapAllocate, so free releases it.
    std::free(text);
    EXPECT_EQ(status.code, 0);
}

// The native object reader must build exactly the tables cjson builds (the members of a
// re-encoded table come out in the same order), and leave to cjson what it cannot.
TEST(LuaXlator, NativeObjectReaderMatchesCjson) {
    Result status;
    XlatorPtr x = makeXlator(status);
    ASSERT_TRUE(x) << status.context;
    const char* same[] = {
        R"({})",
        R"( {"a":1} )",
        R"({"error_constant":"c","file":"a/b.cpp","line":120,"component":"Tovar","translator":"t",)"
        R"("code":-1074135024,"x":[1,"2",true,false,null,{},[]],"y":{"z":{"w":[[-0,0]]}}})",
        R"({"k":"q\"\\\/\b\f\n\r\t\u0041\u00e9\u20ac\u0000end","dup":1,"dup":2,"e":"","n":123456789012345})",
        R"({"nested_error":[{"code":1,"translator":"t","translator_info":{"ordered_data":[]}}]})",
        R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9,"j":10,"k":11,"l":12,"m":13})",
    };
    // Both chunks read the global text set just before them.
    for (const char* text : same) {
        lua_State* L = lua::stateOf(x.get());
        lua_pushstring(L, text);
        lua_setglobal(L, "text");
        EXPECT_EQ(run(x.get(),
                      "local t = zuxlatorluautils.decodeObject(text, 'y') "
                      "return t and cjson.encode(t) or 'declined'"),
                  run(x.get(), "return cjson.encode(cjson.decode(text))"))
            << text;
    }
    // The sized subtree reads the same, member for member.
    EXPECT_EQ(
        run(x.get(),
            "local t = zuxlatorluautils.decodeObject('{\"i\":{\"o\":[{\"a\":1,\"b\":\"x\"},2]}}',"
            " 'i') return t.i.o[1].a .. t.i.o[1].b .. t.i.o[2] .. #t.i.o"),
        "1x22");
    // Declined: tops that are not objects, fractions, exponents, leading zeros, 16-digit integers,
    // surrogate escapes, a trailing comma or trailing text, a raw tab in a string and a broken
    // literal. Each must give nil rather than a partial table.
    const char* declined[] = {
        R"([1])",
        R"("s")",
        R"({"a":1.5})",
        R"({"a":1e3})",
        R"({"a":0123})",
        R"({"a":1234567890123456})",
        R"({"a":"\ud83d\ude00"})",
        R"({"a":"\udc00"})",
        R"({"a":1,})",
        R"({"a":1} x)",
        R"({"a":"tab	in"})",
        R"({"a":tru})",
    };
    for (const char* text : declined) {
        lua_State* L = lua::stateOf(x.get());
        lua_pushstring(L, text);
        lua_setglobal(L, "text");
        EXPECT_EQ(run(x.get(), "return zuxlatorluautils.decodeObject(text)"), "nil") << text;
    }
}

// Language 1 gives the French text. Language 4 has no file for this code, so the English text
// comes back. Language 3 returns UTF-8 text. A language beyond the table fails only at the final
// conversion, with -52003 and the lua api named.
TEST(LuaXlator, StaticDescriptionSearchAndInvalidLanguage) {
    Result status;
    XlatorPtr x = makeXlator(status);
    ASSERT_TRUE(x) << status.context;
    EXPECT_EQ(staticDesc(x.get(), int32_t(0xBFFA2005), 1, status),
              "Longueur de forme d'onde non valide.");
    EXPECT_EQ(staticDesc(x.get(), int32_t(0xBFFA2005), 4, status), "Invalid waveform length.");
    EXPECT_EQ(staticDesc(x.get(), int32_t(0xBFFA0056), 3, status), "メモリが不足しています。");
    EXPECT_EQ(status.code, 0) << status.context;

    // Found in the English files, but the final conversion rejects language 9.
    EXPECT_EQ(staticDesc(x.get(), int32_t(0xBFFA2005), 9, status), "<null>");
    EXPECT_EQ(status.code, -52003);
    EXPECT_NE(status.context.find("\"debug\":\"failed to get static desc\""), std::string::npos)
        << status.context;
    EXPECT_NE(status.context.find("invalid language"), std::string::npos) << status.context;
    EXPECT_NE(status.context.find("\"api\":\"lua\""), std::string::npos) << status.context;
}

// createLuaXlatorWith takes the script table as given. The test copies the built-in one, swaps
// zumxl_utilities for source that does not compile, and appends a source module that does.
// Creation then fails with -52003. Stderr names only the broken script, with no second ERROR line,
// so the other scripts loaded without complaint.
TEST(LuaXlator, ScriptThatFailsToCompileIsReportedAndOthersStillRegister) {
    size_t count = 0;
    const lua::EmbeddedScript* builtIn = lua::embeddedScripts(count);
    std::vector<lua::EmbeddedScript> scripts(builtIn, builtIn + count);
    // Subtracting one leaves out the terminator, so the length is that of the source text.
    const char broken[] = "local = 1";
    const char extra[] = "return { answer = 42 }";
    for (auto& s : scripts)
        if (std::string(s.module) == "zumxl_utilities")
            s = {"zumxl_utilities.lua", "zumxl_utilities", broken, sizeof broken - 1};
    scripts.push_back({"extra.lua", "extra", extra, sizeof extra - 1});

    Result status;
    testing::internal::CaptureStderr();
    XlatorInterface* x = lua::createLuaXlatorWith(kTovarXlatorName, kTovarRegistrationInfo,
                                                  scripts.data(), scripts.size(), &status);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(x, nullptr);
    EXPECT_EQ(status.code, -52003);
    EXPECT_NE(status.context.find("failed to add embedded modules to preload table"),
              std::string::npos);
    EXPECT_EQ(err.rfind("ERROR: Failed to load \"zumxl_utilities.lua\": ", 0), 0u) << err;
    EXPECT_EQ(err.find("ERROR", 1), std::string::npos) << err;

    // Source scripts that compile are registered next to the bytecode ones.
    scripts.erase(scripts.begin() + 8);
    // Puts back the built-in entry at index 8, where zumxl_utilities sits, while the appended
    // extra module stays.
    scripts.insert(scripts.begin() + 8, builtIn[8]);
    status.clear();
    x = lua::createLuaXlatorWith(kTovarXlatorName, kTovarRegistrationInfo, scripts.data(),
                                 scripts.size(), &status);
    ASSERT_NE(x, nullptr) << status.context;
    // x is a raw pointer here, so it is destroyed by hand once the check is done.
    EXPECT_EQ(run(x, "return tostring(require('extra').answer)"), "42");
    x->destroy(x);
}

// Naming a module that cannot be found as zuxlatorlua_xlator makes environment setup fail. The
// context carries the registration name given.
TEST(LuaXlator, SetupFailureNamesTheRegistration) {
    Result status;
    XlatorInterface* x =
        createLuaXlator("broken", "{\"zuxlatorlua_xlator\":\"no_such_module\"}", &status);
    EXPECT_EQ(x, nullptr);
    EXPECT_EQ(status.code, -52003);
    EXPECT_NE(status.context.find("\"debug\":\"lua setupEnv failed\""), std::string::npos)
        << status.context;
    EXPECT_NE(status.context.find("\"name\":\"broken\""), std::string::npos) << status.context;
}

}  // namespace

// A translator's state is reused from one translation to the next; a global assigned
// during one run (by a script, or here a chunk) is gone at the next, while the modules
// and the setup's globals stay.
TEST(LuaXlator, EachRunStartsWithFreshGlobals) {
    Result status;
    XlatorPtr x = makeXlator(status);
    ASSERT_TRUE(x) << status.context;
    // Assignments in a chunk, including overwriting a setup global, last until the next
    // translation.
    EXPECT_EQ(run(x.get(), "leaked = 'yes'; zuxlatorlua_name = 'changed'; return leaked"), "yes");
    EXPECT_EQ(run(x.get(), "return leaked"), "yes");  // same run: no translation in between
    // Any translation, here a static description, restores the globals between the chunks before
    // and after it.
    EXPECT_EQ(
        staticDesc(x.get(), static_cast<int32_t>(0xBFFA0010), 0, status).rfind("Invalid value", 0),
        0u)
        << status.context;
    EXPECT_EQ(run(x.get(), "return leaked"), "nil");
    // The setup's global is back to its original value despite the overwrite.
    EXPECT_EQ(run(x.get(), "return zuxlatorlua_name"), kTovarXlatorName);
    EXPECT_EQ(run(x.get(), "return type(require('cjson').encode)"), "function");
    // Modules already loaded stay in package.loaded across the reset.
    EXPECT_EQ(run(x.get(), "return type(package.loaded.mxlator)"), "table");
}
