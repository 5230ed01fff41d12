// What analysts and testers ask of the UCI engine beyond playing: several
// lines (MultiPV), Clear Hash, "go perft", and a limited playing strength.
// In-process, so also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/search/Strength.hpp"
#include "tests/support/LineCapture.hpp"
#include "uci/UCIProtocol.hpp"

using namespace std::chrono_literals;
using chess::Move;
using chess::Position;
using chess::TextIO;

namespace {

// gtest builds a new fixture for each TEST_F, so options sent by one test, such as Threads or
// MultiPV, end with its engine. Within a test they stay in force from one search to the next.
class UciAnalysis : public ::testing::Test {
protected:
    // Declared before uci, which is given a reference to it: members are destroyed in reverse
    // order, so the capture outlives the engine that prints to it.
    LineCapture out;
    uci::UCIProtocol uci{out};

    void cmd(const std::string& line) { uci.handleCommand(line); }
    // Sends a go and waits for its bestmove; the lines it printed.
    std::vector<std::string> searchLines(const std::string& go) {
        // Cleared before the command goes out, so that a bestmove left by an earlier search cannot
        // satisfy the wait below.
        out.clear();
        cmd(go);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
        // method has one to return. After a timeout the caller gets whatever was printed so far.
        EXPECT_TRUE(out.waitFor("bestmove", 1, 60s)) << go;
        return out.snapshot();
    }
    // The node count of the last line that has one, since each match overwrites the one before; -1
    // when no line reports nodes.
    static int64_t lastNodes(const std::vector<std::string>& lines) {
        int64_t n = -1;
        const std::regex nodes(R"( nodes (\d+))");
        for (const std::string& l : lines) {
            std::smatch m;
            if (std::regex_search(l, m, nodes))
                n = std::stoll(m[1]);
        }
        return n;
    }
};

// The position reached from fen by playing moves. The moves are dereferenced and made without a
// check, so they must be well-formed and legal; an empty string gives the position of fen itself.
Position after(const std::string& fen, const std::string& moves) {
    Position p = TextIO::readFEN(fen);
    chess::UndoInfo ui;
    for (const std::string& t : uci::UCIProtocol::tokenize(moves))
        if (!t.empty())
            p.makeMove(*TextIO::uciStringToMove(t), ui);
    return p;
}

// The legal moves of the line's pv, played one after the other from pos.
bool legalLine(Position pos, const std::string& pv) {
    chess::UndoInfo ui;
    for (const std::string& t : uci::UCIProtocol::tokenize(pv)) {
        // Text that is no move gives an empty optional, which is tested before it is dereferenced.
        // Legality is judged in the position reached so far, so the check has to come before
        // makeMove.
        const std::optional<Move> m = TextIO::uciStringToMove(t);
        if (!m || !chess::MoveGen::legalMoves(pos).contains(*m))
            return false;
        pos.makeMove(*m, ui);
    }
    return true;
}

} // namespace

TEST_F(UciAnalysis, MultiPVReportsDistinctLinesBestFirst) {
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1",
        "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", // a mate in one and worse moves
    };
    cmd("setoption name MultiPV value 3");
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        cmd(std::string("position fen ") + fen);
        const std::vector<std::string> lines = searchLines("go depth 6");
        const Position pos = TextIO::readFEN(fen);
        // Used with regex_match, so the whole line must have this shape: anything extra between
        // the score and the time keeps it out of byDepth.
        const std::regex pvLine(
            R"(info depth (\d+) multipv (\d) score (cp|mate) (-?\d+) time \d+ nodes \d+ nps \d+ pv (.+))");
        // An smatch holds iterators into the string it matched, not a copy. The matches stay valid
        // because lines is const, lives as long as this map, and is walked by reference.
        std::map<int, std::vector<std::smatch>> byDepth;
        std::string firstOfLastDepth;
        for (const std::string& l : lines) {
            EXPECT_EQ(l.find(" lowerbound"), std::string::npos) << l;
            EXPECT_EQ(l.find(" upperbound"), std::string::npos) << l;
            if (l.rfind("info depth ", 0) == 0 && l.find(" pv ") != std::string::npos) {
                EXPECT_NE(l.find(" multipv "), std::string::npos) << l;
            }
            std::smatch m;
            if (std::regex_match(l, m, pvLine))
                byDepth[std::stoi(m[1])].push_back(m);
        }
        ASSERT_FALSE(byDepth.empty());
        for (auto& [depth, ms] : byDepth) {
            // Exactly three, so a depth that reported one of its lines twice would fail as well as
            // one that left a line out.
            ASSERT_EQ(ms.size(), 3u) << "depth " << depth;
            std::set<std::string> firstMoves;
            // Higher than any value computed below, so the first line passes the order check.
            double previous = 1e9;
            for (size_t i = 0; i < ms.size(); i++) {
                EXPECT_EQ(std::stoi(ms[i][2]), static_cast<int>(i + 1));
                // With the mapping below, mate 1 becomes 999999 and mate 3 becomes 999997. On the
                // losing side mate -2 becomes -999998 and mate -5 becomes -999995, so being mated
                // later ranks higher.
                const int v = std::stoi(ms[i][4]);
                // Mates rank above every centipawn score, shorter ones higher.
                const double value = ms[i][3] == "mate" ? (v > 0 ? 1e6 - v : -1e6 - v) : v;
                EXPECT_LE(value, previous) << "depth " << depth << " line " << i + 1;
                previous = value;
                const std::string pv = ms[i][5];
                EXPECT_TRUE(legalLine(pos, pv)) << pv;
                // With a single move in the pv, find returns npos and substr takes the whole text.
                firstMoves.insert(pv.substr(0, pv.find(' ')));
            }
            EXPECT_EQ(firstMoves.size(), 3u) << "depth " << depth;
        }
        // "bestmove " is nine characters long, and the next four are the from and to squares. The
        // capture still holds this search, as only the next searchLines clears it.
        const std::string best = out.matching("bestmove").front().substr(9, 4);
        // The map is ordered by depth, so rbegin is the deepest one reported, and its first line
        // must start with the move played.
        const std::string pv1 = byDepth.rbegin()->second[0][5];
        EXPECT_EQ(pv1.rfind(best, 0), 0u) << pv1 << " / " << best;
    }
}

