// ChildProcessUciDriver: the real program, "chess uci", on pipes, as a chess
// interface runs it. Lines are read as they arrive; what a scenario sees is
// what an interface would see.
#pragma once

#include "tests/integration/ChildProcess.hpp"
#include "tests/scenarios/UciDriver.hpp"

class ChildProcessUciDriver : public UciDriver {
public:
    void send(const std::string& line) override { chess.send(line); }
    bool waitUntil(const std::function<bool(const Lines&)>& done, std::chrono::milliseconds timeout) override;
    Lines lines() override { return received; }

private:
    ChildProcess chess{CHESS_BINARY, {"uci"}};
    Lines received;
};
