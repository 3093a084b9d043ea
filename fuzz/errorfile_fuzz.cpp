// Fuzzes the translator's readers: its JSON helpers (integers read from contexts, the
// writer's strings read back by the error model's reader) and the error description
// file reader.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "zuerr/Json.h"
#include "zuxlator/ErrorFiles.h"
#include "zuxlator/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);

    zuxlator::json::integerAt(input.c_str());
    const std::string object = zuxlator::json::ObjectWriter().str("k", input).done();
    std::string back;
    if (!zuerr::readString(zuerr::findMember(object.c_str(), "k"), back) || back != input)
        __builtin_trap();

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
