// Calibration data of simulated devices, kept per device serial number in one store file.
//
// Location, first match: $TOVAR_CAL_STORE (a file path), $XDG_DATA_HOME/tovar/calibration.txt,
// $HOME/.local/share/tovar/calibration.txt. Relative values are ignored (with a warning);
// with none of the three usable the store fails with an error naming the variables.
//
// Every change is made under an exclusive lock of "<store>.lock": the new text is written
// to ".<name>.new" beside the store (through a flushed temporary file), then renamed over
// the store, so a reader sees the old or the new file, never a half-written one. Files
// of an interrupted write are removed by the next writer.
//
// Format 2 (written): a "format 2" line, "[device <serial>]" sections of "key = value"
// lines, an "end" line. Serials and constant names are %XX-escaped ('%', controls, space,
// '[', ']', '='), user info likewise for '%', controls and spaces at its ends. Format 1
// (written before, no format line, unescaped names) is still read. A file that does not
// parse is an error naming the file and line; nothing falls back to factory values.
// Passwords are kept only as hashes: Argon2id (crypto_pwhash_str) for new ones; the
// salted, iterated SHA-256 hashes of format 1 ("sha256i$...") still verify.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace simbackend {

// The external-calibration password of a device whose store record holds none:
// $TOVAR_CAL_DEFAULT_PASSWORD when set, else kFactoryCalPassword.
constexpr const char kFactoryCalPassword[] = "TovarCal";
std::string factoryCalPassword();

// Most characters SetCalUserDefinedInfo keeps.
constexpr int kCalUserInfoMaxSize = 64;

// An Argon2id hash of `password` at interactive limits, with a fresh random salt.
std::string hashCalPassword(const std::string& password);
// True when `password` matches `stored` (Argon2 or the older "sha256i$" form).
bool verifyCalPassword(const std::string& password, const std::string& stored);
// True when `stored` is a hash verifyCalPassword can check within sane cost limits.
bool wellFormedCalHash(const std::string& stored);

// A short, file-name-safe key of a device serial (hex of a 128-bit BLAKE2b digest).
std::string calDeviceKey(const std::string& serial);

struct CalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    bool valid() const { return year != 0; }
    static CalTime now();
};

struct CalRecord {
    std::string passwordHash;                 // empty: the factory password applies
    std::map<std::string, double> constants;  // in use
    std::map<std::string, double> previous;   // before the last committed external cal
    CalTime extCalTime, selfCalTime;
    double extCalTemp = 0.0, selfCalTemp = 0.0;
    std::string userInfo;
};

class CalStore {
public:
    explicit CalStore(std::string path = defaultPath());
    // Throws SimError when no location is usable.
    static std::string defaultPath();
    const std::string& path() const { return path_; }

    // The record of a device (an empty one when the store has none or no file exists).
    // Throws SimError when the store cannot be read or is damaged.
    CalRecord read(const std::string& serial) const;

    // Under the store lock: reads the record, lets `change` edit it and, when `change`
    // returns true, writes the whole store atomically. Throws SimError when the store
    // cannot be read, is damaged or cannot be written; the file is then unchanged.
    void update(const std::string& serial, const std::function<bool(CalRecord&)>& change);

    // Runs after the new text is written and flushed, before it replaces the store.
    std::function<void()> beforeReplace;

private:
    std::map<std::string, CalRecord> load() const;
    void save(const std::map<std::string, CalRecord>& records);
    void removeLeftovers() const;

    std::string path_;
};

}  // namespace simbackend
