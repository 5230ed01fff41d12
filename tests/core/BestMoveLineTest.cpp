// The "bestmove" line as it goes out, and the move a "go" that could not be
// searched answers with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chess/board/TextIO.hpp"
#include "tests/support/LineCapture.hpp"
#include "uci/BestMoveLine.hpp"
#include "uci/UCIProtocol.hpp"

using chess::Move;
using chess::TextIO;
using uci::BestMoveLine;

namespace {

std::vector<Move> uciMoves(const std::string& text) {
    std::vector<Move> v;
    if (text.empty())
        return v;
    for (const std::string& t : uci::UCIProtocol::tokenize(text))
        v.push_back(*TextIO::uciStringToMove(t));
    return v;
}

} // namespace

TEST(BestMoveLine, TextOfEachAnswer) {
    LineCapture out;
    BestMoveLine line;
    const auto m = [](const char* t) { return TextIO::uciStringToMove(t); };
    line.write(out, m("e7e8q"), m("d1d8"));
    line.write(out, m("g1f3"));
    line.write(out, std::nullopt);
    line.write(out, m("a2a1n"), m("h7h8r")); // one buffer, reused for each line
    EXPECT_EQ(out.snapshot(), (std::vector<std::string>{"bestmove e7e8q ponder d1d8", "bestmove g1f3", "bestmove 0000",
                                                        "bestmove a2a1n ponder h7h8r"}));
}

// The moves are played while each is legal, as a search sets them up; the
// answer is the first legal move in generation order, among the searchmoves
// when there are any.
TEST(BestMoveLine, FirstLegalMoveOfThePositionAfterTheMoves) {
    struct Case {
        std::string fen;
        const char* moves;
        const char* only;
        const char* answer; // "0000": none
    };
    const Case cases[] = {
        {TextIO::startPosFEN, "", "", "a2a3"},
        {TextIO::startPosFEN, "e2e4", "", "a7a6"},
        {TextIO::startPosFEN, "e2e4 e2e4 a2a3", "", "a7a6"}, // cut at the illegal second move
        {TextIO::startPosFEN, "", "h2h4 g1f3", "g1f3"},
        {TextIO::startPosFEN, "", "e2e5 a7a6", "0000"},
        {"4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", "", "", "e1f1"}, // in check: not e1d1, e1e2 or e1f2
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "", "", "0000"},  // checkmated
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "", "", "0000"},  // stalemated
        {"8/4P1k1/8/8/8/8/1p4K1/8 b - - 0 1", "b2b1q", "e7e8n", "e7e8n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen + " moves " + c.moves + " only " + c.only);
        const auto best = BestMoveLine::firstLegal(TextIO::readFEN(c.fen), uciMoves(c.moves), uciMoves(c.only));
        EXPECT_EQ(best ? TextIO::moveToUCIString(*best) : "0000", c.answer);
        LineCapture out;
        BestMoveLine line;
        line.writeFirstLegal(out, TextIO::readFEN(c.fen), uciMoves(c.moves), uciMoves(c.only));
        EXPECT_EQ(out.snapshot(), std::vector<std::string>{std::string("bestmove ") + c.answer});
    }
}
