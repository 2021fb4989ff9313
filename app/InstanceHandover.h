#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

// Keeps the viewer to one instance per user and settings folder: a later launch hands its
// command line to the running instance over a local socket and ends.
//
// The toolkit's own hand-over does not work on Linux (its broadcast is an empty stub, so a
// second launch would quit and lose its file names) and its lock is machine-wide, hence this.
// Call order: claim() once; as primary, startServing() when the application can take command
// lines, stop() (or destruction) before it goes away. The callback runs on the serving thread;
// everything else belongs to the thread that constructed the object.
class InstanceHandover
{
public:
    enum class Role
    {
        primary,    // no instance was running: this one serves
        handedOver, // a running instance took the command line: this launch should end
        failed,     // an instance is running but did not take the command line
        standalone  // no hand-over is possible here; run alone without serving
    };

    // Messages larger than this are refused: a command line is a few file names.
    static constexpr std::size_t maxMessageBytes = 1 << 20;

    // answerTimeoutMs: how long a later launch waits for the running one to answer;
    // messageTimeoutMs: how long the running one gives a peer for its whole message.
    explicit InstanceHandover(std::filesystem::path socketPath, int answerTimeoutMs = 10000,
                              int messageTimeoutMs = 5000);
    ~InstanceHandover();
    InstanceHandover(const InstanceHandover&) = delete;
    InstanceHandover& operator=(const InstanceHandover&) = delete;

    // The socket for one settings folder: in $XDG_RUNTIME_DIR when that is a private folder of
    // this user, named after the settings folder so that separate homes stay separate, else
    // "instance.sock" in the settings folder. Empty when neither fits a socket address.
    static std::filesystem::path defaultSocketPath(const std::filesystem::path& settingsFolder);

    Role claim(const std::string& commandLine);

    // Primary only: accepts hand-overs on a thread of its own and passes each command line on.
    void startServing(std::function<void(std::string)> onCommandLine);

    // Stops serving and removes the socket this instance created.
    void stop();

    const std::filesystem::path& socketPath() const { return path; }

private:
    void serve();
    void serveOne(int connection);

    std::filesystem::path path;
    int answerTimeoutMs;
    int messageTimeoutMs;
    int listenFd = -1;
    int stopPipe[2] = {-1, -1};
    unsigned long long boundInode = 0;
    std::function<void(std::string)> callback;
    std::thread thread;
};
