// Calibration data of simulated devices, kept per device serial number in one store file.
//
// Location: $TOVAR_CAL_STORE when set (a file path), else
// $XDG_DATA_HOME/tovar/calibration.txt, else $HOME/.local/share/tovar/calibration.txt.
// Every change is made under an exclusive lock of "<store>.lock" and written to a
// temporary file in the same directory, flushed to disk and renamed over the store, so a
// reader sees the old or the new file, never a half-written one. Passwords are kept only
// as salted, iterated SHA-256 hashes.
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

struct CalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    bool valid() const { return year != 0; }
    static CalTime now();
};

struct CalRecord {
    std::string passwordHash;                  // empty: the factory password applies
    std::map<std::string, double> constants;   // in use
    std::map<std::string, double> previous;    // before the last committed external cal
    CalTime extCalTime, selfCalTime;
    double extCalTemp = 0.0, selfCalTemp = 0.0;
    std::string userInfo;
};

class CalStore {
public:
    explicit CalStore(std::string path = defaultPath());
    static std::string defaultPath();
    const std::string& path() const { return path_; }

    // The record of a device (an empty one when the store has none or no file exists).
    CalRecord read(const std::string& serial) const;

    // Under the store lock: reads the record, lets `change` edit it and, when `change`
    // returns true, writes the whole store atomically. Throws SimError when the store
    // cannot be read or written.
    void update(const std::string& serial, const std::function<bool(CalRecord&)>& change);

    // Runs after the temporary file is written and flushed, before it replaces the store.
    std::function<void()> beforeReplace;

private:
    std::map<std::string, CalRecord> load() const;
    void save(const std::map<std::string, CalRecord>& records);

    std::string path_;
};

}  // namespace simbackend
