#pragma once
// The translator's JSON helpers. Texts are read in place with the error model's reader
// (zuerr/Json.h); this adds reading a number as the translator's integer and a writer
// for the compact objects the translator reports.

#include <string>

namespace zuxlator::json {

// The number at `value` as a long long, 0 when it is not a number. A number without
// fraction or exponent is read as strtoll reads it, any other as a real; both saturate.
long long integerAt(const char* value);

// Appends `s` as a quoted, escaped JSON string (with the error model's escaping; NUL
// bytes become \u0000).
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
