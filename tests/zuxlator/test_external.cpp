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

const std::string kContext = "{\"translator\":\"ext_Test\",\"translator_info\":{\"ordered_data\":[]}}";

TEST(ExternalXlator, ServesTranslatorsOfOtherNames) {
    SystemDir dir(EXTERNAL_XLATOR_DIR);
    Result result;
    std::string text;
    translate(-7, kContext, 2, 0x3, text, result);
    EXPECT_EQ(result.code, 0) << result.context;
    EXPECT_EQ(text, "external -7 2\n\nFrom: outside");

    Session session;
    Result status;
    XlatorInterface* x = session.getXlator("ext_Test", status);
    ASSERT_NE(x, nullptr) << status.context;
    EXPECT_EQ(session.getXlator("ext_Test", status), x);
    EXPECT_EQ(session.getXlator("other", status), nullptr);
    EXPECT_EQ(status.code, -52006);
}

TEST(ExternalXlator, MissingLibraryFailsAndFallsBackToBareStatus) {
    SystemDir dir("/nonexistent-system-dir");
    Session session;
    Result status;
    EXPECT_EQ(session.getXlator("ext_Test", status), nullptr);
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

}  // namespace
