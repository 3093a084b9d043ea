#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/DynLib.h"

namespace {

using ErrorMessageFn = int32_t(__stdcall*)(uint32_t, int32_t, char*);
using ClearErrorFn = int32_t(__stdcall*)(uint32_t);

// The decorated name of nTOVAR240::Tovar_parseScript as the compiler exports it.
constexpr char kParseScript[] =
    "_ZN9nTOVAR24017Tovar_parseScriptEjRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERSt6"
    "vectorISt4pairINS1_IwS2_IwESaIwEEES8_ISC_SaISC_EEESaISF_EE";

TEST(WindowsDriverDll, LoadsExportsAndLoadsTheEngineOnFirstCall) {
    std::string error;
    platform::LibHandle driver = platform::openLibrary("Tovar_64.dll", &error);
    ASSERT_NE(driver, nullptr) << error;
    for (const char* name :
         {"Tovar_init", "Tovar_InitWithOptions", "Tovar_close", "Tovar_error_message",
          "Tovar_ConfigureSampleRate", "FD_Tovar_GetErrorMessage", "SetFDRTModule", kParseScript})
        EXPECT_NE(platform::findSymbol(driver, name), nullptr) << name;
    // Internal C++ names are not exported.
    EXPECT_EQ(platform::findSymbol(driver, "luaopen_lfs"), nullptr);

    EXPECT_EQ(GetModuleHandleA("zuivi.dll"), nullptr);
    auto message =
        reinterpret_cast<ErrorMessageFn>(platform::findSymbol(driver, "Tovar_error_message"));
    ASSERT_NE(message, nullptr);
    char text[256] = {};
    int32_t status = message(0, static_cast<int32_t>(0xBFFA0011), text);
    EXPECT_GE(status, 0) << text;
    EXPECT_NE(text[0], '\0');

    // Error information lives in the engine: the first such call loads it.
    auto clear = reinterpret_cast<ClearErrorFn>(platform::findSymbol(driver, "Tovar_ClearError"));
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear(0), static_cast<int32_t>(0xBFFA1190));  // no such session
    // The engine came in through the named load lock and the system's loader.
    EXPECT_NE(GetModuleHandleA("zuivi.dll"), nullptr);
}

}  // namespace
