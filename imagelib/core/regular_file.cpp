/*
 * Checks that a local path is a regular file and opens or reads it without blocking on pipes or
 * devices. whyNotRegularFile turns stat results into a short reason string, and an empty string
 * means a regular file. openRegularFile calls it before open, then checks again with fstat on the
 * opened descriptor. readRegularFile uses the descriptor from openRegularFile and reads at most
 * the size it had when opened.
 */
#include "core/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The empty string for a regular file is the success value the callers test for.
std::string describe(mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return "is a directory";
    if (S_ISFIFO(mode))
        return "is a named pipe (FIFO), not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "is a device, not a file";
    if (S_ISSOCK(mode))
        return "is a socket, not a file";
    return "is not a regular file";
}

// ENOENT and ENOTDIR both become "no such file", the exact text that openRegularFile compares
// against to set missing.
std::string describeError(int err)
{
    switch (err)
    {
    case ENOENT:
    case ENOTDIR:
        return "no such file";
    case ELOOP:
        return "symbolic link loop";
    case EACCES:
    case EPERM:
        return "permission denied";
    case ENAMETOOLONG:
        return "file name too long";
    default:
        return std::strerror(err);
    }
}
} // namespace

std::string whyNotRegularFile(const std::string& path)
{
    if (path.empty())
        return "no file name";
    struct stat info
    {
    };
    // stat follows symbolic links, so a link to a regular file passes.
    if (::stat(path.c_str(), &info) != 0)
        return describeError(errno);
    return describe(info.st_mode);
}

int openRegularFile(const std::string& path, std::string& reason, bool* missing)
{
    if (missing != nullptr)
        *missing = false;
    // Looked at before opening: opening some devices already does something.
    reason = whyNotRegularFile(path);
    if (reason.empty())
    {
        int fd;
        // O_NONBLOCK keeps open from waiting when a FIFO appears at the path after the check;
        // O_NOCTTY stops a terminal from becoming the controlling terminal. The open is retried
        // when a signal interrupts it.
        do
            fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
        if (fd < 0)
        {
            reason = describeError(errno);
            if (missing != nullptr)
                *missing = errno == ENOENT || errno == ENOTDIR;
            return -1;
        }
        // Looked at again on what was opened: the name may have been replaced in between.
        struct stat info
        {
        };
        // The name may have been replaced since the stat, so the opened descriptor is checked
        // again.
        if (::fstat(fd, &info) != 0)
            reason = describeError(errno);
        else
            reason = describe(info.st_mode);
        const int flags = reason.empty() ? ::fcntl(fd, F_GETFL) : -1;
        // Clearing O_NONBLOCK makes later reads of the regular file block as usual.
        if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
            return fd;
        // An empty reason here means fcntl failed, so errno comes from fcntl.
        if (reason.empty())
            reason = describeError(errno);
        ::close(fd);
        return -1;
    }
    // Here the reason comes from whyNotRegularFile, so missing is set by comparing its text.
    if (missing != nullptr)
        *missing = reason == "no such file";
    return -1;
}

bool readRegularFile(const std::string& path, size_t maxBytes, std::string& bytes,
                     std::string& reason, bool* missing)
{
    bytes.clear();
    const int fd = openRegularFile(path, reason, missing);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    // The size is checked against maxBytes before any buffer is allocated.
    if (::fstat(fd, &info) != 0 || info.st_size < 0 ||
        static_cast<unsigned long long>(info.st_size) > maxBytes)
    {
        reason = "is larger than " + std::to_string(maxBytes) + " bytes";
        ::close(fd);
        return false;
    }
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t got = 0;
    // A file that grows while read is read up to its size when opened, one that shrinks up to
    // its new end.
    while (got < bytes.size())
    {
        // A read interrupted by a signal is retried; a result of 0 means the file has ended early.
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            reason = describeError(errno);
            ::close(fd);
            bytes.clear();
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    // The result is trimmed to the bytes actually read, for a file that shrank.
    bytes.resize(got);
    return true;
}
