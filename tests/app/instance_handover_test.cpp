/*
 * Tests how one launch claims a Unix-domain socket path and later launches hand their command line
 * to it. A primary claims the path and serves, and each string it receives lands in an Inbox,
 * which the test thread waits on under a mutex. rawConnect and bindOnly work below the class: they
 * send hand-built frames, or leave a socket behind that nobody serves or that never answers. The
 * frames are "CVH1", then a 4-byte length in host byte order, then the payload. The last test
 * checks how the default socket path picks its folder.
 */
#include "InstanceHandover.h"
#include "paths.h"

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Role = InstanceHandover::Role;

// Collects what a primary receives; waits without a time limit of its own beyond a generous
// guard against hanging the suite.
struct Inbox
{
    // Guards received; add and waitFor both take it, because the serving callback and the test
    // thread touch the vector together.
    std::mutex mutex;
    // Signalled after each add so that waitFor re-checks its count.
    std::condition_variable changed;
    std::vector<std::string> received;

    void add(std::string s)
    {
        std::lock_guard lock(mutex);
        received.push_back(std::move(s));
        changed.notify_all();
    }
    bool waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex);
        // The predicate uses >= so that extra messages never block a wait for fewer; after 60 s it
        // returns false, and the caller's ASSERT_TRUE fails instead of hanging.
        return changed.wait_for(lock, std::chrono::seconds(60),
                                [&] { return received.size() >= count; });
    }
};

int rawConnect(const std::filesystem::path& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // The {} initialisation zeroes sun_path, and copying at most size - 1 bytes keeps its last
    // byte zero, so the address stays terminated even for an over-long path.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    {
        ::close(fd);
        // The callers treat any negative value as a failed connect.
        return -1;
    }
    return fd;
}

// With listening false, closing the descriptor leaves a socket file that no one listens on. With
// true, connects complete into the backlog of 4, but nothing accepts them or answers.
int bindOnly(const std::filesystem::path& path, bool listening)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    // EXPECT rather than ASSERT, since gtest's ASSERT macros only compile in functions returning
    // void.
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    if (listening)
        EXPECT_EQ(::listen(fd, 4), 0);
    return fd;
}
} // namespace

TEST(InstanceHandover, SecondLaunchHandsItsCommandLineToTheFirst)
{
    const auto socket = corvane::test::scratchDir("handover-basic") / "Velaxis" / "instance.sock";
    Inbox inbox;
    InstanceHandover first(socket);
    // ASSERT, because every later step needs a serving primary.
    ASSERT_EQ(first.claim("first"), Role::primary);
    first.startServing([&](std::string s) { inbox.add(std::move(s)); });

    // Quotes, a blank and non-ASCII bytes must arrive byte for byte, as the comparison below
    // checks.
    const std::string line = "\"/tmp/with blank.svs\" /tmp/Pr\xc3\xa4parat.tif";
    InstanceHandover second(socket);
    EXPECT_EQ(second.claim(line), Role::handedOver);
    InstanceHandover third(socket);
    // An empty command line is still handed over, and it arrives as an empty string after the
    // earlier one.
    EXPECT_EQ(third.claim(""), Role::handedOver);

    ASSERT_TRUE(inbox.waitFor(2));
    EXPECT_EQ(inbox.received[0], line);
    EXPECT_EQ(inbox.received[1], "");

    // stop must remove the socket file; otherwise the next claim would meet a leftover socket.
    first.stop();
    EXPECT_FALSE(std::filesystem::exists(socket)) << "the primary removes its socket";
    InstanceHandover next(socket);
    EXPECT_EQ(next.claim("x"), Role::primary) << "a launch after the first ended serves itself";
}

TEST(InstanceHandover, SocketLeftByACrashedInstanceIsReplaced)
{
    // Binding and closing at once leaves the file that a crashed primary would leave.
    const auto socket = corvane::test::scratchDir("handover-stale") / "instance.sock";
    ::close(bindOnly(socket, false));
    ASSERT_TRUE(std::filesystem::exists(socket));
    InstanceHandover handover(socket);
    EXPECT_EQ(handover.claim(""), Role::primary);
}

TEST(InstanceHandover, OtherFilesUnderTheSocketNameAreLeftAlone)
{
    const auto socket = corvane::test::scratchDir("handover-file") / "instance.sock";
    {
        // A regular file at the path makes claim report standalone, and the file must survive
        // untouched.
        std::ofstream(socket) << "not a socket";
    }
    InstanceHandover handover(socket);
    EXPECT_EQ(handover.claim(""), Role::standalone);
    EXPECT_TRUE(std::filesystem::is_regular_file(socket));
}

TEST(InstanceHandover, SilentInstanceIsReportedNotWaitedForForever)
{
    const auto socket = corvane::test::scratchDir("handover-silent") / "instance.sock";
    const int listener = bindOnly(socket, true); // accepts into the backlog, never answers
    // The listener never replies, so claim has to give up within the limit passed here and report
    // failed rather than block.
    InstanceHandover handover(socket, 200);
    EXPECT_EQ(handover.claim("a.svs"), Role::failed);
    ::close(listener);
}

