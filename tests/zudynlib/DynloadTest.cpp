/*
 * Tests the zudynlib loader with a fixture library built for it: a load and call that succeed, the
 * JSON error record written into zuerr::Status when a library or symbol is missing, and how an
 * error or warning already held in the status affects the loader. str reads one string member of a
 * JSON object in the status text, returning an empty string if readString leaves it unset.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/DynLib.h"
#include "zudynlib/dynload.h"
#include "zuerr/Json.h"

using zuerr::Status;

namespace {

// FIXTURE_DIR comes from the build and names the directory holding the fixture library.
const std::string kFixture = std::string(FIXTURE_DIR) + "/dynlibfixture.dll";

std::string str(const char* object, const char* key) {
    std::string s;
    zuerr::readString(zuerr::findMember(object, key), s);
    return s;
}

}  // namespace

TEST(Dynload, LoadsMappedNameAndFindsSymbol) {
    Status status;
    zudynlib::Handle h = zudynlib::load(kFixture.c_str(), status);
    ASSERT_NE(h, nullptr) << status.context();
    auto fn = zudynlib::getFunction<int (*)()>(h, "zudynlib_fixture_answer", status);
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(), 42);
    // Success leaves the status code at 0 with no text.
    EXPECT_EQ(status.code(), 0);
    EXPECT_EQ(status.text(), nullptr);
    zudynlib::unload(h);
}

TEST(Dynload, FailureTags) {
    struct Case {
        bool symbol;
        const char* name;
        const char* member;
    } cases[] = {
        {false, "/nonexistent/dir/NoSuchLib.dll", "path"},
        {true, "no_such_symbol", "zudynlib_symbol"},
    };
    Status ok;
    zudynlib::Handle lib = zudynlib::load(kFixture.c_str(), ok);
    ASSERT_NE(lib, nullptr);
    for (const Case& c : cases) {
        Status status;
        // Both failures share one record shape; only the member naming the library path or the
        // symbol differs.
        void* r =
            c.symbol ? zudynlib::getSymbol(lib, c.name, status) : zudynlib::load(c.name, status);
        EXPECT_EQ(r, nullptr);
        EXPECT_EQ(status.code(), -52005);
        const char* t = status.text();
        ASSERT_NE(zuerr::endOf(t), nullptr);
        EXPECT_EQ(str(t, "error_constant"), "zuapalerr_invalidParameter");
        EXPECT_NE(str(t, "file"), "");
        EXPECT_NE(zuerr::findMember(t, "line"), nullptr);
        EXPECT_EQ(str(t, "component"), "Tovar");
        const char* dbg = zuerr::findMember(t, "zudynlib_debug");
        ASSERT_NE(dbg, nullptr) << t;
        // Member order is part of the record: debug first, then the path or symbol, then
        // internal_error.
        auto members = zuerr::objectMembers(dbg);
        ASSERT_EQ(members.size(), 3u) << t;
        EXPECT_EQ(members[0].first, "debug");
        EXPECT_EQ(members[1].first, c.member);
        EXPECT_EQ(members[2].first, "internal_error");
        EXPECT_EQ(str(dbg, "debug"), "failed to zudynlib_load library");
        EXPECT_EQ(str(dbg, c.member), c.name);
        const char* ie = members[2].second;
        EXPECT_EQ(str(ie, "api"), "dlfcn");
        int32_t code = -1;
        EXPECT_TRUE(zuerr::readInt(zuerr::findMember(ie, "code"), code));
        EXPECT_EQ(code, 0);
        // The system's message must mention the missing symbol, or for a library the file name
        // libraryFileName builds from the bare name.
        EXPECT_NE(
            str(ie, "string").find(c.symbol ? c.name : platform::libraryFileName("NoSuchLib")),
            std::string::npos)
            << t;
        EXPECT_EQ(zuerr::findMember(t, "translator"), nullptr);
    }
    zudynlib::unload(lib);
}

TEST(Dynload, DoesNothingWhenStatusHoldsAnError) {
    Status status;
    // A negative code is an error: neither call below does anything, and the status keeps its code
    // with no text.
    status.setCode(-7);
    EXPECT_EQ(zudynlib::load(kFixture.c_str(), status), nullptr);
    EXPECT_EQ(zudynlib::getSymbol(nullptr, "x", status), nullptr);
    EXPECT_EQ(status.code(), -7);
    EXPECT_EQ(status.text(), nullptr);
    // A warning does not stop the loader; a failure then replaces it.
    Status warned;
    // A positive code is only a warning, so the load is attempted and its failure overwrites the
    // code.
    warned.setCode(3);
    EXPECT_EQ(zudynlib::load("/nonexistent/x.dll", warned), nullptr);
    EXPECT_EQ(warned.code(), -52005);
}

TEST(Dynload, NullHandleAndEmptyNameFail) {
    Status a;
    // A null handle and an empty library name both fail with the same code as a missing library.
    EXPECT_EQ(zudynlib::getSymbol(nullptr, "zudynlib_fixture_answer", a), nullptr);
    EXPECT_EQ(a.code(), -52005);
    Status b;
    EXPECT_EQ(zudynlib::load("", b), nullptr);
    EXPECT_EQ(b.code(), -52005);
}
