// The driver's session object on a real engine session: the hidden
// attribute, lookup, per-session language and clean-up.

#include <gtest/gtest.h>

#include <memory>

#include "Tovar/frame/Families.h"
#include "Tovar/session/Lookup.h"
#include "Tovar/session/Session.h"
#include "miivi/IviWrapper.h"
#include "miivi/LanguageAccessor.h"
#include "zuerr/Exception.h"
#include "zuivi.h"

namespace {

constexpr ViAttr kSessionAttribute = 1104130;

struct EngineSession {
    EngineSession() { EXPECT_EQ(Ivi_SpecificDriverNew("Tovar", "Simulate=1", &vi), 0); }
    ~EngineSession() { Ivi_Dispose(vi); }
    ViSession vi = 0;
};

std::unique_ptr<Tovar::Session> attach(ViSession vi, uint32_t language, const char* name) {
    return std::make_unique<Tovar::Session>(std::make_unique<miivi::IviWrapper>(vi), language, 0,
                                            nullptr, name);
}

TEST(SessionObject, AttachedThroughTheHiddenAttribute) {
    EngineSession e;
    auto s = attach(e.vi, 0, "Dev1");

    ViAddr value = nullptr;
    ASSERT_EQ(Ivi_GetAttributeViAddr(e.vi, nullptr, kSessionAttribute, 0, &value), 0);
    EXPECT_EQ(value, static_cast<miivi::SessionBase*>(s.get()));
    char name[256] = {};
    ASSERT_EQ(Ivi_GetAttributeName(e.vi, kSessionAttribute, sizeof name, name), 0);
    EXPECT_STREQ(name, "TOVAR_ATTR_DVL_SESSION_PTR");

    miivi::IviWrapper w(e.vi);
    ASSERT_EQ(Tovar::findSession(w), s.get());
    EXPECT_EQ(Tovar::getSession(w).resourceName(), "Dev1");

    s.reset();  // destroying the object removes the attribute
    EXPECT_EQ(Tovar::findSession(w), nullptr);
    EXPECT_THROW(Tovar::getSession(w), zuerr::ExceptionBase);
}

TEST(SessionObject, LookupRejectsForeignAndDeadHandles) {
    EngineSession e;
    miivi::IviWrapper w(e.vi);
    EXPECT_EQ(Tovar::findSession(w), nullptr);  // no attribute
    ASSERT_EQ(Ivi_AddAttributeViAddr(e.vi, kSessionAttribute, "OTHER_NAME", nullptr, 0x18, nullptr,
                                     nullptr),
              0);
    EXPECT_EQ(Tovar::findSession(w), nullptr);  // another name

    miivi::IviWrapper zero(0), stale(0x7777);
    EXPECT_EQ(Tovar::findSession(zero), nullptr);
    EXPECT_EQ(Tovar::findSession(stale), nullptr);
    try {
        Tovar::getSession(stale);
        FAIL();
    } catch (const zuerr::ExceptionBase& ex) {
        EXPECT_EQ(ex.code(), static_cast<int32_t>(0xBFFA1190u));
        EXPECT_NE(std::string(ex.errorContext()).find("\"error_constant\":\"(-1074130544L)\""),
                  std::string::npos);
    }
}

// The lookup by handle answers a repeated lookup with one engine query; that
// query must still fail once the engine session is gone, also when it was
// disposed behind the driver's back, and once the object is detached.
TEST(SessionObject, HandleLookupFailsOnceTheEngineSessionIsGone) {
    auto expectInvalid = [](ViSession vi) {
        try {
            Tovar::getSession(vi);
            ADD_FAILURE() << "lookup of handle " << vi << " succeeded";
        } catch (const zuerr::ExceptionBase& ex) {
            EXPECT_EQ(ex.code(), static_cast<int32_t>(0xBFFA1190u));
        }
    };
    expectInvalid(0);
    expectInvalid(0x7777);

    EngineSession detached;
    auto s = attach(detached.vi, 0, "Dev1");
    EXPECT_EQ(&Tovar::getSession(detached.vi), s.get());
    EXPECT_EQ(&Tovar::getSession(detached.vi), s.get());  // the repeated lookup
    s->detach();
    expectInvalid(detached.vi);

    ViSession vi = 0;
    ASSERT_EQ(Ivi_SpecificDriverNew("Tovar", "Simulate=1", &vi), 0);
    auto t = attach(vi, 0, "Dev2");
    EXPECT_EQ(&Tovar::getSession(vi), t.get());
    EXPECT_EQ(&Tovar::getSession(vi), t.get());
    ASSERT_EQ(Ivi_Dispose(vi), 0);  // not through the driver: the object stays attached
    expectInvalid(vi);
}

TEST(SessionObject, EachSessionKeepsItsLanguage) {
    EngineSession french, german;
    auto a = attach(french.vi, 1, "A");
    auto b = attach(german.vi, 2, "B");
    miivi::LanguageAccessor& languages = dvlgen::languageAccessor(dvlgen::Family::Main);
    Tovar::handCodedLanguageAccessor().setDefaultLanguage(2);

    miivi::IviWrapper wa(french.vi), wb(german.vi), w0(0);
    EXPECT_EQ(languages.getLanguage(wa), 1u);
    EXPECT_EQ(languages.getLanguage(wb), 2u);
    EXPECT_EQ(languages.getLanguage(w0), 0u);  // the family default is not changed by opens
    EXPECT_EQ(Tovar::handCodedLanguageAccessor().getLanguage(w0), 2u);
}

TEST(SessionObject, FailedAttributeLeavesNothingBehind) {
    EngineSession e;
    // The attribute already exists under the driver's name: adding it again fails.
    ASSERT_EQ(Ivi_AddAttributeViAddr(e.vi, kSessionAttribute, "TOVAR_ATTR_DVL_SESSION_PTR", nullptr,
                                     0x18, nullptr, nullptr),
              0);
    EXPECT_THROW(attach(e.vi, 0, "X"), zuerr::ExceptionBase);
    EXPECT_EQ(Ivi_AttributeIsAvailable(e.vi, kSessionAttribute), VI_TRUE);
}

}  // namespace
