#include "trace_json.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>

#include "tracing/JsonText.h"

namespace tovarcli {

const JsonValue* JsonValue::find(const std::string& key) const {
    if (kind != Kind::Object) return nullptr;
    for (const auto& m : members) {
        if (m.first == key) return &m.second;
    }
    return nullptr;
}

int64_t JsonValue::asInt(int64_t fallback) const {
    if (kind == Kind::Int) return integer;
    // Reals outside the range of int64_t (and NaN) have no integer value.
    if (kind == Kind::Real && real >= -9223372036854775808.0 && real < 9223372036854775808.0)
        return static_cast<int64_t>(real);
    return fallback;
}

double JsonValue::asReal(double fallback) const {
    if (kind == Kind::Int) return static_cast<double>(integer);
    if (kind == Kind::Real) return real;
    return fallback;
}

namespace {

class Parser {
public:
    explicit Parser(const std::string& s) : s_(s) {}

    bool parse(JsonValue& out, std::string& error) {
        if (!value(out, 0) || (skip(), pos_ != s_.size())) {
            if (error_.empty()) error_ = "unexpected text";
            error = error_ + " at " + where(errorPos_ != npos ? errorPos_ : pos_);
            return false;
        }
        return true;
    }

private:
    static constexpr size_t npos = std::string::npos;

    // "column C" for a one-line text (a trace record), else "line L, column C"; 1-based.
    std::string where(size_t pos) const {
        pos = std::min(pos, s_.size());
        size_t line = 1, start = 0;
        for (size_t i = 0; i < pos; ++i) {
            if (s_[i] == '\n') {
                ++line;
                start = i + 1;
            }
        }
        const std::string column = "column " + std::to_string(pos - start + 1);
        return s_.find('\n') == npos ? column : "line " + std::to_string(line) + ", " + column;
    }

    void skip() {
        while (pos_ < s_.size() &&
               (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }
    bool fail(const std::string& message) {
        if (error_.empty()) error_ = message;
        return false;
    }
    bool literal(const char* word) {
        size_t n = 0;
        while (word[n] != '\0') ++n;
        if (s_.compare(pos_, n, word) != 0) return fail("invalid literal");
        pos_ += n;
        return true;
    }

    bool value(JsonValue& out, int depth) {
        skip();
        if (pos_ >= s_.size()) return fail("unexpected end");
        const char c = s_[pos_];
        if ((c == '{' || c == '[') && depth >= kMaxTraceJsonDepth) {
            errorPos_ = pos_;
            return fail("arrays and objects nested deeper than " +
                        std::to_string(kMaxTraceJsonDepth) + " levels");
        }
        if (c == '{') return object(out, depth);
        if (c == '[') return array(out, depth);
        if (c == '"') {
            out.kind = JsonValue::Kind::String;
            return string(out.text);
        }
        if (c == 't') {
            out.kind = JsonValue::Kind::Bool;
            out.boolean = true;
            return literal("true");
        }
        if (c == 'f') {
            out.kind = JsonValue::Kind::Bool;
            return literal("false");
        }
        if (c == 'n') {
            out.kind = JsonValue::Kind::Null;
            return literal("null");
        }
        return number(out);
    }

    bool object(JsonValue& out, int depth) {
        out.kind = JsonValue::Kind::Object;
        ++pos_;
        skip();
        if (pos_ < s_.size() && s_[pos_] == '}') {
            ++pos_;
            return true;
        }
        for (;;) {
            skip();
            std::string key;
            if (pos_ >= s_.size() || s_[pos_] != '"') return fail("expected a key");
            if (!string(key)) return false;
            skip();
            if (pos_ >= s_.size() || s_[pos_] != ':') return fail("expected ':'");
            ++pos_;
            JsonValue v;
            if (!value(v, depth + 1)) return false;
            out.members.emplace_back(std::move(key), std::move(v));
            skip();
            if (pos_ < s_.size() && s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < s_.size() && s_[pos_] == '}') {
                ++pos_;
                return true;
            }
            return fail("expected ',' or '}'");
        }
    }

    bool array(JsonValue& out, int depth) {
        out.kind = JsonValue::Kind::Array;
        ++pos_;
        skip();
        if (pos_ < s_.size() && s_[pos_] == ']') {
            ++pos_;
            return true;
        }
        for (;;) {
            JsonValue v;
            if (!value(v, depth + 1)) return false;
            out.items.push_back(std::move(v));
            skip();
            if (pos_ < s_.size() && s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < s_.size() && s_[pos_] == ']') {
                ++pos_;
                return true;
            }
            return fail("expected ',' or ']'");
        }
    }

    bool hex4(unsigned& v) {
        if (pos_ + 4 > s_.size()) return fail("bad \\u escape");
        v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[pos_++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= c - '0';
            else if (c >= 'a' && c <= 'f')
                v |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                v |= c - 'A' + 10;
            else
                return fail("bad \\u escape");
        }
        return true;
    }

    static void utf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xc0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xe0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        }
    }