TEST_F(UciAnalysis, MultiPVWithThreadsAndMoreLinesThanMoves) {
    cmd("setoption name Threads value 3");
    cmd("setoption name MultiPV value 10");
    cmd("position fen 7k/8/8/8/8/8/8/K6R b - - 0 1"); // a single legal move
    std::vector<std::string> lines = searchLines("go depth 4");
    // The rook on h1 also covers h7, which leaves the king g7 and g8. Either answer will do, but
    // the sum must show exactly one.
    EXPECT_EQ(out.matching("bestmove h8g7").size() + out.matching("bestmove h8g8").size(), 1u);
    // The rook has ten moves here and the king five, so ten lines can be filled: the tenth must
    // appear at the final depth, and an eleventh must not.
    cmd("position fen 4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    lines = searchLines("go depth 5");
    for (const std::string& l : lines)
        EXPECT_EQ(l.find(" multipv 11"), std::string::npos) << l;
    EXPECT_FALSE(out.matching("info depth 5 multipv 10 ").empty());
}

TEST_F(UciAnalysis, ClearHashStartsLikeAFreshEngine) {
    const std::string fen = "r2q1rk1/pp2bppp/2n1bn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 9";
    cmd("position fen " + fen);
    const int64_t fresh = lastNodes(searchLines("go depth 7"));
    // Run without clearing, as a control: if a used table did not change the node count, the
    // equality after Clear Hash would prove nothing.
    const int64_t warm = lastNodes(searchLines("go depth 7"));
    EXPECT_NE(warm, fresh) << "the second search uses the first one's table";
    cmd("setoption name Clear Hash");
    EXPECT_EQ(lastNodes(searchLines("go depth 7")), fresh);
    // During a search it is ignored; the search goes on and answers.
    out.clear();
    cmd("go infinite");
    // Waits until the search is well under way, so that Clear Hash really arrives during it.
    ASSERT_TRUE(out.waitFor("info depth 3"));
    cmd("setoption name Clear Hash");
    cmd("stop");
    // No wait is needed, because "stop" returns only after the bestmove has been printed.
    EXPECT_EQ(out.matching("bestmove").size(), 1u);
}

TEST_F(UciAnalysis, GoPerftCountsEveryRootMove) {
    struct Case {
        const char* fen;
        int depth;
        uint64_t nodes;
    };
    // Counts known from other move generators.
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 4, 197281},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3, 97862},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4, 43238},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3, 9467},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, 62379},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        out.clear();
        cmd(std::string("position fen ") + c.fen);
        cmd("go perft " + std::to_string(c.depth));
        ASSERT_TRUE(out.waitFor("Nodes searched: ", 1, 60s));
        const std::vector<std::string> lines = out.snapshot();
        Position pos = TextIO::readFEN(c.fen);
        const chess::MoveList legal = chess::MoveGen::legalMoves(pos);
        // One line per root move, an empty line and the total: 22 lines for the 20 moves of the
        // starting position. Being an ASSERT, it also guards the indexing below.
        ASSERT_EQ(lines.size(), static_cast<size_t>(legal.size) + 2);
        uint64_t sum = 0;
        for (int i = 0; i < legal.size; i++) {
            const std::string prefix = TextIO::moveToUCIString(legal[i]) + ": ";
            ASSERT_EQ(lines[i].rfind(prefix, 0), 0u) << lines[i] << ": generation order";
            sum += std::stoull(lines[i].substr(prefix.size()));
        }
        EXPECT_EQ(lines[legal.size], "");
        EXPECT_EQ(lines.back(), "Nodes searched: " + std::to_string(c.nodes));
        // The total line and the sum of the per-move counts are checked separately, so a wrong
        // split among the root moves' lines shows even when the total is right.
        EXPECT_EQ(sum, c.nodes);
        EXPECT_TRUE(out.matching("bestmove").empty());
    }
    // A long count ends at "stop", without a total, and the engine goes on.
    out.clear();
    cmd("position startpos");
    // Far too many positions to count before the next command arrives, so the stop always meets a
    // running count.
    cmd("go perft 12");
    cmd("stop");
    EXPECT_TRUE(out.matching("Nodes searched").empty());
    EXPECT_EQ(out.matching("info string perft stopped, ").size(), 1u);
    cmd("isready");
    EXPECT_TRUE(out.waitFor("readyok"));
}

