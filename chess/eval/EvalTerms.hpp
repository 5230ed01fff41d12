// EvalTerms: the evaluation of one position taken apart, for display.
//
// Runs the terms of Evaluate in the order evalPos adds them and keeps each
// term's value, White minus Black, so that the rows add up to exactly what
// evalPos returns. Where a term is a sum of one part per side (material,
// piece-square, castle, pawns, rooks, king safety, the bishops' mobility and
// pair) the two parts are worked out here as well; the terms that weigh
// both sides at once (trade, the opposite-coloured bishops' reduction,
// endgame) have a total only. Meant for the "eval" command: slow, and apart
// from evalPos, which it does not touch.
#pragma once

#include <string>
#include <vector>

#include "chess/board/Position.hpp"

namespace chess {

class EvalTerms {
public:
    struct Term {
        const char* name;
        bool perSide; // white and black are meaningful
        int white = 0, black = 0;
        int total = 0; // White minus Black; white - black when perSide
    };

    explicit EvalTerms(const Position& pos);

    const std::vector<Term>& terms() const { return rows; }
    // The sum of the terms: the score from White's point of view.
    int whiteScore() const { return score; }
    // The score for the side to move, as evalPos gives it.
    int sideToMoveScore() const { return whiteMove ? score : -score; }

    // The table "eval" prints, one text per line, scores in pawns.
    std::vector<std::string> lines() const;

private:
    std::vector<Term> rows;
    int score = 0;
    bool whiteMove = true;
};

} // namespace chess
