// The "eval" breakdown: its rows must add up to evalPos exactly, and where a
// row is split by side, White's part minus Black's must be the term that
// evalPos adds, on every kind of position.
#include <gtest/gtest.h>

#include <string>

#include "../support/TestPositions.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/eval/EvalTerms.hpp"
#include "chess/eval/Evaluate.hpp"

using namespace chess;

namespace {

const EvalTerms::Term& row(const EvalTerms& t, const std::string& name) {
    for (const EvalTerms::Term& r : t.terms())
        if (name == r.name)
            return r;
    throw std::logic_error("no row " + name);
}

} // namespace

TEST(EvalTerms, RowsAddUpToEvalPosAndSidesToTheirTerm) {
    std::vector<Position> positions = TestPositions::fromGames(7, 40, 160);
    const std::vector<Position> crowded = TestPositions::crowded(11, 2000);
    positions.insert(positions.end(), crowded.begin(), crowded.end());
    Evaluate e;
    int opposite = 0;
    for (const Position& pos : positions) {
        const EvalTerms t(pos);
        ASSERT_EQ(t.sideToMoveScore(), e.evalPos(pos)) << TextIO::toFEN(pos);
        int sum = 0;
        for (const EvalTerms::Term& r : t.terms()) {
            sum += r.total;
            if (r.perSide) {
                ASSERT_EQ(r.white - r.black, r.total) << r.name << " in " << TextIO::toFEN(pos);
            }
        }
        ASSERT_EQ(sum, t.whiteScore());
        // The fast terms, White minus Black, against the split rows.
        e.computeMaterial(pos);
        ASSERT_EQ(row(t, "piece-square").total, e.pieceSquareEval(pos)) << TextIO::toFEN(pos);
        ASSERT_EQ(row(t, "pawns").total, e.computePawnStructure(pos)) << TextIO::toFEN(pos);
        ASSERT_EQ(row(t, "castle").total, e.castleBonus(pos)) << TextIO::toFEN(pos);
        ASSERT_EQ(row(t, "rooks").total, e.rookBonus(pos)) << TextIO::toFEN(pos);
        ASSERT_EQ(row(t, "king safety").total, e.kingSafety(pos)) << TextIO::toFEN(pos);
        for (const EvalTerms::Term& r : t.terms())
            opposite += std::string(r.name) == "opposite bishops";
    }
    EXPECT_GT(opposite, 0); // the reduction's row was exercised
}

TEST(EvalTerms, PrintedTable) {
    // After 1.e4: White's pawn counts on e4, Black's king side pawns still
    // shelter; both may castle. Pinned down by hand from the tables.
    const EvalTerms t(TextIO::readFEN("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"));
    const std::vector<std::string> lines = t.lines();
    ASSERT_GE(lines.size(), 11u);
    EXPECT_EQ(lines[0], "            Term |    White |    Black |    Total");
    EXPECT_EQ(lines[1], "        material |    48.00 |    48.00 |     0.00");
    EXPECT_EQ(lines[3], "           trade |     ---- |     ---- |     0.00");
    EXPECT_EQ(lines.back().rfind("Total: ", 0), 0u);
    EXPECT_EQ(row(t, "material").white, 4800);
}
