#pragma once

// The helper threads one band brings to its render's shared work. They are started when the band's
// render call makes its team and joined before that call returns, so no thread of the plug-in lives
// on after a render: a host may unload the plug-in, or its process exit, as soon as the call is back.

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class BandTeam {
public:
    // Starts a thread; the default is std::thread. Tests pass one that fails.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;

    // A team of `size` members: the calling thread and up to size - 1 helpers. A helper that cannot
    // be started (the system's thread limit) leaves the team smaller and nothing else changes: every
    // piece of work is claimed by whichever member gets to it.
    explicit BandTeam(int size);
    BandTeam(int size, const ThreadStarter& start);
    ~BandTeam();
    BandTeam(const BandTeam&) = delete;
    BandTeam& operator=(const BandTeam&) = delete;

    int size() const { return int(_helpers.size()) + 1; }

    // Runs work() once on every member, the calling thread included, and returns when all have
    // returned. An exception thrown by work() is rethrown here once every member is back.
    void run(const std::function<void()>& work);

private:
    void helperLoop();

    std::mutex _mutex;                 // guards the round state below
    std::condition_variable _start;    // a new round, or the end
    std::condition_variable _finished; // the last helper of a round is back
    const std::function<void()>* _work = nullptr;
    unsigned long long _round = 0;
    int _running = 0; // helpers still in the current round
    bool _stopping = false;
    std::exception_ptr _error; // the first exception of the current round

    std::vector<std::thread> _helpers; // filled by the constructor, joined by the destructor
};
