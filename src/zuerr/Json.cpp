/*
 * Reads and edits JSON text in place inside a fixed, NUL-terminated buffer, without building a
 * tree. The readers validate by scanning and return pointers into the text. The writers measure an
 * element, check the zero-filled room between the text's NUL and a sentinel byte at the buffer's
 * end, shift the tail with memmove and write the element into the gap. Each insert returns the
 * cursor for the next one, so chained inserts build nested members in order, and the Status-taking
 * variants grow the buffer through a GrowFn and retry. addTranslatorSection combines both sides to
 * find or create a translator's ordered_data array.
 */
#include "zuerr/Json.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zuerr {

namespace {

bool isWs(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char* skipWs(const char* p) {
    while (isWs(*p)) ++p;
    return p;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Needs exactly four hex digits at p. A NUL among them fails the digit check, so it never reads
// past the string's end.
bool readHex4(const char* p, unsigned& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
        int v = hexValue(p[i]);
        if (v < 0) return false;
        out = out * 16 + static_cast<unsigned>(v);
    }
    return true;
}

// Example: U+00E9 gives 0xC3 0xA9. The largest value reachable from a surrogate pair, 0x10FFFF,
// takes the four-byte form.
int encodeUtf8(unsigned cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// Decodes one character of a JSON string body at p into out (1-4 bytes).
// Returns the position after it, or null if invalid. Must not be called on '"'.
const char* decodeChar(const char* p, char* out, int& len) {
    unsigned char c = static_cast<unsigned char>(*p);
    // Rejecting control bytes here is what stops every string scan at the end of the text.
    if (c < 0x20 || c == 0x7F) return nullptr;  // includes the terminating NUL
    if (c != '\\') {
        out[0] = static_cast<char>(c);
        len = 1;
        return p + 1;
    }
    char e = p[1];
    switch (e) {
        case '"':
            out[0] = '"';
            break;
        case '/':
            out[0] = '/';
            break;
        case '\\':
            out[0] = '\\';
            break;
        case 'b':
            out[0] = '\b';
            break;
        case 'f':
            out[0] = '\f';
            break;
        case 'n':
            out[0] = '\n';
            break;
        case 'r':
            out[0] = '\r';
            break;
        case 't':
            out[0] = '\t';
            break;
        case 'u': {
            unsigned cp;
            if (!readHex4(p + 2, cp)) return nullptr;
            const char* next = p + 6;
            if (cp >= 0xD800 && cp <= 0xDBFF && next[0] == '\\' && next[1] == 'u') {
                unsigned lo;
                if (readHex4(next + 2, lo) && lo >= 0xDC00 && lo <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    next += 6;
                }
            }
            len = encodeUtf8(cp, out);
            return next;
        }
        default:
            return nullptr;
    }
    len = 1;
    return p + 2;
}

// Bytes that stand for themselves inside a string: not a quote, backslash or control.
struct PlainBytes {
    bool table[256];
    // Built at compile time. Bytes 0x80 and up count as plain, so UTF-8 passes through reads and
    // writes unchanged.
    constexpr PlainBytes() : table() {
        for (int c = 0; c < 256; ++c) table[c] = c >= 0x20 && c != '"' && c != '\\' && c != 0x7F;
    }
};
constexpr PlainBytes kPlain;

bool isPlain(char ch) { return kPlain.table[static_cast<unsigned char>(ch)]; }

// p on the opening quote; returns the position after the closing quote.
const char* skipString(const char* p) {
    if (*p != '"') return nullptr;
    ++p;
    char buf[4];
    int len;
    for (;;) {
        // Skips plain runs in bulk. What stops a run is either the closing quote or a byte that is
        // decoded only to validate it and find its length.
        p = plainRunEnd(p);
        if (*p == '"') return p + 1;
        p = decodeChar(p, buf, len);
        if (!p) return nullptr;
    }
}

const char* skipDigits(const char* p) {
    if (*p < '0' || *p > '9') return nullptr;
    while (*p >= '0' && *p <= '9') ++p;
    return p;
}

// Returns the end of the number at p; sets isInteger.
const char* skipNumber(const char* p, bool& isInteger) {
    // Follows the JSON number shape: an optional minus, then digits, then an optional fraction and
    // exponent, each of which needs at least one digit, so "1." and "1e" fail. isInteger turns
    // false once either part appears.
    isInteger = true;
    if (*p == '-') ++p;
    p = skipDigits(p);
    if (!p) return nullptr;
    if (*p == '.') {
        isInteger = false;
        p = skipDigits(p + 1);
        if (!p) return nullptr;
    }
    if (*p == 'e' || *p == 'E') {
        isInteger = false;
        ++p;
        if (*p == '+' || *p == '-') ++p;
        p = skipDigits(p);
    }
    return p;
}

const char* parseValue(const char* p, int depth);

// depth: containers enclosing this one.
const char* parseContainer(const char* p, int depth) {
    // depth counts the enclosing containers, so a top-level call with 0 allows kMaxJsonDepth
    // levels of nesting in all.
    if (depth >= kMaxJsonDepth) return nullptr;
    const char open = *p;
    const char close = open == '{' ? '}' : ']';
    p = skipWs(p + 1);
    if (*p == close) return p + 1;
    for (;;) {
        if (open == '{') {
            p = skipString(p);
            if (!p) return nullptr;
            p = skipWs(p);
            if (*p != ':') return nullptr;
            p = skipWs(p + 1);
        }
        p = parseValue(p, depth + 1);
        if (!p) return nullptr;
        p = skipWs(p);
        if (*p == close) return p + 1;
        // After a comma the loop demands another member, so a trailing comma as in [1,] fails,
        // because ']' is neither a string key nor a value.
        if (*p != ',') return nullptr;
        p = skipWs(p + 1);
    }
}

const char* parseValue(const char* p, int depth) {
    switch (*p) {
        case '{':
        case '[':
            return parseContainer(p, depth);
        case '"':
            return skipString(p);
        case 't':
            return std::strncmp(p, "true", 4) == 0 ? p + 4 : nullptr;
        case 'f':
            return std::strncmp(p, "false", 5) == 0 ? p + 5 : nullptr;
        case 'n':
            return std::strncmp(p, "null", 4) == 0 ? p + 4 : nullptr;
        // Any other byte, the text's NUL included, goes to skipNumber, whose digit check rejects
        // it.
        default: {
            bool isInt;
            return skipNumber(p, isInt);
        }
    }
}

// Compares the JSON string at p (on its quote) with key after unescaping.
// Returns the end of the string, or null if invalid; sets equal.
const char* compareString(const char* p, const char* key, bool& equal) {
    equal = false;
    if (*p != '"') return nullptr;
    ++p;
    size_t keyLen = std::strlen(key);
    size_t pos = 0;
    bool same = true;
    char buf[4];
    int len;
    while (*p != '"') {
        if (isPlain(*p)) {  // the common case, compared without decoding
            same = same && pos < keyLen && key[pos] == *p;
            ++pos;
            ++p;
            continue;
        }
        p = decodeChar(p, buf, len);
        if (!p) return nullptr;
        if (same) {
            if (pos + static_cast<size_t>(len) > keyLen || std::memcmp(key + pos, buf, len) != 0)
                same = false;
            else
                pos += static_cast<size_t>(len);
        }
    }
    equal = same && pos == keyLen;
    return p + 1;
}

// ---- writing ---------------------------------------------------------------

enum class Kind { String, Int, UInt, Object, Array };

// One element to insert. key is null for an array element, and str or num is used according to
// kind.
struct Piece {
    const char* key;
    Kind kind;
    const char* str;
    long long num;
};

size_t escapeLen(const char* s) {
    size_t n = 0;
    for (; *s; ++s) {
        if (isPlain(*s)) {
            ++n;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(*s);
        switch (c) {
            case '\b':
            case '\t':
            case '\n':
            case '\f':
            case '\r':
            case '"':
            case '\\':
                n += 2;
                break;
            default:
                n += (c < 0x20 || c == 0x7F) ? 6 : 1;
        }
    }
    return n;
}

char* writeEscaped(char* out, const char* s) {
    static const char hex[] = "0123456789abcdef";
    for (; *s; ++s) {
        if (isPlain(*s)) {
            *out++ = *s;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(*s);
        char esc = 0;
        switch (c) {
            case '\b':
                esc = 'b';
                break;
            case '\t':
                esc = 't';
                break;
            case '\n':
                esc = 'n';
                break;
            case '\f':
                esc = 'f';
                break;
            case '\r':
                esc = 'r';
                break;
            case '"':
                esc = '"';
                break;
            case '\\':
                esc = '\\';
                break;
            default:
                break;
        }
        if (esc) {
            *out++ = '\\';
            *out++ = esc;
        } else if (c < 0x20 || c == 0x7F) {
            *out++ = '\\';
            *out++ = 'u';
            *out++ = '0';
            *out++ = '0';
            *out++ = hex[c >> 4];
            *out++ = hex[c & 15];
        } else {
            *out++ = static_cast<char>(c);
        }
    }
    return out;
}

int formatNumber(char* buf, size_t size, const Piece& piece) {
    // num holds an int32_t or uint32_t widened to long long, and each kind is printed back in its
    // own type.
    if (piece.kind == Kind::Int) return std::snprintf(buf, size, "%i", static_cast<int>(piece.num));
    return std::snprintf(buf, size, "%u", static_cast<unsigned>(piece.num));
}

// A piece's text measured once: escaped lengths (equal to the raw ones when nothing
// needs escaping, so the text is copied as it is) and the digits of a number.
struct Measured {
    size_t keyRaw = 0, keyLen = 0, strRaw = 0, strLen = 0;
    char digits[16];
    int digitCount = 0;
};

// A non-plain byte always escapes to two or more bytes, so raw equals the escaped length exactly
// when nothing needs escaping. writeText relies on this to choose a plain memcpy.
size_t measureText(const char* s, size_t& raw) {
    const char* end = plainRunEnd(s);
    if (*end == '\0') {
        raw = static_cast<size_t>(end - s);
        return raw;
    }
    raw = std::strlen(s);
    return escapeLen(s);
}

size_t measurePiece(const Piece& piece, Measured& m) {
    // A key costs its text plus two quotes and a colon, hence the 3. A string value adds two
    // quotes, and an empty object or array takes two brackets. Example: key "a" with value "b"
    // measures 4 + 3 = 7 for "a":"b".
    size_t n = piece.key ? measureText(piece.key, m.keyRaw) + 3 : 0;
    m.keyLen = n ? n - 3 : 0;
    switch (piece.kind) {
        case Kind::String:
            m.strLen = measureText(piece.str ? piece.str : "", m.strRaw);
            return n + m.strLen + 2;
        case Kind::Int:
        case Kind::UInt:
            m.digitCount = formatNumber(m.digits, sizeof m.digits, piece);
            return n + static_cast<size_t>(m.digitCount);
        default:
            return n + 2;
    }
}

char* writeText(char* out, const char* s, size_t raw, size_t escaped) {
    if (raw != escaped) return writeEscaped(out, s);
    std::memcpy(out, s, raw);
    return out + raw;
}

void writePiece(char* out, const Piece& piece, const Measured& m) {
    if (piece.key) {
        *out++ = '"';
        out = writeText(out, piece.key, m.keyRaw, m.keyLen);
        *out++ = '"';
        *out++ = ':';
    }
    switch (piece.kind) {
        case Kind::String:
            *out++ = '"';
            out = writeText(out, piece.str ? piece.str : "", m.strRaw, m.strLen);
            *out++ = '"';
            break;
        case Kind::Int:
        case Kind::UInt:
            std::memcpy(out, m.digits, static_cast<size_t>(m.digitCount));
            break;
        case Kind::Object:
            out[0] = '{';
            out[1] = '}';
            break;
        case Kind::Array:
            out[0] = '[';
            out[1] = ']';
            break;
    }
}

char matchingOpen(char close) { return close == '}' ? '{' : '['; }
char matchingClose(char open) { return open == '{' ? '}' : ']'; }

// Inserts one element at cursor. lower bounds the backward whitespace scan (may be
// null); sentinel, when known, is the buffer's last byte, so the free room need not be
// found by scanning the zero fill. Returns the new cursor (for containers: on the new
// closing bracket).
char* insertPiece(char* cursor, const char* lower, const Piece& piece,
                  const char* sentinel = nullptr) {
    if (!cursor) return nullptr;
    // The cursor decides the comma. Just after an opening bracket, the element goes before the
    // existing content, with a comma after it unless the container is empty. On a closing bracket
    // it is appended, with a comma before it unless only blanks follow the opening bracket. On a
    // NUL nothing surrounds it. On any other byte, such as the comma an earlier insert left the
    // cursor on, a comma precedes it, which keeps repeated inserts in call order.
    const char c = *cursor;
    bool afterOpen = c == '{' || c == '[';
    char* pos = afterOpen ? cursor + 1 : cursor;
    bool comma;
    if (afterOpen) {
        comma = *skipWs(pos) != matchingClose(c);
    } else if (c == '\0') {
        comma = false;
    } else if (c == '}' || c == ']') {
        const char* q = cursor - 1;
        while ((!lower || q >= lower) && isWs(*q)) --q;
        comma = !((!lower || q >= lower) && *q == matchingOpen(c));
    } else {
        comma = true;
    }
    Measured measured;
    const size_t elemLen = measurePiece(piece, measured);
    const size_t need = elemLen + (comma ? 1 : 0);

    // Free room: zero bytes between the terminating NUL and the sentinel.
    const size_t tailLen = std::strlen(pos);
    char* nul = pos + tailLen;
    const char* q = sentinel;
    // Without a usable sentinel, the room is found by walking the zero fill to the first non-zero
    // byte, which must be kSentinel. A gap shorter than need fails before the text is touched.
    if (q == nullptr || q <= nul) {
        q = nul + 1;
        while (*q == '\0') ++q;
    }
    if (*q != kSentinel) return nullptr;
    const size_t room = static_cast<size_t>(q - nul - 1);
    if (need > room) return nullptr;

    // Moves the tail together with its NUL up by need, so the text stays terminated. need is at
    // most the room, so the sentinel is never overwritten.
    std::memmove(pos + need, pos, tailLen + 1);
    char* elem = pos;
    if (comma) {
        if (afterOpen) {
            pos[elemLen] = ',';
        } else {
            pos[0] = ',';
            elem = pos + 1;
        }
    }
    writePiece(elem, piece, measured);
    // Example: inserting "a":"b" at the '}' of {} gives {"a":"b"} and returns that '}', so the
    // next insert there appends with a comma. A new object or array returns its own closing
    // bracket, so the inserts that follow go inside it.
    if (piece.kind == Kind::Object || piece.kind == Kind::Array) return elem + elemLen - 1;
    return elem + elemLen;
}

char* insertGrowing(Status& status, char* cursor, const Piece& piece, GrowFn grow) {
    for (;;) {
        // The last byte is the sentinel: a cursor there would scan past the buffer.
        if (!cursor || !status.text() || cursor < status.text() ||
            cursor >= status.text() + status.capacity() - 1)
            return nullptr;
        // Passes the buffer start as the lower bound and the last byte as the sentinel, so neither
        // scan leaves the buffer.
        char* r = insertPiece(cursor, status.text(), piece, status.text() + status.capacity() - 1);
        if (r) return r;
        if (!grow) return nullptr;
        const uint32_t before = status.capacity();
        // grow may move the buffer, so the cursor is replaced by the one it returns before the
        // retry. A null cursor ends the loop at the next check.
        cursor = grow(status, cursor);
        if (status.capacity() <= before) return nullptr;  // growth made no progress
    }
}

Piece stringPiece(const char* key, const char* value) { return {key, Kind::String, value, 0}; }

}  // namespace

// ---- public: reader -----------------------------------------------------------

const char* plainRunEnd(const char* p) {
    // Tests four bytes per step. Each test runs only after the previous byte proved plain, and the
    // NUL is not plain, so the scan never reads past the text.
    for (;; p += 4) {
        if (!isPlain(p[0])) return p;
        if (!isPlain(p[1])) return p + 1;
        if (!isPlain(p[2])) return p + 2;
        if (!isPlain(p[3])) return p + 3;
    }
}

const char* skipValue(const char* p) {
    if (!p) return nullptr;
    return parseValue(skipWs(p), 0);
}

const char* closingBracketOf(const char* p) {
    if (!p) return nullptr;
    p = skipWs(p);
    if (*p != '{' && *p != '[') return nullptr;
    // Validates the whole container. The bracket is the byte just before the end that
    // parseContainer returns.
    const char* end = parseContainer(p, 0);
    return end ? end - 1 : nullptr;
}

const char* endOf(const char* text) {
    const char* close = closingBracketOf(text);
    if (!close) return nullptr;
    // Only blanks may follow the container, so a text holding one complete object or array passes
    // and any trailing text fails.
    return *skipWs(close + 1) == '\0' ? close : nullptr;
}

char* endOf(char* text) { return const_cast<char*>(endOf(static_cast<const char*>(text))); }

const char* findMember(const char* objectText, const char* key) {
    // Looks only at the object's own members and returns the first one whose key matches after
    // unescaping, pointing at its value past any blanks. Members before the match are validated;
    // later ones are not.
    if (!objectText || !key) return nullptr;
    const char* p = skipWs(objectText);
    if (*p != '{') return nullptr;
    p = skipWs(p + 1);
    if (*p == '}') return nullptr;
    for (;;) {
        bool equal;
        p = compareString(p, key, equal);
        if (!p) return nullptr;
        p = skipWs(p);
        if (*p != ':') return nullptr;
        p = skipWs(p + 1);
        if (equal) return p;
        p = parseValue(p, 1);
        if (!p) return nullptr;
        p = skipWs(p);
        if (*p != ',') return nullptr;
        p = skipWs(p + 1);
    }
}

char* findMember(char* objectText, const char* key) {
    return const_cast<char*>(findMember(static_cast<const char*>(objectText), key));
}

// Decodes escapes into a local string and assigns out only on success, so a malformed string
// leaves out unchanged.
bool readString(const char* value, std::string& out) {
    if (!value) return false;
    const char* p = skipWs(value);
    if (*p != '"') return false;
    ++p;
    std::string result;
    char buf[4];
    int len;
    for (;;) {
        const char* run = p;
        p = plainRunEnd(p);
        result.append(run, static_cast<size_t>(p - run));
        if (*p == '"') break;
        p = decodeChar(p, buf, len);
        if (!p) return false;
        result.append(buf, static_cast<size_t>(len));
    }
    out = std::move(result);
    return true;
}

bool readDouble(const char* value, double& out) {
    if (!value) return false;
    const char* p = skipWs(value);
    bool isInt;
    const char* end = skipNumber(p, isInt);
    if (!end) return false;
    // Copies at most 63 characters so the number can be terminated, since the text continues past
    // it.
    char copy[64];
    size_t n = static_cast<size_t>(end - p);
    if (n > sizeof copy - 1) n = sizeof copy - 1;
    std::memcpy(copy, p, n);
    copy[n] = '\0';
    // strtod follows the locale's decimal separator.
    char probe[8];
    // Checks what snprintf prints for 1.5. If the locale writes "1,5", the copy's '.' becomes ',',
    // so strtod reads "2.5" as 2.5 and not 2.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    if (probe[1] == ',') {
        if (char* dot = std::strchr(copy, '.')) *dot = ',';
    }
    out = std::strtod(copy, nullptr);
    return true;
}

bool readInt(const char* value, int32_t& out) {
    if (!value) return false;
    const char* p = skipWs(value);
    bool isInt;
    const char* end = skipNumber(p, isInt);
    if (!end) return false;
    // Integer text goes through sscanf. A fraction or exponent goes through readDouble and
    // truncates toward zero: "1e3" gives 1000 and "-2.7" gives -2, and values outside the int32_t
    // range are refused.
    if (isInt) {
        char copy[64];
        size_t n = static_cast<size_t>(end - p);
        if (n > sizeof copy - 1) n = sizeof copy - 1;
        std::memcpy(copy, p, n);
        copy[n] = '\0';
        int v = 0;
        if (std::sscanf(copy, "%i", &v) != 1) return false;
        out = v;
        return true;
    }
    double d;
    if (!readDouble(p, d)) return false;
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) return false;
    out = static_cast<int32_t>(d);
    return true;
}

std::vector<std::pair<std::string, const char*>> objectMembers(const char* p) {
    std::vector<std::pair<std::string, const char*>> out;
    // Validating the whole object up front lets the loop use each step's result without null
    // checks. Each pair holds the decoded key and a pointer to the first byte of its value.
    if (!p || !closingBracketOf(p)) return out;
    p = skipWs(p);
    if (*p != '{') return out;
    p = skipWs(p + 1);
    while (*p != '}') {
        std::string key;
        readString(p, key);
        p = skipWs(skipString(p));
        p = skipWs(p + 1);  // ':'
        out.emplace_back(std::move(key), p);
        p = skipWs(parseValue(p, 1));
        if (*p == ',') p = skipWs(p + 1);
    }
    return out;
}

std::vector<const char*> arrayElements(const char* p) {
    std::vector<const char*> out;
    if (!p || !closingBracketOf(p)) return out;
    p = skipWs(p);
    if (*p != '[') return out;
    p = skipWs(p + 1);
    while (*p != ']') {
        out.push_back(p);
        p = skipWs(parseValue(p, 1));
        if (*p == ',') p = skipWs(p + 1);
    }
    return out;
}

size_t escapedLength(const char* s) { return s ? escapeLen(s) : 0; }

void appendEscaped(std::string& out, const std::string& s) {
    size_t start = 0;
    for (;;) {
        const char* chunk = s.c_str() + start;  // up to the next NUL
        const size_t at = out.size();
        out.resize(at + escapeLen(chunk));
        writeEscaped(&out[at], chunk);
        start += std::strlen(chunk);
        if (start >= s.size()) break;
        out += "\\u0000";
        ++start;
    }
}

// ---- public: inserts ------------------------------------------------------------

char* addString(char* cursor, const char* key, const char* value) {
    // These variants know neither the buffer's start nor its end. The bracket scan is unbounded,
    // and the room is found by walking the zero fill.
    return insertPiece(cursor, nullptr, stringPiece(key, value));
}
char* addInt(char* cursor, const char* key, int32_t value) {
    return insertPiece(cursor, nullptr, {key, Kind::Int, nullptr, value});
}
char* addUInt(char* cursor, const char* key, uint32_t value) {
    return insertPiece(cursor, nullptr, {key, Kind::UInt, nullptr, value});
}
char* addObject(char* cursor, const char* key) {
    return insertPiece(cursor, nullptr, {key, Kind::Object, nullptr, 0});
}
char* addArray(char* cursor, const char* key) {
    return insertPiece(cursor, nullptr, {key, Kind::Array, nullptr, 0});
}

char* growContext(Status& status, char* cursor) {
    const uint32_t cap = status.capacity();
    if (!cursor || !status.text() || cap < 2) return nullptr;
    // The new size is twice the capacity less two, e.g. 64 becomes 126, and sizes above
    // kMaxCapacity are refused. The cursor is carried as an offset because the text may move.
    const uint64_t want = 2ull * cap - 2;
    if (want > kMaxCapacity) return nullptr;
    const ptrdiff_t offset = cursor - status.text();
    if (offset < 0 || static_cast<uint64_t>(offset) >= cap) return nullptr;
    if (!status.ensureCapacity(static_cast<uint32_t>(want)) || !status.text() ||
        status.capacity() <= static_cast<uint64_t>(offset))
        return nullptr;
    // Hands back no cursor unless the text still parses as one complete container.
    if (!endOf(status.text())) return nullptr;
    return status.text() + offset;
}

char* addString(Status& status, char* cursor, const char* key, const char* value, GrowFn grow) {
    return insertGrowing(status, cursor, stringPiece(key, value), grow);
}
char* addInt(Status& status, char* cursor, const char* key, int32_t value, GrowFn grow) {
    return insertGrowing(status, cursor, {key, Kind::Int, nullptr, value}, grow);
}
char* addUInt(Status& status, char* cursor, const char* key, uint32_t value, GrowFn grow) {
    return insertGrowing(status, cursor, {key, Kind::UInt, nullptr, value}, grow);
}
char* addObject(Status& status, char* cursor, const char* key, GrowFn grow) {
    return insertGrowing(status, cursor, {key, Kind::Object, nullptr, 0}, grow);
}
char* addArray(Status& status, char* cursor, const char* key, GrowFn grow) {
    return insertGrowing(status, cursor, {key, Kind::Array, nullptr, 0}, grow);
}

char* initTovarTranslator(Status& status, char* cursor) {
    // Each insert returns the cursor for the next, so "version" follows "is_debug". A null cursor
    // from the first insert makes the second return null too.
    cursor = addString(status, cursor, "is_debug", "0");
    return addInt(status, cursor, "version", 1);
}

char* addTranslatorSection(Status& status, const char* translatorName, InitFn initialise) {
    // The context must hold exactly one top-level object. A "translator" member that is not this
    // name as a string makes the call return null.
    if (!translatorName || !status.ensureCapacity(4) || !status.text()) return nullptr;
    char* text = status.text();
    char* end = endOf(text);
    if (!end || *skipWs(text) != '{') return nullptr;

    char* info = nullptr;  // cursor on or before translator_info's '{' or on its '}'
    const char* tr = findMember(text, "translator");
    if (!tr) {
        // With no translator yet, appends "translator":name and then an empty "translator_info"
        // before the top-level '}'.
        char* c = addString(status, end, "translator", translatorName);
        info = addObject(status, c, "translator_info");
    } else {
        bool same = false;
        if (*tr != '"' || !compareString(tr, translatorName, same) || !same)
            return nullptr;  // the context belongs to another translator
        info = findMember(text, "translator_info");
        if (info && *info != '{') return nullptr;
        if (!info) info = addObject(status, endOf(status.text()), "translator_info");
    }
    if (!info) return nullptr;
    // info is either on the opening '{' of an existing object or on the '}' of a new one.
    char* open = *info == '{' ? info : info - 1;
    if (*open != '{') return nullptr;
    // An existing ordered_data must be an array. Its closing bracket is returned so that callers
    // append elements to it.
    char* od = findMember(open, "ordered_data");
    if (od) {
        if (*od != '[') return nullptr;
        return const_cast<char*>(closingBracketOf(od));
    }
    char* close = const_cast<char*>(closingBracketOf(open));
    // Only a newly made ordered_data runs initialise. initialise receives translator_info's '}'
    // and returns the cursor after its own inserts; the array is added last, and the result is its
    // ']'.
    if (initialise) close = initialise(status, close);
    return addArray(status, close, "ordered_data");
}

}  // namespace zuerr
