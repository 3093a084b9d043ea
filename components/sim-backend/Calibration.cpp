#include "Calibration.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "SimStatus.h"
#include "platform/Env.h"
#include "platform/Files.h"
#include "platform/Time.h"

namespace simbackend {

namespace {

std::string env(const char* name) {
    return platform::getEnv(name).value_or("");
}

[[noreturn]] void storeFail(Status status, const std::string& what, const std::string& path,
                            const std::string& error) {
    fail(status, "The calibration store " + path + " " + what + ": " + error + ".");
}

[[noreturn]] void storeFail(Status status, const std::string& what, const std::string& path) {
    storeFail(status, what, path, std::strerror(errno));
}

std::string directoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// User info is kept on one line: '%', newlines and other control bytes as %XX.
std::string escape(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '%' || c < 0x20 || c == 0x7f) {
            char b[4];
            std::snprintf(b, sizeof b, "%%%02X", c);
            out += b;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string timeText(const CalTime& t, double temp) {
    char b[64];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d %.17g", t.year, t.month, t.day, t.hour,
                  t.minute, temp);
    return b;
}

void parseTime(const std::string& v, CalTime& t, double& temp) {
    if (std::sscanf(v.c_str(), "%d-%d-%d %d:%d %lf", &t.year, &t.month, &t.day, &t.hour, &t.minute,
                    &temp) != 6)
        t = CalTime{};
}

std::string trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Holds an exclusive lock on "<store>.lock" for its lifetime.
class StoreLock {
public:
    explicit StoreLock(const std::string& store) {
        std::string path = store + ".lock";
        std::string error;
        if (!lock_.open(path, &error) || !lock_.lock(&error))
            storeFail(kErrCannotOpenFile, "cannot be locked", path, error);
    }

private:
    platform::FileLock lock_;
};

}  // namespace

std::string factoryCalPassword() {
    std::string v = env("TOVAR_CAL_DEFAULT_PASSWORD");
    return v.empty() ? kFactoryCalPassword : v;
}

CalTime CalTime::now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    platform::localTime(t, tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min};
}

CalStore::CalStore(std::string path) : path_(std::move(path)) {}

std::string CalStore::defaultPath() {
    std::string p = env("TOVAR_CAL_STORE");
    if (!p.empty()) return p;
    std::string data = env("XDG_DATA_HOME");
    if (data.empty()) {
        std::string home = env("HOME");
        data = (home.empty() ? std::string("/tmp") : home) + "/.local/share";
    }
    return data + "/tovar/calibration.txt";
}

std::map<std::string, CalRecord> CalStore::load() const {
    std::map<std::string, CalRecord> records;
    std::ifstream in(path_);
    if (!in) {
        if (errno == ENOENT) return records;
        storeFail(kErrReadingFile, "cannot be read", path_);
    }
    std::string line;
    CalRecord* current = nullptr;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        if (line.compare(0, 8, "[device ") == 0 && line.back() == ']') {
            current = &records[trim(line.substr(8, line.size() - 9))];
            continue;
        }
        std::size_t eq = line.find('=');
        if (current == nullptr || eq == std::string::npos) continue;
        std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
        if (key == "password") {
            current->passwordHash = value;
        } else if (key == "ext_cal") {
            parseTime(value, current->extCalTime, current->extCalTemp);
        } else if (key == "self_cal") {
            parseTime(value, current->selfCalTime, current->selfCalTemp);
        } else if (key == "user_info") {
            current->userInfo = unescape(value);
        } else if (key.compare(0, 9, "constant ") == 0) {
            current->constants[trim(key.substr(9))] = std::strtod(value.c_str(), nullptr);
        } else if (key.compare(0, 9, "previous ") == 0) {
            current->previous[trim(key.substr(9))] = std::strtod(value.c_str(), nullptr);
        }
    }
    return records;
}

void CalStore::save(const std::map<std::string, CalRecord>& records) {
    std::ostringstream out;
    out << "# Calibration data of simulated devices. Passwords are salted hashes.\n";
    for (const auto& [serial, r] : records) {
        out << "[device " << serial << "]\n";
        if (!r.passwordHash.empty()) out << "password = " << r.passwordHash << "\n";
        if (r.extCalTime.valid()) out << "ext_cal = " << timeText(r.extCalTime, r.extCalTemp) << "\n";
        if (r.selfCalTime.valid())
            out << "self_cal = " << timeText(r.selfCalTime, r.selfCalTemp) << "\n";
        if (!r.userInfo.empty()) out << "user_info = " << escape(r.userInfo) << "\n";
        char b[40];
        for (const auto& [k, v] : r.constants) {
            std::snprintf(b, sizeof b, "%.17g", v);
            out << "constant " << k << " = " << b << "\n";
        }
        for (const auto& [k, v] : r.previous) {
            std::snprintf(b, sizeof b, "%.17g", v);
            out << "previous " << k << " = " << b << "\n";
        }
    }
    const std::string text = out.str();

    platform::AtomicWriteError error;
    if (!platform::writeFileAtomically(path_, text, &error, beforeReplace)) {
        static const char* const kWhat[] = {"cannot be written", "cannot be written",
                                            "cannot be flushed", "cannot be replaced"};
        storeFail(kErrWritingFile, kWhat[error.step], error.path, error.text);
    }
}

CalRecord CalStore::read(const std::string& serial) const {
    std::map<std::string, CalRecord> records = load();
    auto it = records.find(serial);
    return it == records.end() ? CalRecord{} : it->second;
}

void CalStore::update(const std::string& serial, const std::function<bool(CalRecord&)>& change) {
    platform::createDirectories(directoryOf(path_));
    StoreLock lock(path_);
    std::map<std::string, CalRecord> records = load();
    if (change(records[serial])) save(records);
}

}  // namespace simbackend
