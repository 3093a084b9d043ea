/*
 * Provides process-wide recursive mutexes shared by name, and thread-local slots built on pthread
 * keys. Each NamedMutex looks up or creates its mutex in a registry guarded by a plain mutex, so
 * two objects built with the same name lock the same recursive mutex; registry mutexes are never
 * freed. A ThreadSlot owns one pthread key for its whole life and treats a key equal to
 * kInvalidIndex as unusable.
 */
#include <pthread.h>

#include <map>
#include <mutex>

#include "platform/NamedMutex.h"
#include "platform/ThreadSlot.h"

namespace platform {

namespace {

struct NamedRegistry {
    std::mutex guard;
    std::map<std::string, std::recursive_mutex*> locks;
};

NamedRegistry& namedRegistry() {
    // Never destroyed: named locks stay valid during static destruction.
    static NamedRegistry* registry = new NamedRegistry;
    return *registry;
}

}  // namespace

NamedMutex::NamedMutex(const std::string& name) : name_(name) {
    NamedRegistry& reg = namedRegistry();
    std::lock_guard<std::mutex> lock(reg.guard);
    // operator[] inserts a null pointer for a new name, which the next line fills; a name seen
    // before reuses its existing mutex.
    std::recursive_mutex*& m = reg.locks[name];
    if (!m) m = new std::recursive_mutex;
    mutex_ = m;
}

void NamedMutex::lock() { static_cast<std::recursive_mutex*>(mutex_)->lock(); }
bool NamedMutex::try_lock() { return static_cast<std::recursive_mutex*>(mutex_)->try_lock(); }
void NamedMutex::unlock() { static_cast<std::recursive_mutex*>(mutex_)->unlock(); }

ThreadSlot::ThreadSlot() {
    pthread_key_t key;
    if (pthread_key_create(&key, nullptr) == 0) {
        key_ = static_cast<uint32_t>(key);
        valid_ = key_ != kInvalidIndex;
    }
}

ThreadSlot::~ThreadSlot() {
    if (valid_) pthread_key_delete(static_cast<pthread_key_t>(key_));
}

void* ThreadSlot::get() const { return valid_ ? getValue(key_) : nullptr; }

bool ThreadSlot::set(void* value) { return valid_ && setValue(key_, value); }

void* ThreadSlot::getValue(uint32_t index) {
    if (index == kInvalidIndex) return nullptr;
    return pthread_getspecific(static_cast<pthread_key_t>(index));
}

bool ThreadSlot::setValue(uint32_t index, void* value) {
    if (index == kInvalidIndex) return false;
    return pthread_setspecific(static_cast<pthread_key_t>(index), value) == 0;
}

}  // namespace platform
