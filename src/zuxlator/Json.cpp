/*
 * Implements the translator's integer reader and compact object writer on top of zuerr's token
 * skipping, real-number reading and string escaping. ObjectWriter keeps its text open from "{" on,
 * and done() adds the closing brace to a copy.
 */
#include "zuxlator/Json.h"

#include <climits>
#include <cstdlib>

#include "zuerr/Json.h"

namespace zuxlator::json {

long long integerAt(const char* v) {
    // Only a sign or a digit can start a number; strings, literals and null all give 0.
    if (v == nullptr || !(*v == '-' || (*v >= '0' && *v <= '9'))) return 0;
    const char* end = zuerr::skipValue(v);
    if (end == nullptr) return 0;
    const std::string token(v, size_t(end - v));
    // For example, "-12" goes through strtoll, and "1e3" is read as the double 1000 and truncated.
    // 1e30 saturates to LLONG_MAX.
    if (token.find_first_of(".eE") == std::string::npos)
        return std::strtoll(token.c_str(), nullptr, 10);
    double d = 0;
    zuerr::readDouble(v, d);
    return d >= 9223372036854775808.0   ? LLONG_MAX
           : d < -9223372036854775808.0 ? LLONG_MIN
                                        : static_cast<long long>(d);
}

void appendQuoted(std::string& out, const std::string& s) {
    out += '"';
    zuerr::appendEscaped(out, s);
    out += '"';
}

void ObjectWriter::key(const char* k) {
    // body_ is just "{" until the first member, so a comma goes before every member except the
    // first.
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
