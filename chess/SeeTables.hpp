// SeeTables: the square walks of the exchange evaluation and the check
// test: for every square and direction the squares along the line in order
// and as a bit mask (directions 0-3 go towards higher square numbers, 4-7
// towards lower; even directions are rook lines, odd ones diagonals), the
// knight jumps of every square, and per piece the directions it attacks
// along (bit d: at any distance on direction d, bit 8 + d: only from the
// adjacent square on direction d). Built at compile time.
#pragma once

#include <cstdint>

#include "Evaluate.hpp"
#include "Piece.hpp"

namespace chess {
namespace see {

// Exchange values: the evaluation's piece values, but a king is worth more
// than everything else together, so capturing it ends an exchange.
constexpr int kV = 9900;

inline int pV() { return Evaluate::pieceValue[Piece::WPAWN]; }
inline int nV() { return Evaluate::pieceValue[Piece::WKNIGHT]; }
inline int rV() { return Evaluate::pieceValue[Piece::WROOK]; }

struct SeeValues {
    int v[Piece::nPieceTypes] = {};
    constexpr SeeValues() {
        for (int p = 0; p < Piece::nPieceTypes; p++)
            v[p] = (p == Piece::WKING || p == Piece::BKING) ? kV : Evaluate::pieceValue[p];
    }
};
inline constexpr SeeValues seeValues;

inline int seeValue(int piece) { return seeValues.v[piece]; }

// Square walks for the exchange evaluation: for every square and direction
// the squares along the line in order and as a bit mask (directions 0-3 go
// towards higher square numbers, 4-7 towards lower); the knight jumps of every square; and per piece the
// directions it attacks along (bit d: at any distance on direction d, bit
// 8 + d: only from the adjacent square on direction d).
struct SeeTables {
    int8_t ray[64][8][7] = {};
    int8_t rayLen[64][8] = {};
    uint64_t rayMask[64][8] = {};
    int8_t knight[64][8] = {};
    int8_t nKnight[64] = {};
    uint16_t attacks[Piece::nPieceTypes] = {};

    constexpr SeeTables() {
        constexpr int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
        constexpr int dy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
        constexpr int kdx[8] = {1, 2, 2, 1, -1, -2, -2, -1};
        constexpr int kdy[8] = {2, 1, -1, -2, -2, -1, 1, 2};
        for (int sq = 0; sq < 64; sq++) {
            const int x0 = sq % 8, y0 = sq / 8;
            for (int d = 0; d < 8; d++) {
                int n = 0;
                for (int x = x0 + dx[d], y = y0 + dy[d]; x >= 0 && x < 8 && y >= 0 && y < 8; x += dx[d], y += dy[d]) {
                    ray[sq][d][n++] = static_cast<int8_t>(y * 8 + x);
                    rayMask[sq][d] |= uint64_t(1) << (y * 8 + x);
                }
                rayLen[sq][d] = static_cast<int8_t>(n);
            }
            int n = 0;
            for (int k = 0; k < 8; k++) {
                const int x = x0 + kdx[k], y = y0 + kdy[k];
                if (x >= 0 && x < 8 && y >= 0 && y < 8)
                    knight[sq][n++] = static_cast<int8_t>(y * 8 + x);
            }
            nKnight[sq] = static_cast<int8_t>(n);
        }
        constexpr uint16_t orth = 0x55, diag = 0xaa;
        attacks[Piece::WKING] = attacks[Piece::BKING] = 0xff00;
        attacks[Piece::WQUEEN] = attacks[Piece::BQUEEN] = orth | diag;
        attacks[Piece::WROOK] = attacks[Piece::BROOK] = orth;
        attacks[Piece::WBISHOP] = attacks[Piece::BBISHOP] = diag;
        // A white pawn attacks the square from diagonally below it: it
        // stands in the south-west (5) or south-east (7) direction.
        attacks[Piece::WPAWN] = (1 << (8 + 5)) | (1 << (8 + 7));
        attacks[Piece::BPAWN] = (1 << (8 + 1)) | (1 << (8 + 3));
        // The same attacks as square sets around a target square, for the
        // quick test whether the other side attacks it at all.
        for (int sq = 0; sq < 64; sq++) {
            for (int k = 0; k < nKnight[sq]; k++)
                knightMask[sq] |= uint64_t(1) << knight[sq][k];
            for (int d = 0; d < 8; d++) {
                if (rayLen[sq][d] > 0) {
                    const uint64_t near = uint64_t(1) << ray[sq][d][0];
                    kingMask[sq] |= near;
                    if (d == 5 || d == 7)
                        pawnMask[0][sq] |= near;
                    if (d == 1 || d == 3)
                        pawnMask[1][sq] |= near;
                }
                for (int k = 0; k < rayLen[sq][d]; k++)
                    dirTo[sq][ray[sq][d][k]] = static_cast<int8_t>(d);
                if (d % 2 == 0)
                    orthMask[sq] |= rayMask[sq][d];
                else
                    diagMask[sq] |= rayMask[sq][d];
            }
        }
    }

    uint64_t knightMask[64] = {};
    uint64_t kingMask[64] = {};
    uint64_t pawnMask[2][64] = {}; // where a white [0] / black [1] pawn attacking the square stands
    uint64_t orthMask[64] = {};    // rook lines, all four directions
    uint64_t diagMask[64] = {};    // bishop lines
    int8_t dirTo[64][64] = {};     // direction from the first square to the second, where they share a line
};
inline constexpr SeeTables seeTb;

// Bit count for the few bits of a knight set (the build may not target a
// processor with a population count instruction).
inline int countBits(uint64_t b) {
    int n = 0;
    for (; b; b &= b - 1)
        n++;
    return n;
}

} // namespace see
} // namespace chess
