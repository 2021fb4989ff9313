// The HTTP stream against a real web server (nginx): bytes equal the file's from many threads
// at once, neighbouring blocks come in one request, connections are kept, a file replaced on
// the server stops the stream, and certificates are verified.

#include "net/http_settings.h"
#include "net/vx_http_stream.h"
#include "net_test_support.h"
#include "paths.h"
#include "test_files.h"
#include "test_servers.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <utime.h>

using corvane::test::TestServer;

namespace
{
std::vector<uint8_t> randomBytes(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

class HttpStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = corvane::test::scratchDir("http_stream");
        content = randomBytes(3 * 1024 * 1024 + 123, 7);
        ASSERT_TRUE(corvane::test::writeFileBytes(folder / "data.bin", content));
        std::string why;
        server = TestServer::start("nginx", folder, {}, why);
        if (!server)
            GTEST_SKIP() << why;
    }

    vx_ptr<vx_http_stream> open(const std::string& name = "data.bin")
    {
        vx_ptr<vx_http_stream> stream;
        std::string reason;
        EXPECT_EQ(vx_openHttpStream(server->url(name), stream, reason), VX_OK) << reason;
        return stream;
    }

    std::filesystem::path folder;
    std::vector<uint8_t> content;
    std::unique_ptr<TestServer> server;
};
} // namespace

TEST_F(HttpStreamTest, ReadsFromManyThreadsAtOnceEqualTheFile)
{
    HttpSettings settings;
    settings.blockSize = 64 * 1024;
    settings.cacheBytes = 4 * settings.blockSize; // far less than the file: blocks come and go
    const ScopedHttpSettings scoped(settings);
    const vx_ptr<vx_http_stream> stream = open();
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->size(), static_cast<int64_t>(content.size()));
    EXPECT_TRUE(stream->allowsConcurrentReads());

    std::atomic<int> mismatches {0};
    std::vector<std::thread> readers;
    for (uint32_t t = 0; t < 8; ++t)
        readers.emplace_back(
            [&, t]
            {
                std::mt19937 random(t);
                std::vector<uint8_t> buffer;
                for (int i = 0; i < 60; ++i)
                {
                    const size_t offset = random() % content.size();
                    const size_t length = 1 + random() % (300 * 1024);
                    buffer.assign(length, 0);
                    const int32_t n = stream->readAt(static_cast<int64_t>(offset), buffer);
                    const size_t expected = std::min(length, content.size() - offset);
                    if (n != static_cast<int32_t>(expected) ||
                        !std::equal(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(n),
                                    content.begin() + static_cast<ptrdiff_t>(offset)))
                        ++mismatches;
                }
            });
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_LE(stream->getCachedBytes(), settings.cacheBytes);

    // The sequential calls read the same bytes.
    std::vector<uint8_t> start(1000);
    ASSERT_EQ(stream->seek(-1000, VX_SEEK_END), 0);
    ASSERT_EQ(stream->read(start), 1000);
    EXPECT_TRUE(std::equal(start.begin(), start.end(), content.end() - 1000));
    EXPECT_TRUE(stream->atEnd());
    EXPECT_EQ(stream->read(start), 0);
}

TEST_F(HttpStreamTest, NeighbouringBlocksComeInOneRequestAndAreThenCached)
{
    HttpSettings settings;
    settings.blockSize = 64 * 1024;
    const ScopedHttpSettings scoped(settings);
    const vx_ptr<vx_http_stream> stream = open();
    ASSERT_TRUE(stream);
    ASSERT_EQ(stream->getRequestCount(), 1); // the first block, with the size

    std::vector<uint8_t> part(8 * 64 * 1024 - 100);
    ASSERT_EQ(stream->readAt(64 * 1024 + 50, part), static_cast<int32_t>(part.size()));
    EXPECT_EQ(stream->getRequestCount(), 2);
    ASSERT_EQ(stream->readAt(3 * 64 * 1024, std::span(part).first(1000)), 1000);
    ASSERT_EQ(stream->readAt(10, std::span(part).first(1000)), 1000);
    EXPECT_EQ(stream->getRequestCount(), 2) << "those blocks were already there";
    EXPECT_EQ(server->accessLog().size(), 2u);
}

TEST_F(HttpStreamTest, AFileReplacedWhileOpenStopsTheStream)
{
    HttpSettings settings;
    settings.blockSize = 64 * 1024;
    const ScopedHttpSettings scoped(settings);
    const vx_ptr<vx_http_stream> stream = open();
    ASSERT_TRUE(stream);

    // Another file of the same size under the same name, written later.
    const auto other = randomBytes(content.size(), 8);
    ASSERT_TRUE(corvane::test::writeFileBytes(folder / "data.new", other));
    struct utimbuf later
    {
    };
    later.actime = later.modtime = ::time(nullptr) + 100;
    ASSERT_EQ(::utime((folder / "data.new").c_str(), &later), 0);
    std::filesystem::rename(folder / "data.new", folder / "data.bin");

    std::vector<uint8_t> part(1000);
    EXPECT_EQ(stream->readAt(2 * 1024 * 1024, part), -1);
    EXPECT_NE(stream->failureReason().find("changed on the server"), std::string::npos)
        << stream->failureReason();
    EXPECT_EQ(stream->stoppedReason(), stream->failureReason());
    // Nothing more is read, not even what was cached before the change was seen.
    EXPECT_EQ(stream->readAt(0, part), -1);
}

TEST_F(HttpStreamTest, CertificatesAreVerifiedAgainstTheTrustedAuthorities)
{
    const auto certificate = folder / "server.pem";
    const auto key = folder / "server.key";
    const std::string make =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout " +
        corvane::test::shellQuote(key.string()) + " -out " +
        corvane::test::shellQuote(certificate.string()) + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0)
        GTEST_SKIP() << "openssl cannot make a certificate";
    std::string why;
    const auto secure =
        TestServer::start("nginx", folder, {"--tls", certificate.string(), key.string()}, why);
    ASSERT_TRUE(secure) << why;

    const char* saved = std::getenv("SSL_CERT_FILE");
    const std::string savedValue = saved ? saved : "";
    ::unsetenv("SSL_CERT_FILE");
    vx_ptr<vx_http_stream> stream;
    std::string reason;
    EXPECT_NE(vx_openHttpStream(secure->url("data.bin"), stream, reason), VX_OK);
    EXPECT_NE(reason.find("certificate"), std::string::npos) << reason;

    // The same server is trusted once its certificate is among the authorities.
    ::setenv("SSL_CERT_FILE", certificate.c_str(), 1);
    ASSERT_EQ(vx_openHttpStream(secure->url("data.bin"), stream, reason), VX_OK) << reason;
    std::vector<uint8_t> part(5000);
    ASSERT_EQ(stream->readAt(1'000'000, part), 5000);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), content.begin() + 1'000'000));
    if (saved)
        ::setenv("SSL_CERT_FILE", savedValue.c_str(), 1);
    else
        ::unsetenv("SSL_CERT_FILE");
}
