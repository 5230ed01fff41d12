// Bitboard: the board's geometry as square sets and square lists, one copy
// for the move generator, the evaluation, the exchange evaluation and the
// check test.
//
// A square set is a uint64_t whose bit n is square n: a1 = 0, b1 = 1, ...,
// h1 = 7, a2 = 8, ..., h8 = 63 (file sq & 7, rank sq >> 3), as in Position.
// Lines run in eight directions numbered by Direction: the rook lines E, N,
// W, S, then the diagonals NE, NW, SW, SE. The move generator emits a
// slider's moves in that order and knight jumps and king steps in the orders
// below, so these numberings are part of the move order. The compass order
// (E, NE, N, NW, W, SW, S, SE) is the king's step order and the exchange
// evaluation's order of preference between equal attackers, so it is part
// of the exchange values too. E, N, NE and NW run towards higher squares,
// the others towards lower ones: the nearest piece on a line is the lowest
// set bit of the line's occupancy in the first four and the highest in the
// others.
//
// The tables are one object built by the compiler and read in place, plain
// arrays indexed by square first: per square and direction the squares of
// the ray from it to the edge, nearest first (int8, with their count) and
// the same ray as a set; per square its rook lines and bishop lines as sets,
// its knight targets and king targets (int8 in generation order, count, set)
// and where a pawn of each colour attacking it stands; per pair of squares
// the direction from the first to the second. The slider attack sets come
// from small per-line tables (see rookAttacks). The bit scans assume a
// non-empty set; popCount is the compiler's builtin, which becomes one
// instruction in code built for processors that have it (the evaluation is,
// see Evaluate.cpp) and a library call elsewhere, where fewBitsCount, one
// step per set bit, is quicker on sets of a few squares.
#pragma once

#include <cstdint>

namespace chess {

class Bitboard {
public:
    enum Direction { EAST, NORTH, WEST, SOUTH, NORTH_EAST, NORTH_WEST, SOUTH_WEST, SOUTH_EAST };
    static constexpr int dx[8] = {1, 0, -1, 0, 1, -1, -1, 1};
    static constexpr int dy[8] = {0, 1, 0, -1, 1, 1, -1, -1};
    // Knight jumps in generation order; the compass order, in which the king
    // steps.
    static constexpr int knightDx[8] = {2, 1, -1, -2, -2, -1, 1, 2};
    static constexpr int knightDy[8] = {1, 2, 2, 1, -1, -2, -2, -1};
    static constexpr Direction compass[8] = {EAST, NORTH_EAST, NORTH, NORTH_WEST, WEST, SOUTH_WEST, SOUTH, SOUTH_EAST};

    static constexpr uint64_t fileA = 0x0101010101010101ULL;
    static constexpr uint64_t fileB = fileA << 1, fileC = fileA << 2, fileD = fileA << 3;
    static constexpr uint64_t fileE = fileA << 4, fileF = fileA << 5, fileG = fileA << 6, fileH = fileA << 7;
    static constexpr uint64_t rank1 = 0xFFULL;
    static constexpr uint64_t rank2 = rank1 << 8, rank3 = rank1 << 16, rank4 = rank1 << 24;
    static constexpr uint64_t rank5 = rank1 << 32, rank6 = rank1 << 40, rank7 = rank1 << 48, rank8 = rank1 << 56;
    static constexpr uint64_t darkSquares = 0xAA55AA55AA55AA55ULL; // a1 is dark

    static constexpr uint64_t bit(int sq) { return uint64_t(1) << sq; }
    static constexpr int lsb(uint64_t b) { return __builtin_ctzll(b); }
    static constexpr int msb(uint64_t b) { return 63 ^ __builtin_clzll(b); }
    static constexpr int popCount(uint64_t b) { return __builtin_popcountll(b); }
    static constexpr int fewBitsCount(uint64_t b) {
        int n = 0;
        for (; b; b &= b - 1)
            n++;
        return n;
    }

    static constexpr bool isRookLine(int d) { return d < NORTH_EAST; }
    // E, N, NE, NW: bits 0, 1, 4 and 5.
    static constexpr bool towardsHigher(int d) { return (0x33u >> d) & 1; }
    // The first occupied square along direction d, given the occupied
    // squares of one ray in that direction.
    static constexpr int nearest(uint64_t lineOccupancy, int d) {
        return towardsHigher(d) ? lsb(lineOccupancy) : msb(lineOccupancy);
    }

