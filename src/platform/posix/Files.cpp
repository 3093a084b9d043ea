#include "platform/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

void setError(std::string* error) {
    if (error)
        *error = std::strerror(errno);
}

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

void createDirectories(const std::string& dir) {
    for (size_t i = 1; i <= dir.size(); ++i) {
        if (i == dir.size() || dir[i] == '/')
            ::mkdir(dir.substr(0, i).c_str(), 0700);
    }
}

bool replaceFile(const std::string& from, const std::string& to, std::string* error) {
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    setError(error);
    return false;
}

bool removeFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

bool writeFileAtomically(const std::string& path, const std::string& data,
                         AtomicWriteError* error, const std::function<void()>& beforeReplace) {
    auto failed = [&](AtomicWriteError::Step step, const std::string& where) {
        if (error)
            *error = {step, where, std::strerror(errno)};
        return false;
    };
    std::string temp = path + ".XXXXXX";
    int fd = ::mkstemp(&temp[0]);
    if (fd < 0)
        return failed(AtomicWriteError::Create, temp);
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            int e = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            errno = e;
            return failed(AtomicWriteError::Write, temp);
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int e = errno;
        ::unlink(temp.c_str());
        errno = e;
        return failed(AtomicWriteError::Flush, temp);
    }
    if (beforeReplace)
        beforeReplace();
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int e = errno;
        ::unlink(temp.c_str());
        errno = e;
        return failed(AtomicWriteError::Replace, path);
    }
    int dfd = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd); // makes the rename itself durable
        ::close(dfd);
    }
    return true;
}

FileLock::~FileLock() {
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
}

bool FileLock::open(const std::string& path, std::string* error) {
    handle_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (handle_ >= 0)
        return true;
    setError(error);
    return false;
}

bool FileLock::lock(std::string* error) {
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
    handle_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (handle_ >= 0)
        return true;
    handle_ = -1;
    setError(error);
    return false;
}

bool AppendFile::write(const char* data, size_t size) {
    if (handle_ < 0)
        return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(static_cast<int>(handle_), data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void AppendFile::close() {
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
    handle_ = -1;
}

bool fileStamp(const std::string& path, FileStamp& stamp) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    stamp = {static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec),
             static_cast<int64_t>(st.st_size)};
    return true;
}

std::string userTempDirectory(const std::string& prefix) {
    return "/tmp/" + prefix + "-" + std::to_string(::getuid());
}

} // namespace platform
