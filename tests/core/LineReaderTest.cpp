// Input lines of bounded length: what the UCI loop, the console and the
// test-suite reader see of a line that never ends (a GUI gone wrong,
// "chess uci </dev/zero"): one malformed line, with memory staying flat.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "chess/console/ConsoleGame.hpp"
#include "chess/console/HumanPlayer.hpp"
#include "chess/console/LineReader.hpp"
#include "chess/game/ComputerPlayer.hpp"
#include "tests/support/LineCapture.hpp"
#include "uci/UCIProtocol.hpp"

using chess::LineReader;

namespace {

// count copies of fill, then tail: a stream far larger than anything kept
// in memory, produced 64 KiB at a time.
class FloodBuf : public std::streambuf {
public:
    FloodBuf(size_t count, char fill, std::string tail) : left(count), tail(std::move(tail)), chunk(1 << 16, fill) {}

protected:
    int_type underflow() override {
        if (left > 0) {
            const size_t n = std::min(left, chunk.size());
            left -= n;
            setg(chunk.data(), chunk.data(), chunk.data() + n);
        } else if (!tailDone) {
            tailDone = true;
            setg(tail.data(), tail.data(), tail.data() + tail.size());
        } else {
            return traits_type::eof();
        }
        return gptr() == egptr() ? underflow() : traits_type::to_int_type(*gptr());
    }

private:
    size_t left;
    std::string tail;
    std::string chunk;
    bool tailDone = false;
};

long peakResidentKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

constexpr size_t FLOOD = size_t(256) << 20;

} // namespace

TEST(LineReader, LinesUpToTheLimitAndBeyond) {
    const std::string atLimit(LineReader::MAX_LINE, 'a');
    const std::string over(LineReader::MAX_LINE + 1, 'b');
    using S = LineReader::Status;
    struct Case {
        std::string input;
        std::vector<std::pair<S, std::string>> reads;
    };
    const Case cases[] = {
        {"", {{S::END, ""}}},
        {"uci\nisready\n", {{S::LINE, "uci"}, {S::LINE, "isready"}, {S::END, ""}}},
        {"go\n\n  x y\r", {{S::LINE, "go"}, {S::LINE, ""}, {S::LINE, "  x y\r"}, {S::END, ""}}},
        {"last line without end", {{S::LINE, "last line without end"}, {S::END, ""}}},
        {atLimit + "\nnext", {{S::LINE, atLimit}, {S::LINE, "next"}, {S::END, ""}}},
        {over + "\nnext\n", {{S::TOO_LONG, ""}, {S::LINE, "next"}, {S::END, ""}}},
        {over, {{S::TOO_LONG, ""}, {S::END, ""}}},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        std::string line = "stale";
        for (const auto& [status, text] : c.reads) {
            EXPECT_EQ(LineReader::read(in, line), status) << c.input.substr(0, 30);
            EXPECT_EQ(line, text);
        }
    }
    // Leaving the rest: the reader stops at the limit, so a "line" without
    // end (a device, a binary) is refused at once.
    FloodBuf endless(~size_t(0), 0, "");
    std::istream in(&endless);
    std::string line;
    EXPECT_EQ(LineReader::read(in, line, 10, LineReader::Rest::LEAVE), S::TOO_LONG);
    EXPECT_EQ(LineReader::read(in, line, 10, LineReader::Rest::LEAVE), S::TOO_LONG);
}

TEST(LineReader, UciLoopDropsAnEndlessLineAndAnswersTheNext) {
    FloodBuf buf(FLOOD, 'x', "\nisready\nquit\n");
    std::istream in(&buf);
    LineCapture out;
    const long before = peakResidentKiB();
    {
        uci::UCIProtocol uci(out);
        uci.mainLoop(in);
    }
    EXPECT_EQ(out.snapshot(), std::vector<std::string>{"readyok"});
    EXPECT_LT(peakResidentKiB() - before, 64 * 1024) << "the line must not be kept";
}

TEST(LineReader, ConsoleReportsAnEndlessLineAsOneInvalidMove) {
    FloodBuf buf(FLOOD, ' ', "e4\n\nquit\n"); // spaces and then e4: still no move
    std::istream in(&buf);
    std::ostringstream prompts;
    auto human = std::make_shared<chess::HumanPlayer>(in, prompts);
    auto computer = std::make_shared<chess::ComputerPlayer>();
    computer->verbose = false;
    computer->timeLimit(0);
    chess::ConsoleGame game(human, computer);
    testing::internal::CaptureStdout();
    game.playGame();
    std::fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Invalid move: " + chess::HumanPlayer::tooLongLine + "\n"), std::string::npos);
    // The empty line repeats the last command read whole, not the long one:
    // there is none, so it is an invalid empty move.
    EXPECT_EQ(printed.find("Last move:"), std::string::npos) << "nothing was played";
    EXPECT_NE(printed.find("Invalid move: \n"), std::string::npos);
}