    // The squares from sq (exclusive) to the edge in direction d, nearest
    // first; their number; the same squares as a set. And the union of the
    // rook directions' sets, of the bishop directions' sets.
    static constexpr const int8_t* ray(int sq, int d);
    static constexpr int rayLength(int sq, int d);
    static constexpr uint64_t rayMask(int sq, int d);
    static constexpr uint64_t orthogonalLines(int sq);
    static constexpr uint64_t diagonalLines(int sq);
    // The direction from `from` to `to` when they share a line, else -1.
    static constexpr int dirTo(int from, int to);

    // Knight and king targets of sq in generation order, their number, as a set.
    static constexpr const int8_t* knightTargets(int sq);
    static constexpr int knightCount(int sq);
    static constexpr uint64_t knightMask(int sq);
    static constexpr const int8_t* kingTargets(int sq);
    static constexpr int kingCount(int sq);
    static constexpr uint64_t kingMask(int sq);
    // Where a white (colour 0) or black (1) pawn attacking sq stands.
    static constexpr uint64_t pawnFrom(int colour, int sq);

    // The squares a rook / bishop on sq attacks with the squares occ
    // occupied: each line up to and including its first occupied square.
    // A rank is read as it stands. A file, or a diagonal, is gathered into
    // one byte by a multiply whose partial products never overlap (each file
    // holds one square of the line), looked up, and spread back the same way.
    static constexpr uint64_t rookAttacks(int sq, uint64_t occ);
    static constexpr uint64_t bishopAttacks(int sq, uint64_t occ);

private:
    // Rank k's bit (square 8k of file a) goes to bit 57 + k of the product.
    static constexpr uint64_t fileGather =
        (1ULL << 50) | (1ULL << 43) | (1ULL << 36) | (1ULL << 29) | (1ULL << 22) | (1ULL << 15);

    // A line holding one square per file: any square of file f goes to bit
    // 57 + f of the product with fileB.
    static constexpr uint64_t lineByFile(int sq, uint64_t occ, uint64_t line);

    struct Tables {
        int8_t ray[64][8][7] = {};
        int8_t rayLength[64][8] = {};
        uint64_t rayMask[64][8] = {};
        uint64_t orthogonal[64] = {}, diagonal[64] = {};
        int8_t dirTo[64][64] = {};
        int8_t knight[64][8] = {};
        int8_t knightCount[64] = {};
        uint64_t knightMask[64] = {};
        int8_t king[64][8] = {};
        int8_t kingCount[64] = {};
        uint64_t kingMask[64] = {};
        uint64_t pawnFrom[2][64] = {};
        // lineAttacks[i][occ6]: the places (bit k = place k) a slider on
        // place i of an eight-square line attacks when the six inner places
        // hold occ6 (bit k - 1 = place k); the end places block nothing
        // beyond them. fileAttacks: the same on file a for a slider on rank
        // i. The diagonals through a square include the square.
        uint8_t lineAttacks[8][64] = {};
        uint64_t fileAttacks[8][64] = {};
        uint64_t diagonalLine[64] = {}, antiDiagonalLine[64] = {};

