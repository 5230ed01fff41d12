#include "gui/BackgroundSearch.hpp"

#include <iostream>
#include <system_error>

namespace gui {

BackgroundSearch::BackgroundSearch(QObject& context, std::function<void()> requestStop)
    : context(context), requestStop(std::move(requestStop)) {}

BackgroundSearch::~BackgroundSearch() { stop(); }

void BackgroundSearch::start(Work work, Done done) {
    const uint64_t number = ++id;
    workDone = false;
    running = true;
    QObject* ctx = &context;
    chess::ThreadStarter::Body body = [this, ctx, work = std::move(work), done = std::move(done), number] {
        const std::string answer = work();
        QMetaObject::invokeMethod(
            ctx, [this, answer, number, done] { arrived(answer, number, done); }, Qt::QueuedConnection);
        std::lock_guard<std::mutex> lock(mutex);
        workDone = true;
        finished.notify_all();
    };
    if (std::optional<std::thread> t = starter.start(body))
        thread = std::move(*t);
    else
        body(); // no thread to be had: search here, the window waits meanwhile
}

void BackgroundSearch::join() {
    std::unique_lock<std::mutex> lock(mutex);
    finished.wait(lock, [this] { return workDone; });
    if (!thread.joinable())
        return; // the work ran on the event thread
    try {
        thread.join();
    } catch (const std::system_error&) {
        // Left to finish on its own; its post is dropped by its number.
        std::cout << "Could not stop thread" << std::endl;
        if (thread.joinable())
            thread.detach();
    }
}

void BackgroundSearch::stop() {
    if (!running)
        return;
    running = false;
    if (thread.joinable())
        requestStop();
    join();
    id++; // drops the post of the stopped work
}

void BackgroundSearch::arrived(const std::string& answer, uint64_t number, const Done& done) {
    if (number != id || !running)
        return;
    running = false;
    join();
    id++;
    done(answer);
}

} // namespace gui
