/*
 * Reports fatal errors on stderr and ends the process with _exit. stdio streams are flushed first,
 * since _exit skips that.
 */
#include "platform/Fatal.h"

#include <unistd.h>

#include <cstdio>

namespace platform {

void showMessage(const char* title, const char* text) {
    std::fprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
    std::fflush(stderr);
}

void exitProcess(int code) {
    std::fflush(nullptr);
    _exit(code);
}

void messageAndExit(const char* title, const char* text) {
    showMessage(title, text);
    exitProcess(1);
}

}  // namespace platform
