// Hostile input for the UCI loop, as the fuzz target under fuzz/ produces
// it: huge lines, binary bytes, numbers beyond 32 bits, searches without a
// usable limit that only "stop" ends. After each the loop must still answer
// "isready", start exactly the searches that parse and print one
// "bestmove" for each. Runs the real loop (UCIProtocol::run) on a text
// stream; also under AddressSanitizer in the test command.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "chess/console/LineReader.hpp"
#include "tests/support/UciLines.hpp"
#include "uci/UCIProtocol.hpp"

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream ss(text);
    for (std::string l; std::getline(ss, l);)
        v.push_back(l);
    return v;
}

struct Script {
    std::string text;
    int isready = 0;
    int searches = 0;
    void add(const std::string& line, bool startsSearch = false) {
        text += line + "\n";
        text += "isready\n";
        isready++;
        searches += startsSearch;
    }
};

} // namespace

TEST(UciAdversarial, LoopKeepsAnsweringAndCountsSearchesRight) {
    Script s;
    const std::string big(100000, 'x');
    s.add(big);
    s.add("position fen " + big);
    s.add("setoption name " + big + " value " + big);
    s.add("go " + std::string(40000, ' ') + "searchmoves" + std::string(20000, ' ') + "e2e4", true);
    // Longer than any line the loop keeps: dropped whole, however it ends.
    s.add("go " + std::string(100000, ' ') + "searchmoves" + std::string(50000, ' ') + "e2e4");
    s.add(std::string("\x00\x01\x02\xff\xfe go depth 1", 15));
    s.add(std::string("go\x00 depth 1", 11));
    // Numbers beyond their fields take the fields' limits: each of these
    // searches, until the next "go" stops it.
    s.add("go depth 4294967297", true);
    s.add("go wtime 99999999999999999999 btime 1", true);
    s.add("go nodes 2147483648", true);
    s.add("go depth -99999999999", true);
    s.add("go depth 99999999999x");
    s.add("setoption name Hash value 99999999999");
    s.add("setoption name Hash value -5");
    s.add("go depth 2147483647", true);
    s.add("stop");
    s.add("go mate 2147483647", true);
    s.add("stop");
    s.add("go movestogo -1 wtime 2147483647 winc 2147483647 btime -2147483648 binc -2147483648", true);
    s.add("stop");
    s.add("go movestogo 2147483647 wtime 2147483647 winc 2147483647", true);
    s.add("stop");
    // The first iterations explode in quiescence here; "stop" must still
    // end the search at once.
    s.add("position fen kqqqqqqq/qqqqqqqq/8/8/8/8/QQQQQQQQ/QQQQQQQK w - - 0 1");
    s.add("go infinite", true);
    s.add("stop");
    // 64 kB of legal moves that go round in circles: 13,000 plies of
    // history for the repetition test of every node.
    std::string moves = "position startpos moves";
    while (moves.size() + 20 < chess::LineReader::MAX_LINE)
        moves += " g1f3 g8f6 f3g1 f6g8";
    s.add(moves);
    s.add("go depth 2", true);
    s.add("position fen 7k/8/8/8/8/8/8/K6R b - - 2147483647 2147483647 moves h8g8 h1h2 g8f8");
    s.add("go depth 2", true);
    s.text += "quit\n";

    std::istringstream in(s.text);
    std::ostringstream out;
    uci::UCIProtocol::run(in, out, false);

    int readyoks = 0, bestmoves = 0;
    for (const std::string& l : linesOf(out.str())) {
        EXPECT_TRUE(ucilines::wellFormed(l) && l.rfind("id ", 0) != 0) << l.substr(0, 200);
        readyoks += l == "readyok";
        bestmoves += l.rfind("bestmove ", 0) == 0;
    }
    EXPECT_EQ(readyoks, s.isready);
    EXPECT_EQ(bestmoves, s.searches);
}
