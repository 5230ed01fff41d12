// The tuning build (-DQUORVEX_TUNE=ON): the strong search's constants are
// UCI options, "setoption" moves them, and the next search (and the
// late-move reduction table it builds) uses the new values.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "chess/board/TextIO.hpp"
#include "chess/search/ThreadPool.hpp"
#include "chess/search/Tunable.hpp"
#include "uci/UCIProtocol.hpp"

using namespace chess;

namespace {

// Nodes of one strong search of a middlegame to a fixed depth, fresh table and pool.
int64_t strongNodes() {
    Position pos = TextIO::readFEN("r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 9");
    std::vector<uint64_t> hashes;
    // The table and the pool are local, so no call profits from what an earlier one stored. With a
    // single thread the node count is repeatable, which lets the tests compare counts for
    // equality.
    TranspositionTable tt(18);
    StopSignal signal;
    signal.reset(-1, 9);
    MoveList moves = ThreadPool::rootMoves(pos);
    ThreadPool pool(1);
    ThreadPool::Options options;
    options.mode = SearchMode::STRONG;
    pool.search(pos, hashes, tt, signal, moves, nullptr, options);
    return pool.lastSearchNodes();
}

// Splits at line ends and drops them; a final newline adds no empty entry.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

class TuneBuild : public ::testing::Test {
protected:
    // The values are global to the process. Resetting them here, which also happens after a failed
    // ASSERT, keeps one test's settings out of the next.
    void TearDown() override { Tunable::global().reset(); }
};

} // namespace

TEST_F(TuneBuild, EveryConstantIsAnOptionBeforeUciok) {
    struct Case {
        const char* line;
    };
    // A sample of the options, compared as whole lines: a changed default or bound fails here and
    // has to be updated with the constant.
    const Case cases[] = {
        {"option name HIST_BONUS_A type spin default 16 min 0 max 64"},
        {"option name LMR_BASE type spin default 78 min 0 max 200"},
        {"option name LMR_DIVISOR type spin default 247 min 100 max 500"},
        {"option name NMP_EVAL_DIVISOR type spin default 191 min 50 max 500"},
        {"option name RFP_MARGIN type spin default 65 min 20 max 200"},
        {"option name LMP_A type spin default 208 min 0 max 800"},
        {"option name FUT_PER_DEPTH type spin default 80 min 20 max 250"},
        {"option name SEE_QUIET_MARGIN type spin default 64 min 10 max 200"},
        {"option name QS_DELTA type spin default 200 min 50 max 600"},
    };
    const std::vector<std::string>& reply = uci::UCIProtocol::uciReply();
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(reply.back(), "uciok");
    // A count of exactly 1 catches a duplicated option as well as a missing one.
    for (const Case& c : cases)
        EXPECT_EQ(std::count(reply.begin(), reply.end(), c.line), 1) << c.line;
    // Adding or removing a tunable constant means changing this number.
    EXPECT_EQ(Tunable::global().values().size(), 33u);
    for (const Tunable::Value* v : Tunable::global().values())
        EXPECT_TRUE(v->min <= v->defaultValue && v->defaultValue <= v->max) << v->name;
}

TEST_F(TuneBuild, SetoptionMovesTheValueAndTheNextSearch) {
    const int64_t defaults = strongNodes();
    std::ostringstream os;
    uci::UCIProtocol protocol(os);
    protocol.handleCommand("setoption name LMR_BASE value 150");
    const Tunable::Value* base = Tunable::global().find("LMR_BASE");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->value, 150);
    // The value counts hundredths: 150 gives 1.5, which a double holds exactly, so plain equality
    // works.
    EXPECT_EQ(base->asDouble, 1.5);
    // Only the reduction table reads LMR_BASE: another count means another table.
    const int64_t reduced = strongNodes();
    EXPECT_NE(reduced, defaults);

    // The name is matched whatever its case. Going back to 78 must restore the first count
    // exactly, which fails if the table built for 150 is still in use.
    protocol.handleCommand("setoption name lmr_base value 78");
    EXPECT_EQ(strongNodes(), defaults);
    protocol.handleCommand("setoption name RFP_MARGIN value 150");
    EXPECT_EQ(Tunable::global().find("RFP_MARGIN")->asInt, 150);
    EXPECT_NE(strongNodes(), defaults);
    // A value that is no number leaves the current 150 in place; it does not bring back the
    // default of 65.
    protocol.handleCommand("setoption name RFP_MARGIN value many");
    EXPECT_EQ(Tunable::global().find("RFP_MARGIN")->asInt, 150);
    // rfind from position 0 matches only at the start of a line, so this checks that no line
    // begins with "info string", not even for the bad value.
    for (const std::string& line : lines(os.str()))
        EXPECT_EQ(line.rfind("info string", 0), std::string::npos) << line;
}

// The search threads read the values without a lock: a "setoption" during
// a search is refused, and says so.
TEST_F(TuneBuild, NoValueChangesDuringASearch) {
    // Declared outside the block because protocol writes to it and must be gone before the output
    // is read.
    std::ostringstream os;
    {
        uci::UCIProtocol protocol(os);
        protocol.handleCommand("position startpos");
        protocol.handleCommand("go infinite");
        // The infinite search is still running here, so the value has to stay at its default of
        // 78.
        protocol.handleCommand("setoption name LMR_BASE value 150");
        EXPECT_EQ(Tunable::global().find("LMR_BASE")->value, 78);
        protocol.handleCommand("stop");
        // The same command works once "stop" has been handled.
        protocol.handleCommand("setoption name LMR_BASE value 150");
        EXPECT_EQ(Tunable::global().find("LMR_BASE")->value, 150);
    }
    const std::vector<std::string> out = lines(os.str());
    // Exactly one refusal: the second "setoption" must not add another.
    EXPECT_EQ(std::count(out.begin(), out.end(), "info string LMR_BASE is not set during a search"), 1) << os.str();
}
