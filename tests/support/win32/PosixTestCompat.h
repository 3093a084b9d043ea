#pragma once
// The few POSIX calls the test programs use, for the Windows build of the tests
// only (force-included by tovar_test). Environment changes go to both the C
// runtime and the process environment block, which GetTempPathW and child
// processes read.
#include <direct.h>
#include <io.h>
#include <process.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#ifdef __cplusplus
inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && getenv(name)) return 0;
    SetEnvironmentVariableA(name, value);
    return _putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name) {
    SetEnvironmentVariableA(name, nullptr);
    return _putenv_s(name, "") == 0 ? 0 : -1;
}

inline int mkdir(const char* path, int /*mode*/) { return _mkdir(path); }

inline char* mkdtemp(char* tmpl) {
    // "/tmp/..." names the Unix temporary directory under Wine's Z: drive; on a
    // real system the template moves to the temporary folder.
    size_t n = strlen(tmpl);
    if (n < 6 || strcmp(tmpl + n - 6, "XXXXXX") != 0) return nullptr;
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned v = GetTickCount() ^ (GetCurrentProcessId() << 8) ^ (attempt * 7919u);
        for (size_t i = 0; i < 6; ++i) {
            tmpl[n - 6 + i] = "abcdefghijklmnopqrstuvwxyz0123456789"[v % 36];
            v = v / 36 + 2654435761u * (i + 1);
        }
        if (_mkdir(tmpl) == 0) return tmpl;
    }
    return nullptr;
}
#endif
