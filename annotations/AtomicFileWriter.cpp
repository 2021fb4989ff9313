/*
 * Implements saving on POSIX calls: replaceFile clears stale temporaries, writes the data into a
 * new mkstemp file beside the target under an exclusive flock, copies the old permissions,
 * flushes, closes and renames it over the target, then syncs the folder. setAside and keepCopy
 * share keptName and its limit of 100 names to put the current file under a .bak name, setAside by
 * link plus unlink or by rename, keepCopy by link or byte copy. The only shared state is the
 * atomic injected fault, which replaceFile reads at two steps.
 */
#include "AtomicFileWriter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace AtomicFileWriter
{
namespace
{
// Atomic so a store from one thread and a load in a save on another do not race.
std::atomic<Fault> injectedFault {Fault::none};

std::string folderOf(const std::string& path)
{
    // Examples: "a.xml" gives ".", "/a.xml" gives "/", and "/x/a.xml" gives "/x".
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string reason(const char* step, const std::string& path, int err)
{
    return std::string(step) + " " + path + ": " + std::strerror(err);
}

constexpr int maxKeptCopies = 100;

// path.bak, path.bak1 ... path.bak99
std::string keptName(const std::string& path, int n)
{
    // n = 0 gives "doc.xml.bak"; n = 3 gives "doc.xml.bak3".
    return path + ".bak" + (n == 0 ? std::string() : std::to_string(n));
}

bool writeAll(int fd, const char* data, size_t size)
{
    // write may take fewer bytes than asked; the loop advances by what was written and retries a
    // call interrupted by a signal.
    while (size > 0)
    {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Temporary files of our own earlier saves of `name` that never reached their rename (the
// process was killed): ".name.XXXXXX" as mkstemp made them, regular, ours, older than a few
// seconds and locked by nobody (a save holds its lock until it is done).
void removeStaleTemporaries(const std::string& folder, const std::string& name)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    const std::string prefix = "." + name + ".";
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string candidate = entry->d_name;
        // mkstemp replaces the six X characters, so for "a.xml" a candidate is ".a.xml." followed
        // by exactly six letters or digits.
        if (candidate.size() != prefix.size() + 6 ||
            candidate.compare(0, prefix.size(), prefix) != 0)
            continue;
        bool fromMkstemp = true;
        for (size_t i = prefix.size(); i < candidate.size(); ++i)
        {
            const char c = candidate[i];
            fromMkstemp = fromMkstemp && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                          (c >= '0' && c <= '9'));
        }
        if (!fromMkstemp)
            continue;
        const std::string path = folder + "/" + candidate;
        // O_NOFOLLOW refuses a symbolic link and O_NONBLOCK keeps the open of a pipe from waiting.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info
        {
        };
        struct stat named
        {
        };
        // Removed only if it is a regular file owned by this user, untouched for over 10 seconds
        // and not locked by a running save, and the name still leads to the opened file, so a name
        // swapped after the open is left alone.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
            now - info.st_mtime > 10 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(path.c_str(), &named) == 0 && named.st_ino == info.st_ino &&
            named.st_dev == info.st_dev)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

// Makes the rename itself durable; a failure here no longer endangers either version.
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync(fd);
        ::close(fd);
    }
}
} // namespace

void injectFaultForTesting(Fault fault)
{
    injectedFault.store(fault);
}

bool replaceFile(const std::string& path, const void* data, size_t size, std::string& error)
{
    const std::string folder = folderOf(path);
    removeStaleTemporaries(folder, nameOf(path));
    std::string temp = folder + "/." + nameOf(path) + ".XXXXXX";
    // mkstemp rewrites the template in place, so it needs a writable, terminated buffer; temp then
    // takes the actual name.
    std::vector<char> tempName(temp.begin(), temp.end());
    tempName.push_back('\0');
    const int fd = ::mkstemp(tempName.data());
    if (fd < 0)
    {
        error = reason("Cannot create a temporary file in", folder, errno);
        return false;
    }
    temp.assign(tempName.data());
    // Held until the file is closed: tells a later save that this one is still at work.
    ::flock(fd, LOCK_EX);

    // Every caller closes the descriptor first; this removes the temporary file so a failed save
    // leaves only the untouched target.
    const auto fail = [&](const char* step, const std::string& subject, int err)
    {
        error = reason(step, subject, err);
        ::unlink(temp.c_str());
        return false;
    };

    // mkstemp creates the file private (0600); keep the old file's permissions, or the usual
    // ones of a new document.
    struct stat old
    {
    };
    // Only the permission bits (07777) of a regular target are kept; a missing target or one that
    // is not a regular file gets 0644.
    const mode_t mode = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)
                            ? (old.st_mode & 07777)
                            : static_cast<mode_t>(0644);
    if (::fchmod(fd, mode) != 0)
    {
        const int err = errno;
        ::close(fd);
        return fail("Cannot set the permissions of", temp, err);
    }
    if (injectedFault.load() == Fault::write)
    {
        ::close(fd);
        return fail("Cannot write", temp, EIO);
    }
    if (!writeAll(fd, static_cast<const char*>(data), size))
    {
        const int err = errno;
        ::close(fd);
        return fail("Cannot write", temp, err);
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an empty or partial file.
    if (::fsync(fd) != 0)
    {
        const int err = errno;
        ::close(fd);
        return fail("Cannot flush", temp, err);
    }
    // close can report a deferred write error, so its result decides too.
    if (::close(fd) != 0)
        return fail("Cannot close", temp, errno);
    if (injectedFault.load() == Fault::rename)
        return fail("Cannot replace", path, EIO);
    if (::rename(temp.c_str(), path.c_str()) != 0)
        return fail("Cannot replace", path, errno);
    syncFolder(folder);
    return true;
}

bool setAside(const std::string& path, std::string& keptPath, std::string& error)
{
    for (int n = 0; n < maxKeptCopies; ++n)
    {
        const std::string candidate = keptName(path, n);
        // A new link never replaces an existing file; a folder cannot be linked and is renamed
        // to a name that was free a moment ago.
        if (::link(path.c_str(), candidate.c_str()) == 0)
        {
            // The link has made candidate a second name of the file; removing the original name
            // completes the move, and on failure the new name is removed again so nothing changes.
            if (::unlink(path.c_str()) != 0)
            {
                const int err = errno;
                ::unlink(candidate.c_str());
                error = reason("Cannot move aside", path, err);
                return false;
            }
            keptPath = candidate;
            return true;
        }
        if (errno == EEXIST)
            continue;
        struct stat existing
        {
        };
        // The link failed for another reason, for example on a folder; a name that already exists
        // is skipped before falling back to rename.
        if (::lstat(candidate.c_str(), &existing) == 0)
            continue;
        if (::rename(path.c_str(), candidate.c_str()) == 0)
        {
            keptPath = candidate;
            return true;
        }
        error = reason("Cannot move aside", path, errno);
        return false;
    }
    error = "Cannot move aside " + path + ": no free name up to .bak99";
    return false;
}

bool keepCopy(const std::string& path, std::string& keptPath, std::string& error)
{
    for (int n = 0; n < maxKeptCopies; ++n)
    {
        const std::string candidate = keptName(path, n);
        if (::link(path.c_str(), candidate.c_str()) == 0)
        {
            keptPath = candidate;
            return true;
        }
        if (errno == EEXIST)
            continue;
        // Only these four errors lead to the byte copy; any other ends the call.
        if (errno != EPERM && errno != EXDEV && errno != EMLINK && errno != ENOTSUP)
        {
            error = reason("Cannot keep a copy of", path, errno);
            return false;
        }

        // No hard links here: copy the bytes into a file that must not exist yet.
        const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
        {
            error = reason("Cannot read", path, errno);
            return false;
        }
        // O_EXCL makes the create fail when the name appeared since the link attempt, and that
        // case moves on to the next name.
        const int out = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (out < 0)
        {
            const int err = errno;
            ::close(in);
            if (err == EEXIST)
                continue;
            error = reason("Cannot create", candidate, err);
            return false;
        }
        char buffer[65536];
        bool ok = true;
        for (;;)
        {
            const ssize_t got = ::read(in, buffer, sizeof(buffer));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
            {
                ok = got == 0;
                break;
            }
            if (!writeAll(out, buffer, static_cast<size_t>(got)))
            {
                ok = false;
                break;
            }
        }
        // errno is saved before fsync and close, which could overwrite it; when it holds 0, EIO is
        // reported instead.
        const int err = errno;
        ok = ::fsync(out) == 0 && ok;
        ok = ::close(out) == 0 && ok;
        ::close(in);
        if (!ok)
        {
            ::unlink(candidate.c_str());
            error = reason("Cannot copy to", candidate, err != 0 ? err : EIO);
            return false;
        }
        keptPath = candidate;
        return true;
    }
    error = "Cannot keep a copy of " + path + ": no free name up to .bak99";
    return false;
}
} // namespace AtomicFileWriter
