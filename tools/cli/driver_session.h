// A driver session for the `tovar` subcommands, on the public C API only:
// opened on construction, closed on destruction, failures thrown with the
// driver's own description.
#pragma once

#include <condition_variable>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "Tovar.h"
#include "option_text.h"

namespace tovarcli {

// A failed driver call: the status and the description the driver gave.
class DriverError : public std::runtime_error {
public:
    DriverError(ViStatus status, const std::string& text)
        : std::runtime_error(text), status_(status) {}
    ViStatus status() const { return status_; }

private:
    ViStatus status_;
};

// The description of the last failure on `vi` (0: this thread's open failure),
// as Tovar_GetError gives it, in UTF-8 (`languageCode` as for messageToUtf8),
// with the status when the driver gives no text.
std::string driverErrorText(ViSession vi, ViStatus status, const std::string& languageCode = "");

// Throws DriverError for a negative status.
void check(ViSession vi, ViStatus status, const char* what, const std::string& languageCode = "");

class DriverSession {
public:
    DriverSession(const std::string& resource, const std::string& options);
    ~DriverSession();
    DriverSession(const DriverSession&) = delete;
    DriverSession& operator=(const DriverSession&) = delete;

    ViSession vi() const { return vi_; }
    void check(ViStatus status, const char* what) const;

private:
    ViSession vi_ = 0;
    std::string language_;
};

// Prints "tovar: <what>..." on `err` when the step is still running after one
// second; silent for quick steps.
class SlowStepNotice {
public:
    SlowStepNotice(std::ostream& err, std::string what);
    ~SlowStepNotice();
    SlowStepNotice(const SlowStepNotice&) = delete;
    SlowStepNotice& operator=(const SlowStepNotice&) = delete;

private:
    std::mutex lock_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread waiter_;
};

}  // namespace tovarcli
