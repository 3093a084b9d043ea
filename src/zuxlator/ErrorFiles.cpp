/*
 * Looks up the description of a status code in error description files. The per-file reader pulls
 * whole lines through a block-buffered byte reader. It checks the XML declaration and the
 * <zudocument> header, skips <zucomment> blocks, and gathers the lines of the <zuerror> entry
 * whose code matches. The directory search tries each .txt or .err file until one finds the code
 * or fails. The errors-directory search tries the language subdirectory before the directory
 * itself. A code that is not found gives false without an error; unopenable files, unreadable
 * codes, unclosed entries and overlong lines set status.
 */
#include "zuxlator/ErrorFiles.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/FileSearch.h"
#include "zu/text/Text.h"
#include "zuxlator/Json.h"
#include "zuxlator/Language.h"

namespace zuxlator {

namespace {

// Lines are read whole up to this many bytes (line break included); a longer line makes
// the file fail rather than be split into pieces that read as lines of their own.
constexpr size_t kMaxLineBytes = 65536;

// Compares only the prefix's bytes, so the line may continue with anything after it.
bool startsWith(const char* line, const char* prefix) {
    return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

// Needs at least one character before the extension, so a file named just ".txt" is not taken. The
// comparison is case-sensitive.
bool hasErrorFileExtension(const std::string& name) {
    auto ends = [&](const char* ext) {
        size_t n = std::strlen(ext);
        return name.size() > n && name.compare(name.size() - n, n, ext) == 0;
    };
    return ends(".txt") || ends(".err");
}

// Deleter that lets the unique_ptr close the file on every return path.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// Bytes of a file through a block buffer.
class ByteReader {
public:
    explicit ByteReader(FILE* file) : file_(file) {}
    // Refills the block once it is used up. A read of 0 bytes, at end of file or on a read error,
    // reports EOF.
    int get() {
        if (at_ == size_) {
            size_ = std::fread(block_, 1, sizeof block_, file_);
            at_ = 0;
            if (size_ == 0) return EOF;
        }
        // Returns the byte as an unsigned value, so a 0xFF byte is never mistaken for EOF.
        return static_cast<unsigned char>(block_[at_++]);
    }

private:
    FILE* file_;
    char block_[4096];
    size_t at_ = 0, size_ = 0;
};

}  // namespace

bool findErrorDescriptionFromFile(const std::string& path, int32_t code, std::string& desc,
                                  Result& status) {
    // Binary mode keeps "\r\n" as read. Line-break bytes are stripped only from the end of the
    // finished description.
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        ZUXLATOR_FAIL(status, kErrResourceNotFound, "zuxlator_debug",
                      json::ObjectWriter()
                          .str("debug", "Could not open status explanations file")
                          .str("path", path)
                          .done());
        return false;
    }
    ByteReader bytes(file.get());
    std::string buffer;
    // Starts as an empty string, so line is never null even before the first successful read.
    const char* line = "";
    size_t lineNumber = 0;
    bool tooLong = false;
    // The next line with its line break; false at the end of the file or for a line
    // over the limit (tooLong, which ends the reading).
    auto next = [&] {
        if (tooLong) return false;
        buffer.clear();
        int c;
        while ((c = bytes.get()) != EOF) {
            // The check comes before appending. A line of up to kMaxLineBytes bytes, including its
            // "\n", passes; the byte after that sets tooLong.
            if (buffer.size() == kMaxLineBytes) {
                tooLong = true;
                return false;
            }
            buffer += static_cast<char>(c);
            if (c == '\n') break;
        }
        // The buffer is empty only at end of file, because a blank line still holds its "\n".
        if (buffer.empty()) return false;
        ++lineNumber;
        line = buffer.c_str();
        return true;
    };
    // Reports lineNumber + 1 because the overlong line was never counted.
    auto failTooLong = [&] {
        ZUXLATOR_FAIL(
            status, kErrResourceNotFound, "zuxlator_debug",
            json::ObjectWriter()
                .str("debug", "Bad explanation file. Line " + std::to_string(lineNumber + 1) +
                                  " is longer than " + std::to_string(kMaxLineBytes) + " bytes")
                .str("path", path)
                .done());
        return false;
    };

