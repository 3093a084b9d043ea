#include "zu/epoch/Epoch.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>

#include "platform/PerThread.h"

namespace zu::epoch {
namespace {

// One per thread that ever pinned; never freed, reused after its thread ends.
struct Record {
    // 0: not pinned; otherwise the epoch read by the outermost pin.
    std::atomic<uint64_t> pinned{0};
    std::atomic<bool> owned{true};
    Record* next = nullptr;
};

struct Retired {
    void* object;
    void (*deleter)(void*);
    uint64_t stamp;  // epoch before the retire advanced it
    Retired* next;
};

// Constant-initialised and trivially destroyed: usable from any static
// initialiser or destructor, and objects still waiting at exit stay reachable
// rather than being freed under a reader.
struct Domain {
    std::atomic<uint64_t> epoch{1};
    std::atomic<Record*> records{nullptr};
    std::atomic<std::size_t> pending{0};
    std::mutex lock;             // guards retired
    Retired* retired = nullptr;  // newest first

    Record* claimRecord() {
        for (Record* r = records.load(std::memory_order_acquire); r != nullptr; r = r->next) {
            bool free = false;
            if (!r->owned.load(std::memory_order_relaxed) &&
                r->owned.compare_exchange_strong(free, true, std::memory_order_acquire)) {
                return r;
            }
        }
        auto* r = new Record;
        Record* head = records.load(std::memory_order_relaxed);
        do {
            r->next = head;
        } while (!records.compare_exchange_weak(head, r, std::memory_order_release,
                                                std::memory_order_relaxed));
        return r;
    }

    // Oldest epoch a pinned thread may still be reading in; max when none is pinned.
    uint64_t oldestPin() {
        uint64_t oldest = std::numeric_limits<uint64_t>::max();
        for (Record* r = records.load(std::memory_order_acquire); r != nullptr; r = r->next) {
            uint64_t v = r->pinned.load(std::memory_order_seq_cst);
            if (v != 0 && v < oldest) oldest = v;
        }
        return oldest;
    }

    // Deletes what no pinned thread can reach; deleters run without the lock.
    std::size_t reclaim(bool wait) {
        Retired* ready = nullptr;
        std::size_t left = 0;
        {
            std::unique_lock<std::mutex> hold(lock, std::defer_lock);
            if (wait) {
                hold.lock();
            } else if (!hold.try_lock()) {
                return pending.load(std::memory_order_relaxed);
            }
            const uint64_t oldest = oldestPin();
            for (Retired** at = &retired; *at != nullptr;) {
                Retired* r = *at;
                if (r->stamp < oldest) {
                    *at = r->next;
                    r->next = ready;
                    ready = r;
                } else {
                    at = &r->next;
                    ++left;
                }
            }
            pending.store(left, std::memory_order_relaxed);
        }
        while (ready != nullptr) {
            Retired* r = ready;
            ready = r->next;
            r->deleter(r->object);
            delete r;
        }
        return left;
    }
};

Domain g_domain;

Domain& domain() { return g_domain; }

}  // namespace

// The calling thread's record in this library's domain.
namespace detail {
struct ThreadState;

namespace {
// The calling thread's state once found: a plain pointer, so that a pin reads
// one thread-local word instead of testing the state's construction guard.
// Initial-exec: one load at a fixed offset from the thread pointer rather than
// a call to find the library's thread-local block (the word takes 8 bytes of
// the static block that the loader reserves for libraries loaded later).
#if defined(__GNUC__) && !defined(_WIN32)
__attribute__((tls_model("initial-exec")))
#endif
thread_local ThreadState* t_state = nullptr;
}  // namespace

struct ThreadState {
    Record* record = nullptr;
    unsigned depth = 0;

    ~ThreadState() {
        // A pin later in the thread's teardown finds the state again through perThread.
        if (t_state == this) t_state = nullptr;
        if (record == nullptr) return;
        record->pinned.store(0, std::memory_order_release);
        record->owned.store(false, std::memory_order_release);
        record = nullptr;
    }
};

namespace {
// seq_cst: a writer's scan that misses this pin is ordered before it, so every
// load this reader makes afterwards sees the writer's unlink.
inline void publishPin(ThreadState* t) noexcept {
    Domain& d = domain();
    t->record->pinned.store(d.epoch.load(std::memory_order_seq_cst), std::memory_order_seq_cst);
}

// The thread's first pin: finds its state and claims a record (kept out of the
// ordinary pin, which then needs no stack frame).
__attribute__((noinline)) ThreadState* firstPin() noexcept {
    ThreadState* t = t_state;
    if (t == nullptr) t = t_state = &platform::perThread<ThreadState>();
    if (t->depth++ != 0) return t;
    if (t->record == nullptr) t->record = domain().claimRecord();
    publishPin(t);
    return t;
}
}  // namespace

ThreadState* pin() noexcept {
    ThreadState* t = t_state;
    // A record is claimed by the outermost pin and kept while the thread lives.
    if (t == nullptr || t->record == nullptr) return firstPin();
    if (t->depth++ != 0) return t;
    publishPin(t);
    return t;
}

void unpin(ThreadState* t) noexcept {
    if (--t->depth != 0) return;
    t->record->pinned.store(0, std::memory_order_release);
    Domain& d = domain();
    if (d.pending.load(std::memory_order_relaxed) != 0) d.reclaim(false);
}
}  // namespace detail

void retire(void* object, void (*deleter)(void*)) {
    Domain& d = domain();
    // Readers that pin from here on read a later epoch and cannot reach the object.
    auto* entry = new Retired{object, deleter, 0, nullptr};
    entry->stamp = d.epoch.fetch_add(1, std::memory_order_seq_cst);
    {
        std::lock_guard<std::mutex> hold(d.lock);
        entry->next = d.retired;
        d.retired = entry;
        d.pending.fetch_add(1, std::memory_order_relaxed);
    }
    d.reclaim(true);
}

std::size_t collect() { return domain().reclaim(true); }

std::size_t pending() noexcept { return domain().pending.load(std::memory_order_relaxed); }

}  // namespace zu::epoch
