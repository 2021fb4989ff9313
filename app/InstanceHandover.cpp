/*
 * Provides single-instance hand-over through a Unix-domain stream socket, guarded by an flock on a
 * sibling ".lock" file. claim() takes the lock, then either connects to a listening instance or
 * binds and listens itself. When it connects, it sends an 8-byte header (a four-byte tag and the
 * native-endian length) and the command line, then waits for a one-byte reply. As primary,
 * startServing() runs serve() on a thread that polls the listening socket and a stop pipe, and
 * serveOne() reads each connection under one deadline before passing its text to the callback.
 * stop() wakes that thread through the pipe and joins it.
 */
#include "InstanceHandover.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
constexpr char magic[4] = {'C', 'V', 'H', '1'};
constexpr char answer = 'K';
constexpr int lockTimeoutMs = 10000;

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline, at least 0.
int remainingMs(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Clamped to 2^30 so that a far deadline still fits the int timeout that poll takes.
    return left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
}

// Owns one descriptor and closes it on destruction or reset; release() hands it out so that it
// outlives the scope, as with the lock from takeLock and the listening socket in claim.
class Fd
{
public:
    explicit Fd(int f = -1) : fd(f) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd; }
    int release()
    {
        const int f = fd;
        fd = -1;
        return f;
    }
    void reset(int f = -1)
    {
        if (fd >= 0)
            ::close(fd);
        fd = f;
    }

private:
    int fd;
};

bool fitsSocketAddress(const std::filesystem::path& p)
{
    // The path plus its terminating zero must fit sun_path; addressOf copies only the characters
    // and relies on the zeroed struct for the terminator.
    return !p.empty() && p.native().size() < sizeof(sockaddr_un {}.sun_path);
}

sockaddr_un addressOf(const std::filesystem::path& p)
{
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, p.c_str(), p.native().size());
    return addr;
}

bool waitFor(int fd, short events, int timeoutMs)
{
    pollfd p {fd, events, 0};
    for (;;)
    {
        // EINTR restarts the wait with the full timeout; a timeout or any other error gives false.
        const int r = ::poll(&p, 1, timeoutMs);
        if (r > 0)
            return true;
        if (r == 0 || errno != EINTR)
            return false;
    }
}

