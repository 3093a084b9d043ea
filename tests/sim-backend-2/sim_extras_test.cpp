// Scripts, the session-less script parser, calibration sessions and the calibration store,
// streams and sparse markers of the simulated back-end. Built twice: linked to the back-end
// directly, and (with SIM_THROUGH_DRIVER) to the driver, which loads it as its plug-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim-backend/SignalMath.h"
#include "sim_extras_fixture.h"

using namespace simtest;

namespace {

// One write can define several scripts. Delete matches names without regard to case, so "TWO"
// removes the script defined as "two". A second delete of "one" finds nothing, returns
// kScriptNotFound, and puts the missing name into the session's error text.
TEST_F(Extras, WriteAndDeleteScripts) {
    ViSession vi = open("Simulate=1, DriverSetup=Model:7304");
    const char* two =
        "script one\n  generate a\nend script\n"
        "script two\n  repeat 2\n    generate b\n  end repeat\nend script\n";
    EXPECT_EQ(Tovar_WriteScript(vi, "0", two), VI_SUCCESS) << errorText(vi);
    EXPECT_EQ(Tovar_DeleteScript(vi, "0", "TWO"), VI_SUCCESS);
    EXPECT_EQ(Tovar_DeleteScript(vi, "0", "one"), VI_SUCCESS);
    EXPECT_EQ(Tovar_DeleteScript(vi, "0", "one"), kScriptNotFound);
    EXPECT_NE(errorText(vi).find("Script Name: one"), std::string::npos);

    EXPECT_EQ(
        Tovar_WriteScript(vi, "1", "script s\n  generate w\n  wait until trigger0\nend script\n"),
        kScriptSyntax);
    std::string text = errorText(vi);
    EXPECT_NE(text.find("Script Line: 3\nColumn: 14"), std::string::npos) << text;
    // Channel "7" is rejected with the standard unknown-channel status, before the script text is
    // looked at.
    EXPECT_EQ(Tovar_WriteScript(vi, "7", "script s\nend script\n"), IVI_ERROR_UNKNOWN_CHANNEL_NAME);

    // A model without script support refuses WriteScript outright, even for an empty but valid
    // script.
    ViSession noScripts = open("Simulate=1, DriverSetup=Model:7302");
    EXPECT_EQ(Tovar_WriteScript(noScripts, "0", "script s\nend script\n"),
              IVI_ERROR_FUNCTION_NOT_SUPPORTED);
}

// Edge and level script triggers take a source and a numeric value. 101 and 102 are accepted and 5
// is refused, so the value is checked, not just stored. ScriptTrigger4 is outside the accepted
// names. Trigger names match without regard to case, as the lowercase disable shows.
TEST_F(Extras, ScriptTriggersAreCheckedAndSentOnlyToSoftwareTriggers) {
    ViSession vi = open("Simulate=1, DriverSetup=Model:7304");
    EXPECT_EQ(Tovar_ConfigureSoftwareEdgeScriptTrigger(vi, "ScriptTrigger1"), VI_SUCCESS);
    EXPECT_EQ(Tovar_ConfigureDigitalEdgeScriptTrigger(vi, "ScriptTrigger2", "PFI0", 101),
              VI_SUCCESS);
    EXPECT_EQ(Tovar_ConfigureDigitalLevelScriptTrigger(vi, "ScriptTrigger3", "PFI1", 102),
              VI_SUCCESS);
    EXPECT_EQ(Tovar_ConfigureDigitalEdgeScriptTrigger(vi, "ScriptTrigger2", "PFI0", 5),
              IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(Tovar_DisableScriptTrigger(vi, "ScriptTrigger4"), IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(Tovar_DisableScriptTrigger(vi, "scripttrigger3"), VI_SUCCESS);
}

// Tovar_parseScript needs no session. Mode 0 gives one entry per script with the waveform names it
// generates, each name once, in order of first use: sine, ramp, sine becomes {sine, ramp}.
// Waveforms inside an if block count.
TEST_F(Extras, ParseScriptWithoutSession) {
    nTOVAR240::ScriptEntries entries;
    const std::string text =
        "script first\n  generate sine\n  generate ramp\n  generate sine\nend script\n"
        "script second\n  if scriptTrigger2\n    generate pulse\n  end if\n"
        "  wait until scriptTrigger0\nend script\n";
    ASSERT_EQ(nTOVAR240::Tovar_parseScript(0, text, entries), VI_SUCCESS);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, L"first");
    EXPECT_EQ(entries[0].second, (std::vector<std::wstring>{L"sine", L"ramp"}));
    EXPECT_EQ(entries[1].first, L"second");
    EXPECT_EQ(entries[1].second, (std::vector<std::wstring>{L"pulse"}));

    // Mode 1 lists the triggers each script uses, in canonical capitalization. They come back as 0
    // then 2, although the text names 2 first.
    ASSERT_EQ(nTOVAR240::Tovar_parseScript(1, text, entries), VI_SUCCESS);
    EXPECT_EQ(entries[1].second, (std::vector<std::wstring>{L"ScriptTrigger0", L"ScriptTrigger2"}));

    EXPECT_EQ(nTOVAR240::Tovar_parseScript(0, "script x\n  repeat forever\nend script\n", entries),
              kScriptSyntax);
    // After an error the output holds only the single "error" entry; the two entries of the
    // earlier call are gone. Its values are the line and column as decimal text.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, L"error");
    EXPECT_EQ(entries[0].second[0], L"3");  // line
    EXPECT_EQ(entries[0].second[1], L"5");  // column of "script" in "end script"
    // Mode 9 is not a known mode and is refused as an invalid value.
    EXPECT_EQ(nTOVAR240::Tovar_parseScript(9, text, entries), IVI_ERROR_INVALID_VALUE);
}

TEST_F(Extras, DeeplyNestedScriptsAreRefusedAtTheLineWhereTheLimitIsPassed) {
    std::string deep = "script deep\n";
    for (int i = 0; i < 20000; ++i) deep += "repeat 2\n";
    deep += "generate a\n";
    for (int i = 0; i < 20000; ++i) deep += "end repeat\n";
    deep += "end script\n";
    const std::string where = "Script Line: 258\nColumn: 1";  // the 257th nested repeat

    // The session path and the session-less parser report the same limit and position. Parsing
    // stops at the offending line, so the 20000-deep text never has to be walked to its end.
    ViSession vi = open("Simulate=1, DriverSetup=Model:7304");
    EXPECT_EQ(Tovar_WriteScript(vi, "0", deep.c_str()), kScriptSyntax);
    std::string text = errorText(vi);
    EXPECT_NE(text.find(where), std::string::npos) << text;
    EXPECT_NE(text.find("The block is nested too deeply."), std::string::npos) << text;
    EXPECT_NE(text.find("Maximum Value: 256"), std::string::npos) << text;

    nTOVAR240::ScriptEntries entries;
    EXPECT_EQ(nTOVAR240::Tovar_parseScript(0, deep, entries), kScriptSyntax);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].second[0], L"258");
    EXPECT_EQ(entries[0].second[1], L"1");
}

