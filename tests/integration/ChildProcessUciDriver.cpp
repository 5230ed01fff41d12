/*
 * Moves the child's output lines one by one into received and tests the caller's condition on the
 * whole list after each.
 */
#include "tests/integration/ChildProcessUciDriver.hpp"

bool ChildProcessUciDriver::waitUntil(const std::function<bool(const Lines&)>& done,
                                      std::chrono::milliseconds timeout) {
    // One deadline covers all reads, so a steady stream of lines cannot prolong the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done(received)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        std::optional<std::string> line = chess.readLine(left);
        if (!line)
            return done(received); // the deadline passed or the output ended
        received.push_back(std::move(*line));
    }
    return true;
}
