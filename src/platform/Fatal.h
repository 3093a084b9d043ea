#pragma once

namespace platform {

// Shows a message to the user: "<title>: <text>" and a newline on standard error.
void showMessage(const char* title, const char* text);

// Ends the process immediately with the given exit code (no static destructors).
[[noreturn]] void exitProcess(int code);

// showMessage, then exitProcess(1).
[[noreturn]] void messageAndExit(const char* title, const char* text);

}  // namespace platform
