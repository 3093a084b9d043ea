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
