// Code-page conversions from many threads at once, in both directions and for
// several code pages: every result equals the single-threaded one (the thread
// sanitizer build also checks the converters for races).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/CodePage.h"

TEST(CodePageThreads, ConcurrentConversionsMatchSequentialOnes) {
    struct Case {
        unsigned codePage;
        std::string utf8;
    };
    const std::vector<Case> cases = {
        {platform::kCodePageWestern, "Caf\xC3\xA9 \xE2\x82\xAC"},
        {platform::kCodePageJapanese, "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\xE8\xA1\xA8"},
        {platform::kCodePageKorean, "\xED\x95\x9C\xEA\xB5\xAD"},
        {platform::kCodePageChineseSimplified, "\xE4\xB8\xAD\xE6\x96\x87"},
    };
    std::vector<std::string> encoded(cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        ASSERT_TRUE(platform::utf8ToCodePage(cases[i].codePage, cases[i].utf8, encoded[i]));

    std::vector<int> wrong(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 300; ++round) {
                const size_t i = (t + round) % cases.size();
                std::string back, again;
                if (!platform::codePageToUtf8(cases[i].codePage, encoded[i], back) ||
                    back != cases[i].utf8)
                    ++wrong[t];
                if (!platform::utf8ToCodePage(cases[i].codePage, back, again) ||
                    again != encoded[i])
                    ++wrong[t];
                // A failed conversion leaves no state behind for the next caller.
                std::string ignored;
                if (platform::codePageToUtf8(platform::kCodePageJapanese, "\x82", ignored))
                    ++wrong[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}
