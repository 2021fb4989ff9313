// The HTTP stream against a server that goes wrong on purpose (tests/net/serve.py faults): every
// fault ends in a failure with its reason, transient ones are tried again, a silent server is
// given up on, connections are kept, and cancel ends a read at once.

#include "net/http_settings.h"
#include "net/vx_http_stream.h"
#include "net_test_support.h"
#include "paths.h"
#include "test_files.h"
#include "test_servers.h"

#include <gtest/gtest.h>
#include <random>
#include <thread>

using corvane::test::TestServer;

namespace
{
// Serves 1 MiB of mt19937 bytes, seeded 3, as data.bin from a "faults" server. With 64 KB blocks
// the file spans 16 blocks. The connect and stall timeouts are 700 ms, so a silent server is given
// up on quickly.
class HttpFaultsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto folder = corvane::test::scratchDir("http_faults");
        content.resize(1024 * 1024);
        std::mt19937 random(3);
        for (auto& b : content)
            b = static_cast<uint8_t>(random());
        ASSERT_TRUE(corvane::test::writeFileBytes(folder / "data.bin", content));
        std::string why;
        server = TestServer::start("faults", folder, {}, why);
        ASSERT_TRUE(server) << why;
        settings.blockSize = 64 * 1024;
        settings.connectTimeout = settings.stallTimeout = std::chrono::milliseconds(700);
        vx_setHttpSettings(settings);
    }

    HttpSettings settings;
    // Holds the settings in force when the fixture was built. Members are initialised before SetUp
    // runs, so these are read before SetUp changes them.
    const ScopedHttpSettings restore {vx_getHttpSettings()};
    std::vector<uint8_t> content;
    std::unique_ptr<TestServer> server;
};
} // namespace

// Each fault must make opening fail and leave no stream. The reason must be one line and contain
// the given phrase. The server must have seen the given number of requests: three where the fault
// is retried, one where it is not.
TEST_F(HttpFaultsTest, OpeningFailsWithTheReasonOfEachFault)
{
    struct Case
    {
        const char* faults;
        const char* reason; // part of the one-line reason
        long requests;      // what the server saw
    };
    const Case cases[] = {
        {"norange", "does not answer range requests", 1},
        {"status:404", "404 Not Found", 1},
        {"status:403", "403 Forbidden", 1},
        {"status:500", "500 Internal Server Error", 3}, // tried three times
        {"drop:1000", "connection dropped", 3},
        {"short", "fewer bytes than asked", 3},
        {"stall", "stopped answering", 1}, // not tried again: the server is gone
        {"nosize", "does not tell the size", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.faults);
        server->resetStats();
        vx_ptr<vx_http_stream> stream;
        std::string reason;
        EXPECT_NE(vx_openHttpStream(server->url("data.bin", c.faults), stream, reason), VX_OK);
        EXPECT_FALSE(stream);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_EQ(reason.find('\n'), std::string::npos);
        // The stats query is itself a request the server counts, so one is taken off.
        EXPECT_EQ(server->stat("requests") - 1, c.requests); // less the question for the stats
    }
}

// With each of these faults, opening must succeed and one readAt of the whole file must return its
// full size and match the content.
TEST_F(HttpFaultsTest, TransientFailuresAndRedirectsStillReadTheFile)
{
    for (const char* faults : {"fail:2", "redirect", "delay:30"})
    {
        SCOPED_TRACE(faults);
        vx_ptr<vx_http_stream> stream;
        std::string reason;
        ASSERT_EQ(vx_openHttpStream(server->url("data.bin", faults), stream, reason), VX_OK)
            << reason;
        std::vector<uint8_t> all(content.size());
        ASSERT_EQ(stream->readAt(0, all), static_cast<int32_t>(all.size()));
        EXPECT_EQ(all, content);
    }
}

