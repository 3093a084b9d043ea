#include "driver_session.h"

#include <cctype>
#include <chrono>
#include <iconv.h>
#include <vector>

#include "cli_args.h"

namespace tovarcli {

std::string optionLanguage(const std::string& options) {
    std::string lower = options;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = lower.find("language:");
    if (at == std::string::npos) return "";
    std::string code = lower.substr(at + 9, 2);
    return code;
}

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
        if (vi != 0) Tovar_close(vi);
        throw DriverError(status, "cannot open '" + resource + "': " + text);
    }
    vi_ = vi;
}

DriverSession::~DriverSession() {
    if (vi_ != 0) Tovar_close(vi_);
}

std::string withDriverSetup(const std::string& options, const std::string& entries) {
    std::string lower = options;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = lower.find("driversetup");
    if (at != std::string::npos && lower.find('=', at) != std::string::npos) {
        std::string result = options;
        while (!result.empty() && std::isspace(static_cast<unsigned char>(result.back()))) {
            result.pop_back();
        }
        const char last = result.back();
        if (last != '=' && last != ';') result += ';';
        return result + entries;
    }
    std::string result = options;
    while (!result.empty() && std::isspace(static_cast<unsigned char>(result.back()))) {
        result.pop_back();
    }
    if (!result.empty()) result += ", ";
    return result + "DriverSetup=" + entries;
}

namespace {

bool isUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra;
        if (c < 0x80) {
            extra = 0;
        } else if ((c >> 5) == 0x6) {
            extra = 1;
        } else if ((c >> 4) == 0xE) {
            extra = 2;
        } else if ((c >> 3) == 0x1E) {
            extra = 3;
        } else {
            return false;
        }
        if (i + extra >= text.size() && extra != 0) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return false;
        }
        i += extra + 1;
    }
    return true;
}

}  // namespace

std::string messageToUtf8(const std::string& text, const std::string& languageCode) {
    if (isUtf8(text)) return text;
    const char* from = languageCode == "jp" ? "CP932" : "CP1252";
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return text;
    std::string in = text;
    std::string out(text.size() * 4 + 4, '\0');
    char* inPtr = &in[0];
    std::size_t inLeft = in.size();
    char* outPtr = &out[0];
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1)) return text;
    out.resize(out.size() - outLeft);
    return out;
}

SlowStepNotice::SlowStepNotice(std::ostream& err, std::string what) {
    waiter_ = std::thread([this, &err, what = std::move(what)] {
        std::unique_lock<std::mutex> hold(lock_);
        if (!done_.wait_for(hold, std::chrono::seconds(1), [this] { return finished_; })) {
            err << "tovar: " << what << "..." << std::endl;
        }
    });
}

SlowStepNotice::~SlowStepNotice() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        finished_ = true;
    }
    done_.notify_all();
    waiter_.join();
}

}  // namespace tovarcli
