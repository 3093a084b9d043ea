/*
 * Decodes and encodes UTF-8 strictly and compares texts by simple case folding. A single decoder
 * checks every sequence and returns a sentinel while advancing one byte on bad input; validation
 * stops at the first sentinel, UTF-16 conversion throws InvalidSequence on it, and comparison
 * sorts it after every character. Folding looks up a sorted table of strided ranges.
 */
#include "zu/dsc/Utf8.h"

#include <algorithm>
#include <cstdint>

#include "zu/dsc/Exceptions.h"

namespace zu::dsc {

namespace {

// Maps code points first..last that are a multiple of stride past first, by adding delta.
struct FoldRange {
    uint32_t first;
    uint32_t last;
    uint32_t stride;
    int32_t delta;
};

// foldCase searches this with upper_bound, so entries must be sorted by first and must not
// overlap.
const FoldRange kFoldRanges[] = {
#include "zu/dsc/CaseFoldTable.inc"
};

constexpr char32_t kInvalid = 0xFFFFFFFFu;

// Decodes one UTF-8 character at s[i] (i < n); advances i. Returns kInvalid (and
// advances one byte) for an invalid sequence.
char32_t decode(const unsigned char* s, size_t n, size_t& i) {
    unsigned char c = s[i];
    if (c < 0x80) {
        ++i;
        return c;
    }
    int len;
    char32_t cp;
    char32_t min;
    // 0xC0 and 0xC1 are excluded because they could only start overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
        min = 0x10000;
    } else {
        ++i;
        return kInvalid;
    }
    if (i + static_cast<size_t>(len) > n) {
        ++i;
        return kInvalid;
    }
    for (int k = 1; k < len; ++k) {
        unsigned char t = s[i + static_cast<size_t>(k)];
        if ((t & 0xC0) != 0x80) {
            ++i;
            return kInvalid;
        }
        cp = (cp << 6) | (t & 0x3F);
    }
    // Rejects overlong forms (a value below min for its length), values above U+10FFFF and encoded
    // surrogates, each advancing just one byte.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kInvalid;
    }
    i += static_cast<size_t>(len);
    return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

bool isValidUtf8(const char* data, size_t size) {
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    size_t i = 0;
    while (i < size) {
        if (decode(s, size, i) == kInvalid) return false;
    }
    return true;
}

std::u16string Utf8ToWide(const std::string& utf8) {
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    std::u16string out;
    // A UTF-16 text never has more code units than the UTF-8 text has bytes.
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = decode(s, utf8.size(), i);
        if (cp == kInvalid) throw exception::InvalidSequence(__LINE__, __FILE__);
        // Example: U+1F600 becomes 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 =
        // 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string WideToUtf8(const std::u16string& wide) {
    std::string out;
    out.reserve(wide.size() * 3);
    for (size_t i = 0; i < wide.size(); ++i) {
        char32_t cp = wide[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate must be followed by a low one; a lone low surrogate is rejected
            // below.
            if (i + 1 >= wide.size() || wide[i + 1] < 0xDC00 || wide[i + 1] > 0xDFFF)
                throw exception::InvalidSequence(__LINE__, __FILE__);
            cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            throw exception::InvalidSequence(__LINE__, __FILE__);
        }
        appendUtf8(out, cp);
    }
    return out;
}

char32_t foldCase(char32_t c) {
    const FoldRange* end = kFoldRanges + sizeof kFoldRanges / sizeof kFoldRanges[0];
    // Finds the first range starting after c; the one before it is the only candidate.
    const FoldRange* r = std::upper_bound(
        kFoldRanges, end, c, [](char32_t v, const FoldRange& fr) { return v < fr.first; });
    if (r == kFoldRanges) return c;
    --r;
    // Example: a range {0x41, 0x5A, 1, 32} maps 0x43 to 0x63; with stride 2, only every other code
    // point from first folds.
    if (c > r->last || (c - r->first) % r->stride != 0) return c;
    return static_cast<char32_t>(static_cast<int64_t>(c) + r->delta);
}

int compareNoCase(const std::string& a, const std::string& b) {
    const auto* sa = reinterpret_cast<const unsigned char*>(a.data());
    const auto* sb = reinterpret_cast<const unsigned char*>(b.data());
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        size_t i0 = i, j0 = j;
        char32_t ca = decode(sa, a.size(), i);
        char32_t cb = decode(sb, b.size(), j);
        // Invalid bytes sort after every character, by byte value.
        uint64_t ka = ca == kInvalid ? 0x110000u + sa[i0] : foldCase(ca);
        uint64_t kb = cb == kInvalid ? 0x110000u + sb[j0] : foldCase(cb);
        if (ka != kb) return ka < kb ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter sorts first.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace zu::dsc
