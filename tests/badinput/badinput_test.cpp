// Every export with null pointers, empty and 10 kB strings, negative and huge
// sizes, on a live session, a closed session, a random handle and handle 0. The
// library and the simulator must not crash, must not write past a buffer the
// caller described, and must answer a failure with a status that has a text.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Tovar.h"
#include "badinput/LiveSessions.h"
#include "badinput/Sweep.h"

namespace {

using badinput::Args;
using badinput::Variant;

const char kResource[] = "Dev1";
const char kOptions[] = "Simulate=1,DriverSetup=Model:7302";

ViSession openSession() {
    ViSession vi = 0;
    const ViStatus status =
        Tovar_InitWithOptions(const_cast<ViChar*>(kResource), VI_FALSE, VI_FALSE, kOptions, &vi);
    EXPECT_GE(status, 0) << "cannot open the simulator session";
    return vi;
}

// CloseExtCal on a session that was not opened for external calibration: the driver
// has already destroyed its session object when the simulator refuses the call and
// keeps the session open, so nobody can close it through the driver any more.
// Reported to the simulator's owner; the sweep closes such sessions in the back-end.
bool isKnownOrphaning(const char* name) {
    return std::strcmp(name, "Tovar_CloseExtCal") == 0 ||
           std::strcmp(name, "FD_Tovar_CloseExtCal") == 0;
}

void backEndClose(ViSession vi) {
    void* backEnd = dlopen("libTovarPAL.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(backEnd, nullptr);
    auto close = reinterpret_cast<ViStatus (*)(ViSession)>(dlsym(backEnd, "Tovar_close"));
    ASSERT_NE(close, nullptr);
    close(vi);
    dlclose(backEnd);
}

enum class Handle { Live, Closed, Random, Zero };

const char* handleName(Handle h) {
    switch (h) {
        case Handle::Live:
            return "live";
        case Handle::Closed:
            return "closed";
        case Handle::Random:
            return "random";
        case Handle::Zero:
            return "zero";
    }
    return "?";
}

// The error queries whose own failures must never be recorded as an error.
bool isErrorQuery(const char* name) {
    for (const char* query :
         {"Tovar_GetError", "FD_Tovar_GetError", "Tovar_error_message", "Tovar_ErrorHandler"})
        if (std::strcmp(name, query) == 0) return true;
    return false;
}

// A warning the application has not read yet while an error query runs: a failure
// recorded on top of it would replace it.
const ViStatus kPending = 0x3FFA4001;

ViStatus takeRecord(ViSession vi) {
    ViStatus primary = 0, secondary = 0;
    ViChar elaboration[1024] = {};
    Ivi_GetErrorInfo(vi, &primary, &secondary, sizeof elaboration, elaboration);
    return primary;
}

struct Outcome {
    int calls = 0;
    int failures = 0;
    std::vector<std::string> nullAccepted;  // live session, null pointers, success
};

// One call, checked: guard bytes intact, sessions it opened closed again, a text
// for every error status, and no success on a handle that is no session.
void callOnce(const badinput::Export& e, Handle handle, Variant variant, ViSession closed,
              Outcome& outcome) {
    ViSession vi = 0;
    switch (handle) {
        case Handle::Live:
            vi = openSession();
            break;
        case Handle::Closed:
            vi = closed;
            break;
        case Handle::Random:
            vi = 0x5EEDBEEF;
            break;
        case Handle::Zero:
            vi = 0;
            break;
    }
    Args args(variant, vi);
    const bool query = isErrorQuery(e.name);
    if (query) {
        Ivi_SetErrorInfo(0, VI_TRUE, kPending, 0, "planted");
        if (handle == Handle::Live) Ivi_SetErrorInfo(vi, VI_TRUE, kPending, 0, "planted");
    }
    const ViStatus status = e.call(args);
    ++outcome.calls;
    const std::string where = std::string(e.name) + " with a " + handleName(handle) + " handle, " +
                              badinput::variantName(variant) + " arguments";
    if (query) {
        // A failed query returns its failure and leaves the pending errors to be read.
        if (status < 0 || handle != Handle::Zero) {
            EXPECT_EQ(takeRecord(0), kPending)
                << where << ": the thread's pending warning was replaced";
        }
        if (status < 0 && handle == Handle::Live) {
            EXPECT_EQ(takeRecord(vi), kPending)
                << where << ": the session's pending warning was replaced";
        }
        Ivi_ClearErrorInfo(0);
    }

    EXPECT_EQ(args.overwrittenGuard(), -1) << where << ": wrote past the described buffer";
    for (ViSession opened : args.openedSessions())
        if (status >= 0) Tovar_close(opened);
    if (handle == Handle::Live) Tovar_close(vi);  // may already be closed by the call itself

    if (handle == Handle::Live && variant == Variant::Null && status >= 0)
        outcome.nullAccepted.push_back(e.name);
    if (status < 0) {
        ++outcome.failures;
        ViChar message[256] = {};
        Tovar_error_message(VI_NULL, status, message);
        EXPECT_NE(message[0], '\0') << where << ": status " << status << " has no text";
    }
    if (handle != Handle::Live && e.takesSession) {
        // Nothing can succeed on a handle that is no session; handle 0 also
        // addresses the thread's own error information.
        static const char* const threadLevel[] = {"Tovar_error_message",  "Tovar_GetError",
                                                  "Tovar_ClearError",     "Tovar_GetErrorInfo",
                                                  "Tovar_ClearErrorInfo", "Tovar_ErrorHandler",
                                                  "FD_Tovar_GetError",    "FD_Tovar_error_message"};
        bool allowed = false;
        for (const char* name : threadLevel)
            allowed = allowed || (handle == Handle::Zero && std::strcmp(e.name, name) == 0);
        if (!allowed) {
            EXPECT_LT(status, 0) << where << ": reported success";
        }
    }
}

// The guard check itself: one byte past a described text is seen, the described bytes are not.
TEST(BadInput, GuardBytesSeeOneByteTooMany) {
    Args args(Variant::Empty, 0);
    ViChar* text = args.outText(args.size<ViInt32>());
    std::memset(text, 'x', badinput::kSmallSize);
    EXPECT_EQ(args.overwrittenGuard(), -1);
    text[badinput::kSmallSize] = '\0';
    EXPECT_EQ(args.overwrittenGuard(), 0);
}

TEST(BadInput, EveryExportSurvivesBadArguments) {
    ASSERT_FALSE(badinput::exports().empty());
    const ViSession closed = openSession();
    ASSERT_GE(Tovar_close(closed), 0);

    Outcome outcome;
    std::vector<std::string> orphaning;
    const Variant all[] = {Variant::Null, Variant::Empty, Variant::Long, Variant::Negative,
                           Variant::Huge};
    for (const badinput::Export& e : badinput::exports()) {
        for (Variant v : all) callOnce(e, Handle::Live, v, closed, outcome);
        for (Handle h : {Handle::Closed, Handle::Random, Handle::Zero})
            for (Variant v : {Variant::Null, Variant::Empty, Variant::Long})
                callOnce(e, h, v, closed, outcome);
        const std::vector<ViSession> left = badinput::liveEngineSessions();
        if (!left.empty() && isKnownOrphaning(e.name)) {
            for (ViSession vi : left) backEndClose(vi);
            orphaning.push_back(e.name);
            continue;
        }
        EXPECT_EQ(left, std::vector<ViSession>{}) << "engine sessions left open by " << e.name;
    }
    // Reading a text back must not fail either after all that.
    ViStatus code = 0;
    ViChar description[512];
    EXPECT_GE(Tovar_GetError(VI_NULL, &code, sizeof description, description), 0);

    EXPECT_EQ(badinput::liveEngineSessions(), std::vector<ViSession>{})
        << "engine sessions left open after the sweep";
    std::printf("bad-input sweep: %zu exports, %d calls, %d answered with an error\n",
                badinput::exports().size(), outcome.calls, outcome.failures);
    std::printf("known to orphan a session:");
    for (const std::string& name : orphaning) std::printf(" %s", name.c_str());
    std::printf("\n");
    // Not a failure by itself (many pointers are optional or there are none), but worth a look.
    std::printf("success with null pointers on a live session (%zu):", outcome.nullAccepted.size());
    for (const std::string& name : outcome.nullAccepted) std::printf(" %s", name.c_str());
    std::printf("\n");
}

}  // namespace
