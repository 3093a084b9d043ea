#pragma once
// File operations beyond the standard streams: whole-file replacement, lock files,
// append-only files, directory creation and change stamps.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Creates dir and each missing parent, private to the user (mode 0700 on POSIX).
// Components that exist already are kept; failures are left to the caller's next step.
void createDirectories(const std::string& dir);

// Creates dir (missing directories on the way mode 0700) and checks that dir and every
// directory below root on the way to it are private to the user: real directories (not
// symbolic links), owned by the user, with no access for group or others. root is the
// shared place (the temporary area, a runtime directory, the parent the user named) and
// is not checked. False, with the directory and the reason in error, when one is not
// private; nothing is changed in a directory that fails. Windows checks for links only:
// the user's own profile and temporary directories are private there.
bool makePrivateDirectory(const std::string& root, const std::string& dir, std::string* error);

// Renames from to to, replacing an existing file. False, with the system's error
// text in error, when it fails.
bool replaceFile(const std::string& from, const std::string& to, std::string* error = nullptr);

// Removes a file; false when it was not there or could not be removed.
bool removeFile(const std::string& path);

// What a step of writeFileAtomically failed on.
struct AtomicWriteError {
    enum Step { Create, Write, Flush, Replace } step = Create;
    std::string path;  // the temporary file, or the target for Replace
    std::string text;  // the system's error text
};

// Writes data to a new temporary file beside path ("<path>.XXXXXX"), flushes it to
// disk, closes it and renames it over path (replacing an existing file), then makes
// the rename itself durable where the system allows. beforeReplace, when given, runs
// between the flush and the rename. On failure the temporary file is removed, path is
// left as it was and error (when given) says which step failed.
// The temporary file is created exclusively (never through an existing file or link),
// mode 0600 on POSIX. durable false skips the flushes, for transient state.
bool writeFileAtomically(const std::string& path, const std::string& data,
                         AtomicWriteError* error = nullptr,
                         const std::function<void()>& beforeReplace = {}, bool durable = true);

// Reads at most maxBytes from the start of an existing regular file (a larger file is
// cut there: ask for one byte more than the limit to notice). Opening never blocks: a
// FIFO, device, socket or directory is refused, with the reason in error.
bool readRegularFile(const std::string& path, size_t maxBytes, std::string& out,
                     std::string* error = nullptr);

// An exclusive lock on a lock file, held until the object is destroyed. Every
// process that locks the same file waits for the holder.
class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens the lock file, creating it (mode 0600 on POSIX) when missing; a symbolic
    // link in its place is refused.
    bool open(const std::string& path, std::string* error = nullptr);
    // Waits for the exclusive lock of the opened file.
    bool lock(std::string* error = nullptr);

private:
    intptr_t handle_ = -1;
    [[maybe_unused]] void* queue_ = nullptr;  // Windows: threads of the process wait here first
    std::string path_;
};

// A file opened for appending (created, mode 0644 on POSIX, when missing); each
// write goes to the end of the file even when other processes append too. Opening
// never blocks: a FIFO without a reader fails instead of waiting for one.
class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile() { close(); }
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    bool open(const std::string& path, std::string* error = nullptr);
    bool isOpen() const { return handle_ != -1; }
    // Writes all of data in one system call where the system allows, so the
    // appends of concurrent writers do not interleave. False on failure, with the
    // bytes that did reach the file (a write cut short) in written and the system's
    // error text in error.
    bool write(const char* data, size_t size, size_t* written = nullptr,
               std::string* error = nullptr);
    void close();

private:
    intptr_t handle_ = -1;
};

// Last modification time and size of a file, to notice that it changed.
struct FileStamp {
    int64_t seconds = 0, nanoseconds = 0, size = -1;
    bool operator==(const FileStamp& o) const {
        return seconds == o.seconds && nanoseconds == o.nanoseconds && size == o.size;
    }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

// False (stamp unchanged) when the file cannot be examined.
bool fileStamp(const std::string& path, FileStamp& stamp);

// A directory for this user's transient files under the system's temporary area,
// named after prefix: /tmp/<prefix>-<uid> on POSIX, <temporary directory><prefix>
// on Windows (whose temporary directory is the user's own). Not created here.
std::string userTempDirectory(const std::string& prefix);

}  // namespace platform
