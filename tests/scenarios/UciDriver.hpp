// UciDriver: one way of talking UCI to the engine, so that one table of
// scenarios (UciScenarios) runs through every way the engine is driven: in
// the test process on a line-capturing writer, and as the real program over
// pipes. A driver sends command lines and collects every output line in the
// order the engine wrote them.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class UciDriver {
public:
    using Lines = std::vector<std::string>;

    virtual ~UciDriver() = default;

    // Hands one command line to the engine.
    virtual void send(const std::string& line) = 0;
    // Collects output until done holds for everything received so far, or
    // until timeout has passed; returns whether done holds. With a done
    // that never holds this just collects for the given time.
    virtual bool waitUntil(const std::function<bool(const Lines&)>& done, std::chrono::milliseconds timeout) = 0;
    // Every line received so far.
    virtual Lines lines() = 0;
};
