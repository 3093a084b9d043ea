#pragma once
#include <cstdint>

namespace zuerr {

using ViStatus = int32_t;

class Status;

// Changes the size of a status's text buffer; capacity 0 releases it.
using ReallocateFn = bool (*)(Status& status, uint32_t capacity);

// Default reallocate function. 0 frees; a size not above the capacity changes
// nothing; above 0x7FFFFFFF fails; otherwise the buffer becomes 512 bytes or the
// next power of two, keeps the text ("{}" when there was none), is zero filled and
// ends with the sentinel byte 'J'. Returns false on failure (status unchanged).
bool growBuffer(Status& status, uint32_t capacity);

// Last byte of every context buffer.
inline constexpr char kSentinel = 'J';
// Largest capacity a buffer may have.
inline constexpr uint32_t kMaxCapacity = 0x7FFFFFFFu;

// A status code with its JSON error context built in place. Owned by one thread.
class Status {
public:
    Status() noexcept = default;
    explicit Status(ReallocateFn reallocate) noexcept : reallocate_(reallocate) {}
    ~Status();

    // Moves code, buffer and reallocate function; the source is left empty.
    Status(Status&& other) noexcept;
    Status& operator=(Status&& other) noexcept;
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    ViStatus code() const { return code_; }
    uint32_t capacity() const { return capacity_; }
    ReallocateFn reallocate() const { return reallocate_; }
    // The buffer (null while there is none).
    char* text() { return text_; }
    const char* text() const { return text_; }
    // The error-context text, "" when there is no buffer.
    const char* context() const { return text_ ? text_ : ""; }

    // Merging rule: accept when the stored code is 0 and code is not 0, or when a
    // warning is replaced by an error. On acceptance the code is stored and an
    // existing buffer is reset to "{}". Returns whether it was accepted.
    bool setCode(ViStatus code);

    // Replaces the text (null stands for "{}"), growing the buffer to at least
    // length + 2. Returns false when the buffer cannot grow (text unchanged).
    bool assignJson(const char* json);

    // setCode(other.code()); if accepted, takes over other's buffer when both use
    // the same reallocate function, else copies the text. Returns acceptance.
    bool takeFrom(Status& other);

    // Makes sure the buffer holds at least n bytes (via the reallocate function).
    bool ensureCapacity(uint32_t n) { return reallocate_(*this, n); }

    // Releases the buffer and sets the code to 0.
    void reset();

    // For reallocate functions: installs a new buffer without freeing the old one.
    void setBuffer(char* text, uint32_t capacity) {
        text_ = text;
        capacity_ = capacity;
    }

private:
    ViStatus code_ = 0;
    uint32_t capacity_ = 0;
    ReallocateFn reallocate_ = &growBuffer;
    char* text_ = nullptr;
};

// Boundary merge of the frame status s (after reporting) and the status r
// returned by the forwarded call: an error in s wins; a warning in s wins over
// success or a warning in r; otherwise r.
inline ViStatus mergeBoundary(ViStatus frame, ViStatus call) {
    if (frame < 0) return frame;
    if (frame > 0 && call >= 0) return frame;
    return call;
}

}  // namespace zuerr
