// Watchdog: ends the test process with a message when a test outlives its
// limit. A command that should return at once but hangs (a lost "stop", a
// search that ignores its limit) would otherwise block the whole run until
// the test driver's own timeout, with no word on what hung.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class Watchdog {
public:
    Watchdog(std::chrono::seconds limit, std::string what)
        : message(std::move(what)), thread([this, limit] {
              std::unique_lock<std::mutex> lock(mutex);
              if (!cv.wait_for(lock, limit, [this] { return done; })) {
                  std::fprintf(stderr, "watchdog: %s\n", message.c_str());
                  std::_Exit(3);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        cv.notify_all();
        thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    const std::string message;
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::thread thread; // last: starts once the members it reads exist
};
