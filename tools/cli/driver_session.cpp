/*
 * Wraps the driver's C API for the subcommands. It looks up error text, turns negative statuses
 * into DriverError through check, owns a session that opens in its constructor and closes in its
 * destructor, and prints a progress line for steps that run longer than a second. driverErrorText
 * is the shared path: both check functions and the constructor's failure handling format their
 * messages through it, passing the session's language along.
 */
#include "driver_session.h"

#include <cctype>
#include <chrono>
#include <vector>

#include "cli_args.h"

namespace tovarcli {

// Tries Tovar_GetError first, sized by a call with no buffer, and falls back to
// Tovar_error_message when that gives nothing. The text is converted to UTF-8 and trailing
// whitespace is trimmed. The hex status is prefixed unless the text already contains it, and a
// blank text becomes "status 0x...".
std::string driverErrorText(ViSession vi, ViStatus status, const std::string& languageCode) {
    ViStatus code = status;
    const ViInt32 needed = Tovar_GetError(vi, &code, 0, nullptr);
    std::string text;
    if (needed > 0) {
        std::vector<ViChar> buffer(static_cast<std::size_t>(needed) + 1, '\0');
        if (Tovar_GetError(vi, &code, needed, buffer.data()) >= 0) text = buffer.data();
    }
    if (text.empty()) {
        ViChar message[256] = {0};
        if (Tovar_error_message(vi, status, message) >= 0) text = message;
    }
    text = messageToUtf8(text, languageCode);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    const std::string hex = hexStatus(status);
    if (text.empty()) return "status " + hex;
    if (text.find(hex) == std::string::npos) text = hex + ": " + text;
    return text;
}

void check(ViSession vi, ViStatus status, const char* what, const std::string& languageCode) {
    if (status < 0) {
        throw DriverError(status,
                          std::string(what) + ": " + driverErrorText(vi, status, languageCode));
    }
}

void DriverSession::check(ViStatus status, const char* what) const {
    tovarcli::check(vi_, status, what, language_);
}

DriverSession::DriverSession(const std::string& resource, const std::string& options)
    : language_(optionLanguage(options)) {
    std::vector<ViChar> name(resource.begin(), resource.end());
    name.push_back('\0');
    ViSession vi = 0;
    const ViStatus status =
        Tovar_InitWithOptions(name.data(), VI_FALSE, VI_TRUE, options.c_str(), &vi);
    if (status < 0) {
        // A session handle that came back with the failure still owns the error.
        const std::string text = driverErrorText(vi, status, language_);
        // The handle is closed only after its error text has been read.
        if (vi != 0) Tovar_close(vi);
        throw DriverError(status, "cannot open '" + resource + "': " + text);
    }
    vi_ = vi;
}

DriverSession::~DriverSession() {
    if (vi_ != 0) Tovar_close(vi_);
}

SlowStepNotice::SlowStepNotice(std::ostream& err, std::string what) {
    // The thread waits up to one second for finished_ and prints only on timeout. It starts in the
    // constructor body, after the mutex, condition and flag declared before waiter_ already exist.
    waiter_ = std::thread([this, &err, what = std::move(what)] {
        std::unique_lock<std::mutex> hold(lock_);
        if (!done_.wait_for(hold, std::chrono::seconds(1), [this] { return finished_; })) {
            err << "tovar: " << what << "..." << std::endl;
        }
    });
}

// Setting finished_ under the lock before notifying means the waiter either sees it in its
// predicate or wakes on the notify. join then makes the destructor wait until any message is
// finished.
SlowStepNotice::~SlowStepNotice() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        finished_ = true;
    }
    done_.notify_all();
    waiter_.join();
}

}  // namespace tovarcli
