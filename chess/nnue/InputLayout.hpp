// InputLayout: which input of the network a piece sets, given the square of
// the viewing side's own king.
//
// Two layouts exist. The plain one (every network before king buckets) is
// 768 inputs a view: (own colour: 0..5, the other colour: 6..11, kinds in the
// order K Q R B N P) x 64 + square, Black's view mirrored top to bottom
// (square ^ 56). The king-bucketed one repeats those 768 inputs once per
// king bucket: the view's own king square, seen from its side, picks a
// bucket through a map of the half board, and when that king stands on files
// a-d the whole view is mirrored from the a-file to the h-file (square ^ 7),
// so that the map only needs files e-h and a position and its mirror image
// set the same inputs. Input = bucket * 768 + plain input of the (mirrored)
// square. Moves of other pieces change inputs as in the plain layout; a
// king move that changes its view's bucket or mirror side changes every
// input of that view (Accumulators refreshes it).
//
// The standard maps (by rank from the view's side, files e f g h):
//   2 buckets: rank 1 | ranks 2-8
//   4 buckets: rank 1 e-f 0, g-h 1 | rank 2: 2 | ranks 3-8: 3
//   8 buckets: rank 1 e 0, f 1, g 2, h 3 | rank 2 e-f 4, g-h 5 | rank 3: 6 |
//              ranks 4-8: 7
// The rank-1 squares hold the king almost all the middlegame, castled (g, h)
// or not (e, f); a king that has left its back rank means an ending or an
// attack, which the last buckets gather. A network file stores its map, so
// the engine reads any map of up to MAX_KING_BUCKETS buckets.
//
// Data layout: the half-board map (index rank * 4 + file - 4, ranks and
// files 0-based from the view's side), and, derived from it, per king square
// as its own side sees it (square ^ 56 for Black), the bucket and the
// mirror (0 or 7) to apply to squares. The plain layout has one bucket and
// no mirror anywhere.
#pragma once

#include <cstdint>

namespace chess {

struct InputLayout {
    static constexpr int PLAIN_INPUTS = 768;
    static constexpr int MAX_KING_BUCKETS = 8;
    // A bucket and a mirror side: the states a view's inputs can be in.
    static constexpr int MAX_CONTEXTS = 2 * MAX_KING_BUCKETS;

    int kingBuckets = 1;
    bool mirrored = false; // false: the plain layout
    uint8_t halfBoard[32] = {};
    uint8_t bucketAt[64] = {};
    uint8_t flipAt[64] = {};

    static InputLayout plain() { return InputLayout(); }
    // The king-bucketed layout with `buckets` buckets over halfBoard (every
    // entry below buckets), or false when that is no layout.
    static bool fromMap(int buckets, const uint8_t (&map)[32], InputLayout& out);
    // The standard map of 2, 4 or 8 buckets (above); false for another count.
    static bool standard(int buckets, InputLayout& out);

    int inputs() const { return kingBuckets * PLAIN_INPUTS; }

    // The plain input of piece (a Piece code, not EMPTY) on square for the
    // view of White (whiteView) or Black.
    static constexpr int plainIndex(bool whiteView, int piece, int square) {
        const bool whitePiece = piece < 7;
        const int kind = (piece - 1) % 6;
        const bool own = whitePiece == whiteView;
        return ((own ? 0 : 6) + kind) * 64 + (whiteView ? square : square ^ 56);
    }
    // The input of piece on square for a view whose own king is on kingSquare.
    int featureIndex(bool whiteView, int piece, int square, int kingSquare) const {
        const int k = whiteView ? kingSquare : kingSquare ^ 56;
        return bucketAt[k] * PLAIN_INPUTS + plainIndex(whiteView, piece, square ^ flipAt[k]);
    }
    // The state (bucket, mirror side) of a view whose king is on kingSquare,
    // 0..MAX_CONTEXTS-1: two king squares with the same context give every
    // piece the same input.
    int context(bool whiteView, int kingSquare) const {
        const int k = whiteView ? kingSquare : kingSquare ^ 56;
        return bucketAt[k] * 2 + (flipAt[k] ? 1 : 0);
    }
};

} // namespace chess
