#include "platform/CodePage.h"

#include <errno.h>
#include <iconv.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/Env.h"
#include "platform/EnvNames.h"

namespace platform {

namespace {

std::string iconvName(unsigned codePage) {
    switch (codePage) {
        case kCodePageUtf8:
            return "UTF-8";
        case kCodePageGb18030:
            return "GB18030";
        default:
            return "CP" + std::to_string(codePage);
    }
}

// One iconv descriptor per direction, opened on first use and kept for the life
// of the process. glibc's iconv_open/iconv_close touch shared loader state
// without locks a race detector can see, and a descriptor carries shift state,
// so each one is used under its own mutex.
struct Converter {
    std::mutex mutex;
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
};

Converter* converterFor(const std::string& to, const std::string& from) {
    static std::mutex mapMutex;
    // Never destroyed: conversions may run during static destruction.
    static auto* converters = new std::map<std::pair<std::string, std::string>, Converter*>();
    std::lock_guard<std::mutex> lock(mapMutex);
    auto key = std::make_pair(to, from);
    auto it = converters->find(key);
    if (it != converters->end()) return it->second;
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    Converter* converter = nullptr;
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        converter = new Converter;
        converter->cd = cd;
    }
    converters->emplace(std::move(key), converter);  // unknown names are remembered too
    return converter;
}

// Converts with iconv; fails on any invalid or unrepresentable input.
bool convert(const std::string& to, const std::string& from, const std::string& in,
             std::string& out) {
    Converter* converter = converterFor(to, from);
    if (converter == nullptr) return false;
    std::lock_guard<std::mutex> lock(converter->mutex);
    iconv_t cd = converter->cd;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // initial shift state
    std::string result;
    result.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = &result[0];
    size_t dstLeft = result.size();
    bool ok = true;
    while (srcLeft > 0) {
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                size_t used = result.size() - dstLeft;
                result.resize(result.size() * 2);
                dst = &result[used];
                dstLeft = result.size() - used;
                continue;
            }
            ok = false;  // EILSEQ or EINVAL (truncated input)
            break;
        }
        if (r > 0) {  // irreversible (substituted) conversions
            ok = false;
            break;
        }
    }
    if (ok) {
        // Flush any shift state.
        size_t r = iconv(cd, nullptr, nullptr, &dst, &dstLeft);
        ok = r != static_cast<size_t>(-1);
    }
    if (!ok) return false;
    result.resize(result.size() - dstLeft);
    out = std::move(result);
    return true;
}

}  // namespace

bool codePageSupported(unsigned codePage) {
    return converterFor("UTF-8", iconvName(codePage)) != nullptr;
}

bool codePageToUtf8(unsigned codePage, const std::string& in, std::string& out) {
    return convert("UTF-8", iconvName(codePage), in, out);
}

bool utf8ToCodePage(unsigned codePage, const std::string& in, std::string& out) {
    return convert(iconvName(codePage), "UTF-8", in, out);
}

unsigned ansiCodePage() {
    if (auto v = getEnv(envnames::kAnsiCodePage); v && !v->empty()) {
        char* end = nullptr;
        unsigned long cp = std::strtoul(v->c_str(), &end, 10);
        if (end && *end == '\0' && cp > 0 && cp < 100000 &&
            codePageSupported(static_cast<unsigned>(cp)))
            return static_cast<unsigned>(cp);
    }
    return kCodePageWestern;
}

}  // namespace platform