// A wrong password fails with kCalPassword and leaves the output handle at 0. The reason is
// recorded on session 0, since no session exists.
TEST_F(Extras, WrongPasswordIsRefused) {
    ViSession vi = 0;
    EXPECT_EQ(Tovar_InitExtCal(const_cast<ViRsrc>("Dev1"), "guess", &vi), kCalPassword);
    EXPECT_EQ(vi, 0);
    EXPECT_NE(errorText(0).find("password"), std::string::npos);
    // A null password is a null-pointer error, not a wrong password.
    EXPECT_EQ(Tovar_InitExtCal(const_cast<ViRsrc>("Dev1"), nullptr, &vi), IVI_ERROR_NULL_POINTER);
    // The factory password is a setting.
    ::setenv("TOVAR_CAL_DEFAULT_PASSWORD", "site-secret", 1);
    // Once the environment variable sets a factory password, the built-in one is refused. Only the
    // configured value opens a session.
    EXPECT_EQ(Tovar_InitExtCal(const_cast<ViRsrc>("Dev1"), "TovarCal", &vi), kCalPassword);
    ASSERT_EQ(Tovar_InitExtCal(const_cast<ViRsrc>("Dev1"), "site-secret", &vi), VI_SUCCESS);
    EXPECT_EQ(Tovar_CloseExtCal(vi, TOVAR_VAL_EXT_CAL_ABORT), VI_SUCCESS);
}

// First commit once, so the store holds a known text to compare against.
TEST_F(Extras, AbortAndInvalidActionDiscardTheNewConstants) {
    ViSession cal = 0;
    ASSERT_EQ(Tovar_InitExtCal(const_cast<ViRsrc>("Dev1"), "TovarCal", &cal), VI_SUCCESS);
    ASSERT_EQ(Tovar_SetCalUserDefinedInfo(cal, "kept"), VI_SUCCESS);
    ASSERT_EQ(Tovar_CloseExtCal(cal, TOVAR_VAL_EXT_CAL_COMMIT), VI_SUCCESS);
    std::string committed = fileText(store_);

    // Action 7 is neither commit nor abort. Each pass adds new constants and info that the open
    // session can read back, then shows that both closes drop them.
    for (ViInt32 action : {TOVAR_VAL_EXT_CAL_ABORT, 7}) {
        SCOPED_TRACE(action);
        ASSERT_EQ(Tovar_InitExtCal(const_cast<ViRsrc>("Dev1"), "TovarCal", &cal), VI_SUCCESS);
        ViReal64 ext[2] = {0.0, 1.0}, adc[2] = {0.01, 1.02};
        EXPECT_EQ(Tovar_CalAdjustCalADC(cal, ext, adc), VI_SUCCESS);
        EXPECT_EQ(Tovar_SetCalUserDefinedInfo(cal, "discarded"), VI_SUCCESS);
        ViChar info[65] = {};
        EXPECT_EQ(Tovar_GetCalUserDefinedInfo(cal, info), VI_SUCCESS);
        EXPECT_STREQ(info, "discarded");
        // Abort succeeds, while the unknown action fails with IVI_ERROR_INVALID_VALUE. The next
        // check shows both close the session and leave the store byte-for-byte as committed.
        EXPECT_EQ(Tovar_CloseExtCal(cal, action),
                  action == TOVAR_VAL_EXT_CAL_ABORT ? VI_SUCCESS : IVI_ERROR_INVALID_VALUE);
        // Either way the session is closed and the store unchanged.
        EXPECT_EQ(Tovar_CloseExtCal(cal, TOVAR_VAL_EXT_CAL_ABORT),
                  IVI_ERROR_INVALID_SESSION_HANDLE);
        EXPECT_EQ(fileText(store_), committed);
    }
}

