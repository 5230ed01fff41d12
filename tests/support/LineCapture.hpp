// LineCapture: a LineWriter that keeps every line, for tests that drive the
// UCI front end in-process. Both the command thread and the search thread
// write through it, so reads go through the same lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "uci/LineWriter.hpp"

class LineCapture : public uci::LineWriter {
public:
    LineCapture() : uci::LineWriter(sink) {}

    void writeLine(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(text);
        cv.notify_all();
    }

    std::vector<std::string> snapshot() const {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }

    // Lines starting with prefix.
    std::vector<std::string> matching(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : snapshot())
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l);
        return out;
    }

    // Waits until at least n lines start with prefix; false on timeout.
    bool waitFor(const std::string& prefix, size_t n = 1,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, timeout, [&] {
            size_t c = 0;
            for (const std::string& l : lines)
                if (l.rfind(prefix, 0) == 0)
                    c++;
            return c >= n;
        });
    }

    // Waits until done holds for the lines so far; false on timeout.
    bool waitUntil(const std::function<bool(const std::vector<std::string>&)>& done,
                   std::chrono::milliseconds timeout) const {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, timeout, [&] { return done(lines); });
    }

    void clear() {
        std::lock_guard<std::mutex> lock(mutex);
        lines.clear();
    }

private:
    std::ostringstream sink; // never written: writeLine is overridden
    mutable std::mutex mutex;
    mutable std::condition_variable cv;
    std::vector<std::string> lines;
};
