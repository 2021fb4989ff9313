#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace corvane::test
{
// A web server of tests/net/serve.py ("nginx" or "faults") serving a folder on a free local
// port while the object lives. The server ends when its standard input closes, so a test that
// dies takes it along.
class TestServer
{
public:
    // Null (with a message for GTEST_SKIP) when the server cannot start: nginx is missing, or
    // no python3.
    static std::unique_ptr<TestServer> start(const std::string& kind,
                                             const std::filesystem::path& root,
                                             const std::vector<std::string>& extra,
                                             std::string& why);
    ~TestServer();

    int port() const { return serverPort; }
    // "http://127.0.0.1:PORT/[FAULTS/]PATH" (https with TLS).
    std::string url(const std::string& path, const std::string& faults = {}) const;
    // nginx's access log, one line per request.
    std::vector<std::string> accessLog() const;
    // A counter of the fault server's /_stats ("requests", "connections", "max_in_flight").
    long stat(const std::string& name) const;
    void resetStats() const;

private:
    TestServer() = default;
    int pid = -1;
    int input = -1; // the server's standard input; closing it ends the server
    int serverPort = 0;
    std::string scheme = "http";
    std::string logPath;
};
} // namespace corvane::test
