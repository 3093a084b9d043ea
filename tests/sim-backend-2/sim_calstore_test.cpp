// The calibration store: hashing, persistence and the atomic replacement of the file.
#include <gtest/gtest.h>

#include <fstream>

#include "Calibration.h"
#include "sim_calstore_fixture.h"
#include "Sha256.h"
#include "SimStatus.h"

using namespace simbackend;

namespace {

std::string hexOf(const Digest& d) { return toHex(d.data(), d.size()); }

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(hexOf(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hexOf(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes: the length no longer fits the first padding block.
    EXPECT_EQ(hexOf(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    std::string million(1000000, 'a');
    EXPECT_EQ(hexOf(sha256(million)), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(PasswordHash, SaltedAndVerified) {
    std::string a = hashPassword("secret", 100), b = hashPassword("secret", 100);
    EXPECT_NE(a, b);  // fresh salt each time
    EXPECT_EQ(a.find("secret"), std::string::npos);
    EXPECT_TRUE(verifyPassword("secret", a));
    EXPECT_TRUE(verifyPassword("secret", b));
    EXPECT_FALSE(verifyPassword("Secret", a));
    EXPECT_FALSE(verifyPassword("", a));
    for (const char* bad : {"", "secret", "sha256i$x$00$00", "sha256i$100$zz$" , "md5$1$00$00"})
        EXPECT_FALSE(verifyPassword("secret", bad)) << bad;
}

using simtest::CalStoreTest;

TEST_F(CalStoreTest, UpdatesPersistPerSerial) {
    CalStore store(path_);
    EXPECT_TRUE(store.read("A1").constants.empty());  // no file yet
    store.update("A1", [](CalRecord& r) {
        r.constants["ch0.gain"] = 1.0001;
        r.userInfo = "bench 3\nline two % done";
        r.passwordHash = hashPassword("pw", 10);
        r.extCalTime = {2026, 12, 13, 1, 30};
        r.extCalTemp = 24.5;
        return true;
    });
    store.update("B2", [](CalRecord& r) {
        r.constants["ch0.gain"] = 2.0;
        return true;
    });
    store.update("B2", [](CalRecord& r) {
        r.constants["ch0.gain"] = 99.0;
        return false;  // not written
    });
    CalStore again(path_);
    CalRecord a = again.read("A1");
    EXPECT_DOUBLE_EQ(a.constants.at("ch0.gain"), 1.0001);
    EXPECT_EQ(a.userInfo, "bench 3\nline two % done");
    EXPECT_TRUE(verifyPassword("pw", a.passwordHash));
    EXPECT_EQ(a.extCalTime.year, 2026);
    EXPECT_EQ(a.extCalTime.minute, 30);
    EXPECT_DOUBLE_EQ(a.extCalTemp, 24.5);
    EXPECT_DOUBLE_EQ(again.read("B2").constants.at("ch0.gain"), 2.0);
    EXPECT_EQ(fileText().find("pw\n"), std::string::npos);
}

TEST_F(CalStoreTest, UnwritableStoreFails) {
    std::ofstream(dir_ + "/file") << "not a directory\n";
    CalStore store(dir_ + "/file/sub/calibration.txt");
    EXPECT_THROW(store.update("S", [](CalRecord&) { return true; }), SimError);
}

}  // namespace