        constexpr Tables() {
            for (int sq = 0; sq < 64; sq++) {
                const int x0 = sq & 7, y0 = sq >> 3;
                for (int sq2 = 0; sq2 < 64; sq2++)
                    dirTo[sq][sq2] = -1;
                for (int d = 0; d < 8; d++) {
                    int n = 0;
                    for (int x = x0 + dx[d], y = y0 + dy[d]; onBoard(x, y); x += dx[d], y += dy[d]) {
                        const int to = y * 8 + x;
                        ray[sq][d][n++] = static_cast<int8_t>(to);
                        rayMask[sq][d] |= bit(to);
                        dirTo[sq][to] = static_cast<int8_t>(d);
                    }
                    rayLength[sq][d] = static_cast<int8_t>(n);
                    (d < 4 ? orthogonal : diagonal)[sq] |= rayMask[sq][d];
                }
                for (int i = 0; i < 8; i++) {
                    int x = x0 + knightDx[i], y = y0 + knightDy[i];
                    if (onBoard(x, y)) {
                        knight[sq][knightCount[sq]++] = static_cast<int8_t>(y * 8 + x);
                        knightMask[sq] |= bit(y * 8 + x);
                    }
                    x = x0 + dx[compass[i]];
                    y = y0 + dy[compass[i]];
                    if (onBoard(x, y)) {
                        king[sq][kingCount[sq]++] = static_cast<int8_t>(y * 8 + x);
                        kingMask[sq] |= bit(y * 8 + x);
                    }
                }
                // A white pawn attacks from one rank below, a black one from
                // one rank above.
                for (int side = -1; side <= 1; side += 2) {
                    if (onBoard(x0 + side, y0 - 1))
                        pawnFrom[0][sq] |= bit(sq - 8 + side);
                    if (onBoard(x0 + side, y0 + 1))
                        pawnFrom[1][sq] |= bit(sq + 8 + side);
                }
                diagonalLine[sq] = bit(sq) | rayMask[sq][NORTH_EAST] | rayMask[sq][SOUTH_WEST];
                antiDiagonalLine[sq] = bit(sq) | rayMask[sq][NORTH_WEST] | rayMask[sq][SOUTH_EAST];
            }
            for (int i = 0; i < 8; i++)
                for (int o = 0; o < 64; o++) {
                    const int occ8 = o << 1;
                    int a = 0;
                    for (int k = i + 1; k < 8; k++) {
                        a |= 1 << k;
                        if (occ8 & (1 << k))
                            break;
                    }
                    for (int k = i - 1; k >= 0; k--) {
                        a |= 1 << k;
                        if (occ8 & (1 << k))
                            break;
                    }
                    lineAttacks[i][o] = static_cast<uint8_t>(a);
                    for (int k = 0; k < 8; k++)
                        if (a & (1 << k))
                            fileAttacks[i][o] |= bit(8 * k);
                }
        }
        static constexpr bool onBoard(int x, int y) { return x >= 0 && x < 8 && y >= 0 && y < 8; }
    };
    static const Tables tables;
};

inline constexpr Bitboard::Tables Bitboard::tables{};

// The table readers are defined once the tables are, so that they can be
// evaluated at compile time.
constexpr const int8_t* Bitboard::ray(int sq, int d) { return tables.ray[sq][d]; }
constexpr int Bitboard::rayLength(int sq, int d) { return tables.rayLength[sq][d]; }
constexpr uint64_t Bitboard::rayMask(int sq, int d) { return tables.rayMask[sq][d]; }
constexpr uint64_t Bitboard::orthogonalLines(int sq) { return tables.orthogonal[sq]; }
constexpr uint64_t Bitboard::diagonalLines(int sq) { return tables.diagonal[sq]; }
constexpr int Bitboard::dirTo(int from, int to) { return tables.dirTo[from][to]; }
constexpr const int8_t* Bitboard::knightTargets(int sq) { return tables.knight[sq]; }
constexpr int Bitboard::knightCount(int sq) { return tables.knightCount[sq]; }
constexpr uint64_t Bitboard::knightMask(int sq) { return tables.knightMask[sq]; }
constexpr const int8_t* Bitboard::kingTargets(int sq) { return tables.king[sq]; }
constexpr int Bitboard::kingCount(int sq) { return tables.kingCount[sq]; }
constexpr uint64_t Bitboard::kingMask(int sq) { return tables.kingMask[sq]; }
constexpr uint64_t Bitboard::pawnFrom(int colour, int sq) { return tables.pawnFrom[colour][sq]; }

constexpr uint64_t Bitboard::lineByFile(int sq, uint64_t occ, uint64_t line) {
    const int idx = static_cast<int>(((occ & line) * fileB) >> 58);
    return (tables.lineAttacks[sq & 7][idx] * fileA) & line;
}

constexpr uint64_t Bitboard::rookAttacks(int sq, uint64_t occ) {
    const int x = sq & 7, y = sq >> 3;
    const uint64_t rank = uint64_t(tables.lineAttacks[x][(occ >> (8 * y + 1)) & 63]) << (8 * y);
    const int idx = static_cast<int>((((occ >> x) & fileA) * fileGather) >> 58);
    return rank | (tables.fileAttacks[y][idx] << x);
}

constexpr uint64_t Bitboard::bishopAttacks(int sq, uint64_t occ) {
    return lineByFile(sq, occ, tables.diagonalLine[sq]) | lineByFile(sq, occ, tables.antiDiagonalLine[sq]);
}

} // namespace chess
