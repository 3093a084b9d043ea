#include <map>
#include <mutex>

#include "platform/NamedMutex.h"
#include "platform/Fatal.h"
#include "platform/PerThread.h"
#include "platform/SharedMutex.h"
#include "platform/ThreadSlot.h"
#include "platform/win32/WinText.h"

namespace platform {

namespace {

// One kernel mutex handle per name, opened on first use and kept for the life of
// the process, so named locks stay valid during static destruction.
struct NamedRegistry {
    std::mutex guard;
    std::map<std::string, HANDLE> handles;
};

NamedRegistry& namedRegistry() {
    static NamedRegistry* registry = new NamedRegistry;
    return *registry;
}

}  // namespace

NamedMutex::NamedMutex(const std::string& name) : name_(name), mutex_(nullptr) {
    NamedRegistry& reg = namedRegistry();
    std::lock_guard<std::mutex> lock(reg.guard);
    HANDLE& h = reg.handles[name];
    if (!h) h = CreateMutexW(nullptr, FALSE, win32::widen(name).c_str());
    // A name the system refuses (another object's, a missing namespace) still gets
    // a lock shared inside this process.
    if (!h) h = CreateMutexW(nullptr, FALSE, nullptr);
    mutex_ = h;
}

void NamedMutex::lock() {
    // An abandoned mutex (its owner thread ended) is owned by the caller all the same.
    if (mutex_) WaitForSingleObject(static_cast<HANDLE>(mutex_), INFINITE);
}

bool NamedMutex::try_lock() {
    if (!mutex_) return false;
    DWORD r = WaitForSingleObject(static_cast<HANDLE>(mutex_), 0);
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

void NamedMutex::unlock() {
    if (mutex_) ReleaseMutex(static_cast<HANDLE>(mutex_));
}

ThreadSlot::ThreadSlot() {
    DWORD index = TlsAlloc();
    key_ = static_cast<uint32_t>(index);
    valid_ = index != TLS_OUT_OF_INDEXES;
}

ThreadSlot::~ThreadSlot() {
    if (valid_) TlsFree(key_);
}

void* ThreadSlot::get() const { return valid_ ? getValue(key_) : nullptr; }

bool ThreadSlot::set(void* value) { return valid_ && setValue(key_, value); }

void* ThreadSlot::getValue(uint32_t index) {
    if (index == kInvalidIndex) return nullptr;
    return TlsGetValue(index);
}

bool ThreadSlot::setValue(uint32_t index, void* value) {
    if (index == kInvalidIndex) return false;
    return TlsSetValue(index, value) != 0;
}

}  // namespace platform

namespace platform {

static_assert(sizeof(SRWLOCK) == sizeof(void*), "SRWLOCK is one pointer");

void SharedMutex::lock() { AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&srw_)); }
bool SharedMutex::try_lock() {
    return TryAcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&srw_)) != 0;
}
void SharedMutex::unlock() { ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&srw_)); }
void SharedMutex::lock_shared() { AcquireSRWLockShared(reinterpret_cast<PSRWLOCK>(&srw_)); }
bool SharedMutex::try_lock_shared() {
    return TryAcquireSRWLockShared(reinterpret_cast<PSRWLOCK>(&srw_)) != 0;
}
void SharedMutex::unlock_shared() { ReleaseSRWLockShared(reinterpret_cast<PSRWLOCK>(&srw_)); }

}  // namespace platform

namespace platform {
namespace detail {

unsigned long perThreadAlloc(void (*destroy)(void*)) {
    DWORD index = FlsAlloc(reinterpret_cast<PFLS_CALLBACK_FUNCTION>(destroy));
    if (index == FLS_OUT_OF_INDEXES) messageAndExit("Tovar", "no fiber-local storage index left");
    return index;
}

void perThreadFree(unsigned long index) { FlsFree(index); }
void* perThreadGet(unsigned long index) { return FlsGetValue(index); }
void perThreadSet(unsigned long index, void* value) { FlsSetValue(index, value); }

}  // namespace detail
}  // namespace platform
