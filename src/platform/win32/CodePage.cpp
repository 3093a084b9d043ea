/*
 * Converts text between Windows code pages and UTF-8 by way of UTF-16, failing rather than
 * substituting when a character has no mapping. toWide and fromWide each call the system twice,
 * once to size the output and once to fill it. They add checks the system skips: the five bytes
 * undefined in 1252 are rejected, and GB18030 output is verified by a round trip. The public
 * converters build into temporaries, so the caller's output is untouched on failure. ansiCodePage
 * lets an environment variable override the system's ANSI code page.
 */
#include "platform/CodePage.h"

#include <cstdlib>

#include "platform/Env.h"
#include "platform/EnvNames.h"
#include "platform/win32/WinText.h"

namespace platform {

namespace {

// Bytes that code page 1252 leaves undefined; the system maps them to C1 controls,
// we reject them like every other invalid input.
bool undefinedIn1252(unsigned code) {
    return code == 0x81 || code == 0x8D || code == 0x8F || code == 0x90 || code == 0x9D;
}

bool toWide(unsigned codePage, const std::string& in, std::wstring& out) {
    out.clear();
    if (in.empty()) return true;
    if (codePage == kCodePageWestern)
        for (char c : in)
            if (undefinedIn1252(static_cast<unsigned char>(c))) return false;
    // The first call, with no buffer, returns the needed count of UTF-16 units;
    // MB_ERR_INVALID_CHARS makes invalid sequences fail instead of becoming replacement
    // characters.
    int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(),
                                static_cast<int>(in.size()), nullptr, 0);
    if (n <= 0) return false;
    out.resize(static_cast<size_t>(n));
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(),
                               static_cast<int>(in.size()), &out[0], n) == n;
}

bool fromWide(unsigned codePage, const std::wstring& in, std::string& out) {
    out.clear();
    if (in.empty()) return true;
    if (codePage == kCodePageWestern)
        for (wchar_t c : in)
            if (undefinedIn1252(static_cast<unsigned>(c))) return false;
    const bool utf = codePage == kCodePageUtf8 || codePage == kCodePageGb18030;
    // No best-fit mapping and no default character: an unrepresentable character
    // fails the conversion. The UTF code pages take neither option.
    DWORD flags =
        codePage == kCodePageUtf8 ? WC_ERR_INVALID_CHARS : (utf ? 0 : WC_NO_BEST_FIT_CHARS);
    BOOL usedDefault = FALSE;
    // The system rejects a used-default pointer for UTF-8 and GB18030, so those pass null and
    // usedDefault stays FALSE.
    BOOL* used = utf ? nullptr : &usedDefault;
    int n = WideCharToMultiByte(codePage, flags, in.data(), static_cast<int>(in.size()), nullptr, 0,
                                nullptr, used);
    if (n <= 0 || usedDefault) return false;
    out.resize(static_cast<size_t>(n));
    if (WideCharToMultiByte(codePage, flags, in.data(), static_cast<int>(in.size()), &out[0], n,
                            nullptr, used) != n ||
        usedDefault)
        return false;
    if (codePage == kCodePageGb18030) {
        // No error flag for this code page: a round trip proves every character mapped.
        std::wstring back;
        if (!toWide(codePage, out, back) || back != in) return false;
    }
    return true;
}

}  // namespace

bool codePageSupported(unsigned codePage) {
    CPINFO info;
    // Zero is refused up front because it denotes CP_ACP rather than a concrete code page.
    return codePage != 0 && GetCPInfo(codePage, &info) != 0;
}

bool codePageToUtf8(unsigned codePage, const std::string& in, std::string& out) {
    if (!codePageSupported(codePage)) return false;
    std::wstring wide;
    std::string result;
    if (!toWide(codePage, in, wide) || !fromWide(kCodePageUtf8, wide, result)) return false;
    out = std::move(result);
    return true;
}

bool utf8ToCodePage(unsigned codePage, const std::string& in, std::string& out) {
    if (!codePageSupported(codePage)) return false;
    std::wstring wide;
    std::string result;
    if (!toWide(kCodePageUtf8, in, wide) || !fromWide(codePage, wide, result)) return false;
    out = std::move(result);
    return true;
}

unsigned ansiCodePage() {
    if (auto v = getEnv(envnames::kAnsiCodePage); v && !v->empty()) {
        char* end = nullptr;
        unsigned long cp = std::strtoul(v->c_str(), &end, 10);
        // Only a whole decimal number from 1 to 99999 that the system supports is taken: "65001"
        // passes, while "65001x" or "0" falls back to GetACP.
        if (end && *end == '\0' && cp > 0 && cp < 100000 &&
            codePageSupported(static_cast<unsigned>(cp)))
            return static_cast<unsigned>(cp);
    }
    return GetACP();
}

}  // namespace platform