TEST(InstanceHandover, MalformedAndOversizedMessagesAreDropped)
{
    const auto socket = corvane::test::scratchDir("handover-bad") / "instance.sock";
    Inbox inbox;
    InstanceHandover first(socket);
    ASSERT_EQ(first.claim(""), Role::primary);
    first.startServing([&](std::string s) { inbox.add(std::move(s)); });

    struct Bad
    {
        const char* label;
        std::string bytes;
    };
    std::string oversized = "CVH1";
    // One byte over maxMessageBytes; the length is copied raw, so it is in host byte order.
    const std::uint32_t tooMany = InstanceHandover::maxMessageBytes + 1;
    oversized.append(reinterpret_cast<const char*>(&tooMany), 4);
    // This header promises 10 payload bytes, but only 3 follow before the write side closes.
    std::string truncated = "CVH1";
    const std::uint32_t ten = 10;
    truncated.append(reinterpret_cast<const char*>(&ten), 4).append("abc");
    // The wrong-magic entry is built with an explicit length of 8, because the literal holds zero
    // bytes that a plain C-string constructor would stop at.
    const Bad bad[] = {{"wrong magic", std::string("XXXX\0\0\0\0", 8)},
                       {"oversized", oversized},
                       {"truncated", truncated},
                       {"nothing", ""}};
    for (const auto& b : bad)
    {
        SCOPED_TRACE(b.label);
        const int fd = rawConnect(socket);
        ASSERT_GE(fd, 0);
        // After the send, shutting the write side gives the primary end of input, so a truncated
        // frame cannot be waited on further.
        ASSERT_EQ(::send(fd, b.bytes.data(), b.bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(b.bytes.size()));
        ::shutdown(fd, SHUT_WR);
        char reply = 0;
        // recv returning 0 means the primary closed the connection without writing any byte back.
        EXPECT_EQ(::recv(fd, &reply, 1, 0), 0) << "no answer to a bad message";
        ::close(fd);
    }

    // The primary must still serve after all the bad peers, and only "ok" may reach the inbox.
    InstanceHandover good(socket);
    EXPECT_EQ(good.claim("ok"), Role::handedOver);
    ASSERT_TRUE(inbox.waitFor(1));
    EXPECT_EQ(inbox.received, std::vector<std::string> {"ok"});
}

TEST(InstanceHandover, ASlowPeerIsCutOffForTheWholeMessage)
{
    const auto socket = corvane::test::scratchDir("handover-slow") / "instance.sock";
    Inbox inbox;
    // 28 bytes sent 150 ms apart take about 4.2 s in all. The 400 passed here lets the primary
    // drop the peer after a few bytes, even though no single gap is long.
    InstanceHandover first(socket, 10000, 400);
    ASSERT_EQ(first.claim(""), Role::primary);
    first.startServing([&](std::string s) { inbox.add(std::move(s)); });

    // A byte every 150 ms: each read is quick, the message as a whole is not.
    const int slow = rawConnect(socket);
    ASSERT_GE(slow, 0);
    std::string message = "CVH1";
    const std::uint32_t size = 20;
    message.append(reinterpret_cast<const char*>(&size), 4).append(20, 'x');
    bool cutOff = false;
    for (const char byte : message)
    {
        // MSG_NOSIGNAL turns a write to a closed peer into a failed send instead of a SIGPIPE that
        // would end the test process.
        if (::send(slow, &byte, 1, MSG_NOSIGNAL) != 1)
        {
            cutOff = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        char reply = 0;
        // A zero-timeout poll never blocks; a readable socket whose recv returns 0 has been closed
        // by the primary.
        pollfd p {slow, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0 && ::recv(slow, &reply, 1, MSG_DONTWAIT) == 0)
        {
            cutOff = true;
            break;
        }
    }
    // Either a failed send or an observed close counts as cut off.
    EXPECT_TRUE(cutOff);
    ::close(slow);

    InstanceHandover good(socket);
    EXPECT_EQ(good.claim("ok"), Role::handedOver);
    ASSERT_TRUE(inbox.waitFor(1));
    EXPECT_EQ(inbox.received, std::vector<std::string> {"ok"});
}

TEST(InstanceHandover, DefaultSocketKeepsSeparateSettingsFoldersApart)
{
    const auto runtime = corvane::test::scratchDir("runtime");
    // owner_all leaves only the owner able to read, write or enter the folder, which
    // defaultSocketPath requires before it uses the folder.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // Two settings folders must give two different socket names, both directly in the runtime
    // folder.
    const auto a = InstanceHandover::defaultSocketPath("/home/a/.config/Velaxis");
    const auto b = InstanceHandover::defaultSocketPath("/home/b/.config/Velaxis");
    EXPECT_EQ(a.parent_path(), runtime);
    EXPECT_NE(a, b);

    // A runtime folder others can write to is not used.
    std::filesystem::permissions(runtime, std::filesystem::perms::all);
    // Once the runtime folder is writable by all, the socket falls back to instance.sock inside
    // the settings folder itself.
    EXPECT_EQ(InstanceHandover::defaultSocketPath("/home/a/.config/Velaxis"),
              std::filesystem::path("/home/a/.config/Velaxis/instance.sock"));
    ::unsetenv("XDG_RUNTIME_DIR");

    // A 201-character folder path already exceeds sun_path, which is 108 bytes on Linux, so an
    // empty path is the required answer.
    const std::string deep(200, 'd');
    EXPECT_TRUE(InstanceHandover::defaultSocketPath("/" + deep).empty())
        << "a path too long for a socket address means no hand-over, not a truncated name";
}
