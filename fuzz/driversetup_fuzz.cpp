// Fuzzes the DriverSetup parser: language and DriverSetup extraction on an
// arbitrary option string, then a lenient and a strict parse of the stripped text and of the
// raw input, then the Model/BoardType reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zuerr/Exception.h"
#include "zuslid/DriverSetupParser.h"
#include "zuslid/FgenDriverSetupParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    input = input.c_str();  // the parser sees NUL-terminated text

    char language[zuslid::kLanguageSize];
    char stripped[zuslid::kStrippedSize];
    {
        zuslid::DriverSetupParser parser;
        zuerr::Status status;
        parser.extractLanguage(input.c_str(), language, stripped, status);
        parser.addTag("Model", status);
        parser.parse(stripped, false, status);
        bool found = false;
        char value[64];
        parser.getString("Model", value, sizeof value, found, status);
        std::string driverSetup;
        zuerr::Status setupStatus;
        parser.extractDriverSetup(input.c_str(), driverSetup, setupStatus);
    }
    for (bool strict : {false, true}) {
        zuslid::DriverSetupParser parser;
        zuerr::Status status;
        parser.parse(input.c_str(), strict, status);
    }
    try {
        zuslid::DriverSetupParser parser;
        Tovar::FgenDriverSetupParser setup(input.c_str(), parser);
    } catch (const zuerr::ExceptionBase&) {
    }
    return 0;
}
