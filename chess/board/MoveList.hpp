// MoveList: an ordered list of moves held by value in a fixed array.
//
// The capacity is a hard upper bound on the pseudo-legal moves of any board,
// legal or not: a square can be reached from at most 16 origins (the first
// piece on each of 8 lines plus 8 knight jumps), so 64 * 16 pairs plus the
// three extra promotion choices of at most 24 pawn moves. Lists never grow and
// never allocate; MoveGen recycles whole lists through its pool.
#pragma once

#include <algorithm>
#include <new>

#include "chess/board/Move.hpp"

namespace chess {

class MoveList {
public:
    static constexpr int MAX_MOVES = 64 * 16 + 24 * 3;

    int size = 0;

    MoveList() {}
    MoveList(const MoveList& o) : size(o.size) { std::copy(o.m, o.m + o.size, m); }
    MoveList& operator=(const MoveList& o) {
        size = o.size;
        std::copy(o.m, o.m + o.size, m);
        return *this;
    }

    void add(int from, int to, int promoteTo) { new (&m[size++]) Move(from, to, promoteTo); }
    void add(const Move& move) { new (&m[size++]) Move(move); }
    void clear() { size = 0; }
    bool empty() const { return size == 0; }

    Move& operator[](int i) { return m[i]; }
    const Move& operator[](int i) const { return m[i]; }
    Move* begin() { return m; }
    Move* end() { return m + size; }
    const Move* begin() const { return m; }
    const Move* end() const { return m + size; }

    bool contains(const Move& move) const {
        for (int i = 0; i < size; i++)
            if (m[i] == move)
                return true;
        return false;
    }
    // Stable sort by score, highest first (Move::SortByScore).
    void sortByScore() { std::stable_sort(m, m + size, Move::SortByScore()); }

private:
    // Raw storage: only the first `size` entries are ever constructed, so a
    // fresh list costs nothing however large its capacity.
    union {
        Move m[MAX_MOVES];
    };
};

} // namespace chess