// A commit that cannot be written fails with the store's path and the system's reason, and
// the new constants stay in this process until a later session on the device commits them.
TEST_F(Extras, FailedCommitSaysWhyAndKeepsTheConstantsForARetry) {
    // Adjusted constants and info are held in memory until commit tries to write them to the
    // store.
    ViSession cal = 0;
    ASSERT_EQ(Tovar_InitExtCal(const_cast<ViRsrc>("Dev1"), "TovarCal", &cal), VI_SUCCESS);
    ASSERT_EQ(Tovar_CalAdjustOscillatorFrequency(cal, 10e6, 10.0001e6), VI_SUCCESS);
    ASSERT_EQ(Tovar_SetCalUserDefinedInfo(cal, "bench 9"), VI_SUCCESS);
    // Replacing the store's directory with a plain file makes the lock file next to the store
    // impossible to create, so the commit fails at the lock.
    const std::string storeDir = dir_ + "/cal";  // becomes a plain file
    std::filesystem::remove_all(storeDir);
    std::ofstream(storeDir) << "in the way\n";

    // The failed commit returns a negative status and still closes the handle. Its error text goes
    // to session 0, names the lock file and says the constants were kept in this process.
    EXPECT_LT(Tovar_CloseExtCal(cal, TOVAR_VAL_EXT_CAL_COMMIT), 0);
    const std::string why = errorText(0);
    EXPECT_NE(why.find("File: " + store_ + ".lock\n"), std::string::npos) << why;
    EXPECT_NE(why.find("kept in this process"), std::string::npos) << why;
    EXPECT_EQ(Tovar_CloseExtCal(cal, TOVAR_VAL_EXT_CAL_ABORT), IVI_ERROR_INVALID_SESSION_HANDLE);

    // With the path free again, a new session on the same device starts from the kept constants,
    // "bench 9" included, and its commit writes them out.
    std::filesystem::remove(storeDir);
    ASSERT_EQ(Tovar_InitExtCal(const_cast<ViRsrc>("Dev1"), "TovarCal", &cal), VI_SUCCESS);
    ViChar info[65] = {};
    EXPECT_EQ(Tovar_GetCalUserDefinedInfo(cal, info), VI_SUCCESS);
    EXPECT_STREQ(info, "bench 9");
    ASSERT_EQ(Tovar_CloseExtCal(cal, TOVAR_VAL_EXT_CAL_COMMIT), VI_SUCCESS);
    EXPECT_NE(fileText(store_).find("constant oscillator.correction = "), std::string::npos)
        << fileText(store_);
}

// Each path adjustment fits a line through its two points and commits the constants under
// its own names: gain 2 and offset 0.5 from (10, 20.5) and (20, 40.5).
TEST_F(Extras, PathAdjustmentsCommitTheirOwnConstants) {
    // The two points (10, 20.5) and (20, 40.5) give slope (40.5 - 20.5) / (20 - 10) = 2 and offset
    // 20.5 - 2 * 10 = 0.5. The same arrays feed every DAC argument.
    ViInt32 dac[2] = {10, 20};
    ViReal64 measured[2] = {20.5, 40.5};
    ViSession cal = 0;
    ASSERT_EQ(Tovar_InitExtCal(const_cast<ViRsrc>("Dev1"), "TovarCal", &cal), VI_SUCCESS);
    // The config numbers 1, 2 and 3 become cfg1, cfg2 and cfg3 in the constant names. The direct
    // path has no config number and writes under "direct".
    ASSERT_EQ(Tovar_CalAdjustMainPathPreAmpGain(cal, "0", 1, dac, dac, dac, measured), VI_SUCCESS);
    ASSERT_EQ(Tovar_CalAdjustMainPathPostAmpGainAndOffset(cal, "0", 2, dac, dac, dac, measured),
              VI_SUCCESS);
    ASSERT_EQ(Tovar_CalAdjustMainPathPreAmpOffset(cal, "0", 3, dac, dac, measured), VI_SUCCESS);
    ASSERT_EQ(Tovar_CalAdjustDirectPathGain(cal, "0", dac, dac, measured), VI_SUCCESS);
    ASSERT_EQ(Tovar_CloseExtCal(cal, TOVAR_VAL_EXT_CAL_COMMIT), VI_SUCCESS) << errorText(0);
    const std::string store = fileText(store_);
    // The pre-amp offset is stored as the DAC value where the fitted line crosses zero: -0.5 / 2 =
    // -0.25.
    for (const char* expected :
         {"ch0.cfg1.preamp_gain = 2\n", "ch0.cfg1.preamp_gain_offset = 0.5\n",
          "ch0.cfg2.gain = 2\n", "ch0.cfg2.offset = 0.5\n", "ch0.cfg3.preamp_offset_dac = -0.25\n",
          "ch0.direct.gain = 2\n", "ch0.direct.offset = 0.5\n"})
        EXPECT_NE(store.find(std::string("constant ") + expected), std::string::npos)
            << expected << " in\n"
            << store;
}

// A damaged store refuses calibration with the file and line; it never falls back to the
// factory password nor reports a malformed hash as a wrong password.
TEST_F(Extras, DamagedStoreRefusesCalibrationWithFileAndLine) {
    const std::string v1 =
        "# Calibration data of simulated devices. Passwords are salted hashes.\n";
    struct Case {
        const char* what;
        std::string text;
        int line;
    } cases[] = {
        {"cut inside a line", v1 + "[device SIM0001]\npassw", 3},
        {"cut before the end line", "format 2\n[device SIM0001]\nconstant k = 1\n", 4},
        {"malformed hash", v1 + "[device SIM0001]\npassword = sha256i$20000$3010\n", 3},
    };
    // The store is rewritten for each case. InitExtCal must fail with kInvalidFileFormat even with
    // a password that an intact store would accept, and name the store and the line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(dir_ + "/cal");
        std::ofstream(store_, std::ios::binary) << c.text;
        ViSession cal = 0;
        EXPECT_EQ(Tovar_InitExtCal(const_cast<ViRsrc>("Dev1"), "TovarCal", &cal),
                  kInvalidFileFormat);
        const std::string why = errorText(0);
        EXPECT_NE(why.find("File: " + store_ + "\nLine: " + std::to_string(c.line)),
                  std::string::npos)
            << why;
        // A refused store is never repaired or rewritten.
        EXPECT_EQ(fileText(store_), c.text);
        // Only needed if InitExtCal wrongly opened a session; it keeps that session from leaking
        // into the next case.
        if (cal != 0) Tovar_CloseExtCal(cal, TOVAR_VAL_EXT_CAL_ABORT);
    }
}

