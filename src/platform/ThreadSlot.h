#pragma once
#include <cstdint>

namespace platform {

// A per-thread pointer slot (the thread-local-storage index equivalent).
// Every thread sees null until it stores a value.
class ThreadSlot {
public:
    ThreadSlot();
    ~ThreadSlot();
    ThreadSlot(const ThreadSlot&) = delete;
    ThreadSlot& operator=(const ThreadSlot&) = delete;

    bool valid() const { return valid_; }
    // The numeric index, usable with the static functions below.
    uint32_t index() const { return key_; }
    void* get() const;
    bool set(void* value);

    // Access to a slot known only by index (an index handed over by a host
    // program). Unknown or invalid indexes give null / false.
    static void* getValue(uint32_t index);
    static bool setValue(uint32_t index, void* value);

    // Index value meaning "no slot".
    static constexpr uint32_t kInvalidIndex = 0xFFFFFFFFu;

private:
    uint32_t key_ = kInvalidIndex;
    bool valid_ = false;
};

}  // namespace platform
