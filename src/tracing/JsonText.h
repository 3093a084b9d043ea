// Appending JSON text: string escaping shared by the trace recorder and the viewer.
#pragma once

#include <cstdint>
#include <string>

namespace iotracetools {

// Appends `size` bytes as a quoted JSON string. Valid UTF-8 passes through; control
// characters are escaped; bytes that are not valid UTF-8 are taken as Latin-1.
inline void appendJsonString(std::string& out, const char* text, size_t size) {
    static const char kHex[] = "0123456789abcdef";
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    out += '"';
    size_t i = 0;
    while (i < size) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    if (c < 0x20 || c == 0x7f) {
                        out += "\\u00";
                        out += kHex[c >> 4];
                        out += kHex[c & 15];
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        size_t len = c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
        bool valid = len != 0 && i + len <= size;
        for (size_t k = 1; valid && k < len; ++k) {
            valid = (s[i + k] & 0xc0) == 0x80;
        }
        if (valid && len == 3) {
            const unsigned second = s[i + 1];
            valid = !(c == 0xe0 && second < 0xa0) && !(c == 0xed && second >= 0xa0);
        } else if (valid && len == 4) {
            const unsigned second = s[i + 1];
            valid = !(c == 0xf0 && second < 0x90) && !(c == 0xf4 && second >= 0x90);
        }
        if (valid) {
            out.append(text + i, len);
            i += len;
        } else {
            out += static_cast<char>(0xc0 | (c >> 6));  // Latin-1 byte as UTF-8
            out += static_cast<char>(0x80 | (c & 0x3f));
            ++i;
        }
    }
    out += '"';
}

inline void appendJsonString(std::string& out, const std::string& text) {
    appendJsonString(out, text.data(), text.size());
}

}  // namespace iotracetools
