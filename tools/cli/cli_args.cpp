/*
 * Implements the shared option parser and the strict text-to-number conversions. parseArgs walks
 * the arguments once against the OptionSpec table, filling the options map, the positionals and
 * the help flag. It records only the first error and keeps parsing after it. parseReal and
 * parseDecimal wrap strtod and strtoll and require the whole text to be consumed; parseInt64 and
 * parseStatusCode build on them, and hexStatus produces the hex form that parseStatusCode accepts.
 */
#include "cli_args.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tovarcli {

// Returns the fallback only when the option is absent; a flag that was given returns the empty
// string stored for it.
std::string ParsedArgs::get(const std::string& name, const std::string& fallback) const {
    auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
}

ParsedArgs parseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs) {
    ParsedArgs result;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Everything after "--" becomes positional, including texts that look like options.
        if (arg == "--") {
            result.positionals.insert(result.positionals.end(), args.begin() + i + 1, args.end());
            break;
        }
        if (arg == "--help" || arg == "-h") {
            result.help = true;
            continue;
        }
        // Plain words, a lone "-", and the empty string are positionals.
        if (arg.size() < 2 || arg[0] != '-' || arg == "-") {
            result.positionals.push_back(arg);
            continue;
        }
        std::string name = arg;
        std::string value;
        bool inlineValue = false;
        const std::size_t eq = arg.find('=');
        // Only long options split at '='. A text like "-x=1" is looked up whole.
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        const OptionSpec* spec = nullptr;
        // If two specs share a name, the later one is used.
        for (const auto& s : specs) {
            if (name == s.name) spec = &s;
        }
        if (spec == nullptr) {
            // A negative number is a positional ("tovar error -1074003952").
            double ignored;
            if (parseReal(arg, ignored)) {
                result.positionals.push_back(arg);
                continue;
            }
            // Only the first error is kept; parsing continues so that later "--help" still sets
            // the help flag.
            if (result.error.empty()) result.error = "unknown option '" + name + "'";
            continue;
        }
        if (!spec->takesValue) {
            if (inlineValue && result.error.empty()) {
                result.error = "option '" + name + "' takes no value";
            }
            // A flag is stored with an empty value, so has() sees it.
            result.options[name] = "";
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                if (result.error.empty()) result.error = "option '" + name + "' needs a value";
                continue;
            }
            // The next argument is taken as the value even if it starts with '-': "--out --help"
            // sets --out to "--help".
            value = args[++i];
        }
        // A repeated option overwrites the earlier value.
        result.options[name] = value;
    }
    return result;
}

bool parseReal(const std::string& text, double& value) {
    // strtod would skip leading whitespace, so that case is rejected first to keep the conversion
    // whole-text.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    // errno is reset so a leftover ERANGE from an earlier call cannot fail this one.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The end pointer must reach the terminator. isfinite turns away "inf" and "nan", which strtod
    // accepts.
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v)) return false;
    value = v;
    return true;
}

namespace {

// Base-10 only, with an optional sign. "1e6" fails here because of its trailing characters, which
// sends parseInt64 to its exponent path.
bool parseDecimal(const std::string& text, std::int64_t& value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (end != text.c_str() + text.size() || errno == ERANGE) return false;
    value = v;
    return true;
}

}  // namespace

bool parseInt64(const std::string& text, std::int64_t& value) {
    if (parseDecimal(text, value)) return true;
    // Exponent form ("1e6", "2.5e3"): decimal only, and the value must be a
    // whole number that a double holds exactly.
    if (text.find_first_of("xXpP") != std::string::npos) return false;
    constexpr double kExactLimit = 9007199254740992.0;  // 2^53
    double v;
    // "2.5e3" gives 2500 and is accepted; "1.5" is not whole, and "1e20" is beyond the limit, so
    // both fail.
    if (!parseReal(text, v) || v != std::floor(v) || std::fabs(v) > kExactLimit) return false;
    value = static_cast<std::int64_t>(v);
    return true;
}

bool parseStatusCode(const std::string& text, std::int32_t& value) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // At most "0x" plus 8 digits, so the left shifts never push digits out of the 32 bits.
        if (text.size() > 10) return false;
        std::uint32_t bits = 0;
        for (std::size_t i = 2; i < text.size(); ++i) {
            const char c = text[i];
            int digit;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                return false;
            }
            bits = (bits << 4) | static_cast<std::uint32_t>(digit);
        }
        // The 32-bit pattern is reinterpreted as signed: "0xFFFFFFFF" gives -1.
        value = static_cast<std::int32_t>(bits);
        return true;
    }
    std::int64_t v;
    // Text of exactly "0x" does not match the hex branch above and fails here as decimal.
    if (!parseDecimal(text, v) || v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

std::string hexStatus(std::int32_t status) {
    char text[16];
    // Casting to unsigned prints the bit pattern of negative codes (-1 gives "0xFFFFFFFF"), always
    // 8 uppercase digits. The 16-byte buffer leaves room for that.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<std::uint32_t>(status));
    return text;
}

}  // namespace tovarcli
