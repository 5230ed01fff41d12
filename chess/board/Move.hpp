// Move: origin, destination, promotion piece and an ordering score.
//
// A move carries no flags: castling, en passant and promotion are recognised
// from the position it is played in. Equality and the hash code ignore the
// score, which only the search writes (higher is tried earlier).
#pragma once

#include "chess/board/Piece.hpp"

namespace chess {

class Move {
public:
    int from = 0;
    int to = 0;
    int promoteTo = Piece::EMPTY;
    int score = 0;

    constexpr Move() = default;
    constexpr Move(int from_, int to_, int promoteTo_) : from(from_), to(to_), promoteTo(promoteTo_) {}

    constexpr bool equals(const Move& o) const { return from == o.from && to == o.to && promoteTo == o.promoteTo; }
    constexpr bool operator==(const Move& o) const { return equals(o); }
    constexpr int hashCode() const { return (from * 64 + to) * 16 + promoteTo; }

    // Orders moves by score, highest first; used with a stable sort so equal
    // scores keep their generation order.
    struct SortByScore {
        static constexpr int compare(const Move& a, const Move& b) { return b.score - a.score; }
        constexpr bool operator()(const Move& a, const Move& b) const { return a.score > b.score; }
    };
};

} // namespace chess
