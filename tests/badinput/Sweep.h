// Arguments of the bad-input sweep: every export is called with values chosen by
// a variant (null, empty, long, negative, huge) and a kind of session handle.
// Every buffer handed out is followed by guard bytes that are checked after the call.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "Tovar.h"

namespace badinput {

enum class Variant { Null, Empty, Long, Negative, Huge };

inline const char* variantName(Variant v) {
    switch (v) {
        case Variant::Null:
            return "null";
        case Variant::Empty:
            return "empty";
        case Variant::Long:
            return "long";
        case Variant::Negative:
            return "negative";
        case Variant::Huge:
            return "huge";
    }
    return "?";
}

inline constexpr size_t kGuardBytes = 64;
inline constexpr unsigned char kGuard = 0xA5;
inline constexpr int32_t kSmallSize = 16;     // elements described in the ordinary variants
inline constexpr int32_t kUndescribed = 256;  // buffers whose size the API fixes by convention
inline constexpr size_t kLongText = 10 * 1024;
// Count of a buffer whose size the API fixes (no size argument describes it).
inline constexpr int64_t kFixedSize = std::numeric_limits<int64_t>::min();

class Args {
public:
    Args(Variant variant, ViSession vi) : variant_(variant), vi_(vi) {}

    ViSession session() const { return vi_; }

    ViChar* text() {
        switch (variant_) {
            case Variant::Null:
                return nullptr;
            case Variant::Empty:
                return keepText("");
            case Variant::Long:
                return keepText(std::string(kLongText, 'A'));
            case Variant::Negative:
                return keepText("-1");
            case Variant::Huge:
                return keepText("0");
        }
        return nullptr;
    }

    ViReal64 real() const {
        switch (variant_) {
            case Variant::Negative:
                return -1e300;
            case Variant::Huge:
                return std::numeric_limits<double>::infinity();
            case Variant::Long:
                return 1.0;
            default:
                return 0.0;
        }
    }

    ViAddr address() const { return nullptr; }

    template <class T>
    T integer() const {
        switch (variant_) {
            case Variant::Negative:
                return std::numeric_limits<T>::is_signed ? T(-1) : T(~T(0));
            case Variant::Huge:
                return std::numeric_limits<T>::max();
            case Variant::Long:
                return T(1);
            default:
                return T(0);
        }
    }

    // A size or count argument that describes a buffer.
    template <class T>
    T size() const {
        switch (variant_) {
            case Variant::Null:
                return T(0);
            case Variant::Negative:
                return std::numeric_limits<T>::is_signed ? T(-1) : T(0);
            case Variant::Huge:
                return std::numeric_limits<T>::max();
            default:
                return T(kSmallSize);
        }
    }

    // A single output value; null in the null variant.
    template <class T>
    T* out() {
        if (variant_ == Variant::Null) return nullptr;
        return reinterpret_cast<T*>(guarded(sizeof(T), std::is_same<T, ViSession>::value));
    }

    // An output text of `capacity` bytes (kFixedSize: fixed by convention, 256 bytes).
    ViChar* outText(int64_t capacity) { return reinterpret_cast<ViChar*>(buffer(capacity, 1)); }

    // An array of `length` elements (kFixedSize: length fixed by the API), zero filled.
    template <class T>
    T* array(int64_t length, bool /*output*/) {
        return reinterpret_cast<T*>(buffer(length, sizeof(T)));
    }

    // Index of a buffer whose guard bytes were overwritten, or -1.
    int overwrittenGuard() const {
        for (size_t i = 0; i < buffers_.size(); ++i) {
            const Buffer& b = buffers_[i];
            for (size_t k = 0; k < kGuardBytes; ++k)
                if (b.bytes[b.described + k] != kGuard) return static_cast<int>(i);
        }
        return -1;
    }

    // Session handles written through ViSession outputs (to be closed by the caller).
    std::vector<ViSession> openedSessions() const {
        std::vector<ViSession> out;
        for (const Buffer& b : buffers_) {
            if (!b.session) continue;
            ViSession vi;
            std::memcpy(&vi, b.bytes.data(), sizeof vi);
            if (vi != 0) out.push_back(vi);
        }
        return out;
    }

private:
    struct Buffer {
        std::vector<unsigned char> bytes;
        size_t described = 0;
        bool session = false;
    };

    ViChar* keepText(std::string text) {
        texts_.push_back(std::move(text));
        return &texts_.back()[0];
    }

    // `count` elements of `elementSize` bytes as described by the caller; the real
    // buffer ends where the description ends. A negative count describes nothing;
    // the huge variant passes null with its huge size.
    void* buffer(int64_t count, size_t elementSize) {
        if (variant_ == Variant::Null) return nullptr;
        if (count == kFixedSize) return guarded(kUndescribed * elementSize, false);
        if (variant_ == Variant::Huge) return nullptr;
        const size_t described = count < 0 ? 0 : static_cast<size_t>(count) * elementSize;
        return guarded(described, false);
    }

    void* guarded(size_t described, bool session) {
        Buffer b;
        b.described = described;
        b.session = session;
        b.bytes.assign(described + kGuardBytes, kGuard);
        std::memset(b.bytes.data(), 0, described);
        buffers_.push_back(std::move(b));
        // Zero-size descriptions still get a distinct, non-null address.
        return buffers_.back().bytes.data();
    }

    Variant variant_;
    ViSession vi_;
    std::deque<std::string> texts_;
    std::deque<Buffer> buffers_;
};

struct Export {
    const char* name;
    const char* family;
    bool opensSession;  // has a ViSession output
    bool takesSession;  // has a ViSession input
    ViStatus (*call)(Args&);
};

// Every export of the catalogue that returns a status (generated).
const std::vector<Export>& exports();
// Exports left out of the sweep, with the reason in the generator.
const std::vector<const char*>& skippedExports();

}  // namespace badinput
