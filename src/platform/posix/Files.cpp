/*
 * Implements the POSIX file helpers: private directories, atomic replacement through a temporary
 * file and rename, flock lock files, append-only files, bounded reads and change stamps. Failures
 * report strerror(errno), so cleanup steps save and restore errno before reporting. FileLock needs
 * open before lock.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

void setError(std::string* error) {
    if (error) *error = std::strerror(errno);
}

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    // For example, "a/b" gives "a", "/b" gives "/" and "b" gives ".".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void createDirectories(const std::string& dir) {
    // Tries each prefix ending at a '/' or at the end, so "/a/b" tries "/a" then "/a/b". mkdir
    // errors such as EEXIST are ignored.
    for (size_t i = 1; i <= dir.size(); ++i) {
        if (i == dir.size() || dir[i] == '/') ::mkdir(dir.substr(0, i).c_str(), 0700);
    }
}

bool makePrivateDirectory(const std::string& root, const std::string& dir, std::string* error) {
    auto refuse = [&](const std::string& path, const std::string& why) {
        if (error) *error = "directory " + path + " " + why;
        return false;
    };
    // Trailing slashes are dropped from root, except for a lone "/".
    std::string base = root;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // An empty root: every directory of the (relative) path is checked.
    if (!base.empty() && (dir.compare(0, base.size(), base) != 0 || dir.size() <= base.size() ||
                          (base != "/" && dir[base.size()] != '/')))
        return refuse(dir, "does not lie below " + root);
    // root and its parents are created but never checked.
    createDirectories(base);
    // Each component below root: created here, or checked when it was there already
    // (perhaps made by someone else a moment ago).
    for (size_t i = base.empty() ? 1 : base.size() + 1; i <= dir.size(); ++i) {
        // Only prefixes ending at a '/' or at the end are checked. For example, root "/tmp" with
        // dir "/tmp/x/y" checks "/tmp/x" then "/tmp/x/y".
        if (i != dir.size() && dir[i] != '/') continue;
        if (dir[i - 1] == '/') continue;  // "//"
        const std::string path = dir.substr(0, i);
        // EEXIST is accepted, because lstat next examines whatever is there without following a
        // link.
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return refuse(path, std::string("cannot be created: ") + std::strerror(errno));
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return refuse(path, std::string("cannot be examined: ") + std::strerror(errno));
        if (S_ISLNK(st.st_mode)) return refuse(path, "is a symbolic link");
        if (!S_ISDIR(st.st_mode)) return refuse(path, "is not a directory");
        // Compared with the effective user id, which owns the directories this process creates.
        if (st.st_uid != ::geteuid())
            return refuse(path, "belongs to another user (uid " + std::to_string(st.st_uid) + ")");
        // Any group or other bit fails the check; for example, mode 0755 is refused and reported
        // in octal.
        if ((st.st_mode & 077) != 0) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
            return refuse(path,
                          std::string("is open to other users (mode ") + mode + "; expected 0700)");
        }
    }
    return true;
}

bool replaceFile(const std::string& from, const std::string& to, std::string* error) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    setError(error);
    return false;
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool writeFileAtomically(const std::string& path, const std::string& data, AtomicWriteError* error,
                         const std::function<void()>& beforeReplace, bool durable) {
    auto failed = [&](AtomicWriteError::Step step, const std::string& where) {
        if (error) *error = {step, where, std::strerror(errno)};
        return false;
    };
    // mkstemp rewrites temp in place, so temp then holds the real name used for cleanup and
    // errors.
    std::string temp = path + ".XXXXXX";
    int fd = ::mkstemp(&temp[0]);
    if (fd < 0) return failed(AtomicWriteError::Create, temp);
    size_t done = 0;
    // write may store fewer bytes than asked, so the loop continues from done and retries on
    // EINTR.
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int e = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            errno = e;
            return failed(AtomicWriteError::Write, temp);
        }
        done += static_cast<size_t>(n);
    }
    // When durable is false only close runs. A close error is also reported as Flush.
    if ((durable && ::fsync(fd) != 0) || ::close(fd) != 0) {
        int e = errno;
        ::unlink(temp.c_str());
        errno = e;
        return failed(AtomicWriteError::Flush, temp);
    }
    // beforeReplace sees the complete temporary file while path still holds its old content.
    if (beforeReplace) beforeReplace();
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int e = errno;
        ::unlink(temp.c_str());
        errno = e;
        return failed(AtomicWriteError::Replace, path);
    }
    // fsync on the parent directory records the renamed entry. Its failure is ignored, because the
    // file is already in place.
    int dfd = durable ? ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (dfd >= 0) {
        ::fsync(dfd);  // makes the rename itself durable
        ::close(dfd);
    }
    return true;
}

FileLock::~FileLock() {
    // Closing the descriptor also releases the flock lock.
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool FileLock::open(const std::string& path, std::string* error) {
    // O_NOFOLLOW fails on a symbolic link. The file is never truncated, so another holder's file
    // is left as it is.
    handle_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (handle_ >= 0) return true;
    setError(error);
    return false;
}

bool FileLock::lock(std::string* error) {
    // Waits until no other holder remains and waits again after EINTR. Without a successful open,
    // flock fails on the invalid descriptor.
    while (::flock(static_cast<int>(handle_), LOCK_EX) != 0) {
        if (errno != EINTR) {
            setError(error);
            return false;
        }
    }
    return true;
}

bool AppendFile::open(const std::string& path, std::string* error) {
    close();
    // Non-blocking open: a FIFO without a reader fails (ENXIO) instead of waiting.
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        if (errno == ENXIO && error) {
            *error = "a FIFO or device with no reader";
            return false;
        }
        setError(error);
        return false;
    }
    // Writes wait as usual (a FIFO whose reader is slow).
    const int now = ::fcntl(fd, F_GETFL);
    // If F_GETFL fails, the descriptor stays non-blocking.
    if (now != -1) ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK);
    handle_ = fd;
    return true;
}

bool AppendFile::write(const char* data, size_t size, size_t* written, std::string* error) {
    size_t done = 0;
    // written is zeroed first, so every early return reports the bytes that landed.
    if (written) *written = 0;
    if (handle_ < 0) {
        if (error) *error = "not open";
        return false;
    }
    while (done < size) {
        const ssize_t n = ::write(static_cast<int>(handle_), data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that stores nothing sets no errno, so EIO is reported for it.
            if (n == 0) errno = EIO;
            setError(error);
            if (written) *written = done;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (written) *written = done;
    return true;
}

void AppendFile::close() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    // Resetting handle_ makes a second close, or the destructor after close, do nothing.
    handle_ = -1;
}

bool readRegularFile(const std::string& path, size_t maxBytes, std::string& out,
                     std::string* error) {
    out.clear();
    // O_NONBLOCK keeps open from waiting on a FIFO. The type is then checked on the opened
    // descriptor with fstat, so the file checked is the file read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        setError(error);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error) *error = "not a regular file";
        ::close(fd);
        return false;
    }
    // Grows with what is there: maxBytes is a limit, not an allocation.
    char chunk[65536];
    // Each read asks for at most what is left under maxBytes. For example, maxBytes 100000 reads
    // 65536, then 34464; maxBytes 0 reads nothing.
    while (out.size() < maxBytes) {
        const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, maxBytes - out.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            setError(error);
            ::close(fd);
            // out is empty on every false return: it is cleared at the start and again here.
            out.clear();
            return false;
        }
        if (n == 0) break;
        out.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

bool fileStamp(const std::string& path, FileStamp& stamp) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    stamp = {static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec),
             static_cast<int64_t>(st.st_size)};
    return true;
}

std::string userTempDirectory(const std::string& prefix) {
    // Uses the real user id, so a set-user-ID program gets the directory of the user who invoked
    // it.
    return "/tmp/" + prefix + "-" + std::to_string(::getuid());
}

}  // namespace platform
