/*
 * Replaces files so that the target name always holds either the complete old contents or the
 * complete new contents. PendingFile::create opens an unnamed O_TMPFILE in the target's folder, or
 * a hidden mkstemp file where that is not supported, and the caller writes through its descriptor.
 * commit then syncs the file, gives it a hidden name if it has none, closes it, renames it over
 * the target and syncs the folder. Every failure, and destruction without a commit, runs abandon,
 * which closes the temporary and removes it. replaceFile does this for one buffer, while setAside
 * moves and keepCopy copies an existing file to the first free .bak name.
 */
#include "core/atomic_file_writer.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace AtomicFileWriter
{
namespace
{
std::atomic<Fault> injectedFault {Fault::none};

// "." for a bare name, "/" for a file at the root, otherwise everything before the last slash; for
// example "a/b/c.tif" gives "a/b".
std::string folderOf(const std::string& path)
{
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

// Builds messages such as "Cannot write /x/y: " followed by the system's text for err.
std::string reason(const char* step, const std::string& path, int err)
{
    return std::string(step) + " " + path + ": " + std::strerror(err);
}

constexpr int maxKeptCopies = 100;

// path.bak, path.bak1 ... path.bak99
std::string keptName(const std::string& path, int n)
{
    // n 0 adds no number: "f.tif.bak", then "f.tif.bak1" and so on.
    return path + ".bak" + (n == 0 ? std::string() : std::to_string(n));
}

// Loops because write may store fewer bytes than asked; EINTR retries, and any other error returns
// false with errno left set.
bool writeAll(int fd, const char* data, size_t size)
{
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
// process was killed): ".name." and six to eight letters or digits, as mkstemp and
// nameTemporary make them, regular, ours, older than a few seconds and locked by nobody (a save
// holds its lock until it is done).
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
        // The name must be the prefix followed by 6 to 8 characters: mkstemp's "XXXXXX" leaves 6,
        // and nameTemporary's "%08x" leaves 8 hex digits.
        if (candidate.size() < prefix.size() + 6 || candidate.size() > prefix.size() + 8 ||
            candidate.compare(0, prefix.size(), prefix) != 0)
            continue;
        bool ours = true;
        for (size_t i = prefix.size(); i < candidate.size(); ++i)
        {
            const char c = candidate[i];
            ours = ours && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9'));
        }
        if (!ours)
            continue;
        const std::string path = folder + "/" + candidate;
        // O_NOFOLLOW skips symbolic links, and O_NONBLOCK keeps open from waiting on special
        // files.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info
        {
        };
        struct stat named
        {
        };
        // Every check must pass before the unlink: a regular file, owned by the effective user,
        // unmodified for over 10 seconds, lockable without waiting, and its name still pointing at
        // the inode that was opened, so a file swapped in under that name is left alone.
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
    // Errors are ignored here because the rename has already happened.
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
    // Applies to every save in the process until it is reset to Fault::none.
    injectedFault.store(fault);
}

PendingFile::~PendingFile()
{
    abandon();
}

bool PendingFile::create(const std::string& path, std::string& error)
{
    // Drops any earlier temporary, so create may be called again on the same object.
    abandon();
    target = path;
    folder = folderOf(path);
    // Clears leftovers of earlier saves of this target before a new temporary is made.
    removeStaleTemporaries(folder, nameOf(path));
    // mkstemp's files are private (0600); keep the old file's permissions, or the usual ones of
    // a new document.
    struct stat old
    {
    };
    // An existing regular target keeps its permission bits, including setuid, setgid and sticky;
    // otherwise the file gets 0644.
    const mode_t mode = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)
                            ? (old.st_mode & 07777)
                            : static_cast<mode_t>(0644);
    // Unnamed until commit: nothing is left behind whatever happens to the process.
    fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        // Only the errors that mean the folder or file system cannot make unnamed files fall back
        // to mkstemp; any other error fails.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
        {
            error = reason("Cannot create a temporary file in", folder, errno);
            return false;
        }
        // A file system without unnamed files: a hidden name, removed on every failure path.
        std::string name = folder + "/." + nameOf(path) + ".XXXXXX";
        // mkstemp replaces the XXXXXX in place, so it needs a writable, NUL-terminated copy.
        std::vector<char> buffer(name.begin(), name.end());
        buffer.push_back('\0');
        fd = ::mkstemp(buffer.data());
        if (fd < 0)
        {
            error = reason("Cannot create a temporary file in", folder, errno);
            return false;
        }
        // A named temporary, so commit skips nameTemporary.
        tempName.assign(buffer.data());
    }
    // Held until the file is closed: tells a later save that this one is still at work.
    ::flock(fd, LOCK_EX);
    // The permissions are set after locking and before any data is written.
    if (::fchmod(fd, mode) != 0)
    {
        error = reason("Cannot set the permissions of a temporary file in", folder, errno);
        abandon();
        return false;
    }
    return true;
}

// Links the unnamed O_TMPFILE under a hidden name so it can be renamed, first through
// /proc/self/fd and, where /proc is missing, with AT_EMPTY_PATH. It tries up to 100 random
// 8-hex-digit suffixes; only EEXIST moves on to the next one, and any other error stops the
// search.
bool PendingFile::nameTemporary(std::string& error)
{
    std::random_device entropy;
    const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(entropy()));
        const std::string candidate = folder + "/." + nameOf(target) + suffix;
        int rc =
            ::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW);
        if (rc != 0 && errno == ENOENT)
            rc = ::linkat(fd, "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH); // no /proc
        if (rc == 0)
        {
            tempName = candidate;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    error = reason("Cannot name the temporary file in", folder, errno);
    return false;
}

bool PendingFile::commit(std::string& error)
{
    // Without a descriptor (create failed, or commit or abandon already ran) nothing is replaced.
    if (fd < 0)
    {
        error = "Cannot replace " + target + ": nothing was written";
        return false;
    }
    const auto fail = [&](const char* step, const std::string& subject, int err)
    {
        error = reason(step, subject, err);
        abandon();
        return false;
    };
    // The data reaches the disk before the rename, so the target never names a partly written
    // file.
    if (::fsync(fd) != 0)
        return fail("Cannot flush", target, errno);
    // An unnamed file gets its name only now, so a crash before this point leaves nothing in the
    // folder.
    if (tempName.empty() && !nameTemporary(error))
    {
        abandon();
        return false;
    }
    // fd is cleared before close, so the abandon after a failed close does not close it again,
    // though it still removes tempName.
    const int closing = std::exchange(fd, -1);
    if (::close(closing) != 0)
        return fail("Cannot close", tempName, errno);
    // Test hook that fails as a real rename would, with EIO.
    if (injectedFault.load() == Fault::rename)
        return fail("Cannot replace", target, EIO);
    if (::rename(tempName.c_str(), target.c_str()) != 0)
        return fail("Cannot replace", target, errno);
    // Cleared so that the destructor's abandon does not unlink the file that now carries the
    // target's name.
    tempName.clear();
    syncFolder(folder);
    return true;
}

void PendingFile::abandon()
{
    if (fd >= 0)
        ::close(std::exchange(fd, -1));
    if (!tempName.empty())
        ::unlink(tempName.c_str());
    tempName.clear();
}

bool replaceFile(const std::string& path, const void* data, size_t size, std::string& error)
{
    PendingFile file;
    if (!file.create(path, error))
        return false;
    // These early returns leave the PendingFile to abandon the temporary in its destructor.
    if (injectedFault.load() == Fault::write)
    {
        error = reason("Cannot write", path, EIO);
        return false;
    }
    if (!writeAll(file.descriptor(), static_cast<const char*>(data), size))
    {
        error = reason("Cannot write", path, errno);
        return false;
    }
    return file.commit(error);
}

bool setAside(const std::string& path, std::string& keptPath, std::string& error)
{
    // Tries .bak, then .bak1 up to .bak99, in order.
    for (int n = 0; n < maxKeptCopies; ++n)
    {
        const std::string candidate = keptName(path, n);
        // A new link never replaces an existing file; a folder cannot be linked and is renamed
        // to a name that was free a moment ago.
        if (::link(path.c_str(), candidate.c_str()) == 0)
        {
            // The file is now linked under the new name; removing the old name completes the move,
            // and if that fails the new link is removed so the file stays where it was.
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
        // The name is taken, so the next one is tried.
        if (errno == EEXIST)
            continue;
        struct stat existing
        {
        };
        // The link failed for another reason, such as path being a folder; it is renamed only to a
        // name that lstat finds free, and a taken name moves on to the next.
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

// Leaves path in place and puts a copy at the first free .bak name: a hard link where the file
// system allows it, otherwise a byte copy.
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
        // Only errors meaning that no hard link is possible here fall back to copying.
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
        // O_EXCL makes a name taken in the meantime move on to the next instead of being
        // overwritten.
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
        // The loop's errno is saved before fsync and close can change it; EIO is reported when it
        // is zero.
        const int err = errno;
        ok = ::fsync(out) == 0 && ok;
        ok = ::close(out) == 0 && ok;
        ::close(in);
        // A failed copy is removed, so no partial .bak file is left.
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
