/*
 * Keeps calibration data of simulated devices in one text file: for each device serial, a password
 * hash, external and self calibration times with temperatures, user information, and named
 * constants with their previous values. load reads the file through Parser, which throws on the
 * first fault and names the line. save writes format 2 with %-escapes and a closing end line into
 * a staging file, then replaces the store with it. update holds a lock file for its whole
 * read-change-write cycle and saves only when the caller's change returns true. Passwords are kept
 * as libsodium Argon2 strings, and an older iterated SHA-256 form is still verified.
 */
#include "Calibration.h"

#include <sodium.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <sstream>
#include <vector>

#include "SimStatus.h"
#include "platform/Env.h"
#include "platform/FileSearch.h"
#include "platform/Files.h"
#include "platform/Time.h"

namespace simbackend {

namespace {

// `explanation` is the dictionary key of the sentence that `what` says in English.
[[noreturn]] void storeFail(Status status, const std::string& what, const char* explanation,
                            const std::string& path, const std::string& error) {
    // Never returns; the message reads, for example, "The calibration store /d/c.txt cannot be
    // read: Permission denied.", followed by the dictionary details.
    fail(status, "The calibration store " + path + " " + what + ": " + error + ".",
         {Detail::explanation(explanation), Detail::of("kUsageTypeFile", path),
          Detail::of("kUsageTypeSystemError", error)});
}

// Either separator counts: "c.txt" gives ".", "/c.txt" gives "/" (the root is kept instead of an
// empty string), and "a/b/c.txt" gives "a/b".
std::string directoryOf(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? "."
           : slash == 0               ? path.substr(0, 1)
                                      : path.substr(0, slash);
}

// "a/b/c.txt" gives "c.txt"; a path without a separator is returned whole.
std::string baseNameOf(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The staging file the new text is renamed to before it replaces the store.
std::string stagingPathOf(const std::string& path) {
    // A hidden sibling of the store: "a/b/c.txt" gives "a/b/.c.txt.new", which is the name
    // removeLeftovers matches with a trailing wildcard.
    std::size_t slash = path.find_last_of("/\\");
    std::size_t at = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, at) + "." + path.substr(at) + ".new";
}

void initSodium() {
    // The result is cached, so a failed initialisation is reported again on every later call and
    // never retried.
    static const int result = sodium_init();  // thread-safe once; 1 when already done
    if (result < 0)
        fail(kErrOutOfMemory, "The password hashing library could not be initialised.",
             {Detail::explanation("kAuxTermSimCalHashLibraryInit")});
}

// ---- Text escapes ---------------------------------------------------------------------

// Names (serials, constant names): '%', control bytes, space, '[', ']' and '=' as %XX.
// Values (user info): '%', control bytes, and spaces at either end as %XX.
std::string escape(const std::string& s, bool name) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Only value mode uses edge; trim drops leading and trailing spaces on reading, so they
        // must be escaped to survive.
        bool edge = i == 0 || i + 1 == s.size();
        bool special = c == '%' || c < 0x20 || c == 0x7f ||
                       (name ? c == ' ' || c == '[' || c == ']' || c == '=' : c == ' ' && edge);
        if (special) {
            char b[4];
            // Writes '%' and two uppercase hex digits; the buffer holds those three characters
            // plus the terminator.
            std::snprintf(b, sizeof b, "%%%02X", c);
            out += b;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// False for a '%' without two hex digits, or a raw control byte (never written).
bool unescape(const std::string& s, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // escape never writes raw control bytes, so one here means the file was altered and the
        // line is rejected.
        if (c < 0x20 || c == 0x7f) return false;
        if (c != '%') {
            out += s[i];
            continue;
        }
        // A '%' at or near the end has too few digits, so hi or lo becomes -1 and the text is
        // rejected. "%3D" decodes to '=', and i then skips both digits. Lowercase digits are
        // accepted too.
        int hi = i + 1 < s.size() ? hexDigit(s[i + 1]) : -1;
        int lo = i + 2 < s.size() ? hexDigit(s[i + 2]) : -1;
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

// ---- Values ---------------------------------------------------------------------------

std::string numberText(double v) {
    char b[40];
    // Seventeen significant digits are enough for any double to read back to the identical value,
    // e.g. 0.1 is written as 0.10000000000000001.
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

bool parseNumber(const std::string& v, double& out) {
    if (v.empty()) return false;
    char* end = nullptr;
    // strtod sets errno only on failure, so it is cleared first to tell a real ERANGE from a stale
    // one.
    errno = 0;
    out = std::strtod(v.c_str(), &end);
    // The parse must use the whole string, so "1.5V" fails. Overflow or underflow such as "1e400"
    // sets ERANGE, and "inf" or "nan" parse but fail isfinite.
    return end == v.c_str() + v.size() && errno != ERANGE && std::isfinite(out);
}

std::string timeText(const CalTime& t, double temp) {
    char b[64];
    // The year is padded to four digits and the other fields to two, then a space and the
    // temperature in numberText form; parseTime reads exactly this layout.
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d %s", t.year, t.month, t.day, t.hour,
                  t.minute, numberText(temp).c_str());
    return b;
}

bool parseTime(const std::string& v, CalTime& t, double& temp) {
    int used = 0;
    char rest[64] = {};
    // %n is not counted in the return value, so six conversions mean success. used must equal the
    // length, so trailing text fails. %63s takes the temperature token and fits the 64-byte
    // buffer.
    if (std::sscanf(v.c_str(), "%4d-%2d-%2d %2d:%2d %63s%n", &t.year, &t.month, &t.day, &t.hour,
                    &t.minute, rest, &used) != 6 ||
        static_cast<std::size_t>(used) != v.size())
        return false;
    // Each field is only range-checked on its own; the temperature must be a finite number.
    return t.year >= 1 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 &&
           t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 &&
           parseNumber(rest, temp);
}

std::string trim(const std::string& s) {
    // Only the trailing end also strips '\r', so lines of a file with CRLF endings still parse. A
    // line of only blanks gives "".
    std::size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// ---- Password hashes ------------------------------------------------------------------

constexpr char kLegacyPrefix[] = "sha256i$";
// Caps the legacy iteration count so that a stored string cannot make one check run for an
// unbounded time.
constexpr unsigned long kLegacyMaxIterations = 1000000;

bool allHex(const std::string& s) {
    for (char c : s)
        if (hexDigit(c) < 0) return false;
    // An even, non-empty count lets fromHex turn every pair of digits into a byte.
    return !s.empty() && s.size() % 2 == 0;
}

bool allDigits(const std::string& s) {
    // Nine digits at most keep the value below 10^9, so strtoul cannot overflow even a 32-bit
    // unsigned long.
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

std::vector<unsigned char> fromHex(const std::string& s) {
    std::vector<unsigned char> out;
    // Assumes allHex has passed; the high nibble comes first, so "a1" gives 0xA1.
    for (std::size_t i = 0; i + 1 < s.size(); i += 2)
        out.push_back(static_cast<unsigned char>(hexDigit(s[i]) * 16 + hexDigit(s[i + 1])));
    return out;
}

// "sha256i$<iterations>$<salt hex>$<digest hex>", split into its parts.
struct LegacyHash {
    unsigned long iterations = 0;
    std::vector<unsigned char> salt, digest;
};

bool parseLegacy(const std::string& stored, LegacyHash& h) {
    if (stored.compare(0, sizeof kLegacyPrefix - 1, kLegacyPrefix) != 0) return false;
    std::string rest = stored.substr(sizeof kLegacyPrefix - 1);
    // a is the first '$' after the prefix and b the second. Any further '$' stays in the digest
    // part and fails allHex. For example, "sha256i$1000$ab12$" followed by 64 hex digits gives
    // 1000 iterations, a 2-byte salt and a 32-byte digest.
    std::size_t a = rest.find('$'), b = a == std::string::npos ? a : rest.find('$', a + 1);
    if (b == std::string::npos) return false;
    std::string count = rest.substr(0, a), salt = rest.substr(a + 1, b - a - 1),
                digest = rest.substr(b + 1);
    // 64 hex digits are exactly the 32 bytes verifyLegacy compares, so that comparison stays
    // inside the digest. An empty salt is rejected by allHex.
    if (!allDigits(count) || !allHex(salt) || !allHex(digest) || digest.size() != 64) return false;
    h.iterations = std::strtoul(count.c_str(), nullptr, 10);
    if (h.iterations == 0 || h.iterations > kLegacyMaxIterations) return false;
    h.salt = fromHex(salt);
    h.digest = fromHex(digest);
    return true;
}

// The digest of the older scheme: SHA-256 of salt and password, then iterated over the
// previous digest, salt and password.
bool verifyLegacy(const std::string& password, const LegacyHash& h) {
    unsigned char d[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_state st;
    crypto_hash_sha256_init(&st);
    crypto_hash_sha256_update(&st, h.salt.data(), h.salt.size());
    crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char*>(password.data()),
                              password.size());
    crypto_hash_sha256_final(&st, d);
    // Starts at 1 because the first hash above is itself one iteration, so iterations 1 means that
    // single hash.
    for (unsigned long i = 1; i < h.iterations; ++i) {
        crypto_hash_sha256_init(&st);
        crypto_hash_sha256_update(&st, d, sizeof d);
        crypto_hash_sha256_update(&st, h.salt.data(), h.salt.size());
        crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char*>(password.data()),
                                  password.size());
        crypto_hash_sha256_final(&st, d);
    }
    // sodium_memcmp takes the same time wherever the bytes differ.
    return sodium_memcmp(d, h.digest.data(), sizeof d) == 0;
}

// An Argon2 string as crypto_pwhash_str writes it: a 16-byte salt and a 32-byte hash
// (unpadded base64: 22 and 43 characters), so a string cut short is not taken for a
// shorter hash; and a cost within the sensitive limits (a larger one would make every
// check take minutes or fail for memory).
bool saneArgon2(const std::string& stored) {
    // The last '$' precedes the hash and the one before it precedes the salt. When hashAt is 0,
    // saltAt is set to 0 so that hashAt - 1 cannot wrap, and the length test below then fails.
    std::size_t hashAt = stored.rfind('$'),
                saltAt = hashAt == 0 ? 0 : stored.rfind('$', hashAt - 1);
    if (hashAt == std::string::npos || saltAt == std::string::npos ||
        stored.size() - hashAt - 1 != 43 || hashAt - saltAt - 1 != 22)
        return false;
    std::size_t m = stored.find("$m="), t = stored.find(",t="), p = stored.find(",p=");
    if (m == std::string::npos || t == std::string::npos || p == std::string::npos) return false;
    // m= is given in KiB, so mem is multiplied by 1024 to compare with the byte limit; m=65536 is
    // 64 MiB. strtoull stops at the first non-digit, such as the comma before t=. p= must be
    // present but is not checked.
    unsigned long long mem = std::strtoull(stored.c_str() + m + 3, nullptr, 10);
    unsigned long long ops = std::strtoull(stored.c_str() + t + 3, nullptr, 10);
    return mem * 1024ull <= crypto_pwhash_MEMLIMIT_SENSITIVE &&
           ops <= crypto_pwhash_OPSLIMIT_SENSITIVE;
}

}  // namespace

std::string hashCalPassword(const std::string& password) {
    initSodium();
    char out[crypto_pwhash_STRBYTES];
    // Uses the interactive limits; any failure is reported as refused memory, the one failure the
    // message names.
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        const std::string needed =
            std::to_string(crypto_pwhash_MEMLIMIT_INTERACTIVE >> 20) + " MiB";
        fail(kErrOutOfMemory,
             "Hashing the calibration password needs " + needed +
                 " of memory, which the system refused.",
             {Detail::explanation("kAuxTermSimCalHashMemoryRefused"),
              Detail::of("kUsageTypeCalHashMemory", needed)});
    }
    return out;
}

bool wellFormedCalHash(const std::string& stored) {
    initSodium();
    LegacyHash legacy;
    // The legacy form is tried first. An Argon2 string must begin with "$argon2" and leave room
    // for the terminator in crypto_pwhash_STRBYTES.
    if (parseLegacy(stored, legacy)) return true;
    if (stored.size() >= crypto_pwhash_STRBYTES || stored.compare(0, 7, "$argon2") != 0)
        return false;
    // crypto_pwhash_str_needs_rehash returns -1 for a string it cannot parse and 0 or 1 otherwise,
    // so >= 0 accepts stored costs that differ from the current ones.
    return saneArgon2(stored) &&
           crypto_pwhash_str_needs_rehash(stored.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) >= 0;
}

bool verifyCalPassword(const std::string& password, const std::string& stored) {
    // A malformed string is rejected before any hashing, so libsodium never sees one; the legacy
    // form is parsed again to get its parts.
    if (!wellFormedCalHash(stored)) return false;
    LegacyHash legacy;
    if (parseLegacy(stored, legacy)) return verifyLegacy(password, legacy);
    return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}

std::string calDeviceKey(const std::string& serial) {
    initSodium();
    unsigned char d[16];
    // An unkeyed 16-byte generic hash of the serial, as 32 lowercase hex digits plus the
    // terminator. The same serial always gives the same key.
    crypto_generichash(d, sizeof d, reinterpret_cast<const unsigned char*>(serial.data()),
                       serial.size(), nullptr, 0);
    char hex[2 * sizeof d + 1];
    sodium_bin2hex(hex, sizeof hex, d, sizeof d);
    return hex;
}

std::string factoryCalPassword() {
    std::string v = platform::getEnv("TOVAR_CAL_DEFAULT_PASSWORD").value_or("");
    // An empty variable counts as unset and falls back to kFactoryCalPassword.
    return v.empty() ? kFactoryCalPassword : v;
}

CalTime CalTime::now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    platform::localTime(t, tm);
    // std::tm counts years from 1900 and months from 0, hence the corrections to a calendar year
    // and a month from 1 to 12.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min};
}

CalStore::CalStore(std::string path) : path_(std::move(path)) {}

std::string CalStore::defaultPath() {
    // TOVAR_CAL_STORE takes precedence over XDG_DATA_HOME, which takes precedence over HOME; when
    // none gives a path, fail throws.
    if (auto p = platform::getPathEnv("TOVAR_CAL_STORE")) return *p;
    if (auto data = platform::getPathEnv("XDG_DATA_HOME")) return *data + "/tovar/calibration.txt";
    if (auto home = platform::getPathEnv("HOME"))
        return *home + "/.local/share/tovar/calibration.txt";
    fail(kErrCannotOpenFile,
         "The calibration store has no location: set HOME, XDG_DATA_HOME or TOVAR_CAL_STORE to an "
         "absolute path (relative values are ignored).",
         {Detail::explanation("kAuxTermSimCalStoreNoLocation")});
}

namespace {

// Reads the whole file; false when it does not exist.
bool readWhole(const std::string& path, std::string& text) {
    // A missing file is the factory state and returns false; any other open failure throws with
    // the system's reason.
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        if (errno == ENOENT) return false;
        storeFail(kErrReadingFile, "cannot be read", "kAuxTermSimCalStoreUnreadable", path,
                  std::strerror(errno));
    }
    char buf[65536];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    // errno is captured before fclose, which could overwrite it.
    int error = std::ferror(f) ? errno : 0;
    std::fclose(f);
    if (error != 0)
        storeFail(kErrReadingFile, "cannot be read", "kAuxTermSimCalStoreUnreadable", path,
                  std::strerror(error));
    return true;
}

constexpr char kHeaderV1[] =
    "# Calibration data of simulated devices. Passwords are salted hashes.";

// Fills the caller's map and throws on the first fault, so a damaged file yields no records:
// load's map is discarded by the throw. Version 1 files start with kHeaderV1 and store names
// unescaped, with no format or end line. Version 2 files need "format 2" as their first data line
// and "end" as their last.
class Parser {
public:
    Parser(const std::string& path, std::map<std::string, CalRecord>& records)
        : path_(path), records_(records) {}