TEST_F(UciAnalysis, GoPerftWithoutAUsableDepth) {
    // A depth beyond the search's limit is capped, and said so; the walk to
    // that depth obeys "stop".
    for (const std::string depth : {"500", "2147483647"}) {
        SCOPED_TRACE(depth);
        out.clear();
        // Two lone kings have few moves each, yet a tree 127 plies deep cannot be finished in the
        // pause below, so the count is still running at the stop.
        cmd("position fen k7/8/8/8/8/8/8/K7 w - - 0 1");
        cmd("go perft " + depth);
        std::this_thread::sleep_for(50ms);
        cmd("stop");
        EXPECT_EQ(out.matching("info string perft depth " + depth + " capped at 127").size(), 1u);
        EXPECT_EQ(out.matching("info string perft stopped, ").size(), 1u);
        EXPECT_TRUE(out.matching("bestmove").empty());
    }
    // No depth of 1 or more: a plain search, with the rest of the command.
    for (const char* go : {"go perft", "go perft 0", "go perft -1", "go perft abc", "go perft movetime 50"}) {
        SCOPED_TRACE(go);
        cmd("position startpos");
        // Only the last of these commands carries a limit and no stop is sent, so each search has
        // to end by itself within the wait of searchLines.
        const std::vector<std::string> lines = searchLines(go);
        EXPECT_TRUE(out.matching("Nodes searched").empty());
        EXPECT_EQ(out.matching("bestmove").size(), 1u);
    }
    // A "go" during a count stops it first, and the count says it stopped.
    out.clear();
    cmd("position startpos");
    cmd("go perft 9");
    cmd("go depth 1");
    ASSERT_TRUE(out.waitFor("bestmove"));
    const std::vector<std::string> lines = out.snapshot();
    const auto stopped = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("info string perft stopped, ", 0) == 0;
    });
    // Must hold before the distance below is taken, as the end iterator would stand for a line
    // that was never printed.
    ASSERT_NE(stopped, lines.end());
    // Compares indices in print order. If no "info depth" line was printed, the second index is
    // the number of lines, which is still the larger.
    EXPECT_LT(stopped - lines.begin(), std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
                                           return l.rfind("info depth", 0) == 0;
                                       }) - lines.begin());
}

TEST_F(UciAnalysis, LimitedStrengthPlaysLegalMovesAndTakesWhatHangs) {
    cmd("setoption name UCI_LimitStrength value true");
    struct Case {
        const char* fen;
        const char* moves;
        std::set<std::string> must; // empty: any legal move
    };
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "", {"d1d8"}}, // mate in one
        {"7k/8/6K1/8/8/8/8/1Q6 w - - 0 1", "", {"b1b8"}},        // mate in one, the others in two
        {"4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1", "", {"d2d5"}},     // a hanging queen
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4 e7e5", {}},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", "", {}},
    };
    // The levels that cap their search, classic and strong, at a minute a
    // side; the top, the strong engine at full strength, at a short clock.
    for (int elo : {1000, 1400, 1800, 2000, chess::Strength::MAX_ELO}) {
        cmd("setoption name UCI_Elo value " + std::to_string(elo));
        const std::string go =
            elo == chess::Strength::MAX_ELO ? "go wtime 3000 btime 3000" : "go wtime 60000 btime 60000";
        for (const Case& c : cases) {
            for (int round = 0; round < 4; round++) {
                SCOPED_TRACE(std::to_string(elo) + " " + c.fen);
                // The first character of moves tells whether there are any: an empty string leaves
                // out the "moves" keyword altogether.
                cmd(std::string("position fen ") + c.fen + (*c.moves ? std::string(" moves ") + c.moves : ""));
                out.clear();
                cmd(go);
                ASSERT_TRUE(out.waitFor("bestmove", 1, 60s));
                const std::string line = out.matching("bestmove").front();
                // Cuts at the space before "ponder" if there is one; otherwise npos minus 9 is
                // still a huge length and substr runs to the end. A five-character promotion is
                // kept whole.
                const std::string move = line.substr(9, line.find(' ', 9) - 9);
                // Rebuilt independently of the engine, with the same moves played, so that
                // legality is judged in the position that was searched.
                Position pos = after(c.fen, c.moves);
                const std::optional<Move> m = TextIO::uciStringToMove(move);
                ASSERT_TRUE(m && chess::MoveGen::legalMoves(pos).contains(*m)) << line;
                // Every level, the lowest too, mates in one and takes a hanging queen.
                if (!c.must.empty()) {
                    EXPECT_TRUE(c.must.count(move)) << line;
                }
            }
        }
    }
}
