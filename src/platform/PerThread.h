#pragma once
// perThread<T, Tag>(): an object of type T per thread, made on first use in the
// thread and destroyed when the thread ends. Tag tells apart two uses of one T.
// Windows: fiber-local storage with a destructor callback. The C++ runtime's own
// thread_local destructors in a DLL corrupt the heap at thread exit there.
#if defined(_WIN32)
namespace platform {
namespace detail {
unsigned long perThreadAlloc(void (*destroy)(void*));
void perThreadFree(unsigned long index);
void* perThreadGet(unsigned long index);
void perThreadSet(unsigned long index, void* value);

// One slot per use, released when the module holding the use is unloaded.
struct PerThreadSlot {
    explicit PerThreadSlot(void (*destroy)(void*)) : index(perThreadAlloc(destroy)) {}
    ~PerThreadSlot() { perThreadFree(index); }
    unsigned long index;
};
}  // namespace detail

template <class T, class Tag = T>
T& perThread() {
    static const detail::PerThreadSlot slot([](void* p) { delete static_cast<T*>(p); });
    void* p = detail::perThreadGet(slot.index);
    if (!p) {
        p = new T();
        detail::perThreadSet(slot.index, p);
    }
    return *static_cast<T*>(p);
}
}  // namespace platform
#else
namespace platform {
template <class T, class Tag = T>
T& perThread() {
    thread_local T value;
    return value;
}
}  // namespace platform
#endif