    void parse(const std::string& text) {
        std::istringstream in(text);
        std::string raw;
        int version = 0;
        bool ended = false;
        while (std::getline(in, raw)) {
            ++line_;
            if (line_ == 1 && trim(raw) == kHeaderV1) version = 1;
            std::string l = trim(raw);
            if (l.empty() || l[0] == '#') continue;
            // After "end", anything but blank or comment lines is damage, which catches appended
            // or joined text.
            if (ended) damaged("kAuxTermSimCalDamageAfterEnd", "text follows the end line");
            if (version == 0) {
                // A format line with another number, e.g. "format 3", gets its own message; any
                // other first data line counts as a missing format line.
                if (l.compare(0, 7, "format ") == 0 && l != "format 2")
                    damaged("kAuxTermSimCalDamageFormat",
                            "format " + shown(l.substr(7)) + " is not one this simulator reads",
                            shown(l.substr(7)));
                if (l != "format 2")
                    damaged("kAuxTermSimCalDamageNoFormatLine", "the format line is missing");
                version = 2;
                continue;
            }
            if (version == 2 && l == "end") {
                ended = true;
                continue;
            }
            entry(l, version);
        }
        // Errors about the end of the file name the line after the last one.
        ++line_;
        if (version == 0)
            damaged("kAuxTermSimCalDamageNoData",
                    "the file holds no calibration data (empty or cut short)");
        if (version == 2 && !ended)
            damaged("kAuxTermSimCalDamageCutShort",
                    "the file ends before its end line (cut short)");
    }

private:
    // A text of the file as a message shows it: escaped, at most 40 bytes.
    static std::string shown(const std::string& text) {
        // The text is cut to 40 bytes before escaping, so an escape is never split; "..." marks
        // the cut.
        std::string e = escape(text.substr(0, 40), false);
        return "\"" + e + (text.size() > 40 ? "...\"" : "\"");
    }

