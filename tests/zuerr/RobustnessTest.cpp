// Randomised (fixed-seed) checks that context operations on arbitrary texts keep
// the buffer intact. Run under the address sanitizer to catch any overrun.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "zuerr/Json.h"
#include "zuerr/Raise.h"

using zuerr::Status;

namespace {

// Above depth 3 only scalars are chosen, which bounds nesting. Separators vary in spacing, and
// keys k0 to k4 can repeat within one object.
std::string randomValue(std::mt19937& rng, int depth) {
    static const char* scalars[] = {"1",    "-2.5e+3", "true",           "false",
                                    "null", "\"s\"",   "\"\\u00e9\\n\"", "\"\xc3\xa9\""};
    int kind = depth > 3 ? 2 : static_cast<int>(rng() % 3);
    if (kind == 2) return scalars[rng() % (sizeof scalars / sizeof *scalars)];
    std::string out = kind == 0 ? "{" : "[";
    int n = static_cast<int>(rng() % 4);
    for (int i = 0; i < n; ++i) {
        if (i) out += rng() % 2 ? "," : " , ";
        if (kind == 0) out += "\"k" + std::to_string(rng() % 5) + "\":";
        out += randomValue(rng, depth + 1);
    }
    return out + (kind == 0 ? "}" : "]");
}

// Makes up to two random delete, insert or replace edits with bytes that break JSON; sizeof junk -
// 1 leaves out the terminating NUL.
std::string corrupt(std::mt19937& rng, std::string s) {
    static const char junk[] = "{}[]\",:\\\x01\x7f\x80\xff tn";
    int edits = static_cast<int>(rng() % 3);
    for (int i = 0; i < edits && !s.empty(); ++i) {
        size_t pos = rng() % s.size();
        switch (rng() % 3) {
            case 0:
                s.erase(pos, 1);
                break;
            case 1:
                s.insert(pos, 1, junk[rng() % (sizeof junk - 1)]);
                break;
            default:
                s[pos] = junk[rng() % (sizeof junk - 1)];
                break;
        }
    }
    return s;
}

void expectIntact(const Status& s) {
    ASSERT_NE(s.text(), nullptr);
    size_t len = std::strlen(s.text());
    // len + 2 <= capacity leaves room for the NUL and the sentinel, and every byte between them
    // must be zero.
    ASSERT_LE(len + 2, s.capacity());
    for (size_t i = len; i + 1 < s.capacity(); ++i) ASSERT_EQ(s.text()[i], '\0');
    ASSERT_EQ(s.text()[s.capacity() - 1], 'J');
}

int gBudget = 0;
bool budgetRealloc(Status& s, uint32_t n) {
    // Release always passes; each growth request uses up one unit of gBudget and fails once it is
    // spent.
    if (n != 0 && gBudget-- <= 0) return false;
    return zuerr::growBuffer(s, n);
}

}  // namespace

TEST(Robustness, RandomContextsNeverBreakTheBuffer) {
    std::mt19937 rng(12345);
    const std::string filler(700, 'x');
    for (int iter = 0; iter < 3000; ++iter) {
        const bool broken = iter % 2 == 1;
        std::string text = "{\"a\":" + randomValue(rng, 0) + "}";
        if (broken) text = corrupt(rng, text);
        // A budget of 0 makes assignJson fail, and such iterations are skipped.
        gBudget = static_cast<int>(rng() % 3);
        Status s(&budgetRealloc);
        s.setCode(-1);
        if (!s.assignJson(text.c_str())) continue;
        // An invalid text is expected to give a null cursor, and every add chained from it then
        // stays null.
        const bool valid = zuerr::endOf(s.text()) != nullptr;
        // Inserts at the end, at a random position, and a translator section.
        char* c = zuerr::contextCursor(s);
        c = zuerr::addString(s, c, "big", rng() % 4 == 0 ? filler.c_str() : "v\t\x01");
        c = zuerr::addFields(s, c, {{"g", {{"n", -3}, zuerr::Field::array("l", {{nullptr, 1u}})}}});
        // The position can be any byte up to and including the terminating NUL, so this insert may
        // land inside a token; only the buffer layout is checked afterwards.
        char* anywhere = s.text() + rng() % (std::strlen(s.text()) + 1);
        zuerr::addInt(s, anywhere, "r", 7);
        expectIntact(s);
        char* list = zuerr::addTranslatorSection(s, "mxlator_Tovar", &zuerr::initTovarTranslator);
        zuerr::addObject(s, list, nullptr);
        expectIntact(s);
        if (!valid) {
            EXPECT_EQ(c, nullptr) << text;
        }
        (void)zuerr::findMember(s.text(), "translator");
        (void)zuerr::objectMembers(s.text());
    }
}

TEST(Robustness, ValidContextsStayValidAfterTagging) {
    std::mt19937 rng(777);
    for (int iter = 0; iter < 1000; ++iter) {
        std::string text = "{\"a\":" + randomValue(rng, 0) + "}";
        Status s;
        s.setCode(-1);
        ASSERT_TRUE(s.assignJson(text.c_str()));
        char* c = zuerr::contextCursor(s);
        // The key holds a quote and the value a multi-byte UTF-8 sequence followed by 0x7f; both
        // must survive writing and read back byte for byte.
        c = zuerr::addString(s, c, "k\"ey", "\xe2\x82\xac\x7f");
        ASSERT_NE(c, nullptr);
        ASSERT_NE(zuerr::addTranslatorSection(s, "mxlator_Tovar", nullptr), nullptr);
        ASSERT_NE(zuerr::endOf(s.text()), nullptr) << s.text();
        std::string v;
        ASSERT_TRUE(zuerr::readString(zuerr::findMember(s.text(), "k\"ey"), v));
        EXPECT_EQ(v, "\xe2\x82\xac\x7f");
    }
}
