/*
 * Builds the inputs the translator tests share: error contexts shaped like the driver frame's,
 * Status objects holding a code and a context, empty per-process scratch directories and the files
 * in them, and text converted to code page 932.
 */
#include "zuxlator/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/CodePage.h"

namespace zuxtest {

// orderedEntries is spliced in unchanged between the brackets, so it must be comma-separated JSON
// objects. The default empty string gives an empty ordered_data.
std::string tovarContext(const std::string& errorConstant, const std::string& orderedEntries) {
    return "{\"error_constant\":\"" + errorConstant +
           "\",\"file\":\"src/Tovar/frame/Frame.cpp\",\"line\":120,\"component\":\"Tovar\","
           "\"translator\":\"mxlator_Tovar\",\"translator_info\":{\"is_debug\":\"0\",\"version\":1,"
           "\"ordered_data\":[" +
           orderedEntries + "]}}";
}

void makeStatus(zuerr::Status& status, int32_t code, const std::string& context) {
    status.setCode(code);
    status.assignJson(context.c_str());
}

// The process id keeps concurrent test processes apart. Leftovers from an earlier run are removed
// first, and abort ends the run if the directory cannot be created.
std::string scratchDir(const std::string& name) {
    std::string dir = (std::filesystem::temp_directory_path() /
                       ("zuxlator-test-" + std::to_string(getpid()) + "-" + name))
                          .generic_string();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (!std::filesystem::create_directories(dir, ec)) std::abort();
    return dir;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string cp932(const std::string& utf8) {
    std::string out;
    platform::utf8ToCodePage(932, utf8, out);
    return out;
}

}  // namespace zuxtest
