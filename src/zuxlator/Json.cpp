#include "zuxlator/Json.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zuxlator::json {

const Value* Value::member(const std::string& key) const {
    if (type != Type::Object) return nullptr;
    for (const auto& m : members)
        if (m.first == key) return &m.second;
    return nullptr;
}

namespace {

struct Parser {
    const std::string& s;
    size_t p = 0;
    int depth = 0;
    bool tooDeep = false;
    size_t tooDeepAt = 0;

    void ws() {
        while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\r' || s[p] == '\n')) ++p;
    }

    static void putUtf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    bool hex4(uint32_t& v) {
        if (p + 4 > s.size()) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = s[p++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f') v |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= uint32_t(c - 'A' + 10);
            else return false;
        }
        return true;
    }

    bool string(std::string& out) {
        if (p >= s.size() || s[p] != '"') return false;
        ++p;
        while (p < s.size()) {
            unsigned char c = static_cast<unsigned char>(s[p]);
            if (c == '"') {
                ++p;
                return true;
            }
            if (c < 0x20 || c == 0x7F) return false;
            if (c != '\\') {
                // A run of plain bytes is copied at once.
                size_t q = p + 1;
                while (q < s.size()) {
                    unsigned char d = static_cast<unsigned char>(s[q]);
                    if (d == '"' || d == '\\' || d < 0x20 || d == 0x7F) break;
                    ++q;
                }
                out.append(s, p, q - p);
                p = q;
                continue;
            }
            if (++p >= s.size()) return false;
            char e = s[p++];
            switch (e) {
                case '"': out += '"'; break;
                case '/': out += '/'; break;
                case '\\': out += '\\'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    uint32_t cp;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xD800 && cp < 0xDC00) {
                        uint32_t lo;
                        if (p + 1 < s.size() && s[p] == '\\' && s[p + 1] == 'u') {
                            p += 2;
                            if (!hex4(lo) || lo < 0xDC00 || lo > 0xDFFF) return false;
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                        } else {
                            return false;
                        }
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        return false;
                    }
                    putUtf8(out, cp);
                    break;
                }
                default: return false;
            }
        }
        return false;
    }

    bool number(Value& v) {
        size_t start = p;
        if (p < s.size() && s[p] == '-') ++p;
        size_t digits = p;
        while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
        if (p == digits) return false;
        bool integral = true;
        if (p < s.size() && s[p] == '.') {
            integral = false;
            size_t f = ++p;
            while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
            if (p == f) return false;
        }
        if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
            integral = false;
            ++p;
            if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
            size_t e = p;
            while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
            if (p == e) return false;
        }
        std::string token = s.substr(start, p - start);
        v.type = Value::Type::Number;
        v.integral = integral;
        v.number = std::strtod(token.c_str(), nullptr);
        // Like strtoll, a real beyond the range of long long saturates.
        v.integer = integral                                ? std::strtoll(token.c_str(), nullptr, 10)
                    : v.number >= 9223372036854775808.0     ? LLONG_MAX
                    : v.number < -9223372036854775808.0     ? LLONG_MIN
                                                            : static_cast<long long>(v.number);
        return true;
    }

    bool literal(const char* word) {
        size_t n = std::strlen(word);
        if (s.compare(p, n, word) != 0) return false;
        p += n;
        return true;
    }

    bool value(Value& v) {
        ws();
        if (p >= s.size()) return false;
        v.begin = p;
        bool ok = false;
        char c = s[p];
        if ((c == '{' || c == '[') && depth >= kMaxDepth) {
            tooDeep = true;
            tooDeepAt = p;
            return false;
        }
        ++depth;
        if (c == '{') {
            v.type = Value::Type::Object;
            ++p;
            ws();
            if (p < s.size() && s[p] == '}') {
                ++p;
                ok = true;
            } else {
                while (true) {
                    ws();
                    std::string key;
                    if (!string(key)) break;
                    ws();
                    if (p >= s.size() || s[p] != ':') break;
                    ++p;
                    v.members.emplace_back(std::move(key), Value());
                    if (!value(v.members.back().second)) break;
                    ws();
                    if (p < s.size() && s[p] == ',') {
                        ++p;
                        continue;
                    }
                    if (p < s.size() && s[p] == '}') {
                        ++p;
                        ok = true;
                    }
                    break;
                }
            }
        } else if (c == '[') {
            v.type = Value::Type::Array;
            ++p;
            ws();
            if (p < s.size() && s[p] == ']') {
                ++p;
                ok = true;
            } else {
                while (true) {
                    v.items.emplace_back();
                    if (!value(v.items.back())) break;
                    ws();
                    if (p < s.size() && s[p] == ',') {
                        ++p;
                        continue;
                    }
                    if (p < s.size() && s[p] == ']') {
                        ++p;
                        ok = true;
                    }
                    break;
                }
            }
        } else if (c == '"') {
            v.type = Value::Type::String;
            ok = string(v.text);
        } else if (c == 't') {
            v.type = Value::Type::Bool;
            v.boolean = true;
            ok = literal("true");
        } else if (c == 'f') {
            v.type = Value::Type::Bool;
            ok = literal("false");
        } else if (c == 'n') {
            ok = literal("null");
        } else {
            ok = number(v);
        }
        v.end = p;
        --depth;
        return ok;
    }
};

}  // namespace

bool parse(const std::string& text, Value& out, std::string* error) {
    Parser parser{text};
    out = Value();
    bool ok = parser.value(out);
    if (ok) {
        parser.ws();
        ok = parser.p == text.size();
    }
    if (!ok && error != nullptr) {
        size_t at = parser.tooDeep ? parser.tooDeepAt : std::min(parser.p, text.size());
        size_t line = 1, start = 0;
        for (size_t i = 0; i < at; ++i) {
            if (text[i] == '\n') {
                ++line;
                start = i + 1;
            }
        }
        *error = (parser.tooDeep ? "arrays and objects nested deeper than " +
                                       std::to_string(kMaxDepth) + " levels"
                                 : std::string("invalid JSON")) +
                 " at line " + std::to_string(line) + ", column " + std::to_string(at - start + 1);
    }
    return ok;
}

void appendQuoted(std::string& out, const std::string& s) {
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += char(c);
                }
        }
    }
    out += '"';
}

void ObjectWriter::key(const char* k) {
    if (body_.size() > 1) body_ += ',';
    appendQuoted(body_, k);
    body_ += ':';
}

ObjectWriter& ObjectWriter::str(const char* k, const std::string& value) {
    key(k);
    appendQuoted(body_, value);
    return *this;
}

ObjectWriter& ObjectWriter::num(const char* k, long long value) {
    key(k);
    body_ += std::to_string(value);
    return *this;
}

ObjectWriter& ObjectWriter::raw(const char* k, const std::string& json) {
    key(k);
    body_ += json;
    return *this;
}

}  // namespace zuxlator::json
