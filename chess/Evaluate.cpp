/*
 * Scores a position statically, positive when the side to move stands better. evalPos drives it:
 * computeMaterial scans the board into piece lists and material totals, pieceSquareEval adds the
 * square tables and records pawn counts and rearmost pawns per file, and later terms read those
 * shared fields. The order is therefore binding: totals first, then the pawn fields, then the
 * pawn, rook and king terms. Terms are computed from White's view.
 */
#include "Evaluate.hpp"

namespace chess {

// Tables as a board diagram reads: first row rank 8, last row rank 1.
const int Evaluate::kt1[64] = {
    -22, -35, -40, -40, -40, -40, -35, -22,
    -22, -35, -40, -40, -40, -40, -35, -22,
    -25, -35, -40, -45, -45, -40, -35, -25,
    -15, -30, -35, -40, -40, -35, -30, -15,
    -10, -15, -20, -25, -25, -20, -15, -10,
      8,   6,  -5, -15, -15,  -5,   6,   8,
     16,  14,  12,   7,   7,  12,  14,  16,
     24,  24,  14,  10,  10,  14,  24,  24,
};

// Used when the enemy has little besides pawns: the centre is worth 48 and the corners 0, the
// reverse of kt1, which keeps the king at home.
const int Evaluate::kt2[64] = {
     0,  8, 16, 24, 24, 16,  8,  0,
     8, 16, 24, 32, 32, 24, 16,  8,
    16, 24, 32, 40, 40, 32, 24, 16,
    24, 32, 40, 48, 48, 40, 32, 24,
    24, 32, 40, 48, 48, 40, 32, 24,
    16, 24, 32, 40, 40, 32, 24, 16,
     8, 16, 24, 32, 32, 24, 16,  8,
     0,  8, 16, 24, 24, 16,  8,  0,
};

// pieceSquareEval halves these entries: a white pawn going from e2 to e4 moves from -2 to 32, a
// gain of 17 points in the score. The outer rows are zero because no pawn stands on those ranks.
const int Evaluate::pt1[64] = {
      0,  0,  0,  0,  0,  0,  0,   0,
     16, 32, 48, 64, 64, 48, 32,  16,
      6, 24, 40, 56, 56, 40, 24,   6,
    -10,  8, 20, 40, 40, 20,  8, -10,
    -12,  8, 10, 32, 32, 10,  8, -12,
    -12,  8,  4, 10, 10,  4,  8, -12,
    -12,  8,  8, -2, -2,  8,  8, -12,
      0,  0,  0,  0,  0,  0,  0,   0,
};

const int Evaluate::pt2[64] = {
      0,  0,  0,  0,  0,  0,  0,   0,
     50, 80, 80, 80, 80, 80, 80,  50,
     34, 64, 64, 64, 64, 64, 64,  34,
     10, 48, 48, 48, 48, 48, 48,  10,
    -18, 22, 22, 22, 22, 22, 22, -18,
    -34,  6,  6,  6,  6,  6,  6, -34,
    -40,  0,  0,  0,  0,  0,  0, -40,
      0,  0,  0,  0,  0,  0,  0,   0,
};

const int Evaluate::nt1[64] = {
    -50, -40, -30, -20, -20, -30, -40, -50,
    -40, -30, -10,   0,   0, -10, -30, -40,
    -20,   5,  10,  15,  15,  10,   5, -20,
    -15,   0,  10,  20,  20,  10,   0, -15,
    -15,   0,   5,  20,  20,   5,   0, -15,
    -20, -10,   0,   5,   5,   0, -10, -20,
    -40, -30, -10,   0,   0, -10, -30, -40,
    -50, -40, -30, -20, -20, -30, -40, -50,
};

const int Evaluate::nt2[64] = {
    -50, -40, -30, -20, -20, -30, -40, -50,
    -40, -30, -10,  -5,  -5, -10, -30, -40,
    -30, -10,   0,  10,  10,   0, -10, -30,
    -20,  -5,  10,  20,  20,  10,  -5, -20,
    -20,  -5,  10,  20,  20,  10,  -5, -20,
    -30, -10,   0,  10,  10,   0, -10, -30,
    -40, -30, -10,  -5,  -5, -10, -30, -40,
    -50, -40, -30, -20, -20, -30, -40, -50,
};

const int Evaluate::bt1[64] = {
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 8, 4, 4, 4, 4, 8, 0,
    0, 4, 8, 8, 8, 8, 4, 0,
    0, 4, 8, 8, 8, 8, 4, 0,
    0, 4, 8, 8, 8, 8, 4, 0,
    0, 4, 8, 8, 8, 8, 4, 0,
    0, 8, 4, 4, 4, 4, 8, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
};

const int Evaluate::qt1[64] = {
    -10, -5, 0, 0, 0, 0, -5, -10,
     -5,  0, 5, 5, 5, 5,  0,  -5,
      0,  5, 5, 6, 6, 5,  5,   0,
      0,  5, 6, 6, 6, 6,  5,   0,
      0,  5, 6, 6, 6, 6,  5,   0,
      0,  5, 5, 6, 6, 5,  5,   0,
     -5,  0, 5, 5, 5, 5,  0,  -5,
    -10, -5, 0, 0, 0, 0, -5, -10,
};

// The seventh rank pays most, and the result is scaled by the enemy pawns left. castleBonus also
// reads this table, for the rook going from h1 to f1 (0 to 5).
const int Evaluate::rt1[64] = {
     0,  1,  2,  2,  2,  2,  1,  0,
    10, 15, 15, 15, 15, 15, 15, 10,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
    -1,  0,  0,  0,  0,  0,  0, -1,
    -2,  0,  0,  0,  0,  0,  0, -2,
    -3,  2,  5,  5,  5,  5,  2, -3,
     0,  3,  5,  5,  5,  5,  3,  0,
};

// Steps along ranks and files to the nearer of a8 and h1, the light corners: 0 there, 7 on the
// a1-h8 diagonal. endGameEval mirrors the file for dark corners.
const int Evaluate::distToH1A8[64] = {
    0, 1, 2, 3, 4, 5, 6, 7,
    1, 2, 3, 4, 5, 6, 7, 6,
    2, 3, 4, 5, 6, 7, 6, 5,
    3, 4, 5, 6, 7, 6, 5, 4,
    4, 5, 6, 7, 6, 5, 4, 3,
    5, 6, 7, 6, 5, 4, 3, 2,
    6, 7, 6, 5, 4, 3, 2, 1,
    7, 6, 5, 4, 3, 2, 1, 0,
};

namespace {

constexpr int qV = Evaluate::pieceValue[Piece::WQUEEN];
constexpr int rV = Evaluate::pieceValue[Piece::WROOK];
constexpr int bV = Evaluate::pieceValue[Piece::WBISHOP];
constexpr int nV = Evaluate::pieceValue[Piece::WKNIGHT];
constexpr int pV = Evaluate::pieceValue[Piece::WPAWN];

// Non-pawn material bounds of the game phase.
constexpr int kingHigh = qV + 2 * bV + 2 * rV;                  // kt1 / pt1 at and above
constexpr int knightLow = nV + 8 * pV;                          // nt2 at and below
constexpr int knightHigh = qV + bV + 2 * rV + nV + 6 * pV;      // nt1 at and above
constexpr int tradeTop = qV + 2 * rV + 2 * bV + 2 * nV;
constexpr int passedDouble = qV + rV;
constexpr int kingSafetyMin = bV + rV;
constexpr int kingSafetyFull = qV + 2 * (nV + bV + rV);
constexpr int oppBishopLow = 2 * bV;
constexpr int oppBishopHigh = 2 * (qV + rV + bV);

// A white piece reads its own square of a diagram-ordered table, a black one
// the square mirrored top to bottom.
constexpr int wIdx(int sq) { return sq ^ 56; }

// Rank and file parity agree on dark squares: a1 (0) gives 0 and is dark, h1 (7) gives 1 and is
// light.
constexpr bool darkSq(int sq) { return ((sq ^ (sq >> 3)) & 1) == 0; }

// Board steps: the rook directions first, then the bishop directions.
constexpr int dirDx[8] = {0, 0, 1, -1, 1, -1, 1, -1};
// Each dirStep is dx + 8 * dy, so the three tables must change together. This numbering differs
// from CheckTest, where even numbers mean ranks and files.
constexpr int dirDy[8] = {1, -1, 0, 0, 1, 1, -1, -1};
constexpr int dirStep[8] = {8, -8, 1, -1, 9, 7, -7, -9};

// rayLen[sq][d]: number of steps from sq in direction d before the edge.
struct RayTable {
    int8_t len[64][8];
    constexpr RayTable() : len() {
        for (int sq = 0; sq < 64; sq++)
            for (int d = 0; d < 8; d++) {
                int x = sq & 7, y = sq >> 3, n = 0;
                while (true) {
                    x += dirDx[d];
                    y += dirDy[d];
                    if (x < 0 || x > 7 || y < 0 || y > 7)
                        break;
                    n++;
                }
                len[sq][d] = static_cast<int8_t>(n);
            }
    }
};
constexpr RayTable rays;

// An occupied square ends a line; it counts when it holds an enemy piece.
template <bool white>
inline int slide(const int* board, int sq, int d) {
    // The table's step count keeps the walk on the board without an edge test. A white rook on a1
    // with an enemy on a4 counts 3 upwards; with its own pawn on a2 it counts 0.
    const int step = dirStep[d];
    int n = rays.len[sq][d];
    int cnt = 0;
    while (n-- > 0) {
        sq += step;
        const int p = board[sq];
        if (p != Piece::EMPTY)
            return cnt + (white ? p >= Piece::BKING : p < Piece::BKING);
        cnt++;
    }
    return cnt;
}

template <bool white>
inline int rookMob(const int* board, int sq) {
    return slide<white>(board, sq, 0) + slide<white>(board, sq, 1) + slide<white>(board, sq, 2) +
           slide<white>(board, sq, 3);
}

template <bool white>
inline int bishopMob(const int* board, int sq) {
    return slide<white>(board, sq, 4) + slide<white>(board, sq, 5) + slide<white>(board, sq, 6) +
           slide<white>(board, sq, 7);
}

} // namespace

// Visits the squares of one piece kind, in board order, as *q.
#define FOR_EACH(piece) for (const uint8_t *q = pieceSq[piece], *qEnd = q + pieceCnt[piece]; q != qEnd; ++q)

Evaluate::Evaluate() : wMtrl(0), bMtrl(0), wMtrlPawns(0), bMtrlPawns(0) {
    // Files without pawns get 7 for White and 0 for Black, values the passed-pawn tests read as no
    // pawn in the way.
    for (int x = 0; x < 8; x++) {
        nPawns[0][x] = nPawns[1][x] = 0;
        firstPawn[0][x] = 7;
        firstPawn[1][x] = 0;
    }
    for (int& c : pieceCnt)
        c = 0;
}

int Evaluate::rookMobility(const Position& pos, bool white, int x, int y) {
    const int sq = Position::getSquare(x, y);
    return white ? rookMob<true>(pos.squares, sq) : rookMob<false>(pos.squares, sq);
}

int Evaluate::bishopMobility(const Position& pos, bool white, int x, int y) {
    const int sq = Position::getSquare(x, y);
    return white ? bishopMob<true>(pos.squares, sq) : bishopMob<false>(pos.squares, sq);
}

// Counts like slide, but with an edge test on each square. dx and dy must not both be zero, or the
// edge is never reached.
int Evaluate::dirMobility(const Position& pos, bool white, int x, int y, int dx, int dy) {
    int cnt = 0;
    while (true) {
        x += dx;
        y += dy;
        if (x < 0 || x > 7 || y < 0 || y > 7)
            return cnt;
        const int p = pos.squares[Position::getSquare(x, y)];
        if (p != Piece::EMPTY)
            return cnt + (Piece::isWhite(p) != white ? 1 : 0);
        cnt++;
    }
}

// Fills the piece lists, then sums material from the counts; p and p + 6 are the same piece in
// white and black. endGameEval compares a bare king's non-pawn material with 0, so a king's
// pieceValue must stay 0.
void Evaluate::computeMaterial(const Position& pos) {
    for (int& c : pieceCnt)
        c = 0;
    const int* board = pos.squares;
    for (int sq = 0; sq < 64; sq++) {
        const int p = board[sq];
        if (p != Piece::EMPTY)
            pieceSq[p][pieceCnt[p]++] = static_cast<uint8_t>(sq);
    }
    int w = 0, b = 0;
    for (int p = Piece::WKING; p <= Piece::WPAWN; p++) {
        w += pieceCnt[p] * pieceValue[p];
        b += pieceCnt[p + 6] * pieceValue[p + 6];
    }
    wMtrl = w;
    bMtrl = b;
    wMtrlPawns = pieceCnt[Piece::WPAWN] * pV;
    bMtrlPawns = pieceCnt[Piece::BPAWN] * pV;
}

// Needs the totals from computeMaterial. The enemy's material sets the phase: for a king, kt2
// counts when the enemy has at most rV beyond pawns, kt1 from kingHigh up, and a blend in between.
int Evaluate::pieceSquareEval(const Position& pos) {
    for (int x = 0; x < 8; x++) {
        nPawns[0][x] = nPawns[1][x] = 0;
        firstPawn[0][x] = 7;
        firstPawn[1][x] = 0;
    }
    const int* board = pos.squares;
    const int wNP = wMtrl - wMtrlPawns;
    const int bNP = bMtrl - bMtrlPawns;
    int score = 0;

    FOR_EACH(Piece::WKING) {
        const int i = wIdx(*q);
        score += interpolate(bNP, rV, kt2[i], kingHigh, kt1[i]);
    }
    FOR_EACH(Piece::BKING) {
        const int i = *q;
        score -= interpolate(wNP, rV, kt2[i], kingHigh, kt1[i]);
    }
    FOR_EACH(Piece::WPAWN) {
        const int sq = *q, i = wIdx(sq), x = sq & 7, y = sq >> 3;
        score += interpolate(bNP, bV, pt2[i], kingHigh, pt1[i]) / 2;
        nPawns[0][x]++;
        // Keeps White's rearmost pawn on the file, as the black loop does with the highest rank:
        // that pawn decides whether an enemy pawn can get past.
        if (y < firstPawn[0][x])
            firstPawn[0][x] = y;
    }
    FOR_EACH(Piece::BPAWN) {
        const int sq = *q, i = sq, x = sq & 7, y = sq >> 3;
        score -= interpolate(wNP, bV, pt2[i], kingHigh, pt1[i]) / 2;
        nPawns[1][x]++;
        if (y > firstPawn[1][x])
            firstPawn[1][x] = y;
    }
    FOR_EACH(Piece::WKNIGHT) {
        const int i = wIdx(*q);
        score += interpolate(bMtrl, knightLow, nt2[i], knightHigh, nt1[i]);
    }
    FOR_EACH(Piece::BKNIGHT) {
        const int i = *q;
        score -= interpolate(wMtrl, knightLow, nt2[i], knightHigh, nt1[i]);
    }
    FOR_EACH(Piece::WBISHOP)
        score += bt1[wIdx(*q)];
    FOR_EACH(Piece::BBISHOP)
        score -= bt1[*q];
    FOR_EACH(Piece::WQUEEN) {
        const int sq = *q;
        score += qt1[wIdx(sq)] + rookMob<true>(board, sq) + bishopMob<true>(board, sq);
    }
    FOR_EACH(Piece::BQUEEN) {
        const int sq = *q;
        score -= qt1[sq] + rookMob<false>(board, sq) + bishopMob<false>(board, sq);
    }
    // A rook's square matters in proportion to the enemy pawns left, up to six.
    const int bPawnsFactor = pieceCnt[Piece::BPAWN] < 6 ? pieceCnt[Piece::BPAWN] : 6;
    const int wPawnsFactor = pieceCnt[Piece::WPAWN] < 6 ? pieceCnt[Piece::WPAWN] : 6;
    // With 15 in the table, a white rook on d7 gets 15 against six black pawns or more, 10 against
    // four and 0 against none.
    FOR_EACH(Piece::WROOK)
        score += rt1[wIdx(*q)] * bPawnsFactor / 6;
    FOR_EACH(Piece::BROOK)
        score -= rt1[*q] * wPawnsFactor / 6;
    return score;
}

// Favours a leader that keeps pawns and trades pieces. With White 500 ahead, the first term takes
// off 150 if White has no pawns, nothing from six up; the second adds 150 when Black has nothing
// left. A black lead turns both signs.
int Evaluate::tradeBonus(const Position&) const {
    const int delta = wMtrl - bMtrl;
    const int leaderPawns = delta > 0 ? wMtrlPawns : bMtrlPawns;
    const int trailerMtrl = delta > 0 ? bMtrl : wMtrl;
    return interpolate(leaderPawns, 0, -(30 * delta) / 100, 6 * pV, 0) +
           interpolate(trailerMtrl, 0, (30 * delta) / 100, tradeTop, 0);
}

int Evaluate::castleBonus(const Position& pos) const {
    // Without rights both sides divide the same value by 100.
    if (pos.castleMask == 0)
        return 0;
    // White's short castling is priced once, for both sides and wings. Against many black pieces
    // the king gains 24 - 10 and the rook 5 - 0, so value is 19; against few, the king part is 8 -
    // 24 and the bonus vanishes.
    constexpr int g1 = wIdx(6), e1 = wIdx(4), f1 = wIdx(5), h1 = wIdx(7);
    const int kingGain = interpolate(bMtrl - bMtrlPawns, rV, kt2[g1] - kt2[e1], kingHigh, kt1[g1] - kt1[e1]);
    const int value = kingGain + rt1[f1] - rt1[h1];
    if (value <= 0)
        return 0;
    const int* board = pos.squares;
    auto occ = [board](int sq) { return board[sq] != Piece::EMPTY ? 1 : 0; };
    // The divisor grows with each piece between king and rook: 19 / 2 gives 9 with a free path, 19
    // / 4 gives 4 with f1 and g1 taken, and 19 / 100 gives 0 without the right. Each side's
    // smaller divisor counts.
    const int wK = pos.h1Castle() ? 2 + occ(5) + occ(6) : 100;
    const int wQ = pos.a1Castle() ? 2 + occ(1) + occ(2) + occ(3) : 100;
    const int bK = pos.h8Castle() ? 2 + occ(61) + occ(62) : 100;
    const int bQ = pos.a8Castle() ? 2 + occ(57) + occ(58) + occ(59) : 100;
    return value / (wK < wQ ? wK : wQ) - value / (bK < bQ ? bK : bQ);
}

// Needs the pawn fields of the same position. Only the front pawn of a file can be passed, so a
// doubled pawn earns no second bonus.
int Evaluate::computePawnStructure(const Position& pos) const {
    const int* board = pos.squares;
    int wDoubled = 0, bDoubled = 0, wIslands = 0, bIslands = 0;
    bool wPrev = false, bPrev = false;
    for (int x = 0; x < 8; x++) {
        const int nw = nPawns[0][x], nb = nPawns[1][x];
        if (nw > 1)
            wDoubled += nw - 1;
        if (nb > 1)
            bDoubled += nb - 1;
        if (nw > 0 && !wPrev)
            wIslands++;
        if (nb > 0 && !bPrev)
            bIslands++;
        wPrev = nw > 0;
        bPrev = nb > 0;
    }

    // The most advanced pawn of each side per file, ranks 2 to 7 only.
    int wFront[8], bFront[8];
    for (int x = 0; x < 8; x++) {
        wFront[x] = -1;
        bFront[x] = 8;
    }
    for (int i = 0; i < pieceCnt[Piece::WPAWN]; i++) {
        const int sq = pieceSq[Piece::WPAWN][i], x = sq & 7, y = sq >> 3;
        // The rank limits also keep the rows y - 1 and y + 1 used below inside the board.
        if (y >= 1 && y <= 6 && y > wFront[x])
            wFront[x] = y;
    }
    for (int i = 0; i < pieceCnt[Piece::BPAWN]; i++) {
        const int sq = pieceSq[Piece::BPAWN][i], x = sq & 7, y = sq >> 3;
        if (y >= 1 && y <= 6 && y < bFront[x])
            bFront[x] = y;
    }

    int wPassed = 0, bPassed = 0;
    for (int x = 0; x < 8; x++) {
        const int xl = x > 0 ? x - 1 : x, xr = x < 7 ? x + 1 : x;
        int y = wFront[x];
        // No black pawn on these files may stand ahead: for a pawn on e5 (y = 4), one on d5 does
        // not stop it, one on d6 does.
        if (y >= 0 && firstPawn[1][xl] <= y && firstPawn[1][x] <= y && firstPawn[1][xr] <= y) {
            const int behind = (y - 1) * 8;
            const bool guarded = (x > 0 && board[behind + x - 1] == Piece::WPAWN) ||
                                 (x < 7 && board[behind + x + 1] == Piece::WPAWN);
            // On e5 this is 20 + 16 = 36, or 51 with a pawn diagonally behind; the black formula
            // gives a pawn on e4 (y = 3) the same 36.
            wPassed += (guarded ? 35 : 20) + 4 * y;
        }
        y = bFront[x];
        if (y < 8 && firstPawn[0][xl] >= y && firstPawn[0][x] >= y && firstPawn[0][xr] >= y) {
            const int behind = (y + 1) * 8;
            const bool guarded = (x > 0 && board[behind + x - 1] == Piece::BPAWN) ||
                                 (x < 7 && board[behind + x + 1] == Piece::BPAWN);
            bPassed += (guarded ? 63 : 48) - 4 * y;
        }
    }
    if (wMtrl - wMtrlPawns >= passedDouble)
        wPassed *= 2;
    if (bMtrl - bMtrlPawns >= passedDouble)
        bPassed *= 2;

    return -20 * (wDoubled - bDoubled) - 15 * (wIslands - bIslands) + wPassed - bPassed;
}

int Evaluate::rookBonus(const Position& pos) const {
    const int* board = pos.squares;
    int score = 0;
    FOR_EACH(Piece::WROOK) {
        const int sq = *q, x = sq & 7;
        if (nPawns[0][x] == 0)
            score += nPawns[1][x] == 0 ? 25 : 12;
        score += rookMob<true>(board, sq) / 2;
    }
    FOR_EACH(Piece::BROOK) {
        const int sq = *q, x = sq & 7;
        if (nPawns[1][x] == 0)
            score -= nPawns[0][x] == 0 ? 25 : 12;
        score -= rookMob<false>(board, sq) / 2;
    }
    return score;
}

// Each side's term t is never above zero: the shelter is capped at 6, and 15 * 6 only cancels the
// 90 taken off. A king beyond its first two ranks gets the flat -90 before scaling.
int Evaluate::kingSafety(const Position& pos) const {
    const int* board = pos.squares;
    int score = 0;
    for (int side = 0; side < 2; side++) {
        const bool white = side == 0;
        const int m = white ? wMtrl - wMtrlPawns : bMtrl - bMtrlPawns;
        const int kSq = white ? pos.wKingSq : pos.bKingSq;
        if (m <= kingSafetyMin || kSq < 0)
            continue;
        const int kx = kSq & 7, ky = kSq >> 3;
        int shelter = 0, open = 0;
        if (white ? ky <= 1 : ky >= 6) {
            const int own = white ? Piece::WPAWN : Piece::BPAWN;
            const int enemy = white ? Piece::BPAWN : Piece::WPAWN;
            const int fwd = white ? 8 : -8;
            const int r2 = white ? 8 : 48; // the side's own second rank
            const int opp = 1 - side;
            // With no open files, a king on g1 behind f2, g2 and h2 has t = 0, while one on h1 has
            // only two files and gets -30 behind g2 and h2.
            for (int f = kx - 1; f <= kx + 1; f++) {
                if (f < 0 || f > 7)
                    continue;
                const int s2 = r2 + f, s3 = s2 + fwd, s4 = s3 + fwd;
                if (board[s2] == own)
                    shelter += 2;
                else if (board[s2] == enemy)
                    shelter -= 2;
                if (board[s3] == own)
                    shelter += 1;
                else if (board[s3] == enemy)
                    shelter -= 2;
                if (board[s4] == enemy)
                    shelter -= 1;
                if (nPawns[opp][f] == 0)
                    open++;
            }
            if (shelter > 6)
                shelter = 6;
        }
        int t = 15 * shelter - 20 * open - 90;
        // Fades the penalty with the side's own pieces, from nothing at kingSafetyMin to the full
        // t at kingSafetyFull, so there is no jump at either bound.
        if (m <= kingSafetyFull)
            t = (m - kingSafetyMin) * t / (kingSafetyFull - kingSafetyMin);
        score += white ? t : -t;
    }
    return score;
}

int Evaluate::bishopEval(const Position& pos, int score) const {
    const int* board = pos.squares;
    int sum = 0;
    bool wDark = false, wLight = false, bDark = false, bLight = false;
    FOR_EACH(Piece::WBISHOP) {
        const int sq = *q;
        sum += 2 * bishopMob<true>(board, sq);
        if (darkSq(sq))
            wDark = true;
        else
            wLight = true;
    }
    FOR_EACH(Piece::BBISHOP) {
        const int sq = *q;
        sum -= 2 * bishopMob<false>(board, sq);
        if (darkSq(sq))
            bDark = true;
        else
            bLight = true;
    }
    // The pair needs bishops on both square colours and loses 2 points per own pawn: 36 without
    // pawns, 20 with eight.
    if (wDark && wLight)
        sum += 36 - 2 * (wMtrlPawns / pV);
    if (bDark && bLight)
        sum -= 36 - 2 * (bMtrlPawns / pV);
    // Holds when each side's bishops keep to one colour and the two colours differ. With score +
    // sum at 200 and one bishop each as the last pieces, 100 is taken off; from oppBishopHigh up,
    // nothing.
    if (wDark != wLight && bDark != bLight && wDark != bDark) {
        const int half = (score + sum) / 2;
        const int nonPawn = wMtrl - wMtrlPawns + bMtrl - bMtrlPawns;
        sum -= interpolate(nonPawn, oppBishopLow, half, oppBishopHigh, 0);
    }
    return sum;
}
// Works on the finished total and may replace it, so it runs last. The first matching case
// returns, and the later cases mirror the earlier ones for Black.
int Evaluate::endGameEval(const Position& pos, int score) const {
    const int wP = wMtrlPawns, bP = bMtrlPawns;
    const int wNP = wMtrl - wP, bNP = bMtrl - bP;
    if (wP == 0 && bP == 0 && wNP < rV && bNP < rV)
        return score / 50;

    // Distance of the losing king to a corner the lone bishop can cover.
    auto cornerDist = [this, &pos](int bishop, int kSq) {
        if (kSq < 0 || pieceCnt[bishop] == 0)
            return 0;
        const int x = kSq & 7, y = kSq >> 3;
        const int bSq = pieceSq[bishop][0];
        // A dark bishop mirrors the file, so a1 is read as h1: a king there has distance 0, while
        // with a light bishop it has 7.
        const int mx = darkSq(bSq) ? 7 - x : x;
        return distToH1A8[wIdx(Position::getSquare(mx, y))];
    };

    if (bP == 0 && wNP - bNP > bV) {
        // Two knights cannot force mate against a bare king, so the score shrinks almost to a
        // draw.
        if (pieceCnt[Piece::WKNIGHT] == 2 && wNP == 2 * nV && bNP == 0)
            return score / 50;
        if (pieceCnt[Piece::WKNIGHT] == 1 && pieceCnt[Piece::WBISHOP] == 1 && wNP == nV + bV && bNP == 0) {
            const int d = cornerDist(Piece::WBISHOP, pos.bKingSq);
            // Rewards driving the lone king to a corner of the bishop's colour: 70 in that corner,
            // 10 less for each step, 0 on the far diagonal.
            return score / 10 + nV + bV + 300 + 70 - 10 * d;
        }
        return score + 300;
    }
    if (score > 0 && wP > 0)
        return score;
    // Without pawns, a lead of a bishop or less in pieces is hard to win: 80 becomes 10.
    if (score > 0 && wP == 0 && wNP <= bNP + bV)
        return score / 8;
    if (wP == 0 && bNP - wNP > bV) {
        if (pieceCnt[Piece::BKNIGHT] == 2 && bNP == 2 * nV && wNP == 0)
            return score / 50;
        if (pieceCnt[Piece::BKNIGHT] == 1 && pieceCnt[Piece::BBISHOP] == 1 && bNP == nV + bV && wNP == 0) {
            const int d = cornerDist(Piece::BBISHOP, pos.wKingSq);
            return score / 10 - nV - bV - 300 - 70 + 10 * d;
        }
        return score - 300;
    }
    if (score < 0 && bP == 0 && bNP <= wNP + bV)
        return score / 8;
    return score;
}

// bishopEval receives the sum of the earlier terms, endGameEval the whole. The return turns the
// view: 50 for White is -50 with Black to move.
int Evaluate::evalPos(const Position& pos) {
    computeMaterial(pos);
    int score = wMtrl - bMtrl;
    score += pieceSquareEval(pos);
    score += tradeBonus(pos);
    score += castleBonus(pos);
    score += computePawnStructure(pos);
    score += rookBonus(pos);
    score += kingSafety(pos);
    score += bishopEval(pos, score);
    score = endGameEval(pos, score);
    return pos.whiteMove ? score : -score;
}

#undef FOR_EACH

} // namespace chess