    bool string(std::string& out) {
        ++pos_;  // opening quote
        for (;;) {
            if (pos_ >= s_.size()) return fail("unterminated string");
            const char c = s_[pos_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return fail("control character in string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= s_.size()) return fail("unterminated string");
            const char e = s_[pos_++];
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned cp = 0;
                if (!hex4(cp)) return false;
                if (cp >= 0xd800 && cp < 0xdc00 && s_.compare(pos_, 2, "\\u") == 0) {
                    pos_ += 2;
                    unsigned low = 0;
                    if (!hex4(low)) return false;
                    if (low < 0xdc00 || low > 0xdfff) return fail("bad surrogate pair");
                    cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
                } else if (cp >= 0xd800 && cp < 0xe000) {
                    cp = 0xfffd;
                }
                utf8(out, cp);
                break;
            }
            default:
                return fail("bad escape");
            }
        }
    }

    bool number(JsonValue& out) {
        const size_t start = pos_;
        if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
        bool integral = true, digits = false;
        while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
            ++pos_;
            digits = true;
        }
        if (pos_ < s_.size() && s_[pos_] == '.') {
            integral = false;
            ++pos_;
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            integral = false;
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
        }
        if (!digits) return fail("expected a value");
        const std::string token = s_.substr(start, pos_ - start);
        if (integral) {
            errno = 0;
            const long long v = std::strtoll(token.c_str(), nullptr, 10);
            if (errno == 0) {
                out.kind = JsonValue::Kind::Int;
                out.integer = v;
                return true;
            }
        }
        out.kind = JsonValue::Kind::Real;
        out.real = std::strtod(token.c_str(), nullptr);
        return true;
    }

    const std::string& s_;
    size_t pos_ = 0;
    size_t errorPos_ = npos;  // where the failure lies when pos_ has moved on
    std::string error_;
};

}  // namespace

bool parseJson(const std::string& text, JsonValue& out, std::string& error) {
    out = JsonValue{};
    return Parser(text).parse(out, error);
}

void writeJson(std::string& out, const JsonValue& v) {
    switch (v.kind) {
    case JsonValue::Kind::Null:
        out += "null";
        break;
    case JsonValue::Kind::Bool:
        out += v.boolean ? "true" : "false";
        break;
    case JsonValue::Kind::Int:
        out += std::to_string(v.integer);
        break;
    case JsonValue::Kind::Real: {
        if (!std::isfinite(v.real)) {
            out += "null";
            break;
        }
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.17g", v.real);
        out += buf;
        break;
    }
    case JsonValue::Kind::String:
        iotracetools::appendJsonString(out, v.text);
        break;
    case JsonValue::Kind::Array:
        out += '[';
        for (size_t i = 0; i < v.items.size(); ++i) {
            if (i) out += ',';
            writeJson(out, v.items[i]);
        }
        out += ']';
        break;
    case JsonValue::Kind::Object:
        out += '{';
        for (size_t i = 0; i < v.members.size(); ++i) {
            if (i) out += ',';
            iotracetools::appendJsonString(out, v.members[i].first);
            out += ':';
            writeJson(out, v.members[i].second);
        }
        out += '}';
        break;
    }
}

}  // namespace tovarcli
