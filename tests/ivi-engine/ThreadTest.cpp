#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "zuivi.h"

namespace {

// Eight threads hammer attributes and error information: four on one shared session, four on a
// session each, while their thread error records must stay their own.
TEST(EngineThreads, SharedAndSeparateSessionsUnderLoad) {
    ViSession shared = 0;
    ASSERT_EQ(Ivi_SpecificDriverNew("Tovar", "Simulate=1", &shared), VI_SUCCESS);
    ASSERT_EQ(Ivi_AddAttributeViInt32(shared, 1, "COUNTER", 0, 0, nullptr, nullptr, nullptr),
              VI_SUCCESS);
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ViSession own = shared;
            if (t % 2 == 1 && Ivi_SpecificDriverNew("Tovar", "Simulate=1", &own) != VI_SUCCESS) {
                ++failures;
                return;
            }
            const ViAttr id = 100 + static_cast<ViAttr>(t);
            if (Ivi_AddAttributeViString(own, id, "TEXT", "", 0, nullptr, nullptr) != VI_SUCCESS)
                ++failures;
            for (int i = 0; i < kRounds; ++i) {
                ViBoolean has = VI_FALSE;
                ViInt32 v = 0;
                Ivi_LockSession(shared, &has);
                Ivi_GetAttributeViInt32(shared, nullptr, 1, 0, &v);
                Ivi_SetAttributeViInt32(shared, nullptr, 1, 0, v + 1);
                Ivi_UnlockSession(shared, &has);
                const std::string text = std::to_string(t) + ":" + std::to_string(i);
                if (Ivi_SetAttributeViString(own, nullptr, id, 0, text.c_str()) != VI_SUCCESS)
                    ++failures;
                ViChar buf[32];
                if (Ivi_GetAttributeViString(own, nullptr, id, 0, sizeof buf, buf) != VI_SUCCESS ||
                    text != buf)
                    ++failures;
                Ivi_SetErrorInfo(0, VI_TRUE, -(t + 1), 0, text.c_str());
                Ivi_SetErrorInfo(own, VI_FALSE, -1, 0, "session");
                ViStatus primary = 0;
                Ivi_GetErrorInfo(0, &primary, nullptr, sizeof buf, buf);
                if (primary != -(t + 1) || text != buf) ++failures;
            }
            if (own != shared) Ivi_Dispose(own);
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    ViInt32 counter = 0;
    ASSERT_EQ(Ivi_GetAttributeViInt32(shared, nullptr, 1, 0, &counter), VI_SUCCESS);
    EXPECT_EQ(counter, kThreads * kRounds);
    Ivi_Dispose(shared);
}

// Reads that take no session lock (plain values, names, flags, the default check) run while
// another thread sets the value, adds and deletes attributes (which replaces the published
// attribute index) and changes flags: every read sees a value that was set, a deleted
// attribute is never freed under a reader; once disposed, the session is refused.
TEST(EngineThreads, UnlockedReadsWhileAttributesChange) {
    ViSession vi = 0;
    ASSERT_EQ(Ivi_SpecificDriverNew("Tovar", "Simulate=1", &vi), VI_SUCCESS);
    ASSERT_EQ(Ivi_AddAttributeViReal64(vi, 1, "LEVEL", 1.0, 0, nullptr, nullptr, nullptr, 0),
              VI_SUCCESS);
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            char name[32];
            while (!stop.load()) {
                ViReal64 v = 0;
                if (Ivi_GetAttributeViReal64(vi, "", 1, 0, &v) != VI_SUCCESS || v < 1.0 || v > 2.0)
                    ++failures;
                if (Ivi_GetAttributeName(vi, 1, sizeof name, name) != VI_SUCCESS ||
                    std::string(name) != "LEVEL")
                    ++failures;
                if (Ivi_DefaultCheckCallbackViReal64(vi, "", 1, 1.5) != VI_SUCCESS) ++failures;
                ViInt32 flags = 0;
                Ivi_GetAttributeFlags(vi, 2, &flags);  // present or not: both are fine
                ViAddr object = nullptr;
                Ivi_GetAttributeViAddr(vi, nullptr, 2, 0, &object);
            }
        });
    }
    for (int i = 0; i < 500; ++i) {
        if (Ivi_SetAttributeViReal64(vi, "", 1, 0, i % 2 ? 2.0 : 1.0) != VI_SUCCESS) ++failures;
        if (Ivi_AddAttributeViAddr(vi, 2, "OBJECT", nullptr, 0, nullptr, nullptr) != VI_SUCCESS)
            ++failures;
        Ivi_SetAttributeFlags(vi, 2, IVI_VAL_NEVER_CACHE);
        if (Ivi_DeleteAttribute(vi, 2) != VI_SUCCESS) ++failures;
    }
    stop = true;
    for (auto& r : readers) r.join();
    EXPECT_EQ(failures.load(), 0);
    ASSERT_EQ(Ivi_Dispose(vi), VI_SUCCESS);
    ViReal64 v = 0;
    EXPECT_EQ(Ivi_GetAttributeViReal64(vi, "", 1, 0, &v), IVI_ERROR_INVALID_SESSION_HANDLE);
    EXPECT_EQ(Ivi_AttributeIsAvailable(vi, 1), VI_FALSE);
}

// Logical names resolved by four threads while the configuration file is replaced
// (by rename, so no reader sees half a file) with another version: every
// resolution succeeds with one of the two versions' resources, and a version
// being replaced is never freed under a reader.
TEST(EngineThreads, LogicalNamesWhileTheFileIsReplaced) {
    const std::string path = ::testing::TempDir() + "ivi_engine_threads.conf";
    const std::string versions[] = {"[Fgen]\nResource = PXI1Slot1\n[Other]\nResource = X\n",
                                    "[Fgen]\nResource = PXI1Slot2\n"};
    std::ofstream(path) << versions[0];
    setenv("TOVAR_IVI_CONFIG", path.c_str(), 1);
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!done.load()) {
                ViChar rsrc[256] = {}, opts[256];
                ViBoolean logical = VI_FALSE;
                if (Ivi_GetInfoFromResourceName("Fgen", "", rsrc, opts, &logical) != VI_SUCCESS ||
                    (std::string(rsrc) != "PXI1Slot1" && std::string(rsrc) != "PXI1Slot2"))
                    ++failures;
            }
        });
    }
    for (int i = 0; i < 100; ++i) {
        const std::string next = path + ".next";
        std::ofstream(next) << versions[(i + 1) % 2];
        std::rename(next.c_str(), path.c_str());  // fails on Windows while the file exists
    }
    done = true;
    for (auto& th : readers) th.join();
    EXPECT_EQ(failures.load(), 0);
    unsetenv("TOVAR_IVI_CONFIG");
    std::remove(path.c_str());
}

}  // namespace
