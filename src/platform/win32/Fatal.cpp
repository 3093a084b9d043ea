#include "platform/Fatal.h"

#include <windows.h>

#include <cstdio>

namespace platform {

void showMessage(const char* title, const char* text) {
    title = title ? title : "";
    text = text ? text : "";
    std::fprintf(stderr, "%s: %s\n", title, text);
    std::fflush(stderr);
    // A console program (tests, command-line tools) has said it on standard error;
    // a windowed host gets the message box.
    if (GetConsoleWindow() == nullptr && GetStdHandle(STD_ERROR_HANDLE) == nullptr)
        MessageBoxA(nullptr, text, title, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

void exitProcess(int code) {
    std::fflush(nullptr);
    ExitProcess(static_cast<UINT>(code));
}

void messageAndExit(const char* title, const char* text) {
    showMessage(title, text);
    exitProcess(1);
}

}  // namespace platform