// A password hash of the earlier SHA-256 scheme still opens the session and is replaced by
// an Argon2id hash at the next password change.
TEST_F(Extras, OlderPasswordHashIsRehashedAtTheNextChange) {
    // The store holds one device whose password is stored as an older-scheme hash.
    std::filesystem::create_directories(dir_ + "/cal");
    std::ofstream(store_)
        << "# Calibration data of simulated devices. Passwords are salted hashes.\n"
           "[device SIM0001]\n"
           "password = sha256i$20000$30102e63d450c67e75c5a849ecf5b0e7$"
           "67c857dcf48f756c4a0f31d9f1c024a82b02bd0942416186709bf14522d376e7\n";
    ViSession cal = 0;
    // The session opens, so the older hash is still checked. The change is written to the store
    // even though the session is closed with abort, not commit.
    ASSERT_EQ(Tovar_InitExtCal(const_cast<ViRsrc>("Dev1"), "old-pass", &cal), VI_SUCCESS);
    ASSERT_EQ(Tovar_ChangeExtCalPassword(cal, "old-pass", "new-pass"), VI_SUCCESS);
    EXPECT_EQ(Tovar_CloseExtCal(cal, TOVAR_VAL_EXT_CAL_ABORT), VI_SUCCESS);
    // After the change the store holds only the new-scheme hash; no older-scheme text is left.
    const std::string text = fileText(store_);
    EXPECT_NE(text.find("password = $argon2id$"), std::string::npos) << text;
    EXPECT_EQ(text.find("sha256i$"), std::string::npos) << text;
    ASSERT_EQ(Tovar_InitExtCal(const_cast<ViRsrc>("Dev1"), "new-pass", &cal), VI_SUCCESS);
    EXPECT_EQ(Tovar_CloseExtCal(cal, TOVAR_VAL_EXT_CAL_ABORT), VI_SUCCESS);
}

// Through the driver the handle is gone after any close, so the session must be too.
TEST_F(Extras, CloseExtCalOnAnOrdinarySessionFailsAndEndsIt) {
    // Returns the open-session description the driver gives for Dev1. Comparing it before and
    // after shows whether a session is still registered.
    auto sessionsOfDev1 = [] {
        ViChar info[512] = {};
        ViInt32 size = 0;
        EXPECT_EQ(
            Tovar_GetOpenSessionsInformation(const_cast<ViRsrc>("Dev1"), sizeof info, info, &size),
            VI_SUCCESS);
        return std::string(info);
    };
    const std::string before = sessionsOfDev1();
    // Both actions refuse an ordinary session with kNotExtCal, yet the session is gone afterwards.
    // Its description disappears and the later Tovar_close fails.
    for (ViInt32 action : {TOVAR_VAL_EXT_CAL_COMMIT, TOVAR_VAL_EXT_CAL_ABORT}) {
        SCOPED_TRACE(action);
        ViSession vi = 0;
        ASSERT_EQ(Tovar_init(const_cast<ViRsrc>("Dev1"), VI_FALSE, VI_FALSE, &vi), VI_SUCCESS);
        EXPECT_NE(sessionsOfDev1(), before);
        EXPECT_EQ(Tovar_CloseExtCal(vi, action), kNotExtCal);
        EXPECT_EQ(sessionsOfDev1(), before);
        EXPECT_LT(Tovar_close(vi), 0);
    }
}

