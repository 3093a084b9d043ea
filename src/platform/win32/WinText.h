/*
 * Each conversion asks the API for the output length first, allocates exactly that and then
 * converts; an empty input or a failed length query yields an empty string. The error-text and
 * module-name helpers build on narrow, so they return UTF-8 as well.
 */
#pragma once
// UTF-8 <-> UTF-16 helpers and error texts shared by the Windows implementation.
#include <windows.h>

#include <string>

namespace platform::win32 {

inline std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    // Passing the byte count instead of -1 converts exactly size() bytes, embedded NULs included,
    // and adds no terminator.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], n);
    return out;
}

inline std::string narrow(const wchar_t* text, size_t length) {
    if (length == 0) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr,
                                nullptr);
    // A failed size query gives n of 0 and an empty result rather than a negative length.
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &out[0], n, nullptr,
                            nullptr);
    return out;
}

inline std::string narrow(const std::wstring& text) { return narrow(text.data(), text.size()); }

// The system's text for an error code, without the trailing line break.
inline std::string errorText(DWORD code) {
    wchar_t* buffer = nullptr;
    // The system allocates the buffer, released with LocalFree below; language 0 lets it choose
    // the language.
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (n > 0 && buffer) text = narrow(buffer, n);
    if (buffer) LocalFree(buffer);
    // System messages end in "\r\n" and sometimes a space, so "Access is denied.\r\n" becomes
    // "Access is denied.".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (text.empty()) text = "error " + std::to_string(code);
    return text;
}

// Full path of a module, UTF-8; empty when unknown.
inline std::string moduleFileName(HMODULE module) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(module, &buffer[0], static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        // An n equal to the buffer size means truncation, so the buffer doubles, from 260 to 520
        // and so on, until the path fits.
        if (n < buffer.size()) return narrow(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

inline bool isSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace platform::win32
