// ThreadStarter: how the front ends start the threads they search on.
//
// Under a process or memory limit the system may refuse a new thread
// (std::thread throws std::system_error, or std::bad_alloc when there is no
// memory for the thread's start). A chess interface that gets no
// "bestmove" loses the game on the spot, so every caller asks through this
// class, learns of a refusal from the empty result, and then does the work
// on its own thread instead. Tests inject a starter that always refuses to
// take that path on purpose. Copyable; calls need no lock.
#pragma once

#include <functional>
#include <optional>
#include <thread>

namespace chess {

class ThreadStarter {
public:
    using Body = std::function<void()>;
    // Starts body on a new thread; may throw std::system_error.
    using StartFn = std::function<std::thread(Body)>;

    ThreadStarter(); // plain std::thread
    explicit ThreadStarter(StartFn start) : startFn(std::move(start)) {}

    // body running on a new thread, or nothing when the system refused one;
    // body has then not run.
    std::optional<std::thread> start(Body body) const;

    // A starter that refuses every thread, as a system at its limit does.
    static ThreadStarter refusing();

private:
    StartFn startFn;
};

} // namespace chess
