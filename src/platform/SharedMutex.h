#pragma once
// A reader/writer lock usable with std::shared_lock and std::unique_lock.
// Windows: the system's slim reader/writer lock, rather than the compiler
// runtime's emulation of one on its thread library.
#if defined(_WIN32)
namespace platform {
class SharedMutex {
public:
    SharedMutex() = default;
    SharedMutex(const SharedMutex&) = delete;
    SharedMutex& operator=(const SharedMutex&) = delete;
    void lock();
    bool try_lock();
    void unlock();
    void lock_shared();
    bool try_lock_shared();
    void unlock_shared();

private:
    void* srw_ = nullptr;  // SRWLOCK, initialised to SRWLOCK_INIT
};
}  // namespace platform
#else
#include <shared_mutex>
namespace platform {
using SharedMutex = std::shared_mutex;
}  // namespace platform
#endif
