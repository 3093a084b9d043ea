// The calibration store: persistence, hostile names, damaged files, its location and the
// files an interrupted write leaves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "Calibration.h"
#include "SimStatus.h"
#include "sim_calstore_fixture.h"

using namespace simbackend;

namespace {

using simtest::CalStoreTest;

// Hashes the store's earlier code wrote for the password "old-pass" (20000 and 3 rounds).
const char kLegacy20000[] =
    "sha256i$20000$30102e63d450c67e75c5a849ecf5b0e7$"
    "67c857dcf48f756c4a0f31d9f1c024a82b02bd0942416186709bf14522d376e7";
// The three-round hash is quick to check. It is also the password carried inside the injected text
// of the hostile-name test, so if that injection ever reached SIM0001, its record would read back
// with this hash instead of kLegacy20000.
const char kLegacy3[] =
    "sha256i$3$340b943c943de4c4a5150bc874edf18c$"
    "187e2d7dc1ee31a69da32f086001ec0fc93625aa73398c0a8b1101a7b221a775";

// The fixture leaves the "sub" directory uncreated, so the parent is made here. Binary mode writes
// every byte unchanged, including the \r, control bytes and cut-off text of the damaged-store
// cases.
void writeFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A second CalStore opened on the same path proves each value went to the file and not only into
// the first object. The B2 update whose callback returns false must leave the earlier 2.0 in
// place.
TEST_F(CalStoreTest, UpdatesPersistPerSerial) {
    CalStore store(path_);
    EXPECT_TRUE(store.read("A1").constants.empty());  // no file yet
    store.update("A1", [](CalRecord& r) {
        r.constants["ch0.gain"] = 1.0001;
        // The newline and percent sign check that user text round-trips through the line format;
        // the earlier format stores a newline as %0A.
        r.userInfo = "bench 3\nline two % done";
        r.passwordHash = kLegacy3;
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
    // This is a fresh object, so every value below comes from reading the file back.
    CalStore again(path_);
    CalRecord a = again.read("A1");
    EXPECT_DOUBLE_EQ(a.constants.at("ch0.gain"), 1.0001);
    EXPECT_EQ(a.userInfo, "bench 3\nline two % done");
    EXPECT_EQ(a.passwordHash, kLegacy3);
    EXPECT_EQ(a.extCalTime.year, 2026);
    EXPECT_EQ(a.extCalTime.minute, 30);
    EXPECT_DOUBLE_EQ(a.extCalTemp, 24.5);
    EXPECT_DOUBLE_EQ(again.read("B2").constants.at("ch0.gain"), 2.0);
}

// A regular file stands where a directory must be, so the store's parent directories cannot be
// created. The update must throw SimError rather than lose the record quietly.
TEST_F(CalStoreTest, UnwritableStoreFails) {
    std::ofstream(dir_ + "/file") << "not a directory\n";
    CalStore store(dir_ + "/file/sub/calibration.txt");
    EXPECT_THROW(store.update("S", [](CalRecord&) { return true; }), SimError);
}

// Names and texts that would break the line format if written as they are: each comes
// back as it was, and none of them reaches another device's record.
TEST_F(CalStoreTest, HostileNamesAndTextsStayInTheirRecord) {
    // Written raw, this text would start a section for SIM0001 and give it a password line.
    const std::string injected = std::string("\n[device SIM0001]\npassword = ") + kLegacy3 + "\n";
    // These serials contain brackets, newlines, " = ", edge spaces, percent signs and control
    // bytes. They also include a leading '#' and the bare words "end" and "format 2", which match
    // the file's own header and end lines.
    const std::vector<std::string> hostile = {
        "SIM:x]" + injected + "[device SIM:y",
        "SIM:" + injected,
        "SIM:[device SIM0001]",
        "SIM:a = b",
        " SIM:spaces ",
        "SIM:%41%",
        "SIM:tab\tcr\rnul-free\x7f",
        "#SIM:comment",
        "end",
        "format 2",
    };
    CalStore store(path_);
    // The victim record is written before any hostile one, so a leak from a later update would
    // show up as a changed password or an extra constant.
    store.update("SIM0001", [](CalRecord& r) {
        r.passwordHash = kLegacy20000;
        r.constants["ch0.gain"] = 1.5;
        return true;
    });
    for (const std::string& serial : hostile) {
        store.update(serial, [&](CalRecord& r) {
            // Constant names and user text get the same hostile content as the serials, so every
            // escaped field is exercised, not only section names.
            r.constants["k]" + injected + "[device SIM0001"] = 2.0;
            r.constants[" =x% "] = 3.0;
            r.userInfo = " lead %0A" + injected + "trail ";
            return true;
        });
    }
    CalStore again(path_);
    CalRecord victim = again.read("SIM0001");
    // The file text is printed on failure to show how the injection landed.
    EXPECT_EQ(victim.passwordHash, kLegacy20000) << fileText();
    // SIM0001 still has exactly its one constant, so no injected "[device SIM0001" name became one
    // of its constants.
    EXPECT_EQ(victim.constants.size(), 1u);
    for (const std::string& serial : hostile) {
        SCOPED_TRACE(serial);
        CalRecord r = again.read(serial);
        // Every hostile record reads back with an empty password and its two constants, so none of
        // them picked up the injected password line.
        EXPECT_TRUE(r.passwordHash.empty());
        EXPECT_EQ(r.constants.size(), 2u);
        EXPECT_EQ(r.constants.count("k]" + injected + "[device SIM0001"), 1u);
        EXPECT_EQ(r.constants.count(" =x% "), 1u);
        EXPECT_EQ(r.userInfo, " lead %0A" + injected + "trail ");
    }
}

// A damaged store is an error naming the file and line, for readers and writers alike,
// and a writer leaves the file as it was.
TEST_F(CalStoreTest, DamagedStoreIsAnErrorWithFileAndLine) {
    const std::string v1 =
        "# Calibration data of simulated devices. Passwords are salted hashes.\n";
    struct Case {
        const char* what;
        std::string text;
        int line;
    } cases[] = {
        {"empty file", "", 1},
        {"cut before the end line", "format 2\n[device A]\nconstant k = 1\n", 4},
        {"format 1 cut inside a hash", v1 + "[device A]\npassword = sha256i$20000$3010", 3},
        {"malformed hash", "format 2\n[device A]\npassword = sha256i$x$00$00\nend\n", 3},
        {"hash of another scheme", "format 2\n[device A]\npassword = md5$1$00$00\nend\n", 3},
        {"hash too costly to check",
         "format 2\n[device A]\npassword = $argon2id$v=19$m=4194304,t=3,p=1$c2FsdHNhbHRzYWx0$"
         "aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g\nend\n",
         3},
        {"bad date", "format 2\n[device A]\next_cal = 2026-13-01 10:00 25\nend\n", 3},
        {"number that is not one", "format 2\n[device A]\nconstant k = abc\nend\n", 3},
        {"entry outside a section", "format 2\nconstant k = 1\nend\n", 2},
        {"device twice", "format 2\n[device A]\n[device A]\nend\n", 3},
        {"entry twice", "format 2\n[device A]\nconstant k = 1\nconstant k = 2\nend\n", 4},
        {"garbled bytes", "format 2\n[device A]\n\x01\xff\xfe garbage\nend\n", 3},
        {"bad escape", "format 2\n[device A%G1]\nend\n", 2},
        {"text after the end", "format 2\n[device A]\nend\n[device B]\n", 4},
        {"unknown format", "format 3\n[device A]\nend\n", 1},
        {"not a store",
         "\x7f"
         "ELF\x02\x01\x01",
         1},
        {"unknown entry", "format 2\n[device A]\nfactory_reset = yes\nend\n", 3},
    };
    // Each case overwrites the same path, then checks a reader and a writer on it in turn.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path_, c.text);
        CalStore store(path_);
        try {
            store.read("A");
            ADD_FAILURE() << "read a damaged store without error";
        } catch (const SimError& e) {
            // Every kind of damage maps to the one status kErrInvalidFileFormat; only the file
            // path and "line N:" in the message tell the cases apart.
            EXPECT_EQ(e.status(), kErrInvalidFileFormat);
            std::string m = e.what();
            EXPECT_NE(m.find(path_), std::string::npos) << m;
            EXPECT_NE(m.find("line " + std::to_string(c.line) + ":"), std::string::npos) << m;
        }
        // A writer must fail on the damaged file as well, rather than drop what it cannot parse
        // and write a fresh store.
        EXPECT_THROW(store.update("A",
                                  [](CalRecord& r) {
                                      r.passwordHash.clear();
                                      return true;
                                  }),
                     SimError);
        // Byte-for-byte equality shows that the failed update replaced nothing.
        EXPECT_EQ(fileText(), c.text);
    }
}

// The store's location: the first usable of three variables; relative values are
// ignored; with none usable the store refuses to guess a shared place.
TEST(CalStoreLocation, SearchOrderAndRefusals) {
    // These are the variables in the order they are searched.
    const char* const names[] = {"TOVAR_CAL_STORE", "XDG_DATA_HOME", "HOME"};
    // The original values are kept so they can be restored after the loop, leaving the environment
    // as later tests in this process expect it.
    std::optional<std::string> saved[3];
    for (int i = 0; i < 3; ++i)
        if (const char* v = std::getenv(names[i])) saved[i] = v;
    // Absolute paths of this system (any will do: nothing is created).
    std::string abs = std::filesystem::temp_directory_path().string();
    while (!abs.empty() && (abs.back() == '/' || abs.back() == '\\')) abs.pop_back();
    // Trailing separators were stripped above, so "/tmp/" becomes "/tmp" and these paths match
    // what defaultPath builds without a doubled slash.
    const std::string s = abs + "/s/cal.txt", d = abs + "/d", h = abs + "/h";
    // Rows 4 and 5 show that a relative or empty value is skipped for the next variable. The last
    // row shows that relative values alone lead to refusal, not to a guessed location.
    struct Case {
        const char* store;
        const char* data;
        const char* home;
        std::optional<std::string> expected;  // none: refused
    } cases[] = {
        {s.c_str(), d.c_str(), h.c_str(), s},
        {nullptr, d.c_str(), h.c_str(), d + "/tovar/calibration.txt"},
        {nullptr, nullptr, h.c_str(), h + "/.local/share/tovar/calibration.txt"},
        {"rel/cal.txt", d.c_str(), h.c_str(), d + "/tovar/calibration.txt"},
        {"", "data", h.c_str(), h + "/.local/share/tovar/calibration.txt"},
        {nullptr, nullptr, nullptr, std::nullopt},
        {nullptr, "data", "home", std::nullopt},
    };
    // Every case sets or unsets all three variables, so no value carries over from the case
    // before.
    for (const Case& c : cases) {
        const char* values[] = {c.store, c.data, c.home};
        for (int i = 0; i < 3; ++i) {
            if (values[i] != nullptr)
                ::setenv(names[i], values[i], 1);
            else
                ::unsetenv(names[i]);
        }
        SCOPED_TRACE(std::string(c.store ? c.store : "-") + " " + (c.data ? c.data : "-") + " " +
                     (c.home ? c.home : "-"));
        // The trace above names the three values, shown as "-" when unset, so a failing row can be
        // told apart.
        if (c.expected) {
            EXPECT_EQ(CalStore::defaultPath(), *c.expected);
        } else {
            try {
                std::string p = CalStore::defaultPath();
                ADD_FAILURE() << "chose " << p;
            } catch (const SimError& e) {
                // The refusal message must mention HOME, the variable a user is most likely to
                // set.
                EXPECT_NE(std::string(e.what()).find("HOME"), std::string::npos) << e.what();
            }
        }
    }
    // Restore each variable, unsetting those that were absent at the start.
    for (int i = 0; i < 3; ++i) {
        if (saved[i])
            ::setenv(names[i], saved[i]->c_str(), 1);
        else
            ::unsetenv(names[i]);
    }
}

// The next update must delete files named as an interrupted write's new text, with or without a
// suffix. It must keep an unrelated neighbour such as the .backup file and keep its own lock file.
TEST_F(CalStoreTest, NextWriterRemovesTheFilesOfAnInterruptedWrite) {
    CalStore store(path_);
    store.update("S", [](CalRecord& r) {
        r.passwordHash = kLegacy3;
        return true;
    });
    const std::string dir = dir_ + "/sub/";
    // The planted files hold a password line, the kind of content a dead writer can leave behind.
    for (const char* n : {".calibration.txt.new", ".calibration.txt.new.Ab12Cd"})
        writeFile(dir + n, std::string("password = ") + kLegacy20000 + "\n");
    writeFile(dir + "calibration.txt.backup", "kept\n");
    store.update("S", [](CalRecord& r) {
        r.constants["k"] = 1.0;
        return true;
    });
    std::vector<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(dir))
        names.push_back(f.path().filename().string());
    // The directory iteration order is unspecified, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    // The lock file stays after the update; only the leftovers of the write are removed.
    EXPECT_EQ(names, (std::vector<std::string>{"calibration.txt", "calibration.txt.backup",
                                               "calibration.txt.lock"}));
}

// ---- Password hashes -------------------------------------------------------------------

TEST(CalPassword, Argon2idHashesAndOlderHashesVerify) {
    // Two hashes of the same password must differ because each one gets a fresh salt.
    std::string a = hashCalPassword("secret"), b = hashCalPassword("secret");
    // The first 10 characters must be exactly "$argon2id$".
    EXPECT_EQ(a.compare(0, 10, "$argon2id$"), 0) << a;
    EXPECT_NE(a, b);  // fresh salt each time
    EXPECT_TRUE(wellFormedCalHash(a));
    EXPECT_TRUE(verifyCalPassword("secret", a));
    EXPECT_FALSE(verifyCalPassword("Secret", a));
    // An empty password must not match a hash made from a non-empty one.
    EXPECT_FALSE(verifyCalPassword("", a));
    // Both legacy hashes must still verify "old-pass" and reject a change in letter case.
    for (const char* legacy : {kLegacy20000, kLegacy3}) {
        EXPECT_TRUE(wellFormedCalHash(legacy));
        EXPECT_TRUE(verifyCalPassword("old-pass", legacy));
        EXPECT_FALSE(verifyCalPassword("old-pasS", legacy));
    }
    const std::string zeros(64, '0');
    const std::vector<std::string> malformed = {
        "",
        "secret",
        "sha256i$x$00$00",
        "sha256i$100$zz$",
        "md5$1$00$00",
        "sha256i$0$00$" + zeros,                                     // no rounds
        "sha256i$99999999$00$" + zeros,                              // too many rounds to check
        "sha256i$3$0$" + zeros,                                      // odd hex
        "$argon2id$v=19$m=4194304,t=3,p=1$c2FsdHNhbHRzYWx0$aGFzaA",  // 4 GiB per check
    };
    // Each malformed hash must be rejected both by the shape check and by verification, so
    // verification never runs on a shape it cannot check.
    for (const std::string& bad : malformed) {
        EXPECT_FALSE(wellFormedCalHash(bad)) << bad;
        EXPECT_FALSE(verifyCalPassword("secret", bad)) << bad;
    }
    // A hash cut short is not taken for a shorter one, nor a salt for a shorter salt.
    for (std::size_t cut = 1; cut <= 12; ++cut)
        EXPECT_FALSE(wellFormedCalHash(a.substr(0, a.size() - cut))) << a.substr(0, a.size() - cut);
    // rfind finds the '$' before the digest, and one less is the last salt character. Dropping it
    // leaves a salt one character shorter and everything else intact.
    const std::size_t salt = a.rfind('$') - 1;
    EXPECT_FALSE(wellFormedCalHash(a.substr(0, salt) + a.substr(salt + 1))) << "salt one shorter";
}

// A store written by the earlier code is read as it is and rewritten in the current
// format at the next change, its password hash unchanged until the password changes.
TEST_F(CalStoreTest, EarlierFormatStillReads) {
    // The earlier format has no "format 2" header and no end line. It allows a raw space in a
    // section name and escapes a newline in user text as %0A.
    writeFile(path_,
              std::string("# Calibration data of simulated devices. Passwords are salted hashes.\n"
                          "[device SIM0001]\n"
                          "password = ") +
                  kLegacy20000 +
                  "\n"
                  "ext_cal = 2026-12-13 09:15 25\n"
                  "user_info = bench 7%0Aline 2\n"
                  "constant oscillator.correction = 0.99999000009999903\n"
                  "[device SIM:my dev]\n"
                  "constant ch0.gain = 2\n");
    CalStore store(path_);
    CalRecord r = store.read("SIM0001");
    EXPECT_TRUE(verifyCalPassword("old-pass", r.passwordHash));
    EXPECT_EQ(r.userInfo, "bench 7\nline 2");
    EXPECT_EQ(r.extCalTime.hour, 9);
    EXPECT_DOUBLE_EQ(r.constants.at("oscillator.correction"), 0.99999000009999903);
    EXPECT_DOUBLE_EQ(store.read("SIM:my dev").constants.at("ch0.gain"), 2.0);
    // Changing any record rewrites the whole file in the current format.
    store.update("SIM:my dev", [](CalRecord& d) {
        d.constants["ch0.gain"] = 3.0;
        return true;
    });
    // After the rewrite the file has the current header, and the space in the serial is escaped as
    // %20.
    EXPECT_NE(fileText().find("format 2\n"), std::string::npos);
    EXPECT_NE(fileText().find("[device SIM:my%20dev]"), std::string::npos) << fileText();
    // SIM0001 was not changed, so its legacy hash is copied over as it was and not hashed again.
    EXPECT_EQ(store.read("SIM0001").passwordHash, kLegacy20000);
    EXPECT_DOUBLE_EQ(store.read("SIM:my dev").constants.at("ch0.gain"), 3.0);
}

// The sample store of docs/simulator.md reads as it says.
TEST_F(CalStoreTest, DocumentedSampleReads) {
    // TOVAR_DOCS_DIR must be defined by the build as the documentation directory.
    std::ifstream doc(TOVAR_DOCS_DIR "/simulator.md");
    std::stringstream all;
    all << doc.rdbuf();
    const std::string text = all.str();
    std::size_t at = text.find("The file (format 2");
    ASSERT_NE(at, std::string::npos);
    // Adding 4 skips the opening "```\n" fence; the sample runs up to the next fence.
    at = text.find("```\n", at) + 4;
    writeFile(path_, text.substr(at, text.find("```", at) - at));
    CalStore store(path_);
    CalRecord r = store.read("SIM0001");
    EXPECT_TRUE(verifyCalPassword("TovarCal", r.passwordHash));
    EXPECT_EQ(r.userInfo, "bench 7\nsecond line");
    // The previous constants are part of the documented sample as well as the current ones.
    EXPECT_DOUBLE_EQ(r.previous.at("oscillator.correction"), 1.0);
    EXPECT_EQ(store.read("SIM:my bench device").selfCalTime.hour, 8);
}

}  // namespace
