/*
 * Tests the platform locking primitives. A helper runs a predicate on a new thread and joins it,
 * so ownership is always checked from a thread that does not hold the lock. Named mutexes with the
 * same name share one lock, critical sections are recursive, events come in manual and auto-reset
 * forms, and thread slots hold one value per thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/CriticalSection.h"
#include "platform/Event.h"
#include "platform/NamedMutex.h"
#include "platform/ThreadSlot.h"

using namespace std::chrono_literals;

namespace {
template <typename F>
bool onOtherThread(F f) {
    bool r = false;
    // r is written by the worker and read only after join, so no further synchronisation is
    // needed.
    std::thread([&] { r = f(); }).join();
    return r;
}
}  // namespace

TEST(Locks, NamedMutexIsSharedByName) {
    platform::NamedMutex a("engine-load");
    platform::NamedMutex b("engine-load");
    platform::NamedMutex other("something-else");
    a.lock();
    EXPECT_TRUE(b.try_lock());  // recursive on the owning thread
    b.unlock();
    // b shares a's name, so another thread finds it held while a is locked.
    EXPECT_FALSE(onOtherThread([&] { return b.try_lock(); }));
    EXPECT_TRUE(onOtherThread([&] {
        bool ok = other.try_lock();
        if (ok) other.unlock();
        return ok;
    }));
    a.unlock();
    EXPECT_TRUE(onOtherThread([&] {
        bool ok = b.try_lock();
        if (ok) b.unlock();
        return ok;
    }));
}

TEST(Locks, CriticalSectionIsRecursiveAndExclusive) {
    platform::CriticalSection cs;
    platform::CriticalSectionLock outer(cs);
    {
        platform::CriticalSectionLock inner(cs);
        EXPECT_FALSE(onOtherThread([&] { return cs.try_lock(); }));
    }
}

TEST(Locks, Events) {
    // (true, false) gives a manual-reset event that starts unsignalled; the auto-reset event below
    // is built already signalled.
    platform::Event manual(true, false);
    EXPECT_FALSE(manual.waitFor(1ms));
    std::thread setter([&] { manual.set(); });
    manual.wait();
    setter.join();
    EXPECT_TRUE(manual.waitFor(0ms));  // stays signalled
    manual.reset();
    EXPECT_FALSE(manual.isSet());

    platform::Event autoReset(false, true);
    EXPECT_TRUE(autoReset.waitFor(0ms));
    EXPECT_FALSE(autoReset.waitFor(1ms));  // released one waiter, then reset itself

    std::atomic<int> woken{0};
    platform::Event gate(false, false);
    std::thread t1([&] {
        if (gate.waitFor(2s)) ++woken;
    });
    std::thread t2([&] {
        if (gate.waitFor(200ms)) ++woken;
    });
    std::this_thread::sleep_for(20ms);
    gate.set();
    t1.join();
    t2.join();
    // Setting an auto-reset gate releases only one of the two waiters; the other runs out its
    // timeout.
    EXPECT_EQ(woken.load(), 1);
}

TEST(Locks, ThreadSlotIsPerThread) {
    platform::ThreadSlot slot;
    ASSERT_TRUE(slot.valid());
    int here = 1, there = 2;
    EXPECT_EQ(slot.get(), nullptr);
    EXPECT_TRUE(slot.set(&here));
    EXPECT_TRUE(onOtherThread([&] {
        bool emptyFirst = slot.get() == nullptr;
        slot.set(&there);
        // getValue by index reads the calling thread's value, the same one slot.get() returns on
        // that thread.
        return emptyFirst && platform::ThreadSlot::getValue(slot.index()) == &there;
    }));
    EXPECT_EQ(slot.get(), &here);
    EXPECT_EQ(platform::ThreadSlot::getValue(platform::ThreadSlot::kInvalidIndex), nullptr);
    EXPECT_FALSE(platform::ThreadSlot::setValue(platform::ThreadSlot::kInvalidIndex, &here));
}
