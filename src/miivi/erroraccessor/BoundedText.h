#pragma once
// Output builder over a caller's text buffer: never writes past the capacity
// and keeps the buffer NUL-terminated once anything was written.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace miivi {

class BoundedText {
public:
    BoundedText(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}

    // Copies as much of text as fits (capacity - length - 1 bytes) and a NUL;
    // returns whether all of it fitted. An empty text leaves the buffer untouched.
    bool append(const char* text, size_t n) {
        if (n == 0) return true;
        if (buffer_ == nullptr || capacity_ == 0 || length_ + 1 >= capacity_) return false;
        size_t room = capacity_ - length_ - 1;
        size_t take = n < room ? n : room;
        std::memcpy(buffer_ + length_, text, take);
        length_ += take;
        buffer_[length_] = '\0';
        return take == n;
    }
    bool append(const char* text) { return append(text, std::strlen(text)); }

    size_t length() const { return length_; }

private:
    char* buffer_;
    size_t capacity_;
    size_t length_ = 0;
};

}  // namespace miivi
