// Translators from the external translator library in the system directory.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "zuxlator/Manager.h"

using namespace zuxlator;

namespace {

// Points the system directory elsewhere for one test.
class SystemDir {
public:
    // Saves any existing value so the destructor can restore it, or unset the variable if there
    // was none.
    explicit SystemDir(const char* dir) {
        if (const char* old = std::getenv("TOVAR_SYSTEM_DIR")) old_ = old;
        setenv("TOVAR_SYSTEM_DIR", dir, 1);
    }
    ~SystemDir() {
        if (old_)
            setenv("TOVAR_SYSTEM_DIR", old_->c_str(), 1);
        else
            unsetenv("TOVAR_SYSTEM_DIR");
    }

private:
    std::optional<std::string> old_;
};

// The context names ext_Test, so serving it needs the external library from the system directory.
const std::string kContext =
    "{\"translator\":\"ext_Test\",\"translator_info\":{\"ordered_data\":[]}}";

TEST(ExternalXlator, ServesTranslatorsOfOtherNames) {
    SystemDir dir(EXTERNAL_XLATOR_DIR);
    Result result;
    std::string text;
    // Mask 0x3 asks for both descriptions, as the expected text shows: the static line, a blank
    // line, then each usage item as key: value.
    translate(-7, kContext, 2, 0x3, text, result);
    EXPECT_EQ(result.code, 0) << result.context;
    EXPECT_EQ(text, "external -7 2\n\nFrom: outside");

    Session session;
    Result status;
    XlatorInterface* x = session.getXlator("ext_Test", status);
    ASSERT_NE(x, nullptr) << status.context;
    // A second request returns the same cached interface rather than a new one.
    EXPECT_EQ(session.getXlator("ext_Test", status), x);
    // A name the library refuses gives null, and the library's own -52006 reaches status.
    EXPECT_EQ(session.getXlator("other", status), nullptr);
    EXPECT_EQ(status.code, -52006);
}

TEST(ExternalXlator, MissingLibraryFailsAndFallsBackToBareStatus) {
    SystemDir dir("/nonexistent-system-dir");
    Session session;
    Result status;
    EXPECT_EQ(session.getXlator("ext_Test", status), nullptr);
    // A library that cannot be loaded gives -52005, with the dlfcn api named in the context.
    EXPECT_EQ(status.code, -52005);
    EXPECT_NE(status.context.find("\"api\":\"dlfcn\""), std::string::npos) << status.context;
    // The load failure is kept and returned again without a second attempt.
    Result again;
    EXPECT_EQ(session.getXlator("ext_Other", again), nullptr);
    EXPECT_EQ(again.context, status.context);

    // mxlate retries with a bare status, which the default translator describes.
    Result result;
    std::string text;
    translate(int32_t(0xBFFA0011), kContext, 0, 0x3, text, result);
    EXPECT_EQ(result.code, 0) << result.context;
    EXPECT_EQ(text, "Function or method not supported.");
}

// Each case embeds its dynamic array in a context that ext_Echo hands back, so the manager renders
// the test's own items. Usage items show as key: values joined by ", ". Elaborations show as the
// bare value with no separator. Items with an empty key or no value add only what they have. Items
// that are not objects, or whose value is not a string or an array of strings, give -52005 with
// the debug text shown.
TEST(ExternalXlator, RenderingOfDynamicItems) {
    SystemDir dir(EXTERNAL_XLATOR_DIR);
    struct Case {
        const char* dynamic;  // "dynamic" member of the context, echoed back as the description
        const char* text;
        int32_t status;
        const char* debug;
    } cases[] = {
        {"[{\"type\":\"usage\",\"key\":\"K\",\"value\":[\"a\",\"b\"]},{\"type\":\"elaboration\","
         "\"value\":\"E\"}]",
         "K: a, bE", 0, nullptr},
        {"{}", "", 0, nullptr},
        {"[{\"key\":\"\",\"value\":\"no key\"},{\"type\":\"empty\"}]", "no key", 0, nullptr},
        {"[1]", "", -52005, "json1 dynamic object invalid. each array item must be an object"},
        {"[{\"value\":[1]}]", "", -52005, "json1 dynamic object invalid. value can only be string"},
        {"[{\"value\":true}]", "", -52005,
         "json1 dynamic object invalid. something's wrong with value item"},
    };
    for (const Case& c : cases) {
        std::string context =
            std::string("{\"translator\":\"ext_Echo\",\"dynamic\":") + c.dynamic + "}";
        Result result;
        std::string text;
        // Mask 0x2 asks for the dynamic text only, so no static line appears in the successful
        // cases.
        translate(-7, context, 0, 0x2, text, result);
        EXPECT_EQ(result.code, c.status) << c.dynamic << " " << result.context;
        if (c.status == 0) {
            EXPECT_EQ(text, c.text) << c.dynamic;
        } else {
            EXPECT_NE(result.context.find(c.debug), std::string::npos) << result.context;
            // With the static description asked for, the translation falls back to it.
            Result fallback;
            translate(-7, context, 0, 0x3, text, fallback);
            EXPECT_EQ(fallback.code, 0) << fallback.context;
            // Only the static line is left, with no blank line and no items after it.
            EXPECT_EQ(text, "external -7 0");
        }
    }
}

// The default translator has no dynamic description, so getDynamicDesc returns false and sets
// -52006 naming that translator.
TEST(Manager, TranslatorWithoutDynamicDescription) {
    Session session;
    Result status;
    std::string desc;
    EXPECT_FALSE(getDynamicDesc(session, kDefaultXlatorName, "{}", 0, desc, status));
    EXPECT_EQ(status.code, -52006);
    EXPECT_NE(status.context.find("{\"debug\":\"xlator doesn't support getDynamicDesc\","
                                  "\"xlatorName\":\"zuxlator_default\"}"),
              std::string::npos)
        << status.context;
}

}  // namespace
