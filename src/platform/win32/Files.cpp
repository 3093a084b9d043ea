/*
 * Implements the platform layer's file operations on Windows with wide-character calls: directory
 * creation, checks on private directories, atomic writes through a temporary file and a rename,
 * whole-file locks, append-only files, bounded reads of regular files, and file stamps. File
 * objects keep the system handle as an intptr_t, with -1 meaning none. FileLock pairs a
 * process-wide mutex per lock file, found by normalized path, with an exclusive LockFileEx on the
 * first byte. Threads of one process queue on the mutex, while processes contend on the system
 * lock. open must precede lock, and the destructor releases both.
 */
#include "platform/Files.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "platform/SystemDirs.h"
#include "platform/win32/WinText.h"

namespace platform {

namespace {

// The default argument is evaluated at each call, so it captures the error only if no other system
// call runs between the failure and setError.
void setError(std::string* error, DWORD code = GetLastError()) {
    if (error) *error = win32::errorText(code);
}

HANDLE handleOf(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

constexpr intptr_t kNoHandle = -1;  // INVALID_HANDLE_VALUE

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool writeAll(HANDLE h, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        // WriteFile takes a DWORD count, so data goes in pieces of at most 1 GiB; a zero-byte
        // write counts as failure so the loop cannot spin.
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
        DWORD n = 0;
        if (!WriteFile(h, data + done, chunk, &n, nullptr) || n == 0) return false;
        done += n;
    }
    return true;
}

}  // namespace

void createDirectories(const std::string& dir) {
    // Creates each prefix that ends before a separator, then the whole path, ignoring failures
    // such as an existing directory: "a\b\c" tries "a", "a\b", then "a\b\c". Starting at 1 avoids
    // an empty prefix for a leading separator.
    for (size_t i = 1; i <= dir.size(); ++i) {
        if (i == dir.size() || win32::isSeparator(dir[i]))
            CreateDirectoryW(win32::widen(dir.substr(0, i)).c_str(), nullptr);
    }
}

bool makePrivateDirectory(const std::string& root, const std::string& dir, std::string* error) {
    auto refuse = [&](const std::string& path, const std::string& why) {
        if (error) *error = "directory " + path + " " + why;
        return false;
    };
    // Trailing separators are dropped from root so "C:\t\" and "C:\t" compare alike; dir must
    // continue with a separator after root, so "C:\tx" is refused for root "C:\t".
    std::string base = root;
    while (base.size() > 1 && win32::isSeparator(base.back())) base.pop_back();
    // An empty root: every directory of the (relative) path is checked.
    if (!base.empty() && (dir.compare(0, base.size(), base) != 0 || dir.size() <= base.size() ||
                          (!win32::isSeparator(dir[base.size()]))))
        return refuse(dir, "does not lie below " + root);
    createDirectories(base);
    // Ownership is not checked: the places used (the user's temporary directory, a
    // directory the user named) are the user's own. Links are refused.
    for (size_t i = base.empty() ? 1 : base.size() + 1; i <= dir.size(); ++i) {
        // Visits each prefix of dir below root that ends at a separator or at the end: for root
        // "C:\t" and dir "C:\t\a\b", first "C:\t\a", then "C:\t\a\b".
        if (i != dir.size() && !win32::isSeparator(dir[i])) continue;
        // A doubled separator would give a prefix ending in a separator, which names the same
        // directory again, so it is skipped.
        if (win32::isSeparator(dir[i - 1])) continue;
        const std::string path = dir.substr(0, i);
        const std::wstring wide = win32::widen(path);
        // An existing entry is accepted here and then judged by its attributes, so a file or link
        // already at that name is refused below.
        if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return refuse(path, "cannot be created: " + win32::errorText(GetLastError()));
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return refuse(path, "cannot be examined: " + win32::errorText(GetLastError()));
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return refuse(path, "is a link (reparse point)");
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return refuse(path, "is not a directory");
    }
    return true;
}

bool replaceFile(const std::string& from, const std::string& to, std::string* error) {
    if (MoveFileExW(win32::widen(from).c_str(), win32::widen(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    setError(error);
    return false;
}

bool removeFile(const std::string& path) { return DeleteFileW(win32::widen(path).c_str()) != 0; }

bool writeFileAtomically(const std::string& path, const std::string& data, AtomicWriteError* error,
                         const std::function<void()>& beforeReplace, bool durable) {
    auto failed = [&](AtomicWriteError::Step step, const std::string& where, DWORD code) {
        if (error) *error = {step, where, win32::errorText(code)};
        return false;
    };
    // A name no other writer picks: process id, a per-process counter and the tick count.
    static std::atomic<unsigned> counter{0};
    std::string temp;
    HANDLE h = INVALID_HANDLE_VALUE;
    // CREATE_NEW with no sharing fails if the name exists; only that failure retries with a new
    // counter value, and any other error stops at once.
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ".%lx%x%lx", GetCurrentProcessId(), counter++,
                      GetTickCount());
        temp = path + suffix;
        h = CreateFileW(win32::widen(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE)
        return failed(AtomicWriteError::Create, path + ".XXXXXX", GetLastError());
    const std::wstring wtemp = win32::widen(temp);
    if (!writeAll(h, data.data(), data.size())) {
        DWORD e = GetLastError();
        CloseHandle(h);
        DeleteFileW(wtemp.c_str());
        return failed(AtomicWriteError::Write, temp, e);
    }
    if (durable && !FlushFileBuffers(h)) {
        DWORD e = GetLastError();
        CloseHandle(h);
        DeleteFileW(wtemp.c_str());
        return failed(AtomicWriteError::Flush, temp, e);
    }
    // A failed close is reported under the Flush step and removes the temporary file, like the
    // earlier failures.
    if (!CloseHandle(h)) {
        DWORD e = GetLastError();
        DeleteFileW(wtemp.c_str());
        return failed(AtomicWriteError::Flush, temp, e);
    }
    // Runs once the new content is complete and closed but before the rename, so the old file is
    // still in place while it runs.
    if (beforeReplace) beforeReplace();
    // Write-through: the call returns once the rename is on disk.
    if (!MoveFileExW(wtemp.c_str(), win32::widen(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0))) {
        DWORD e = GetLastError();
        DeleteFileW(wtemp.c_str());
        return failed(AtomicWriteError::Replace, path, e);
    }
    return true;
}

// Per lock file, a process-wide mutex that the threads of this process queue on,
// so only one of them at a time holds or waits for the system's lock.
std::mutex& processQueue(const std::string& path) {
    static std::mutex guard;
    // Never freed, so a mutex reference handed out stays valid for the life of the process, even
    // during static destruction.
    static auto* queues = new std::map<std::wstring, std::unique_ptr<std::mutex>>;
    std::wstring key = win32::widen(path);
    wchar_t full[MAX_PATH * 2];
    // The full path, lower-cased, is the key, so "a.lck" and "C:\dir\A.LCK" from that directory
    // share one queue; a full path too long for the buffer keeps its given form.
    DWORD n = GetFullPathNameW(key.c_str(), MAX_PATH * 2, full, nullptr);
    if (n > 0 && n < MAX_PATH * 2) key.assign(full, n);
    CharLowerBuffW(&key[0], static_cast<DWORD>(key.size()));
    std::lock_guard<std::mutex> lock(guard);
    std::unique_ptr<std::mutex>& m = (*queues)[key];
    if (!m) m = std::make_unique<std::mutex>();
    return *m;
}

FileLock::~FileLock() {
    if (handle_ == kNoHandle) return;
    // queue_ is set only by a successful lock, so a file that was opened but never locked is just
    // closed.
    if (queue_) {
        // Closing alone frees the lock only when the system gets to it: unlock first.
        OVERLAPPED at{};
        UnlockFileEx(handleOf(handle_), 0, 1, 0, &at);
    }
    CloseHandle(handleOf(handle_));
    // The queue mutex is released last, after the system lock is gone, so the next thread of this
    // process never finds the file still locked.
    if (queue_) static_cast<std::mutex*>(queue_)->unlock();
}

bool FileLock::open(const std::string& path, std::string* error) {
    // FILE_FLAG_OPEN_REPARSE_POINT: a link in the lock file's place is opened itself,
    // never followed, and refused below.
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE h = CreateFileW(win32::widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                           nullptr, OPEN_ALWAYS, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        setError(error);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        CloseHandle(h);
        if (error) *error = "is a link (reparse point)";
        return false;
    }
    handle_ = reinterpret_cast<intptr_t>(h);
    path_ = path;
    return true;
}

bool FileLock::lock(std::string* error) {
    std::mutex& queue = processQueue(path_);
    // Taken before LockFileEx and held until the destructor, so a second thread of this process
    // blocks here rather than on the system lock.
    queue.lock();
    // The first byte's range stands for the whole file; LockFileEx waits for it.
    OVERLAPPED at{};
    if (LockFileEx(handleOf(handle_), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
        queue_ = &queue;
        return true;
    }
    DWORD code = GetLastError();
    // On failure the queue is released so the other threads of this process are not blocked for
    // good.
    queue.unlock();
    setError(error, code);
    return false;
}

bool AppendFile::open(const std::string& path, std::string* error) {
    close();
    // FILE_APPEND_DATA alone: every write lands at the current end of the file.
    HANDLE h = CreateFileW(win32::widen(path).c_str(), FILE_APPEND_DATA, kShareAll, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        setError(error);
        return false;
    }
    handle_ = reinterpret_cast<intptr_t>(h);
    return true;
}

bool AppendFile::write(const char* data, size_t size, size_t* written, std::string* error) {
    if (written) *written = 0;
    if (handle_ == kNoHandle) {
        if (error) *error = "not open";
        return false;
    }
    size_t done = 0;
    while (done < size) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
        DWORD n = 0;
        // On failure, written reports the bytes that went out before the error, including a partly
        // written last chunk.
        if (!WriteFile(handleOf(handle_), data + done, chunk, &n, nullptr) || n == 0) {
            done += n;
            setError(error);
            if (written) *written = done;
            return false;
        }
        done += n;
    }
    if (written) *written = done;
    return true;
}

void AppendFile::close() {
    if (handle_ != kNoHandle) CloseHandle(handleOf(handle_));
    handle_ = kNoHandle;
}

bool readRegularFile(const std::string& path, size_t maxBytes, std::string& out,
                     std::string* error) {
    out.clear();
    // A busy pipe fails to open rather than waiting; only disk files are read.
    HANDLE h = CreateFileW(win32::widen(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        setError(error);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    // Pipes, devices and directories are refused; only a disk file that is not a directory is
    // read.
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        if (error) *error = "not a regular file";
        return false;
    }
    // Grows with what is there: maxBytes is a limit, not an allocation.
    char chunk[65536];
    BOOL ok = TRUE;
    while (out.size() < maxBytes) {
        DWORD n = 0;
        // Each read asks for no more than the remaining allowance, so out never exceeds maxBytes:
        // with maxBytes 100000, reads of 65536 then 34464.
        ok = ReadFile(h, chunk, static_cast<DWORD>(std::min(sizeof chunk, maxBytes - out.size())),
                      &n, nullptr);
        if (!ok || n == 0) break;
        out.append(chunk, n);
    }
    // A read error discards what was read; reaching the end of the file or the limit returns true
    // with the data.
    if (!ok) {
        setError(error);
        out.clear();
    }
    CloseHandle(h);
    return ok != 0;
}

bool fileStamp(const std::string& path, FileStamp& stamp) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(win32::widen(path).c_str(), GetFileExInfoStandard, &data))
        return false;
    // The write time is split into seconds and nanoseconds of the FILETIME epoch: 25000000 ticks
    // give 2 s and 500000000 ns.
    ULARGE_INTEGER t;
    t.LowPart = data.ftLastWriteTime.dwLowDateTime;
    t.HighPart = data.ftLastWriteTime.dwHighDateTime;
    ULARGE_INTEGER size;
    size.LowPart = data.nFileSizeLow;
    size.HighPart = data.nFileSizeHigh;
    // FILETIME counts 100 ns steps.
    stamp = {static_cast<int64_t>(t.QuadPart / 10000000),
             static_cast<int64_t>(t.QuadPart % 10000000) * 100,
             static_cast<int64_t>(size.QuadPart)};
    return true;
}

std::string userTempDirectory(const std::string& prefix) { return tempDirectory() + prefix; }

}  // namespace platform
