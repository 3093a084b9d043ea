#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "zu/epoch/Epoch.h"

namespace {

std::atomic<int> g_deleted{0};

struct Tracked {
    static constexpr unsigned kAlive = 0x600DF00D;
    unsigned magic = kAlive;
    int value = 0;
    ~Tracked() {
        magic = 0;
        g_deleted.fetch_add(1);
    }
};

// A thread that pins and stays pinned until told to go.
class PinnedThread {
public:
    PinnedThread()
        : thread_([this] {
              zu::epoch::Guard pin;
              std::unique_lock<std::mutex> l(m_);
              pinned_ = true;
              cv_.notify_all();
              cv_.wait(l, [this] { return release_; });
          }) {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [this] { return pinned_; });
    }
    void release() {
        {
            std::lock_guard<std::mutex> l(m_);
            release_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool pinned_ = false;
    bool release_ = false;
    std::thread thread_;
};

TEST(Epoch, RetiredObjectWaitsForEveryEarlierPinOnly) {
    zu::epoch::collect();
    g_deleted = 0;

    // Retired while another thread is pinned: kept until that thread unpins.
    PinnedThread early;
    zu::epoch::retireDelete(new Tracked);
    EXPECT_EQ(g_deleted.load(), 0);
    EXPECT_EQ(zu::epoch::pending(), 1u);

    // A pin taken after the retire does not hold it back.
    PinnedThread late;
    early.release();  // its unpin reclaims
    EXPECT_EQ(g_deleted.load(), 1);
    EXPECT_EQ(zu::epoch::pending(), 0u);
    late.release();

    // The retiring thread's own pin (nested) holds its object back until the
    // outermost unpin.
    {
        zu::epoch::Guard outer;
        {
            zu::epoch::Guard inner;
            zu::epoch::retireDelete(new Tracked);
        }
        zu::epoch::collect();
        EXPECT_EQ(g_deleted.load(), 1);
    }
    EXPECT_EQ(g_deleted.load(), 2);
}

TEST(Epoch, ThreadsThatEndLeaveNoPinBehind) {
    zu::epoch::collect();
    g_deleted = 0;
    // Many short-lived threads, each pinning once (records are reused).
    for (int round = 0; round < 50; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) threads.emplace_back([] { zu::epoch::Guard pin; });
        for (auto& t : threads) t.join();
    }
    zu::epoch::retireDelete(new Tracked);
    EXPECT_EQ(g_deleted.load(), 1) << "an ended thread still holds a pin";
    EXPECT_EQ(zu::epoch::pending(), 0u);
}

// Readers load a shared pointer under a pin and check the object they reach;
// a writer swaps in a new object and retires the old one. A use after free
// shows as a dead magic value here, and to AddressSanitizer and ThreadSanitizer.
TEST(Epoch, ReadersNeverSeeAReclaimedObject) {
    std::atomic<Tracked*> shared{new Tracked};
    std::atomic<bool> stop{false};
    std::atomic<long> bad{0}, reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed)) {
                zu::epoch::Guard pin;
                Tracked* p = shared.load(std::memory_order_seq_cst);
                if (p->magic != Tracked::kAlive) bad.fetch_add(1);
                reads.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    // Swap only once a reader runs: on a loaded machine the writer could finish first.
    while (reads.load() == 0) std::this_thread::yield();
    for (int i = 1; i <= 5000; ++i) {
        auto* next = new Tracked;
        next->value = i;
        zu::epoch::retireDelete(shared.exchange(next, std::memory_order_seq_cst));
    }
    stop = true;
    for (auto& t : readers) t.join();
    delete shared.load();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(zu::epoch::collect(), 0u);
}

}  // namespace
