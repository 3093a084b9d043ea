/*
 * Turns JSON text into a JsonValue tree by driving the nlohmann-json SAX parser with a custom
 * handler, and writes such trees back as compact JSON. parseJson wraps the text in two
 * CountingIterators that share one byte counter. TreeBuilder reads that counter when it refuses a
 * container nested too deep, and takes the parser's own position for syntax errors. where() turns
 * either offset into a column, or a line and column. On failure the output is reset to null, so
 * callers never keep a partial tree.
 */
#include "trace_json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include <nlohmann/json.hpp>

#include "tracing/JsonText.h"

namespace tovarcli {

// A linear scan that returns the first match, so when a key is duplicated the earliest member
// wins.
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

// Feeds the parser and counts the bytes it has taken, so that a refusal from the tree
// builder can name the bracket it stopped at (the parser reads no byte ahead of a bracket).
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // Begin and end iterators share one counter; only operator++ advances it, so it counts the
    // bytes consumed so far.
    CountingIterator(const char* p, size_t* taken) : p_(p), taken_(taken) {}
    reference operator*() const { return *p_; }
    CountingIterator& operator++() {
        ++p_;
        ++*taken_;
        return *this;
    }
    // Only positions are compared; the counter pointer plays no part in reaching the end.
    bool operator==(const CountingIterator& o) const { return p_ == o.p_; }
    bool operator!=(const CountingIterator& o) const { return p_ != o.p_; }

private:
    const char* p_;
    size_t* taken_;
};

// Builds the tree from the parser's events; keeps members in order (duplicates too) and
// integers that fit int64_t apart from reals.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    // `taken` is held by reference and read live while parsing, so an error can be placed at the
    // parser's current byte.
    TreeBuilder(JsonValue& root, const size_t& taken) : root_(root), taken_(taken) {}

    bool null() override { return put(JsonValue{}) != nullptr; }
    bool boolean(bool b) override {
        JsonValue v;
        v.kind = JsonValue::Kind::Bool;
        v.boolean = b;
        return put(std::move(v)) != nullptr;
    }
    bool number_integer(number_integer_t n) override {
        JsonValue v;
        v.kind = JsonValue::Kind::Int;
        v.integer = n;
        return put(std::move(v)) != nullptr;
    }
    // Values above INT64_MAX become reals and may lose precision: 18446744073709551615 is stored
    // as 1.8446744073709552e19.
    bool number_unsigned(number_unsigned_t n) override {
        if (n <= static_cast<number_unsigned_t>(INT64_MAX))
            return number_integer(static_cast<int64_t>(n));
        return number_float(static_cast<double>(n), {});
    }
    bool number_float(number_float_t x, const string_t&) override {
        JsonValue v;
        v.kind = JsonValue::Kind::Real;
        v.real = x;
        return put(std::move(v)) != nullptr;
    }
    bool string(string_t& s) override {
        JsonValue v;
        v.kind = JsonValue::Kind::String;
        v.text = std::move(s);
        return put(std::move(v)) != nullptr;
    }
    bool binary(binary_t&) override { return false; }  // not produced by the JSON parser
    bool start_object(std::size_t) override { return open(JsonValue::Kind::Object); }
    bool key(string_t& k) override {
        key_ = std::move(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(JsonValue::Kind::Array); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        // "[json.exception.parse_error.101] parse error at line 1, column 4: <what>; last
        // read: '<token>'; expected ...": keep what failed and what was expected.
        std::string what = ex.what();
        const size_t colon = what.find(": ");
        if (colon != std::string::npos) what.erase(0, colon + 2);
        const size_t read = what.find("; last read: ");
        if (read != std::string::npos) {
            const size_t expected = what.find("; expected ", read);
            what.erase(read, expected == std::string::npos ? std::string::npos : expected - read);
        }
        error = what;
        // The parser's position counts the offending byte, so one is subtracted to get its 0-based
        // offset; position 0 is clamped.
        errorPos = position > 0 ? position - 1 : 0;
        return false;
    }

    std::string error;
    size_t errorPos = 0;

private:
    // With nothing open, the value becomes the root; otherwise it goes into the innermost
    // container under the pending key. Only that container's vector grows, so the pointers held in
    // open_ for its ancestors stay valid.
    JsonValue* put(JsonValue&& v) {
        if (open_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        JsonValue& top = *open_.back();
        if (top.kind == JsonValue::Kind::Object) {
            top.members.emplace_back(std::move(key_), std::move(v));
            return &top.members.back().second;
        }
        top.items.push_back(std::move(v));
        return &top.items.back();
    }
    bool open(JsonValue::Kind kind) {
        // open_ holds the containers already open, so the 65th nested bracket is refused. At that
        // moment taken_ has just counted that bracket.
        if (open_.size() >= static_cast<size_t>(kMaxTraceJsonDepth)) {
            error = "arrays and objects nested deeper than " + std::to_string(kMaxTraceJsonDepth) +
                    " levels";
            errorPos = taken_ - 1;  // the bracket just read
            return false;
        }
        JsonValue v;
        v.kind = kind;
        open_.push_back(put(std::move(v)));
        return true;
    }
    bool close() {
        // The parser balances brackets before calling this, so open_ is never empty here.
        open_.pop_back();
        return true;
    }

    JsonValue& root_;
    const size_t& taken_;
    std::vector<JsonValue*> open_;  // containers not yet closed, outermost first
    std::string key_;
};

// "column C" for a one-line text (a trace record), else "line L, column C"; 1-based.
std::string where(const std::string& s, size_t pos) {
    pos = std::min(pos, s.size());
    size_t line = 1, start = 0;
    for (size_t i = 0; i < pos; ++i) {
        if (s[i] == '\n') {
            ++line;
            start = i + 1;
        }
    }
    const std::string column = "column " + std::to_string(pos - start + 1);
    return s.find('\n') == std::string::npos ? column
                                             : "line " + std::to_string(line) + ", " + column;
}

}  // namespace

bool parseJson(const std::string& text, JsonValue& out, std::string& error) {
    // Cleared first because the builder assigns into `out` in place as the root.
    out = JsonValue{};
    size_t taken = 0;
    TreeBuilder builder(out, taken);
    const char* begin = text.data();
    if (nlohmann::json::sax_parse(CountingIterator(begin, &taken),
                                  CountingIterator(begin + text.size(), &taken), &builder))
        return true;
    // Discards whatever containers were built before the refusal.
    out = JsonValue{};
    error = builder.error + " at " + where(text, builder.errorPos);
    return false;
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
            // JSON has no NaN or infinity, so these are written as null.
            if (!std::isfinite(v.real)) {
                out += "null";
                break;
            }
            char buf[32];
            // 17 significant digits round-trip any double. A whole-valued real such as 1.0 prints
            // as "1", which parses back as an Int.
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