// Registering the session in open_ lets the fixture close it if a check below ends the test early.
TEST_F(Extras, CalibrationFunctionsOutsideACalibrationSession) {
    ViSession vi = 0;
    ASSERT_EQ(Tovar_init(const_cast<ViRsrc>("Dev1"), VI_FALSE, VI_FALSE, &vi), VI_SUCCESS);
    open_.push_back(vi);
    ViReal64 ext[2] = {0.0, 1.0}, adc[2] = {0.0, 1.0};
    // Functions that change calibration constants or the password require a session opened by
    // InitExtCal.
    EXPECT_EQ(Tovar_CalAdjustCalADC(vi, ext, adc), kNotExtCal);
    EXPECT_EQ(Tovar_SetCalUserDefinedInfo(vi, "x"), kNotExtCal);
    EXPECT_EQ(Tovar_ChangeExtCalPassword(vi, "TovarCal", "y"), kNotExtCal);

    // Self-calibration is open to any session and records when and at what temperature.
    EXPECT_EQ(Tovar_SelfCal(vi), VI_SUCCESS);
    // Only the year is checked, and only against a lower bound, because the recorded time is the
    // current clock.
    ViInt32 y = 0, mo = 0, d = 0, h = 0, mi = 0;
    EXPECT_EQ(Tovar_GetSelfCalLastDateAndTime(vi, &y, &mo, &d, &h, &mi), VI_SUCCESS);
    EXPECT_GE(y, 2024);
    ViReal64 t = 0, now = 0, adcValue = 1.0;
    EXPECT_EQ(Tovar_GetSelfCalLastTemp(vi, &t), VI_SUCCESS);
    EXPECT_EQ(Tovar_ReadCurrentTemperature(vi, &now), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(t, now);
    // For this ADC input the simulated reading is 0.0, which replaces the 1.0 the variable started
    // with.
    EXPECT_EQ(Tovar_ReadCalADC(vi, 4, VI_FALSE, &adcValue), VI_SUCCESS);
    EXPECT_EQ(adcValue, 0.0);
    ViInt32 maxSize = 0;
    // The limit of 64 does not count the terminator. Buffers of 65 characters are used for
    // reading, and 65 characters are refused.
    EXPECT_EQ(Tovar_GetCalUserDefinedInfoMaxSize(vi, &maxSize), VI_SUCCESS);
    EXPECT_EQ(maxSize, 64);

    // The ordinary session is closed and dropped from open_, so the fixture does not close it a
    // second time. The calibration session then opens on the same device.
    ViSession cal = 0;
    Tovar_close(vi);
    open_.clear();
    ASSERT_EQ(Tovar_InitExtCal(const_cast<ViRsrc>("Dev1"), "TovarCal", &cal), VI_SUCCESS);
    EXPECT_EQ(Tovar_SetCalUserDefinedInfo(cal, std::string(65, 'x').c_str()),
              IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(Tovar_SetCalUserDefinedInfo(cal, std::string(64, 'x').c_str()), VI_SUCCESS);
    // Restore fails because no earlier set of external constants has been committed on this
    // device.
    EXPECT_EQ(Tovar_RestoreLastExtCalConstants(cal), IVI_ERROR_INVALID_VALUE);  // none yet
    EXPECT_EQ(Tovar_CloseExtCal(cal, TOVAR_VAL_EXT_CAL_ABORT), VI_SUCCESS);
}

// Valid endpoint names run from FIFOEndpoint0 to FIFOEndpoint15, as the error text for 16 states.
TEST_F(Extras, StreamEndpointIsABoundedFifo) {
    ViSession vi = open("Simulate=1, DriverSetup=Model:7304");
    ViInt32 handle = 0;
    EXPECT_EQ(Tovar_GetStreamEndpointHandle(vi, "FIFOEndpoint1", &handle), VI_SUCCESS);
    EXPECT_EQ(Tovar_GetStreamEndpointHandle(vi, "FIFOEndpoint16", &handle),
              IVI_ERROR_INVALID_VALUE);
    EXPECT_NE(errorText(vi).find("FIFOEndpoint0 to FIFOEndpoint15"), std::string::npos);
    // Writing to an endpoint fails until its stream is enabled.
    std::vector<ViInt16> data(32768, 100);
    EXPECT_EQ(Tovar_WriteP2PEndpointI16(vi, "FIFOEndpoint1", 10, data.data()),
              IVI_ERROR_INVALID_VALUE);
    EXPECT_NE(errorText(vi).find("not enabled"), std::string::npos);
    ASSERT_EQ(Tovar_ManualEnableP2PStream(vi, "FIFOEndpoint1"), VI_SUCCESS);

    // Generation waits for the endpoint to hold 1000 samples.
    ASSERT_EQ(Tovar_ConfigureP2PEndpointFullnessStartTrigger(vi, 1000), VI_SUCCESS);
    ASSERT_EQ(Tovar_ConfigureOutputEnabled(vi, "0", VI_TRUE), VI_SUCCESS);
    ASSERT_EQ(Tovar_InitiateGeneration(vi), VI_SUCCESS) << errorText(vi);
    ViInt32 state = 0;
    EXPECT_EQ(Tovar_GetHardwareState(vi, &state), VI_SUCCESS);
    EXPECT_EQ(state, TOVAR_VAL_WAITING_FOR_START_TRIGGER);
    EXPECT_EQ(Tovar_WriteP2PEndpointI16(vi, "FIFOEndpoint1", 999, data.data()), VI_SUCCESS);
    EXPECT_EQ(Tovar_GetHardwareState(vi, &state), VI_SUCCESS);
    EXPECT_EQ(state, TOVAR_VAL_WAITING_FOR_START_TRIGGER);
    EXPECT_EQ(Tovar_WriteP2PEndpointI16(vi, "FIFOEndpoint1", 1, data.data()), VI_SUCCESS);
    EXPECT_EQ(Tovar_GetHardwareState(vi, &state), VI_SUCCESS);
    EXPECT_EQ(state, TOVAR_VAL_RUNNING);

    // Full: a write that does not fit takes nothing.
    EXPECT_EQ(Tovar_WriteP2PEndpointI16(vi, "FIFOEndpoint1", 32768 - 1000, data.data()),
              VI_SUCCESS);
    EXPECT_EQ(Tovar_WriteP2PEndpointI16(vi, "FIFOEndpoint1", 1, data.data()), kEndpointFull);
    EXPECT_NE(errorText(vi).find("Free Space (samples): 0\n"), std::string::npos) << errorText(vi);

    // A model without streaming reports the function as unsupported.
    ViSession pci = open("Simulate=1, DriverSetup=Model:7301");
    EXPECT_EQ(Tovar_GetStreamEndpointHandle(pci, "FIFOEndpoint0", &handle),
              IVI_ERROR_FUNCTION_NOT_SUPPORTED);
}

TEST_F(Extras, SparseMarkers) {
    ViSession vi = open("Simulate=1, DriverSetup=Model:7304");
    // Marker indexes must lie inside the waveform. With 64 samples, 63 is the last valid index and
    // 64 fails with TOVAR_ERROR_INVALID_MARKER.
    std::vector<ViReal64> samples(64, 0.5);
    ViInt32 wfm = 0;
    ASSERT_EQ(Tovar_CreateWaveformF64(vi, "0", 64, samples.data(), &wfm), VI_SUCCESS);
    ViInt64 idx[] = {0, 8, 63};
    EXPECT_EQ(Tovar_ConfigureSparseMarker(vi, "Marker0", wfm, 3, idx, "PFI1"), VI_SUCCESS);
    ViInt64 beyond[] = {64};
    EXPECT_EQ(Tovar_ConfigureSparseMarker(vi, "Marker1", wfm, 1, beyond, "PFI1"),
              TOVAR_ERROR_INVALID_MARKER);
    ViInt64 got[4] = {}, n = 0;
    // Marker names match without regard to case. A buffer larger than the count is allowed, and n
    // reports how many indexes were copied.
    EXPECT_EQ(Tovar_GetSparseMarkerIndexes(vi, "marker0", 4, got, &n), VI_SUCCESS);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(got[2], 63);
    ViInt64 two[] = {1, 2};
    EXPECT_EQ(Tovar_SetSparseMarkerIndexes(vi, "Marker0", 2, two), VI_SUCCESS);
    // A size of 0 with a null buffer asks only for the count, 2 after the set above.
    EXPECT_EQ(Tovar_GetSparseMarkerIndexes(vi, "Marker0", 0, nullptr, &n), VI_SUCCESS);
    EXPECT_EQ(n, 2);
    ViChar name[16] = {};
    // Configured markers are also reachable by index. After DisableAllSparseMarkers, index 0 no
    // longer exists.
    EXPECT_EQ(Tovar_GetSparseMarkerName(vi, 0, sizeof name, name), VI_SUCCESS);
    EXPECT_STREQ(name, "Marker0");
    EXPECT_EQ(Tovar_DisableAllSparseMarkers(vi), VI_SUCCESS);
    EXPECT_EQ(Tovar_GetSparseMarkerName(vi, 0, sizeof name, name), IVI_ERROR_INVALID_VALUE);
}

TEST_F(Extras, SignalsClocksAndOnboardProcessing) {
    ViSession vi = open("Simulate=1, DriverSetup=Model:7305");
    EXPECT_EQ(Tovar_ExportSignal(vi, TOVAR_VAL_SCRIPT_TRIGGER, "ScriptTrigger1", "PFI0"),
              VI_SUCCESS);
    // An unknown signal kind is refused.
    EXPECT_EQ(Tovar_ExportSignal(vi, 4242, "", "PFI0"), IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(Tovar_RouteSignalOut(vi, "0", 1, 2), VI_SUCCESS);
    // A delay of 1 ns is inside the accepted range and 1 s is not.
    EXPECT_EQ(Tovar_AdjustSampleClockRelativeDelay(vi, 1e-9), VI_SUCCESS);
    EXPECT_EQ(Tovar_AdjustSampleClockRelativeDelay(vi, 1.0), IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(Tovar_ConfigureSampleClockOutputEnabled(vi, VI_TRUE), VI_SUCCESS) << errorText(vi);
    EXPECT_EQ(Tovar_ConfigureSampleClockInputSource(vi, 1), VI_SUCCESS) << errorText(vi);
    EXPECT_EQ(Tovar_ConfigureSampleClockInputSource(vi, 9), IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(Tovar_ConfigureDigitalLevelPauseTrigger(vi, "PFI1", 101), VI_SUCCESS);
    EXPECT_EQ(Tovar_DisablePauseTrigger(vi), VI_SUCCESS);

    // FIR coefficients come back as written.
    ViReal64 taps[3] = {0.25, 0.5, 0.25}, read[4] = {};
    ViInt32 n = 0;
    EXPECT_EQ(Tovar_ConfigureCustomFIRFilterCoefficients(vi, "0", 3, taps), VI_SUCCESS);
    EXPECT_EQ(Tovar_GetFIRFilterCoefficients(vi, "0", 4, read, &n), VI_SUCCESS);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(read[1], 0.5);
    EXPECT_EQ(Tovar_ConfigureCustomFIRFilterCoefficients(vi, "0", 0, taps),
              IVI_ERROR_INVALID_VALUE);

    // A configuration list sets attributes in order; a bad opcode stops it.
    ViInt32 ops[2] = {2, 1}, channels[2] = {0, 0};
    ViReal64 values[2] = {0.5, 1234.0};
    EXPECT_EQ(Tovar_SetConfigList(vi, 2, ops, channels, values), VI_SUCCESS) << errorText(vi);
    ViReal64 amplitude = 0, frequency = 0;
    EXPECT_EQ(Tovar_GetAttributeViReal64(vi, "0", TOVAR_ATTR_FUNC_AMPLITUDE, &amplitude),
              VI_SUCCESS);
    EXPECT_EQ(Tovar_GetAttributeViReal64(vi, "0", TOVAR_ATTR_FUNC_FREQUENCY, &frequency),
              VI_SUCCESS);
    EXPECT_DOUBLE_EQ(amplitude, 0.5);
    EXPECT_DOUBLE_EQ(frequency, 1234.0);
    // Op 9 is unknown, so the whole call fails with IVI_ERROR_INVALID_VALUE.
    ops[1] = 9;
    EXPECT_EQ(Tovar_SetConfigList(vi, 2, ops, channels, values), IVI_ERROR_INVALID_VALUE);

    // The channel's digital gain attribute shows the gain given here.
    ViReal64 gain[1] = {0.5}, cross[1] = {0.0}, offset[1] = {0.1};
    EXPECT_EQ(Tovar_ConfigureDigitalGainAndOffset(vi, "0", 1, gain, cross, offset), VI_SUCCESS);
    ViReal64 digitalGain = 0;
    EXPECT_EQ(Tovar_GetAttributeViReal64(vi, "0", TOVAR_ATTR_DIGITAL_GAIN, &digitalGain),
              VI_SUCCESS);
    EXPECT_DOUBLE_EQ(digitalGain, 0.5);

    // Waveform memory reads back as I16 codes.
    std::vector<ViReal64> samples{1.0, -1.0, 0.5, 0.0};
    ViInt32 wfm = 0;
    ASSERT_EQ(Tovar_CreateWaveformF64(vi, "0", 4, samples.data(), &wfm), VI_SUCCESS)
        << errorText(vi);
    ViInt16 codes[3] = {};
    EXPECT_EQ(Tovar_ReadQuartzMemory(vi, "0", 3, 1, codes), VI_SUCCESS);
    EXPECT_EQ(codes[0], -32767);
    EXPECT_EQ(codes[1], 16384);
    EXPECT_EQ(codes[2], 0);

    // A name size of 256 is refused.
    EXPECT_EQ(Tovar_CheckWfmNameSize(vi, 256), IVI_ERROR_INVALID_VALUE);
    ViInt32 handle = 0;
    EXPECT_EQ(Tovar_CreateWaveformWDT(vi, "0", VI_TRUE, &handle), IVI_ERROR_FUNCTION_NOT_SUPPORTED);
    ViInt32 task = 0;
    ViChar name[32] = {};
    // The simulated task name is "SimTask" followed by the session number in decimal.
    EXPECT_EQ(Tovar_GetTaskioTask(vi, &task, sizeof name, name), VI_SUCCESS);
    EXPECT_EQ(std::string(name), "SimTask" + std::to_string(vi));
}

TEST_F(Extras, ObsoleteEntries) {
    // The old trigger-source call refuses 999. The elaboration names the attribute the call sets.
    ViSession vi = open("Simulate=1, DriverSetup=Model:7302");
    EXPECT_EQ(Tovar_ConfigureTriggerSource(vi, "0", 999), IVI_ERROR_INVALID_VALUE);
    ViStatus primary = 0, secondary = 0;
    ViChar elaboration[256] = {};
    EXPECT_EQ(Tovar_GetErrorInfo(vi, &primary, &secondary, elaboration), VI_SUCCESS);
    EXPECT_EQ(primary, IVI_ERROR_INVALID_VALUE);
    EXPECT_NE(std::string(elaboration).find("TOVAR_ATTR_TRIGGER_SOURCE"), std::string::npos);
    // The old trigger call stores its count in the burst-count attribute.
    EXPECT_EQ(Tovar_ConfigureTrigger(vi, "0", TOVAR_VAL_SOFTWARE_TRIG, 5), VI_SUCCESS);
    ViInt32 count = 0;
    EXPECT_EQ(Tovar_GetAttributeViInt32(vi, "0", TOVAR_ATTR_BURST_COUNT, &count), VI_SUCCESS);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(Tovar_ConfigureRefClockFrequency(vi, 1.0), IVI_ERROR_INVALID_VALUE);
    // Clearing error info makes the next GetErrorInfo report success as the primary status.
    EXPECT_EQ(Tovar_ClearErrorInfo(vi), VI_SUCCESS);
    EXPECT_EQ(Tovar_GetErrorInfo(vi, &primary, &secondary, elaboration), VI_SUCCESS);
    EXPECT_EQ(primary, VI_SUCCESS);
    ViChar message[256] = {};
    // The handler fills message with a non-empty text for the given status.
    EXPECT_EQ(Tovar_ErrorHandler(vi, IVI_ERROR_INVALID_VALUE, message), VI_SUCCESS);
    EXPECT_NE(std::string(message), "");
}

// "+" for a positive sample, "-" for a negative one, runs collapsed with their lengths.
std::string runs(const std::vector<double>& v) {
    std::string out;
    std::size_t i = 0;
    while (i < v.size()) {
        std::size_t j = i;
        while (j < v.size() && (v[j] > 0) == (v[i] > 0)) ++j;
        out += (out.empty() ? "" : " ") + std::string(v[i] > 0 ? "+" : "-") + std::to_string(j - i);
        i = j;
    }
    return out;
}

// The capture file holds 80 samples of the output, rewritten at each change. Column 1 is the
// signal that runs() sums up.
TEST_F(Extras, ScriptCaptureFollowsTheSentTriggers) {
    std::string csv = dir_ + "/script.csv";
    ViSession vi = open("Simulate=1, DriverSetup=Model:7304;Capture:" + csv + ";CaptureLength:80");
    std::vector<ViReal64> up(16, 0.5), down(16, -0.5);
    ASSERT_EQ(Tovar_AllocateNamedWaveform(vi, "0", "up", 16), VI_SUCCESS) << errorText(vi);
    ASSERT_EQ(Tovar_WriteNamedWaveformF64(vi, "0", "up", 16, up.data()), VI_SUCCESS);
    ASSERT_EQ(Tovar_AllocateNamedWaveform(vi, "0", "down", 16), VI_SUCCESS);
    ASSERT_EQ(Tovar_WriteNamedWaveformF64(vi, "0", "down", 16, down.data()), VI_SUCCESS);
    ASSERT_EQ(Tovar_WriteScript(vi, "0",
                                "script main\n"
                                "  repeat until scriptTrigger0\n"
                                "    generate up\n"
                                "  end repeat\n"
                                "  generate down\n"
                                "  wait until scriptTrigger1\n"
                                "  generate up subset(0, 8)\n"
                                "end script\n"),
              VI_SUCCESS);
    // Both triggers used by the script must be software edges so they can be sent below.
    ASSERT_EQ(Tovar_ConfigureSoftwareEdgeScriptTrigger(vi, "ScriptTrigger0"), VI_SUCCESS);
    ASSERT_EQ(Tovar_ConfigureSoftwareEdgeScriptTrigger(vi, "ScriptTrigger1"), VI_SUCCESS);
    ASSERT_EQ(Tovar_SetAttributeViString(vi, "0", TOVAR_ATTR_SCRIPT_TO_GENERATE, "main"),
              VI_SUCCESS);
    ASSERT_EQ(Tovar_ConfigureOutputMode(vi, TOVAR_VAL_OUTPUT_SCRIPT), VI_SUCCESS);
    ASSERT_EQ(Tovar_ConfigureOutputEnabled(vi, "0", VI_TRUE), VI_SUCCESS);
    // Sending a trigger before generation starts fails with TOVAR_ERROR_NOT_GENERATING.
    EXPECT_EQ(Tovar_SendSoftwareEdgeTrigger(vi, TOVAR_VAL_SCRIPT_TRIGGER, "ScriptTrigger0"),
              TOVAR_ERROR_NOT_GENERATING);
    ASSERT_EQ(Tovar_InitiateGeneration(vi), VI_SUCCESS) << errorText(vi);
    // Until trigger 0 the loop repeats up, so all 80 samples are positive.
    EXPECT_EQ(runs(simtest::readCsvColumn(csv, 1)), "+80");  // the loop waits for trigger 0

    // The loop finishes its current pass of 16. Down then plays 16 samples, and its last value is
    // held while waiting, giving -64 (16 + 48).
    ASSERT_EQ(Tovar_SendSoftwareEdgeTrigger(vi, TOVAR_VAL_SCRIPT_TRIGGER, "ScriptTrigger0"),
              VI_SUCCESS);
    EXPECT_EQ(runs(simtest::readCsvColumn(csv, 1)), "+16 -64");  // one pass, then down, held
    // Generation waiting on trigger 1 is not done.
    ViBoolean done = VI_TRUE;
    EXPECT_EQ(Tovar_IsDone(vi, &done), VI_SUCCESS);
    EXPECT_EQ(done, VI_FALSE);

    // The subset plays 8 samples of up, and its last value +0.5 is held for the remaining 40. That
    // merges into one run of 48.
    ASSERT_EQ(Tovar_SendSoftwareEdgeTrigger(vi, TOVAR_VAL_SCRIPT_TRIGGER, "ScriptTrigger1"),
              VI_SUCCESS);
    EXPECT_EQ(runs(simtest::readCsvColumn(csv, 1)),
              "+16 -16 +48");  // the subset, then its last value held
    // ScriptTrigger2 was never configured as a software edge, so sending it fails with its own
    // status.
    EXPECT_EQ(Tovar_SendSoftwareEdgeTrigger(vi, TOVAR_VAL_SCRIPT_TRIGGER, "ScriptTrigger2"),
              static_cast<ViStatus>(0xBFFA6007u));
    EXPECT_EQ(Tovar_AbortGeneration(vi), VI_SUCCESS);

    // A new generation starts without the edges of the last one.
    ASSERT_EQ(Tovar_InitiateGeneration(vi), VI_SUCCESS);
    EXPECT_EQ(runs(simtest::readCsvColumn(csv, 1)), "+80");
    EXPECT_EQ(Tovar_AbortGeneration(vi), VI_SUCCESS);
    // A script name that was never written is only found missing at initiate, not when the
    // attribute is set.
    ASSERT_EQ(Tovar_SetAttributeViString(vi, "0", TOVAR_ATTR_SCRIPT_TO_GENERATE, "other"),
              VI_SUCCESS);
    EXPECT_EQ(Tovar_InitiateGeneration(vi), kScriptNotFound);
}

TEST_F(Extras, FrenchSessionDescribesErrorsInFrench) {
    // The language comes from DriverSetup. Error descriptions are French, while the elaboration
    // keeps the attribute name unchanged.
    ViSession fr = open("Simulate=1, DriverSetup=Model:7302;Language:fr");
    EXPECT_EQ(Tovar_ConfigureAmplitude(fr, "0", 100.0), IVI_ERROR_INVALID_VALUE);
    std::string text = errorText(fr);
    EXPECT_NE(text.find("Valeur non valide"), std::string::npos) << text;
    EXPECT_NE(text.find("TOVAR_ATTR_FUNC_AMPLITUDE"), std::string::npos) << text;  // elaboration
    ViChar message[256] = {};
    // Tovar_error_message returns the French text as single bytes, with \xE9 for the accented
    // letter.
    EXPECT_EQ(Tovar_error_message(fr, static_cast<ViStatus>(0xBFFA6003u), message), VI_SUCCESS);
    // Code page 1252, as the driver returns its own French texts.
    EXPECT_STREQ(message, "Le mot de passe d'\xE9talonnage externe est incorrect.");

    // A session without the option describes the same status in English and shows no French.
    ViSession en = open("Simulate=1, DriverSetup=Model:7302");
    EXPECT_EQ(Tovar_ConfigureAmplitude(en, "0", 100.0), IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(errorText(en).find("Valeur"), std::string::npos);
    EXPECT_EQ(Tovar_error_message(en, static_cast<ViStatus>(0xBFFA6003u), message), VI_SUCCESS);
    EXPECT_STREQ(message, "The external calibration password is not correct.");
}

#ifdef SIM_THROUGH_DRIVER
TEST_F(Extras, SecondFamilyThroughTheDriver) {
    // The second family's model reports its model string. Channel "1" exists on this two-channel
    // model.
    ViSession vi = open("Simulate=1, DriverSetup=Model:7314 (2CH)");
    ViChar model[64] = {};
    EXPECT_EQ(Tovar_GetAttributeViString(vi, "", TOVAR_ATTR_INSTRUMENT_MODEL, sizeof model, model),
              VI_SUCCESS);
    EXPECT_NE(std::string(model).find("7314 (2CH)"), std::string::npos) << model;
    std::vector<ViReal64> samples(64, 0.25);
    ViInt32 wfm = 0;
    EXPECT_EQ(Tovar_CreateWaveformF64(vi, "1", 64, samples.data(), &wfm), VI_SUCCESS)
        << errorText(vi);
    EXPECT_EQ(Tovar_ConfigureOutputMode(vi, TOVAR_VAL_OUTPUT_ARB), VI_SUCCESS);
    EXPECT_EQ(Tovar_ConfigureArbWaveform(vi, "1", wfm, 1.0, 0.0), VI_SUCCESS);
    EXPECT_EQ(Tovar_InitiateGeneration(vi), VI_SUCCESS) << errorText(vi);
    ViInt32 state = 0;
    EXPECT_EQ(Tovar_GetHardwareState(vi, &state), VI_SUCCESS);
    EXPECT_EQ(state, TOVAR_VAL_RUNNING);
    EXPECT_EQ(Tovar_AbortGeneration(vi), VI_SUCCESS);
    // Functions the family lacks.
    EXPECT_EQ(Tovar_WriteScript(vi, "0", "script s\nend script\n"),
              IVI_ERROR_FUNCTION_NOT_SUPPORTED);
    ViInt32 handle = 0;
    EXPECT_EQ(Tovar_GetStreamEndpointHandle(vi, "FIFOEndpoint0", &handle),
              IVI_ERROR_FUNCTION_NOT_SUPPORTED);
    // The store's second-family device opens on its own model.
    ViSession dev2 = 0;
    // Dev2 is listed in the store as a second-family device. It opens without options and reports
    // the model name given there.
    ASSERT_EQ(Tovar_init(const_cast<ViRsrc>("Dev2"), VI_FALSE, VI_FALSE, &dev2), VI_SUCCESS)
        << errorText(0);
    open_.push_back(dev2);
    EXPECT_EQ(
        Tovar_GetAttributeViString(dev2, "", TOVAR_ATTR_INSTRUMENT_MODEL, sizeof model, model),
        VI_SUCCESS);
    EXPECT_NE(std::string(model).find("Harbor Rev B 325"), std::string::npos) << model;
    // A three-channel variant of this family is refused when the session is opened, with its own
    // status.
    ViSession bad = 0;
    EXPECT_EQ(Tovar_InitWithOptions(const_cast<ViRsrc>("SimDev"), VI_FALSE, VI_FALSE,
                                    "Simulate=1, DriverSetup=Model:7314 (3CH)", &bad),
              static_cast<ViStatus>(0xBFFA0060u));
}
#endif

}  // namespace
