#pragma once

#include <csignal>
#include <functional>
#include <thread>

// Turns SIGTERM and SIGINT into a call on a thread of our own, so that the application can ask
// its message thread to quit cleanly (and save its settings) instead of dying mid-write.
//
// One object at a time per process; construct and destroy it on the same thread. The callback
// runs on the internal thread, once per signal received. Destruction restores the previous
// handlers.
class QuitSignals
{
public:
    explicit QuitSignals(std::function<void()> onQuitRequest);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    bool isActive() const { return thread.joinable(); }

private:
    void run();

    std::function<void()> callback;
    int pipeFds[2] = {-1, -1};
    struct sigaction previousTerm
    {
    };
    struct sigaction previousInt
    {
    };
    std::thread thread;
};