bool writeAll(int fd, const char* data, std::size_t size, int timeoutMs)
{
    while (size > 0)
    {
        if (!waitFor(fd, POLLOUT, timeoutMs))
            return false;
        // MSG_NOSIGNAL makes a peer that has closed its end produce an error instead of SIGPIPE.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0)
        {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The deadline holds for all of it: a peer that sends a byte now and then cannot stretch it.
bool readAll(int fd, char* data, std::size_t size, Clock::time_point deadline)
{
    while (size > 0)
    {
        const int left = remainingMs(deadline);
        if (left == 0 || !waitFor(fd, POLLIN, left))
            return false;
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n < 0)
        {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        // Zero means the peer closed before the full size arrived.
        if (n == 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::uint64_t fnv1a(const std::string& text)
{
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

bool isPrivateFolder(const char* dir)
{
    struct stat st
    {
    };
    // Accepts only an absolute directory owned by the effective user with no group or other
    // permission bits.
    return dir != nullptr && dir[0] == '/' && ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Serialises "find the running instance or become it" between simultaneous launches.
int takeLock(const std::filesystem::path& lockPath)
{
    Fd fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0)
        return -1;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(lockTimeoutMs);
    // Non-blocking tries every 20 ms until the lock is free or about 10 seconds pass, so a hung
    // holder cannot stall a launch without end.
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
    {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > deadline)
            return -1;
        ::usleep(20000);
    }
    return fd.release();
}
} // namespace

InstanceHandover::InstanceHandover(std::filesystem::path socketPath, int timeoutMs,
                                   int wholeMessageTimeoutMs)
    : path(std::move(socketPath)), answerTimeoutMs(timeoutMs),
      messageTimeoutMs(wholeMessageTimeoutMs)
{
}

InstanceHandover::~InstanceHandover()
{
    stop();
}

std::filesystem::path
InstanceHandover::defaultSocketPath(const std::filesystem::path& settingsFolder)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (isPrivateFolder(runtime))
    {
        char name[40];
        // 8 + 16 + 5 = 29 characters plus the terminator fit the 40-byte buffer.
        std::snprintf(name, sizeof name, "corvane-%016llx.sock",
                      static_cast<unsigned long long>(fnv1a(settingsFolder.native())));
        auto p = std::filesystem::path(runtime) / name;
        if (fitsSocketAddress(p))
            return p;
    }
    auto p = settingsFolder / "instance.sock";
    return fitsSocketAddress(p) ? p : std::filesystem::path {};
}

InstanceHandover::Role InstanceHandover::claim(const std::string& commandLine)
{
    if (!fitsSocketAddress(path))
        return Role::standalone;

    std::error_code ec;
    const auto folder = path.parent_path();
    if (!std::filesystem::is_directory(folder, ec))
    {
        std::filesystem::create_directories(folder, ec);
        if (ec)
            return Role::standalone;
        ::chmod(folder.c_str(), 0700);
    }

    // The lock is held until claim returns, so a simultaneous launch cannot slip in between this
    // launch's failed connect and its listen.
    Fd lock(takeLock(path.native() + ".lock"));
    if (lock.get() < 0)
        return Role::standalone;

    const auto addr = addressOf(path);
    Fd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (client.get() < 0)
        return Role::standalone;

    if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
    {
        // A command line over the limit is never sent: the && chain fails first and the result is
        // failed, matching the server's refusal of such sizes.
        const auto size = static_cast<std::uint32_t>(std::min(commandLine.size(), maxMessageBytes));
        char header[8];
        std::memcpy(header, magic, 4);
        std::memcpy(header + 4, &size, 4);
        char reply = 0;
        const bool answered = commandLine.size() <= maxMessageBytes &&
                              writeAll(client.get(), header, sizeof header, answerTimeoutMs) &&
                              writeAll(client.get(), commandLine.data(), size, answerTimeoutMs) &&
                              readAll(client.get(), &reply, 1,
                                      Clock::now() + std::chrono::milliseconds(answerTimeoutMs)) &&
                              reply == answer;
        return answered ? Role::handedOver : Role::failed;
    }
    // ECONNREFUSED means a socket file with no listener and ENOENT means no file; any other error
    // gives up on hand-over.
    if (errno != ECONNREFUSED && errno != ENOENT)
        return Role::standalone;

    // Nobody listens: a socket left by an instance that died is replaced; anything else that
    // happens to carry the name is left alone.
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) == 0)
    {
        if (!S_ISSOCK(st.st_mode) || ::unlink(path.c_str()) != 0)
            return Role::standalone;
    }

    Fd server(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (server.get() < 0 ||
        ::bind(server.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        return Role::standalone;
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(server.get(), 16) != 0 ||
        ::lstat(path.c_str(), &st) != 0)
    {
        ::unlink(path.c_str());
        return Role::standalone;
    }
    // The inode is recorded so that stop() unlinks the name only while it still refers to this
    // socket and not to one a later instance bound in its place.
    boundInode = st.st_ino;
    listenFd = server.release();
    return Role::primary;
}

void InstanceHandover::startServing(std::function<void(std::string)> onCommandLine)
{
    // Does nothing unless claim made this instance primary and no serving thread runs yet.
    if (listenFd < 0 || thread.joinable() || ::pipe2(stopPipe, O_CLOEXEC) != 0)
        return;
    callback = std::move(onCommandLine);
    thread = std::thread([this] { serve(); });
}

void InstanceHandover::stop()
{
    if (thread.joinable())
    {
        const char stopByte = 0;
        // One byte on the stop pipe wakes the serving thread's poll; the write is retried on
        // EINTR.
        while (::write(stopPipe[1], &stopByte, 1) < 0 && errno == EINTR)
        {
        }
        thread.join();
    }
    for (int& fd : stopPipe)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    if (listenFd >= 0)
    {
        ::close(listenFd);
        listenFd = -1;
        struct stat st
        {
        };
        if (::lstat(path.c_str(), &st) == 0 && st.st_ino == boundInode)
            ::unlink(path.c_str());
    }
}

void InstanceHandover::serve()
{
    for (;;)
    {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        // The stop pipe is checked first, so a pending connection is not served once stop was
        // asked for.
        if (fds[1].revents != 0)
            return;
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        // Connections are handled one at a time on this thread; a stalled peer delays the next
        // only up to messageTimeoutMs.
        Fd connection(::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.get() >= 0)
            serveOne(connection.get());
    }
}

void InstanceHandover::serveOne(int connection)
{
    ucred peer {};
    socklen_t peerSize = sizeof peer;
    // Only peers running as the same effective user are read; others are closed without an answer.
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 ||
        peer.uid != ::geteuid())
        return;

    // One deadline for the whole message: a peer that connects and then stalls, or sends a
    // byte every few seconds, must not hold the next launch for long.
    const auto deadline = Clock::now() + std::chrono::milliseconds(messageTimeoutMs);
    char header[8];
    std::uint32_t size = 0;
    if (!readAll(connection, header, sizeof header, deadline) || std::memcmp(header, magic, 4) != 0)
        return;
    std::memcpy(&size, header + 4, 4);
    // The length comes from the peer, so anything above maxMessageBytes is refused before the
    // string is allocated.
    if (size > maxMessageBytes)
        return;

    std::string commandLine(size, '\0');
    if (!readAll(connection, commandLine.data(), size, deadline))
        return;
    // The reply goes out before the callback runs, so the launching side can end at once; at least
    // 1 ms is allowed even after the deadline.
    writeAll(connection, &answer, 1, std::max(1, remainingMs(deadline)));
    callback(std::move(commandLine));
}
