// Command-line parsing shared by the `tovar` subcommands: options with and
// without values, positionals, and strict number conversion.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tovarcli {

struct OptionSpec {
    const char* name;  // with the leading "--"
    bool takesValue;
};

// Result of parsing: the options given (last one wins), the positionals in
// order, and an error text when the command line is not valid.
struct ParsedArgs {
    std::map<std::string, std::string> options;
    std::vector<std::string> positionals;
    bool help = false;
    std::string error;

    bool has(const std::string& name) const { return options.count(name) != 0; }
    std::string get(const std::string& name, const std::string& fallback) const;
};

// Accepts "--name value", "--name=value", flags, "--help"/"-h" and "--" (the
// rest are positionals). Unknown options and missing values set `error`.
ParsedArgs parseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs);

// Whole-text conversions: no trailing characters, no blanks, finite values.
// parseInt64 takes decimal digits or a whole number in exponent form ("1e6").
bool parseReal(const std::string& text, double& value);
bool parseInt64(const std::string& text, std::int64_t& value);

// A status code: decimal (may be negative) or hexadecimal with 0x (up to
// 0xFFFFFFFF, read as the 32-bit two's complement pattern).
bool parseStatusCode(const std::string& text, std::int32_t& value);

// "0xBFFA0010" style text of a status.
std::string hexStatus(std::int32_t status);

}  // namespace tovarcli
