#include "zuxlator/ErrorFiles.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>

#include "platform/FileSearch.h"
#include "zuxlator/Json.h"
#include "zuxlator/Language.h"

namespace zuxlator {

namespace {

constexpr size_t kLineSize = 1024;

bool startsWith(const char* line, const char* prefix) {
    return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

bool hasErrorFileExtension(const std::string& name) {
    auto ends = [&](const char* ext) {
        size_t n = std::strlen(ext);
        return name.size() > n && name.compare(name.size() - n, n, ext) == 0;
    };
    return ends(".txt") || ends(".err");
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

bool findErrorDescriptionFromFile(const std::string& path, int32_t code, std::string& desc,
                                  Result& status) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        ZUXLATOR_FAIL(status, kErrResourceNotFound, "zuxlator_debug",
                      json::ObjectWriter().str("debug", "Could not open status explanations file")
                          .str("path", path).done());
        return false;
    }
    char line[kLineSize];
    auto next = [&] { return std::fgets(line, sizeof line, file.get()) != nullptr; };

    if (!next() || strncasecmp(line, "<?xml version=\"1.0\"", 19) != 0) return false;
    if (!next() || !startsWith(line, "<zudocument>")) return false;

    while (next()) {
        if (startsWith(line, "</zudocument>")) break;
        if (startsWith(line, "<zucomment>")) {
            while (next() && !startsWith(line, "</zucomment>")) {
            }
            continue;
        }
        if (!startsWith(line, "<zuerror code=\"")) continue;

        long long value = 0;
        int scanned = std::sscanf(line + 15, "%lli", &value);
        if (scanned != 1) {
            ZUXLATOR_FAIL(status, kErrResourceNotFound, "zuxlator_debug",
                          json::ObjectWriter().str("debug", "Could not successfully read the status data!")
                              .num("sscanf", scanned).str("path", path).done());
            return false;
        }
        bool wanted = static_cast<int32_t>(value) == code;
        std::string text;
        bool closed = false;
        while (next()) {
            if (startsWith(line, "</zuerror>")) {
                closed = true;
                break;
            }
            if (wanted) text += line;
        }
        if (!closed) {
            ZUXLATOR_FAIL(status, kErrResourceNotFound, "zuxlator_debug",
                          json::ObjectWriter()
                              .str("debug", "Bad explanation file. Could not find the end of the status code definition !")
                              .str("path", path).done());
            return false;
        }
        if (wanted) {
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            desc = text;
            return true;
        }
    }
    return false;
}

bool findErrorDescriptionFromDir(const std::string& dir, int32_t code, std::string& desc,
                                 Result& status) {
    if (!platform::directoryExists(dir)) {
        ZUXLATOR_FAIL(status, kErrResourceNotFound, "zuxlator_debug",
                      json::ObjectWriter().str("debug", "get file info failed").str("path", dir).done());
        return false;
    }
    for (const std::string& name : platform::listFiles(dir, "*")) {
        if (!hasErrorFileExtension(name)) continue;
        Result fileStatus;
        bool found = findErrorDescriptionFromFile(dir + "/" + name, code, desc, fileStatus);
        if (fileStatus.isError()) {
            status.merge(fileStatus);
            return false;
        }
        if (found) return true;
    }
    return false;
}

bool findErrorDescriptionFromErrorsDir(const std::string& dir, int32_t code, uint32_t language,
                                       std::string& desc, Result& status) {
    std::string langDir = convertLangToDir(language, status);
    if (status.isError()) return false;
    if (findErrorDescriptionFromDir(dir + "/" + langDir, code, desc, status)) return true;
    if (status.isError()) return false;
    return findErrorDescriptionFromDir(dir, code, desc, status);
}

}  // namespace zuxlator
