// Closing a session while six other threads call on it. The main thread opens a
// simulator session, lets the workers call on it, closes it while they are still
// calling and opens the next one. Every call answers success or "invalid session"
// (0xBFFA1190), never anything else and never a crash; a call on a handle that was
// closed before the call started answers 0xBFFA1190; no handle is handed out twice.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Tovar.h"
#include "badinput/LiveSessions.h"

namespace {

constexpr int kWorkers = 6;
constexpr ViStatus kInvalidSession = static_cast<ViStatus>(0xBFFA1190u);

int rounds() {
    const char* v = std::getenv("TOVAR_CLOSE_RACE_ROUNDS");
    return v ? std::atoi(v) : 200;
}

ViChar* text(const char* s) { return const_cast<ViChar*>(s); }

struct WorkerResult {
    long calls = 0;
    long invalid = 0;
    long unexpected = 0;
    std::string firstUnexpected;
};

void worker(int id, const std::atomic<ViSession>& current, const std::atomic<bool>& stop,
            WorkerResult& r) {
    char channel[] = "0";
    while (!stop.load(std::memory_order_relaxed)) {
        const ViSession vi = current.load(std::memory_order_acquire);
        if (vi == 0) continue;
        ViStatus s;
        ViReal64 amplitude = 0;
        if ((r.calls + id) % 2 == 0) {
            s = Tovar_ConfigureStandardWaveform(vi, channel, TOVAR_VAL_WFM_SINE, 1.0, 0.0,
                                                1000.0 + id, 0.0);
        } else {
            s = Tovar_GetAttributeViReal64(vi, channel, TOVAR_ATTR_FUNC_AMPLITUDE, &amplitude);
        }
        ++r.calls;
        if (s == kInvalidSession) {
            ++r.invalid;
        } else if (s < 0) {
            if (r.unexpected++ == 0) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(s));
                r.firstUnexpected =
                    std::string("status ") + hex + " on session " + std::to_string(vi);
            }
        }
    }
}

TEST(CloseRace, CloseWhileSixThreadsCallOnTheSession) {
    std::atomic<ViSession> current{0};
    std::atomic<bool> stop{false};
    std::vector<WorkerResult> results(kWorkers);
    std::vector<std::thread> workers;
    for (int t = 0; t < kWorkers; ++t)
        workers.emplace_back(worker, t, std::cref(current), std::cref(stop), std::ref(results[t]));

    std::set<ViSession> handed;
    long staleAccepted = 0, reused = 0, openFailures = 0, closeFailures = 0;
    const int n = rounds();
    for (int round = 0; round < n; ++round) {
        ViSession vi = 0;
        if (Tovar_InitWithOptions(text("Dev1"), VI_FALSE, VI_FALSE,
                                  "Simulate=1,DriverSetup=Model:7302", &vi) < 0) {
            ++openFailures;
            continue;
        }
        if (!handed.insert(vi).second) ++reused;
        current.store(vi, std::memory_order_release);
        // Let the workers get inside calls on this session.
        for (int spin = 0; spin < 500; ++spin) std::this_thread::yield();
        if (Tovar_close(vi) < 0) ++closeFailures;
        // Closed before this call started: the handle is unknown now.
        if (Tovar_ConfigureSampleRate(vi, 1e6) != kInvalidSession) ++staleAccepted;
    }
    stop = true;
    for (auto& t : workers) t.join();

    EXPECT_EQ(openFailures, 0);
    EXPECT_EQ(closeFailures, 0);
    EXPECT_EQ(staleAccepted, 0) << "a closed handle accepted a call";
    EXPECT_EQ(reused, 0) << "an open handed out a handle that an earlier open had returned";
    long calls = 0, invalid = 0;
    for (int t = 0; t < kWorkers; ++t) {
        EXPECT_EQ(results[t].unexpected, 0) << "worker " << t << ": " << results[t].firstUnexpected;
        calls += results[t].calls;
        invalid += results[t].invalid;
    }
    EXPECT_GT(calls - invalid, 0) << "no call reached an open session";
    EXPECT_EQ(badinput::liveEngineSessions(), std::vector<ViSession>{});
    std::printf("close race: %d rounds, %ld calls, %ld answered 0xBFFA1190\n", n, calls, invalid);
}

// Two threads close the same handle at once: one close succeeds, the other
// answers 0xBFFA1190; the session object is freed once.
TEST(CloseRace, TwoThreadsCloseOneHandle) {
    long bothClosed = 0, neitherClosed = 0, otherStatus = 0;
    for (int round = 0; round < 100; ++round) {
        ViSession vi = 0;
        ASSERT_GE(Tovar_InitWithOptions(text("Dev1"), VI_FALSE, VI_FALSE,
                                        "Simulate=1,DriverSetup=Model:7302", &vi),
                  0);
        std::atomic<int> ready{0};
        ViStatus result[2] = {};
        auto closer = [&](int i) {
            ready.fetch_add(1);
            while (ready.load() < 2) std::this_thread::yield();
            result[i] = Tovar_close(vi);
        };
        std::thread a(closer, 0), b(closer, 1);
        a.join();
        b.join();
        const int closed = (result[0] == VI_SUCCESS) + (result[1] == VI_SUCCESS);
        const int refused = (result[0] == kInvalidSession) + (result[1] == kInvalidSession);
        if (closed == 2) ++bothClosed;
        if (closed == 0) ++neitherClosed;
        if (closed + refused != 2) ++otherStatus;
    }
    EXPECT_EQ(bothClosed, 0);
    EXPECT_EQ(neitherClosed, 0);
    EXPECT_EQ(otherStatus, 0);
    EXPECT_EQ(badinput::liveEngineSessions(), std::vector<ViSession>{});
}

}  // namespace
