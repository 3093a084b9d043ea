// The trace files' JSON as a tree (read by nlohmann-json).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tovarcli {

struct JsonValue {
    enum class Kind { Null, Bool, Int, Real, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    int64_t integer = 0;
    double real = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    bool isNull() const { return kind == Kind::Null; }
    bool isNumber() const { return kind == Kind::Int || kind == Kind::Real; }
    // Member by key, or null when absent or not an object.
    const JsonValue* find(const std::string& key) const;
    int64_t asInt(int64_t fallback = 0) const;
    double asReal(double fallback = 0) const;
};

// Deepest nesting of arrays and objects the reader accepts (writeJson and the tree's
// copies recurse per level).
constexpr int kMaxTraceJsonDepth = 64;

// Parses one complete JSON text; false with a message on malformed input, naming the
// column (and the line, for a text of several lines) where it failed.
bool parseJson(const std::string& text, JsonValue& out, std::string& error);

// Writes a value back as compact JSON.
void writeJson(std::string& out, const JsonValue& value);

}  // namespace tovarcli
