#pragma once
// Epoch-based reclamation of objects that threads read without a lock or a
// reference count.
//
// A reader pins its thread for the span in which it may hold a pointer to a
// shared object. A writer first unlinks the object, so that no new reader can
// reach it, then retires it; the object is deleted once every thread that was
// pinned when it was retired has unpinned. Pins nest; a thread that exits
// drops its record.
//
// Reader rule: pin before reaching the object, and reach it either through a
// seq_cst load of an atomic that the writer changes with a seq_cst operation
// when it unlinks the object, or under a lock that the writer holds while it
// unlinks the object.
//
// Cost: the outermost pin is one seq_cst store, the outermost unpin one release
// store and one relaxed load; inner pins only count. Nothing is allocated after
// a thread's first pin and no lock is taken. A long pin (a blocking call) only
// delays reclamation.
//
// Each shared library that links this module has a domain of its own (its own
// epoch, thread records and retired objects): objects are retired in the
// domain of the library that reads them.

#include <cstddef>

namespace zu::epoch {

namespace detail {
struct ThreadState;
ThreadState* pin() noexcept;
void unpin(ThreadState* thread) noexcept;
}  // namespace detail

// Pins the calling thread while it lives.
class Guard {
public:
    Guard() noexcept : thread_(detail::pin()) {}
    ~Guard() { reset(); }
    Guard(Guard&& other) noexcept : thread_(other.thread_) { other.thread_ = nullptr; }
    Guard& operator=(Guard&& other) noexcept {
        if (this != &other) {
            reset();
            thread_ = other.thread_;
            other.thread_ = nullptr;
        }
        return *this;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    // Unpins now; the guard then holds nothing.
    void reset() noexcept {
        if (thread_ != nullptr) {
            detail::unpin(thread_);
            thread_ = nullptr;
        }
    }

    // A guard that holds no pin.
    static Guard none() noexcept { return Guard(nullptr); }

private:
    explicit Guard(detail::ThreadState* thread) noexcept : thread_(thread) {}
    // The pinning thread's state, found once per pin; null when nothing is held.
    detail::ThreadState* thread_;
};

// An object found under a pin, with the pin: the object stays alive while the reference
// lives, even when another thread unlinks and retires it meanwhile.
template <typename T>
class Pinned {
public:
    Pinned() noexcept : pin_(Guard::none()) {}
    Pinned(Guard pin, T* object) noexcept : pin_(static_cast<Guard&&>(pin)), object_(object) {}

    T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    T& operator*() const noexcept { return *object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    bool operator==(std::nullptr_t) const noexcept { return object_ == nullptr; }
    bool operator!=(std::nullptr_t) const noexcept { return object_ != nullptr; }

private:
    Guard pin_;
    T* object_ = nullptr;
};

// Hands an unlinked object to the domain; deleter(object) runs once no thread
// pinned before this call is still pinned (possibly on another thread, and at
// the latest when such a thread next unpins). Never deletes before returning
// when the caller itself is pinned.
void retire(void* object, void (*deleter)(void*));

template <typename T>
void retireDelete(T* object) {
    retire(object, [](void* p) { delete static_cast<T*>(p); });
}

// Deletes every retired object that no pinned thread can still reach; returns
// the number still waiting.
std::size_t collect();

// Retired objects not yet deleted.
std::size_t pending() noexcept;

}  // namespace zu::epoch
