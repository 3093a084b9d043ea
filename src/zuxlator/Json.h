#pragma once
// Small JSON reader for the translator: parses error contexts and dynamic
// descriptions into a tree that keeps each value's source span, and a writer
// for the compact objects the translator reports.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zuxlator::json {

struct Value {
    enum class Type { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    double number = 0;
    bool integral = false;  // number written without fraction or exponent
    long long integer = 0;
    std::string text;                                  // String
    std::vector<Value> items;                          // Array
    std::vector<std::pair<std::string, Value>> members;  // Object
    size_t begin = 0, end = 0;                         // span in the parsed text

    const Value* member(const std::string& key) const;
    bool isObject() const { return type == Type::Object; }
    bool isArray() const { return type == Type::Array; }
    bool isString() const { return type == Type::String; }
};

// Deepest nesting of arrays and objects the reader accepts (it recurses per level).
constexpr int kMaxDepth = 200;

// Parses one JSON value filling the whole text (surrounding blanks allowed). On failure
// `error`, when given, says what failed and at which line and column.
bool parse(const std::string& text, Value& out, std::string* error = nullptr);

// Appends `s` as a quoted, escaped JSON string.
void appendQuoted(std::string& out, const std::string& s);

// Builder of a compact JSON object: {"a":"x","b":1,"c":{...}}.
class ObjectWriter {
public:
    ObjectWriter& str(const char* key, const std::string& value);
    ObjectWriter& num(const char* key, long long value);
    ObjectWriter& raw(const char* key, const std::string& json);
    std::string done() const { return body_ + "}"; }

private:
    void key(const char* k);
    std::string body_ = "{";
};

}  // namespace zuxlator::json
