/*
 * Answers process questions through the Win32 API: the current process and thread ids, whether
 * another process is alive, its creation time as a decimal string, and launching a program without
 * waiting for it. Each function that opens a process handle closes it before returning.
 */
#include "platform/Process.h"

#include <windows.h>

namespace platform {

int processId() { return static_cast<int>(GetCurrentProcessId()); }

long threadId() { return static_cast<long>(GetCurrentThreadId()); }

bool processAlive(int pid) {
    if (pid <= 0) return false;
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!h) return GetLastError() == ERROR_ACCESS_DENIED;  // exists, owned by someone else
    DWORD code = 0;
    bool running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return running;
}

std::string processStartStamp(int pid) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!h) return "";
    FILETIME created{}, exited{}, kernel{}, user{};
    bool ok = GetProcessTimes(h, &created, &exited, &kernel, &user);
    CloseHandle(h);
    if (!ok) return "";
    ULARGE_INTEGER t;
    t.LowPart = created.dwLowDateTime;
    t.HighPart = created.dwHighDateTime;
    // The creation FILETIME as one 64-bit count of 100-nanosecond intervals, so one process always
    // gives the same string and a later process reusing its pid gives a different one.
    return std::to_string(t.QuadPart);
}

bool startDetached(const std::string& program, const std::vector<std::string>& args,
                   std::string& error) {
    // One command line, each argument quoted as the C runtime splits it again.
    auto quote = [](const std::string& a) {
        std::string q = "\"";
        size_t slashes = 0;
        for (char c : a) {
            if (c == '\\') {
                ++slashes;
                continue;
            }
            // Backslashes are literal unless a quote follows them. For input a\"b the one
            // backslash becomes three: two for itself and one escaping the quote.
            q.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
            slashes = 0;
            q += c;
        }
        q.append(2 * slashes, '\\');
        return q + "\"";
    };
    std::string line = quote(program);
    for (const std::string& a : args) line += " " + quote(a);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
        error = "cannot start " + program + ": Windows error " + std::to_string(GetLastError());
        return false;
    }
    // Both handles are closed at once; the child keeps running on its own.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

}  // namespace platform