    // `reason` is the dictionary key of the sentence `why` says in English; `text`, when
    // given, is the part of the line at fault as shown() gives it, labelled `textKey`.
    [[noreturn]] void damaged(const char* reason, const std::string& why,
                              const std::string& text = {},
                              const char* textKey = "kUsageTypeStoreText") const {
        std::vector<Detail> details = {Detail::explanation("kAuxTermSimCalStoreDamaged"),
                                       Detail::explanation(reason),
                                       Detail::of("kUsageTypeFile", path_),
                                       Detail::of("kUsageTypeStoreLine", std::to_string(line_))};
        if (!text.empty()) details.push_back(Detail::of(textKey, text));
        fail(kErrInvalidFileFormat,
             "The calibration store " + path_ + " is damaged at line " + std::to_string(line_) +
                 ": " + why + ". Nothing was read or changed; repair or remove that record.",
             std::move(details));
    }

    std::string name(const std::string& text, int version) const {
        // Version 1 files wrote names raw, so no unescaping is done.
        if (version == 1) return text;
        std::string out;
        if (!unescape(text, out))
            damaged("kAuxTermSimCalDamageBadEscape", shown(text) + " has a bad %-escape",
                    shown(text));
        return out;
    }

    void entry(const std::string& l, int version) {
        if (l.compare(0, 8, "[device ") == 0 && l.back() == ']') {
            // The serial lies between "[device " and the closing ']', trimmed and unescaped;
            // "[device ]" gives an empty serial.
            std::string serial = name(trim(l.substr(8, l.size() - 9)), version);
            if (serial.empty())
                damaged("kAuxTermSimCalDamageNoSerial", "a device section without a serial");
            if (records_.count(serial) != 0)
                damaged("kAuxTermSimCalDamageSecondSection",
                        "a second section for device " + shown(serial), shown(serial),
                        "kUsageTypeDevice");
            // The pointer stays valid while later sections are added, because std::map never moves
            // its elements. seen_ is cleared so each section may use each key once.
            current_ = &records_[serial];
            seen_.clear();
            return;
        }
        std::size_t eq = l.find('=');
        // Checked before current_, so a stray line before any section is reported as not an entry.
        if (eq == std::string::npos)
            damaged("kAuxTermSimCalDamageNotAnEntry", shown(l) + " is not a key = value entry",
                    shown(l));
        if (current_ == nullptr)
            damaged("kAuxTermSimCalDamageOutsideSection", "an entry outside a [device] section");
        std::string key = trim(l.substr(0, eq)), value = trim(l.substr(eq + 1));
        if (!seen_.insert(key).second)
            damaged("kAuxTermSimCalDamageSecondEntry",
                    "a second " + shown(key) + " entry in one section", shown(key));
        CalRecord& r = *current_;
        if (key == "password") {
            // Hashes are checked on loading too, so verifyCalPassword never meets a damaged one
            // from this file.
            if (!wellFormedCalHash(value))
                damaged("kAuxTermSimCalDamagePasswordHash", "the password hash is malformed");
            r.passwordHash = value;
        } else if (key == "ext_cal" || key == "self_cal") {
            bool ext = key == "ext_cal";
            // ext picks which time and temperature pair of fields the parse fills.
            if (!parseTime(value, ext ? r.extCalTime : r.selfCalTime,
                           ext ? r.extCalTemp : r.selfCalTemp))
                damaged("kAuxTermSimCalDamageTime",
                        shown(value) + " is not a date, time and temperature", shown(value));
        } else if (key == "user_info") {
            if (!unescape(value, r.userInfo))
                damaged("kAuxTermSimCalDamageUserInfoEscape",
                        "the user information has a bad %-escape");
        } else if (key.compare(0, 9, "constant ") == 0 || key.compare(0, 9, "previous ") == 0) {
            // "constant " and "previous " both have nine characters, so substr(9) serves either;
            // key[0] then picks the map. An empty name or a non-finite value is rejected.
            std::string k = name(trim(key.substr(9)), version);
            double v = 0.0;
            if (k.empty() || !parseNumber(value, v))
                damaged("kAuxTermSimCalDamageNumber", shown(value) + " is not a finite number",
                        shown(value));
            (key[0] == 'c' ? r.constants : r.previous)[k] = v;
        } else {
            damaged("kAuxTermSimCalDamageUnknownEntry", "unknown entry " + shown(key), shown(key));
        }
    }