// The three reads fall in blocks 3, 6 and 13 (for example, 900000 / 65536 is 13.7), none of them
// the block fetched at opening. The server must see the redirecting path once, at opening. Then it
// sees four requests on the target path: one finishing the opening and one per read.
TEST_F(HttpFaultsTest, AfterARedirectRequestsGoStraightToItsTarget)
{
    vx_ptr<vx_http_stream> stream;
    std::string reason;
    ASSERT_EQ(vx_openHttpStream(server->url("data.bin", "redirect"), stream, reason), VX_OK);
    std::vector<uint8_t> part(1000);
    for (int64_t offset : {200'000, 400'000, 900'000})
        ASSERT_EQ(stream->readAt(offset, part), 1000);
    EXPECT_EQ(server->stat("/redirect/data.bin"), 1);
    EXPECT_EQ(server->stat("/plain/data.bin"), 4);
}

// Opening succeeds and a read at offset 10 is served from the block fetched with it. A read at
// 500000 lies in block 7, so it needs a new request. That request must fail with -1 and the
// fault's reason.
TEST_F(HttpFaultsTest, ReadsAfterOpeningFailWithTheReasonOfEachFault)
{
    struct Case
    {
        const char* faults;
        const char* reason;
    };
    const Case cases[] = {
        {"change:1", "changed on the server"},
        {"stallafter:1", "stopped answering"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.faults);
        vx_ptr<vx_http_stream> stream;
        std::string reason;
        ASSERT_EQ(vx_openHttpStream(server->url("data.bin", c.faults), stream, reason), VX_OK)
            << reason;
        std::vector<uint8_t> part(1000);
        EXPECT_EQ(stream->readAt(10, part), 1000) << "the first block came with the opening";
        EXPECT_EQ(stream->readAt(500'000, part), -1);
        EXPECT_NE(stream->failureReason().find(c.reason), std::string::npos)
            << stream->failureReason();
    }
}

// The nine reads at 100000, 200000, ..., 900000 land in nine different blocks. With the opening
// that makes ten requests, all on the stream's one connection.
TEST_F(HttpFaultsTest, OneThreadKeepsOneConnection)
{
    vx_ptr<vx_http_stream> stream;
    std::string reason;
    ASSERT_EQ(vx_openHttpStream(server->url("data.bin", "plain"), stream, reason), VX_OK);
    std::vector<uint8_t> part(100);
    for (int64_t offset = 100'000; offset < 1'000'000; offset += 100'000)
        ASSERT_EQ(stream->readAt(offset, part), 100);
    EXPECT_EQ(stream->getRequestCount(), 10);
    // The stats question comes on a connection of its own.
    EXPECT_EQ(server->stat("connections"), 2);
}

// The stall timeout is raised to five minutes, so the read at 500000 on a server that stops
// answering can end only by cancel. The loop waits at most 200 × 10 ms for the server to count
// three requests, then cancels anyway.
TEST_F(HttpFaultsTest, CancelEndsAReadWaitingOnASilentServerAtOnce)
{
    settings.stallTimeout = std::chrono::minutes(5);
    vx_setHttpSettings(settings);
    vx_ptr<vx_http_stream> stream;
    std::string reason;
    ASSERT_EQ(vx_openHttpStream(server->url("data.bin", "stallafter:1"), stream, reason), VX_OK);
    int32_t result = 0;
    std::string why;
    std::thread reader(
        [&]
        {
            std::vector<uint8_t> part(1000);
            result = stream->readAt(500'000, part);
            why = stream->failureReason();
        });
    // Cancelled once the request is on the server, or before it left: both must end the read.
    for (int i = 0; i < 200 && server->stat("requests") < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stream->cancel();
    reader.join();
    EXPECT_EQ(result, -1);
    EXPECT_NE(why.find("cancelled"), std::string::npos) << why;
    // Offset 0 lies in the block fetched at opening, yet after cancel this read must fail as well.
    std::vector<uint8_t> part(10);
    EXPECT_EQ(stream->readAt(0, part), -1);
}
