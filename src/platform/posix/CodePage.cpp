#include "platform/CodePage.h"

#include <errno.h>
#include <iconv.h>

#include <cstdlib>
#include <string>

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

// Converts with iconv; fails on any invalid or unrepresentable input.
bool convert(const char* to, const char* from, const std::string& in, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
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
            ok = false; // EILSEQ or EINVAL (truncated input)
            break;
        }
        if (r > 0) { // irreversible (substituted) conversions
            ok = false;
            break;
        }
    }
    if (ok) {
        // Flush any shift state.
        size_t r = iconv(cd, nullptr, nullptr, &dst, &dstLeft);
        ok = r != static_cast<size_t>(-1);
    }
    iconv_close(cd);
    if (!ok)
        return false;
    result.resize(result.size() - dstLeft);
    out = std::move(result);
    return true;
}

} // namespace

bool codePageSupported(unsigned codePage) {
    iconv_t cd = iconv_open("UTF-8", iconvName(codePage).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
}

bool codePageToUtf8(unsigned codePage, const std::string& in, std::string& out) {
    return convert("UTF-8", iconvName(codePage).c_str(), in, out);
}

bool utf8ToCodePage(unsigned codePage, const std::string& in, std::string& out) {
    return convert(iconvName(codePage).c_str(), "UTF-8", in, out);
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

} // namespace platform