    // An empty file is passed over without error. Only an overlong first line fails.
    if (!next()) return tooLong ? failTooLong() : false;
    static const char kXmlDeclaration[] = "<?xml version=\"1.0\"";
    // Compares only as many leading bytes as the declaration has, ignoring case, so attributes
    // such as an encoding may follow the version.
    if (!zu::text::equalsNoCase(std::string(line).substr(0, sizeof kXmlDeclaration - 1),
                                kXmlDeclaration))
        return false;
    if (!next()) return tooLong ? failTooLong() : false;
    if (!startsWith(line, "<zudocument>")) return false;

    // Lines outside any element are ignored. Reading stops at </zudocument> or at end of file, so
    // a file without the closing tag is read to its end.
    while (next()) {
        if (startsWith(line, "</zudocument>")) break;
        if (startsWith(line, "<zucomment>")) {
            // A comment without its end tag consumes the rest of the file.
            while (next() && !startsWith(line, "</zucomment>")) {
            }
            continue;
        }
        if (!startsWith(line, "<zuerror code=\"")) continue;

        long long value = 0;
        // Skips the 15 bytes of "<zuerror code=\"". %lli takes the base from the prefix, so "0x10"
        // and "16" read as the same code.
        int scanned = std::sscanf(line + 15, "%lli", &value);
        if (scanned != 1) {
            ZUXLATOR_FAIL(status, kErrResourceNotFound, "zuxlator_debug",
                          json::ObjectWriter()
                              .str("debug", "Could not successfully read the status data!")
                              .num("sscanf", scanned)
                              .str("path", path)
                              .done());
            return false;
        }
        // Cut to 32 bits before comparing, so a code written as an unsigned value such as
        // 0xFFFFFFFF matches the int32_t -1.
        bool wanted = static_cast<int32_t>(value) == code;
        std::string text;
        bool closed = false;
        while (next()) {
            if (startsWith(line, "</zuerror>")) {
                closed = true;
                break;
            }
            // Only the wanted entry keeps its lines. Other entries are still read up to their end
            // tag so the scan stays in step.
            if (wanted) text += line;
        }
        if (tooLong) return failTooLong();
        if (!closed) {
            ZUXLATOR_FAIL(status, kErrResourceNotFound, "zuxlator_debug",
                          json::ObjectWriter()
                              .str("debug",
                                   "Bad explanation file. Could not find the end of the status "
                                   "code definition !")
                              .str("path", path)
                              .done());
            return false;
        }
        if (wanted) {
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            desc = text;
            return true;
        }
    }
    if (tooLong) return failTooLong();
    return false;
}

bool findErrorDescriptionFromDir(const std::string& dir, int32_t code, std::string& desc,
                                 Result& status) {
    // Checked first, so a missing directory is reported as an error rather than giving an empty
    // listing.
    if (!platform::directoryExists(dir)) {
        ZUXLATOR_FAIL(
            status, kErrResourceNotFound, "zuxlator_debug",
            json::ObjectWriter().str("debug", "get file info failed").str("path", dir).done());
        return false;
    }
    for (const std::string& name : platform::listFiles(dir, "*")) {
        if (!hasErrorFileExtension(name)) continue;
        // Each file gets its own status, so only the failing file's error is merged into the
        // caller's status and the search stops there.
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
    // An invalid language fails before any directory is read.
    std::string langDir = convertLangToDir(language, status);
    if (status.isError()) return false;
    // The language directory wins. The base directory is tried only when nothing was found and no
    // error was set.
    if (findErrorDescriptionFromDir(dir + "/" + langDir, code, desc, status)) return true;
    if (status.isError()) return false;
    return findErrorDescriptionFromDir(dir, code, desc, status);
}

}  // namespace zuxlator
