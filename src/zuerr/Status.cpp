/*
 * Keeps a status code together with its heap text buffer. Every buffer is laid out as JSON text,
 * then zero fill, then kSentinel in the last byte. growBuffer and assignJson both restore that
 * layout, so the inserts can find free room from the NUL and the sentinel. Each release goes
 * through the status's reallocate function with capacity 0, and moves hand the buffer over,
 * leaving the source empty.
 */
#include "zuerr/Status.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace zuerr {

bool growBuffer(Status& status, uint32_t capacity) {
    if (capacity == 0) {
        std::free(status.text());
        status.setBuffer(nullptr, 0);
        return true;
    }
    if (capacity <= status.capacity()) return true;
    if (capacity > kMaxCapacity) return false;
    uint32_t size = 512;
    while (size < capacity) size <<= 1;  // capacity <= 0x7FFFFFFF, so size stays <= 0x80000000
    char* buf = static_cast<char*>(std::malloc(size));
    if (!buf) return false;
    const char* old = status.text() ? status.text() : "{}";
    size_t len = std::strlen(old);
    if (len > size - 2) len = size - 2;  // cannot happen for a well-formed buffer; never overrun
    std::memcpy(buf, old, len);
    // Zeroes everything past the copied text, including the last byte, which is then overwritten
    // with the sentinel.
    std::memset(buf + len, 0, size - len);
    buf[size - 1] = kSentinel;
    // The old buffer is freed only after its text is copied. On the first allocation it is null,
    // and std::free ignores null.
    std::free(status.text());
    status.setBuffer(buf, size);
    return true;
}

Status::~Status() {
    // Capacity 0 routed through the reallocate function lets a custom function release a buffer it
    // allocated itself.
    if (text_) reallocate_(*this, 0);
}

Status::Status(Status&& other) noexcept
    : code_(other.code_),
      capacity_(other.capacity_),
      reallocate_(other.reallocate_),
      text_(other.text_) {
    other.code_ = 0;
    other.capacity_ = 0;
    other.text_ = nullptr;
}

Status& Status::operator=(Status&& other) noexcept {
    if (this != &other) {
        // Releases this status's buffer with its own, old reallocate function before adopting the
        // other one's buffer and function.
        reset();
        code_ = other.code_;
        capacity_ = other.capacity_;
        reallocate_ = other.reallocate_;
        text_ = other.text_;
        other.code_ = 0;
        other.capacity_ = 0;
        other.text_ = nullptr;
    }
    return *this;
}

void Status::reset() {
    if (text_) reallocate_(*this, 0);
    text_ = nullptr;
    capacity_ = 0;
    code_ = 0;
}

bool Status::setCode(ViStatus code) {
    // Examples: stored 0 with -5 is accepted; stored 2 with -1 is accepted; stored 2 with 3 is
    // rejected; stored -1 rejects everything; code 0 is never accepted.
    bool accept = (code_ == 0 && code != 0) || (code_ > 0 && code < 0);
    if (!accept) return false;
    code_ = code;
    // An accepted code starts an empty context, so tags written for the replaced code are dropped.
    if (text_) assignJson("{}");
    return true;
}

bool Status::assignJson(const char* json) {
    if (!json) json = "{}";
    size_t len = std::strlen(json);
    // Keeps len + 2 within kMaxCapacity, and so within uint32_t.
    if (len > kMaxCapacity - 2) return false;
    uint32_t need = static_cast<uint32_t>(len) + 2;
    if (!text_ || capacity_ < need) {
        // Capacity is checked again afterwards because a custom reallocate function may report
        // success without providing enough room.
        if (!reallocate_(*this, need < 4 ? 4 : need) || !text_ || capacity_ < need) return false;
    }
    // Rewrite the text and restore the zero fill up to the sentinel.
    std::memmove(text_, json, len);
    // Clears from the end of the text up to, but not including, the sentinel byte, so the shorter
    // text leaves no stale bytes behind.
    std::memset(text_ + len, 0, capacity_ - len - 1);
    text_[capacity_ - 1] = kSentinel;
    return true;
}

bool Status::takeFrom(Status& other) {
    if (!setCode(other.code_)) return false;
    // With the same function, this status can later release the other's buffer, so the pointer is
    // handed over instead of copied.
    if (reallocate_ == other.reallocate_) {
        if (text_) reallocate_(*this, 0);
        text_ = other.text_;
        capacity_ = other.capacity_;
        other.text_ = nullptr;
        other.capacity_ = 0;
    } else if (other.text_) {
        // A failed copy leaves the old text but keeps the accepted code.
        assignJson(other.text_);
    }
    return true;
}

}  // namespace zuerr
