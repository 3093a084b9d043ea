#pragma once
#include <string>

namespace platform {

// A recursive lock shared by every NamedMutex of the same name in this process
// (the named-mutex equivalent, process-wide only). The underlying locks live
// until the process ends, so they stay usable during static destruction.
class NamedMutex {
public:
    explicit NamedMutex(const std::string& name);
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    void lock();
    bool try_lock();
    void unlock();
    const std::string& name() const { return name_; }

private:
    std::string name_;
    void* mutex_;  // std::recursive_mutex owned by the process-wide registry
};

}  // namespace platform
