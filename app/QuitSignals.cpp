/*
 * Turns signals into callbacks through a self-pipe. The handler writes the signal number as one
 * byte to a non-blocking pipe whose write end it finds in an atomic. run reads those bytes on its
 * own thread and calls the callback for each one. The destructor restores the old handlers and
 * unpublishes the pipe before writing the zero byte that ends run.
 */
#include "QuitSignals.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
std::atomic<int> signalPipe {-1};

void onSignal(int signal)
{
    // write can change errno beneath the code that the signal interrupted.
    const int savedErrno = errno;
    const int fd = signalPipe.load();
    if (fd >= 0)
    {
        const char byte = static_cast<char>(signal);
        // A full pipe already holds a pending request; dropping this one loses nothing.
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}
} // namespace

QuitSignals::QuitSignals(std::function<void()> onQuitRequest) : callback(std::move(onQuitRequest))
{
    // A pipe that is already published means another object is active, so this one stays inactive
    // and has no thread.
    if (signalPipe.load() >= 0 || ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return;
    ::fcntl(pipeFds[1], F_SETFL, O_NONBLOCK);
    signalPipe.store(pipeFds[1]);
    thread = std::thread([this] { run(); });

    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &previousTerm);
    ::sigaction(SIGINT, &action, &previousInt);
}

QuitSignals::~QuitSignals()
{
    if (!thread.joinable())
        return;
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    ::sigaction(SIGINT, &previousInt, nullptr);
    signalPipe.store(-1);
    const char stopByte = 0;
    while (::write(pipeFds[1], &stopByte, 1) < 0 && errno == EINTR)
    {
    }
    thread.join();
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

void QuitSignals::run()
{
    for (;;)
    {
        char byte = 0;
        const ssize_t n = ::read(pipeFds[0], &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || byte == 0)
            return;
        callback();
    }
}
