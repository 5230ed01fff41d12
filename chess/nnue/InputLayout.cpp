/*
 * Builds the per-square bucket and mirror tables of a king-bucketed layout from a 32-entry
 * half-board map, either the caller's or one of the three held here.
 */
#include "chess/nnue/InputLayout.hpp"

namespace chess {

namespace {

// Rows are ranks 1..8 from the view's side, columns files e f g h.
constexpr uint8_t MAP2[32] = {
    0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
};
constexpr uint8_t MAP4[32] = {
    0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
};
constexpr uint8_t MAP8[32] = {
    0, 1, 2, 3, 4, 4, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
};

} // namespace

bool InputLayout::fromMap(int buckets, const uint8_t (&map)[32], InputLayout& out) {
    if (buckets < 1 || buckets > MAX_KING_BUCKETS)
        return false;
    for (const uint8_t b : map)
        if (b >= buckets)
            return false;
    InputLayout l;
    l.kingBuckets = buckets;
    l.mirrored = true;
    for (int i = 0; i < 32; i++)
        l.halfBoard[i] = map[i];
    for (int sq = 0; sq < 64; sq++) {
        const int file = sq % 8, rank = sq / 8;
        const bool flip = file < 4;
        l.flipAt[sq] = flip ? 7 : 0;
        // A king on b1 (square 1) is mirrored to file 6, so it reads map[0 * 4 + 6 - 4] = map[2],
        // which is bucket 2 in MAP8.
        l.bucketAt[sq] = map[rank * 4 + (flip ? 7 - file : file) - 4];
    }
    // Written only once the checks have passed, so a refused map leaves out unchanged.
    out = l;
    return true;
}

bool InputLayout::standard(int buckets, InputLayout& out) {
    switch (buckets) {
    case 2: return fromMap(2, MAP2, out);
    case 4: return fromMap(4, MAP4, out);
    case 8: return fromMap(8, MAP8, out);
    default: return false;
    }
}

} // namespace chess
