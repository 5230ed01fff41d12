// InProcessUciDriver: the UCI front end inside the test process. The test
// thread plays the command loop and hands each line to UCIProtocol; the
// search threads print through a LineCapture. A command returns only when
// the protocol has handled it ("stop" after its bestmove), so the scenarios
// see the hand-offs between the threads under ThreadSanitizer.
#pragma once

#include "tests/scenarios/UciDriver.hpp"
#include "tests/support/LineCapture.hpp"
#include "uci/UCIProtocol.hpp"

class InProcessUciDriver : public UciDriver {
public:
    void send(const std::string& line) override { uci.handleCommand(line); }
    bool waitUntil(const std::function<bool(const Lines&)>& done, std::chrono::milliseconds timeout) override {
        return out.waitUntil(done, timeout);
    }
    Lines lines() override { return out.snapshot(); }

private:
    LineCapture out;
    uci::UCIProtocol uci{out}; // after out, which it writes to until its end
};
