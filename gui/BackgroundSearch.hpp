// BackgroundSearch: a search run on a thread of its own whose result is
// posted back to the Qt event thread, for the computer's move, the hint and
// the analysis.
//
// start() takes the work (run on the new thread; it returns its answer as
// text) and what to do with the answer (run later on the event thread).
// Each start has a number; stop() asks the work to end through the stop
// function given at construction, waits for the thread and raises the
// number, so an answer already posted by the stopped work is dropped on
// arrival and never reaches a changed game. When the system refuses a
// thread the work runs at once on the event thread and its answer is posted
// all the same; until that post arrives the search counts as running.
//
// Event thread only, except the work itself. The stop function may be
// called from the event thread while the work runs.
#pragma once

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "chess/search/ThreadStarter.hpp"

namespace gui {

class BackgroundSearch {
public:
    using Work = std::function<std::string()>;
    using Done = std::function<void(const std::string&)>;

    BackgroundSearch(QObject& context, std::function<void()> requestStop);
    ~BackgroundSearch();
    BackgroundSearch(const BackgroundSearch&) = delete;
    BackgroundSearch& operator=(const BackgroundSearch&) = delete;

    void setThreadStarter(chess::ThreadStarter s) { starter = std::move(s); }

    // Runs work in the background; done gets its answer on the event
    // thread unless stop() comes first. Only while no search is pending.
    void start(Work work, Done done);
    // Ends a pending search and drops its answer; nothing when none runs.
    void stop();

    // Started, and its answer has been neither handed on nor dropped.
    bool pending() const { return running; }
    // The number of the current (or last) search; raised by every start and stop.
    uint64_t number() const { return id; }

private:
    void arrived(const std::string& answer, uint64_t number, const Done& done);
    void join();

    QObject& context;
    std::function<void()> requestStop;
    chess::ThreadStarter starter;
    std::thread thread;
    uint64_t id = 0;
    bool running = false;
    // The thread says under it that its work is over; stop waits for that.
    std::mutex mutex;
    std::condition_variable finished;
    bool workDone = false;
};

} // namespace gui