    // A reference: the Parser must not outlive the path it was given, as in load, where it is a
    // temporary.
    const std::string& path_;
    std::map<std::string, CalRecord>& records_;
    CalRecord* current_ = nullptr;
    std::set<std::string> seen_;
    int line_ = 0;
};

// Holds an exclusive lock on "<store>.lock" for its lifetime.
class StoreLock {
public:
    // The lock is a separate file, so the store itself can be replaced while the lock is held.
    explicit StoreLock(const std::string& store) {
        std::string path = store + ".lock";
        std::string error;
        if (!lock_.open(path, &error) || !lock_.lock(&error))
            storeFail(kErrCannotOpenFile, "cannot be locked", "kAuxTermSimCalStoreNotLocked", path,
                      error);
    }

private:
    platform::FileLock lock_;
};

}  // namespace

std::map<std::string, CalRecord> CalStore::load() const {
    std::map<std::string, CalRecord> records;
    std::string text;
    // A store that does not exist yet gives an empty map.
    if (!readWhole(path_, text)) return records;  // never written: factory state
    Parser(path_, records).parse(text);
    return records;
}

void CalStore::save(const std::map<std::string, CalRecord>& records) {
    std::ostringstream out;
    // This header differs from kHeaderV1, so a saved file is always read as version 2 with its
    // escapes decoded.
    out << "# Calibration data of simulated devices. Passwords are hashes, never the text.\n"
           "format 2\n";
    // Serials come out in map order. Empty fields are omitted, so a default record writes only its
    // section line.
    for (const auto& [serial, r] : records) {
        out << "[device " << escape(serial, true) << "]\n";
        if (!r.passwordHash.empty()) out << "password = " << r.passwordHash << "\n";
        if (r.extCalTime.valid())
            out << "ext_cal = " << timeText(r.extCalTime, r.extCalTemp) << "\n";
        if (r.selfCalTime.valid())
            out << "self_cal = " << timeText(r.selfCalTime, r.selfCalTemp) << "\n";
        if (!r.userInfo.empty()) out << "user_info = " << escape(r.userInfo, false) << "\n";
        for (const auto& [k, v] : r.constants)
            out << "constant " << escape(k, true) << " = " << numberText(v) << "\n";
        for (const auto& [k, v] : r.previous)
            out << "previous " << escape(k, true) << " = " << numberText(v) << "\n";
    }
    out << "end\n";

    // Message parts chosen by error.step of the failed atomic write.
    static const char* const kWhat[] = {"cannot be written", "cannot be written",
                                        "cannot be flushed", "cannot be replaced"};
    const std::string staging = stagingPathOf(path_);
    platform::AtomicWriteError error;
    // The text goes to the staging file first, so a failed write leaves the store as it was.
    if (!platform::writeFileAtomically(staging, out.str(), &error))
        storeFail(kErrWritingFile, kWhat[error.step] + std::string(" (") + error.path + ")",
                  "kAuxTermSimCalStoreNotWritten", path_, error.text);
    // An optional callback runs after the staging file is complete and before it replaces the
    // store.
    if (beforeReplace) beforeReplace();
    std::string text;
    if (!platform::replaceFile(staging, path_, &text)) {
        // The staging file is removed so that a failed replace leaves no staging file behind.
        platform::removeFile(staging);
        storeFail(kErrWritingFile, "cannot be replaced", "kAuxTermSimCalStoreNotWritten", path_,
                  text);
    }
}

// Files an interrupted writer left (the staging file and its temporaries); only writers
// holding the store lock make them, so under the lock every one of them is stale.
void CalStore::removeLeftovers() const {
    // The pattern ".c.txt.new*" for store "c.txt" matches the staging file and any name that
    // extends it.
    std::string dir = directoryOf(path_);
    for (const std::string& n : platform::listFiles(dir, "." + baseNameOf(path_) + ".new*"))
        platform::removeFile(dir + "/" + n);
}

CalRecord CalStore::read(const std::string& serial) const {
    // Reads without the lock; a serial with no section gives a default CalRecord.
    std::map<std::string, CalRecord> records = load();
    auto it = records.find(serial);
    return it == records.end() ? CalRecord{} : it->second;
}

void CalStore::update(const std::string& serial, const std::function<bool(CalRecord&)>& change) {
    // The directory must exist before the lock file can be created in it.
    platform::createDirectories(directoryOf(path_));
    // The lock is held until return, covering the cleanup, load, change and save, so concurrent
    // updates cannot lose each other's changes.
    StoreLock lock(path_);
    removeLeftovers();
    std::map<std::string, CalRecord> records = load();
    // records[serial] adds a default record for a new serial, but it is written only when change
    // returns true.
    if (change(records[serial])) save(records);
}

}  // namespace simbackend
