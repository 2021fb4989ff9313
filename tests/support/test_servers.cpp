/*
 * Starts a helper Python server script as a child process, learns its port and access-log path
 * from the first two lines of its stdout, and queries its statistics endpoints over HTTP. start
 * builds the argument list, wires two pipes to the child's stdin and stdout, and returns nullptr
 * with a reason in why on failure. The destructor closes the child's stdin and reaps the child.
 */
#include "test_servers.h"

#include "net/http_connection.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corvane::test
{
namespace
{
// Reads one byte at a time so nothing after the newline is taken from the pipe; the newline is
// dropped, and end of file returns what was read so far.
std::string readLine(int fd)
{
    std::string line;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}
} // namespace

std::unique_ptr<TestServer> TestServer::start(const std::string& kind,
                                              const std::filesystem::path& root,
                                              const std::vector<std::string>& extra,
                                              std::string& why)
{
    // Only the nginx kind has its binary checked before spawning.
    if (kind == "nginx" && ::access("/usr/sbin/nginx", X_OK) != 0)
    {
        why = "nginx is not installed (scripts/install-deps.sh)";
        return nullptr;
    }
    const std::string script = std::string(CORVANE_SOURCE_DIR) + "/tests/net/serve.py";
    std::vector<std::string> words {"/usr/bin/python3", script, kind, root.string()};
    words.insert(words.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    int toServer[2], fromServer[2];
    // O_CLOEXEC keeps these ends out of the child; the dup2 actions give the child fresh copies on
    // fds 0 and 1 without that flag.
    if (::pipe2(toServer, O_CLOEXEC) != 0 || ::pipe2(fromServer, O_CLOEXEC) != 0)
    {
        why = "no pipe";
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toServer[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromServer[1], 1);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toServer[0]);
    ::close(fromServer[1]);
    // The server object exists before the spawn check, so its destructor closes input on every
    // later failure path.
    std::unique_ptr<TestServer> server(new TestServer);
    server->input = toServer[1];
    if (spawned != 0)
    {
        ::close(fromServer[0]);
        why = "cannot run python3";
        return nullptr;
    }
    server->pid = child;
    // The child reports its port on the first line and its access-log path on the second.
    const std::string port = readLine(fromServer[0]);
    server->logPath = readLine(fromServer[0]);
    ::close(fromServer[0]);
    server->serverPort = std::atoi(port.c_str());
    // A missing or non-numeric port reads as 0; returning nullptr then runs the destructor, which
    // closes stdin and waits for the child.
    if (server->serverPort <= 0)
    {
        why = "the " + kind + " server did not start";
        return nullptr;
    }
    // --tls counts only when another word follows it.
    for (size_t i = 0; i + 1 < extra.size(); ++i)
        if (extra[i] == "--tls")
            server->scheme = "https";
    return server;
}

TestServer::~TestServer()
{
    if (input >= 0)
        ::close(input);
    if (pid > 0)
    {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
}

std::string TestServer::url(const std::string& path, const std::string& faults) const
{
    return scheme + "://127.0.0.1:" + std::to_string(serverPort) + "/" +
           (faults.empty() ? std::string() : faults + "/") + path;
}

std::vector<std::string> TestServer::accessLog() const
{
    std::vector<std::string> lines;
    std::ifstream in(logPath);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

long TestServer::stat(const std::string& name) const
{
    HttpConnection connection;
    HttpRequest request;
    request.url = url("_stats");
    request.maxBody = 1 << 20;
    const std::atomic<bool> never {false};
    const HttpReply reply = connection.perform(request, never);
    const std::string body(reply.body.begin(), reply.body.end());
    // For name hits the key searched is "hits": followed by a space, eight characters, so the
    // number starts name.size() + 4 characters after the match; -1 means the key is absent.
    const size_t at = body.find("\"" + name + "\": ");
    return at == std::string::npos ? -1 : std::atol(body.c_str() + at + name.size() + 4);
}

void TestServer::resetStats() const
{
    HttpConnection connection;
    HttpRequest request;
    request.url = url("_reset");
    request.maxBody = 1 << 20;
    const std::atomic<bool> never {false};
    connection.perform(request, never);
}
} // namespace corvane::test
