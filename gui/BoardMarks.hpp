// BoardMarks: the arrows and marked squares an analyst draws on a position,
// as the PGN commands [%cal] and [%csl] keep them.
//
// Two lists of chess::GameTree::Mark in the order drawn: arrows (from !=
// to) and squares (from == to). Drawing a mark that is there in the same
// colour takes it away; in another colour it changes its colour (keeping
// its place); otherwise it is added at the end. The colour of a mark drawn
// on the board comes from the keys held: none green, Shift red, Ctrl
// yellow, Alt blue (Shift wins over the others, then Ctrl). Plain values,
// no Qt beyond the modifier flags.
#pragma once

#include <Qt>

#include <vector>

#include "chess/game/GameTree.hpp"

namespace gui {

struct BoardMarks {
    using Mark = chess::GameTree::Mark;

    std::vector<Mark> arrows;
    std::vector<Mark> squares;

    // Draws m (an arrow or, from == to, a square) as described above.
    void toggle(const Mark& m);
    bool empty() const { return arrows.empty() && squares.empty(); }
    bool operator==(const BoardMarks&) const = default;

    static char colourFor(Qt::KeyboardModifiers modifiers);
};

} // namespace gui
