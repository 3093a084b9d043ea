// Fuzzes the translator's readers: the JSON reader used on error contexts and
// dynamic descriptions, and the error description file reader.
//   clang++ -std=c++17 -g -fsanitize=fuzzer,address,undefined -Isrc fuzz/errorfile_fuzz.cpp \
//     src/zuxlator/{Json,ErrorFiles,Result,Language}.cpp src/platform/posix/{CodePage,FileSearch,Env}.cpp
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "zuxlator/ErrorFiles.h"
#include "zuxlator/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);

    zuxlator::json::Value value;
    if (zuxlator::json::parse(input, value)) {
        std::string quoted;
        zuxlator::json::appendQuoted(quoted, input);
        zuxlator::json::Value again;
        if (!zuxlator::json::parse(quoted, again) || again.text != input) __builtin_trap();
    }

    static const std::string path = "/tmp/errorfile_fuzz." + std::to_string(getpid()) + ".err";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        zuxlator::Result status;
        std::string desc;
        zuxlator::findErrorDescriptionFromFile(path, 1, desc, status);
    }
    return 0;
}
