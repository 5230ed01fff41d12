#include "chess/eval/Evaluate.hpp"

#include <cassert>
#include <numeric>

#include "chess/board/Bitboard.hpp"

namespace chess {

// Tables as a board diagram reads: first row rank 8, last row rank 1.
// clang-format off
constexpr int Evaluate::kt1[64] = {
    -22, -35, -40, -40, -40, -40, -35, -22,
    -22, -35, -40, -40, -40, -40, -35, -22,
    -25, -35, -40, -45, -45, -40, -35, -25,
    -15, -30, -35, -40, -40, -35, -30, -15,
    -10, -15, -20, -25, -25, -20, -15, -10,
      8,   6,  -5, -15, -15,  -5,   6,   8,
     16,  14,  12,   7,   7,  12,  14,  16,
     24,  24,  14,  10,  10,  14,  24,  24,
};

constexpr int Evaluate::kt2[64] = {
     0,  8, 16, 24, 24, 16,  8,  0,
     8, 16, 24, 32, 32, 24, 16,  8,
    16, 24, 32, 40, 40, 32, 24, 16,
    24, 32, 40, 48, 48, 40, 32, 24,
    24, 32, 40, 48, 48, 40, 32, 24,
    16, 24, 32, 40, 40, 32, 24, 16,
     8, 16, 24, 32, 32, 24, 16,  8,
     0,  8, 16, 24, 24, 16,  8,  0,
};

constexpr int Evaluate::pt1[64] = {
      0,  0,  0,  0,  0,  0,  0,   0,
     16, 32, 48, 64, 64, 48, 32,  16,
      6, 24, 40, 56, 56, 40, 24,   6,
    -10,  8, 20, 40, 40, 20,  8, -10,
    -12,  8, 10, 32, 32, 10,  8, -12,
    -12,  8,  4, 10, 10,  4,  8, -12,
    -12,  8,  8, -2, -2,  8,  8, -12,
      0,  0,  0,  0,  0,  0,  0,   0,
};

constexpr int Evaluate::pt2[64] = {
      0,  0,  0,  0,  0,  0,  0,   0,
     50, 80, 80, 80, 80, 80, 80,  50,
     34, 64, 64, 64, 64, 64, 64,  34,
     10, 48, 48, 48, 48, 48, 48,  10,
    -18, 22, 22, 22, 22, 22, 22, -18,
    -34,  6,  6,  6,  6,  6,  6, -34,
    -40,  0,  0,  0,  0,  0,  0, -40,
      0,  0,  0,  0,  0,  0,  0,   0,
};

constexpr int Evaluate::nt1[64] = {
    -50, -40, -30, -20, -20, -30, -40, -50,
    -40, -30, -10,   0,   0, -10, -30, -40,
    -20,   5,  10,  15,  15,  10,   5, -20,
    -15,   0,  10,  20,  20,  10,   0, -15,
    -15,   0,   5,  20,  20,   5,   0, -15,
    -20, -10,   0,   5,   5,   0, -10, -20,
    -40, -30, -10,   0,   0, -10, -30, -40,
    -50, -40, -30, -20, -20, -30, -40, -50,
};

constexpr int Evaluate::nt2[64] = {
    -50, -40, -30, -20, -20, -30, -40, -50,
    -40, -30, -10,  -5,  -5, -10, -30, -40,
    -30, -10,   0,  10,  10,   0, -10, -30,
    -20,  -5,  10,  20,  20,  10,  -5, -20,
    -20,  -5,  10,  20,  20,  10,  -5, -20,
    -30, -10,   0,  10,  10,   0, -10, -30,
    -40, -30, -10,  -5,  -5, -10, -30, -40,
    -50, -40, -30, -20, -20, -30, -40, -50,
};

constexpr int Evaluate::bt1[64] = {
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 8, 4, 4, 4, 4, 8, 0,
    0, 4, 8, 8, 8, 8, 4, 0,
    0, 4, 8, 8, 8, 8, 4, 0,
    0, 4, 8, 8, 8, 8, 4, 0,
    0, 4, 8, 8, 8, 8, 4, 0,
    0, 8, 4, 4, 4, 4, 8, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
};

constexpr int Evaluate::qt1[64] = {
    -10, -5, 0, 0, 0, 0, -5, -10,
     -5,  0, 5, 5, 5, 5,  0,  -5,
      0,  5, 5, 6, 6, 5,  5,   0,
      0,  5, 6, 6, 6, 6,  5,   0,
      0,  5, 6, 6, 6, 6,  5,   0,
      0,  5, 5, 6, 6, 5,  5,   0,
     -5,  0, 5, 5, 5, 5,  0,  -5,
    -10, -5, 0, 0, 0, 0, -5, -10,
};

constexpr int Evaluate::rt1[64] = {
     0,  1,  2,  2,  2,  2,  1,  0,
    10, 15, 15, 15, 15, 15, 15, 10,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
    -1,  0,  0,  0,  0,  0,  0, -1,
    -2,  0,  0,  0,  0,  0,  0, -2,
    -3,  2,  5,  5,  5,  5,  2, -3,
     0,  3,  5,  5,  5,  5,  3,  0,
};

constexpr int Evaluate::distToH1A8[64] = {
    0, 1, 2, 3, 4, 5, 6, 7,
    1, 2, 3, 4, 5, 6, 7, 6,
    2, 3, 4, 5, 6, 7, 6, 5,
    3, 4, 5, 6, 7, 6, 5, 4,
    4, 5, 6, 7, 6, 5, 4, 3,
    5, 6, 7, 6, 5, 4, 3, 2,
    6, 7, 6, 5, 4, 3, 2, 1,
    7, 6, 5, 4, 3, 2, 1, 0,
};
// clang-format on

namespace {

constexpr int qV = Evaluate::pieceValue[Piece::WQUEEN];
constexpr int rV = Evaluate::pieceValue[Piece::WROOK];
constexpr int bV = Evaluate::pieceValue[Piece::WBISHOP];
constexpr int nV = Evaluate::pieceValue[Piece::WKNIGHT];
constexpr int pV = Evaluate::pieceValue[Piece::WPAWN];

// Material bounds of the game phase and of the individual terms.
constexpr int kingHigh = qV + 2 * bV + 2 * rV;             // kt1 / pt1 at and above
constexpr int knightLow = nV + 8 * pV;                     // nt2 at and below
constexpr int knightHigh = qV + bV + 2 * rV + nV + 6 * pV; // nt1 at and above
constexpr int tradeTop = qV + 2 * rV + 2 * bV + 2 * nV;
constexpr int passedDouble = qV + rV;
constexpr int kingSafetyMin = bV + rV;
constexpr int kingSafetyFull = qV + 2 * (nV + bV + rV);
constexpr int oppBishopLow = 2 * bV;
constexpr int oppBishopHigh = 2 * (qV + rV + bV);

// A white piece reads its own square of a diagram-ordered table, a black one
// the square mirrored top to bottom.
constexpr int wIdx(int sq) { return sq ^ 56; }

using BB = Bitboard;
constexpr uint64_t innerRanks = ~(BB::rank1 | BB::rank8); // ranks 2 to 7

// Bits set in an 8-bit set (files, or the squares of one rank).
struct ByteCount {
    uint8_t n[256];
    constexpr ByteCount() : n() {
        for (int i = 0; i < 256; i++)
            n[i] = static_cast<uint8_t>((i & 1) + (i >> 1 & 1) + (i >> 2 & 1) + (i >> 3 & 1) + (i >> 4 & 1) +
                                        (i >> 5 & 1) + (i >> 6 & 1) + (i >> 7 & 1));
    }
};
constexpr ByteCount byteCount;
inline int count8(unsigned set) { return byteCount.n[set & 0xFF]; }

// Files that hold at least one of the given squares, as an 8-bit set.
inline int fileSet(uint64_t b) {
    b |= b >> 32;
    b |= b >> 16;
    b |= b >> 8;
    return static_cast<int>(b & 0xFF);
}

// Squares strictly below / above a member of b on the same file.
inline uint64_t below(uint64_t b) {
    b >>= 8;
    b |= b >> 8;
    b |= b >> 16;
    b |= b >> 32;
    return b;
}
inline uint64_t above(uint64_t b) {
    b <<= 8;
    b |= b << 8;
    b |= b << 16;
    b |= b << 32;
    return b;
}
inline uint64_t withNeighbourFiles(uint64_t b) { return b | ((b & ~BB::fileH) << 1) | ((b & ~BB::fileA) >> 1); }

// The king, pawn and knight tables depend on the opponent's material only
// through a clamped linear interpolation. Material sums are multiples of the
// greatest common divisor of the piece values, so each interpolated table
// exists in a few versions; all of them are built here once. Row r holds the
// table for x = x0 + r * grid, the first row serves every x <= x0 and the
// last every x >= x1, exactly as interpolate gives.
constexpr int npGrid = std::gcd(std::gcd(qV, rV), std::gcd(bV, nV));
constexpr int allGrid = std::gcd(npGrid, pV);

template <int x0, int x1, int grid>
struct PhaseTable {
    static_assert(x0 % grid == 0 && x1 % grid == 0 && x0 < x1);
    static constexpr int rows = (x1 - x0) / grid + 1;
    int v[rows][64];
    // Entry i of row r: interpolate(x, x0, lo[i], x1, hi[i]) / div.
    constexpr PhaseTable(const int* lo, const int* hi, int div) : v() {
        for (int r = 0; r < rows; r++)
            for (int i = 0; i < 64; i++)
                v[r][i] = Evaluate::interpolate(x0 + r * grid, x0, lo[i], x1, hi[i]) / div;
    }
    // x is a material sum, hence a multiple of grid.
    const int* row(int x) const {
        if (x <= x0)
            return v[0];
        if (x >= x1)
            return v[rows - 1];
        assert((x - x0) % grid == 0);
        return v[(x - x0) / grid];
    }
};
// Kings and pawns by the opponent's non-pawn material, pawns already halved.
constexpr PhaseTable<rV, kingHigh, npGrid> kingTable(Evaluate::kt2, Evaluate::kt1, 1);
constexpr PhaseTable<bV, kingHigh, npGrid> pawnTable(Evaluate::pt2, Evaluate::pt1, 2);
// Knights by the opponent's total material.
constexpr PhaseTable<knightLow, knightHigh, allGrid> knightTable(Evaluate::nt2, Evaluate::nt1, 1);

// rookTable[n][i]: rt1[i] scaled for n (at most 6) enemy pawns.
struct RookTable {
    int v[7][64];
    constexpr RookTable() : v() {
        for (int n = 0; n < 7; n++)
            for (int i = 0; i < 64; i++)
                v[n][i] = Evaluate::rt1[i] * n / 6;
    }
};
constexpr RookTable rookTable;

} // namespace

// Visits the squares of one piece kind in board order (a1, b1, ..., h8).
#define FOR_EACH(sq, mask)                                                                                             \
    for (uint64_t m_ = (mask); m_ != 0; m_ &= m_ - 1)                                                                  \
        if (const int sq = BB::lsb(m_); true)

Evaluate::Evaluate() : wMtrl(0), bMtrl(0), wMtrlPawns(0), bMtrlPawns(0), whiteBB(0), blackBB(0) {
    static constexpr uint64_t noPieces[Piece::nPieceTypes] = {};
    pieceBB = noPieces;
}

void Evaluate::computeMaterial(const Position& pos) {
    // The position keeps the masks up to date.
    pieceBB = pos.pieceBB;
    uint64_t w = 0, b = 0;
    int wm = 0, bm = 0;
    for (int p = Piece::WKING; p <= Piece::WPAWN; p++) {
        w |= pieceBB[p];
        b |= pieceBB[p + 6];
        if (pieceValue[p] != 0)
            wm += BB::popCount(pieceBB[p]) * pieceValue[p];
        if (pieceValue[p + 6] != 0)
            bm += BB::popCount(pieceBB[p + 6]) * pieceValue[p + 6];
    }
    whiteBB = w;
    blackBB = b;
    wMtrl = wm;
    bMtrl = bm;
    wMtrlPawns = BB::popCount(pieceBB[Piece::WPAWN]) * pV;
    bMtrlPawns = BB::popCount(pieceBB[Piece::BPAWN]) * pV;
}

int Evaluate::pieceSquareEval(const Position&) const {
    const uint64_t wp = pieceBB[Piece::WPAWN], bp = pieceBB[Piece::BPAWN];
    const int wNP = wMtrl - wMtrlPawns;
    const int bNP = bMtrl - bMtrlPawns;
    const uint64_t occ = whiteBB | blackBB;
    int score = 0;

    const int* wKing = kingTable.row(bNP);
    const int* bKing = kingTable.row(wNP);
    const int* wPawn = pawnTable.row(bNP);
    const int* bPawn = pawnTable.row(wNP);
    PawnEntry& pe = pawnEntry();
    if (pe.wRow != wPawn) {
        int sum = 0;
        FOR_EACH(sq, wp)
        sum += wPawn[wIdx(sq)];
        pe.wRow = wPawn;
        pe.wPsq = sum;
    }
    if (pe.bRow != bPawn) {
        int sum = 0;
        FOR_EACH(sq, bp)
        sum += bPawn[sq];
        pe.bRow = bPawn;
        pe.bPsq = sum;
    }
    const int* wKnight = knightTable.row(bMtrl);
    const int* bKnight = knightTable.row(wMtrl);
    FOR_EACH(sq, pieceBB[Piece::WKING])
    score += wKing[wIdx(sq)];
    FOR_EACH(sq, pieceBB[Piece::BKING])
    score -= bKing[sq];
    score += pe.wPsq - pe.bPsq;
    FOR_EACH(sq, pieceBB[Piece::WKNIGHT])
    score += wKnight[wIdx(sq)];
    FOR_EACH(sq, pieceBB[Piece::BKNIGHT])
    score -= bKnight[sq];
    FOR_EACH(sq, pieceBB[Piece::WBISHOP])
    score += bt1[wIdx(sq)];
    FOR_EACH(sq, pieceBB[Piece::BBISHOP])
    score -= bt1[sq];
    FOR_EACH(sq, pieceBB[Piece::WQUEEN])
    score += qt1[wIdx(sq)] + BB::popCount((BB::rookAttacks(sq, occ) | BB::bishopAttacks(sq, occ)) & ~whiteBB);
    FOR_EACH(sq, pieceBB[Piece::BQUEEN])
    score -= qt1[sq] + BB::popCount((BB::rookAttacks(sq, occ) | BB::bishopAttacks(sq, occ)) & ~blackBB);
    // A rook's square matters in proportion to the enemy pawns left, up to six.
    const int bPawns = bMtrlPawns / pV, wPawns = wMtrlPawns / pV;
    const int* wRook = rookTable.v[bPawns < 6 ? bPawns : 6];
    const int* bRook = rookTable.v[wPawns < 6 ? wPawns : 6];
    FOR_EACH(sq, pieceBB[Piece::WROOK])
    score += wRook[wIdx(sq)];
    FOR_EACH(sq, pieceBB[Piece::BROOK])
    score -= bRook[sq];
    return score;
}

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
    constexpr int g1 = wIdx(6), e1 = wIdx(4), f1 = wIdx(5), h1 = wIdx(7);
    const int kingGain = interpolate(bMtrl - bMtrlPawns, rV, kt2[g1] - kt2[e1], kingHigh, kt1[g1] - kt1[e1]);
    const int value = kingGain + rt1[f1] - rt1[h1];
    if (value <= 0)
        return 0;
    const uint64_t occ = whiteBB | blackBB;
    auto cost = [occ](bool mayCastle, uint64_t between) { return mayCastle ? 2 + BB::popCount(occ & between) : 100; };
    const int wK = cost(pos.h1Castle(), BB::bit(5) | BB::bit(6));
    const int wQ = cost(pos.a1Castle(), BB::bit(1) | BB::bit(2) | BB::bit(3));
    const int bK = cost(pos.h8Castle(), BB::bit(61) | BB::bit(62));
    const int bQ = cost(pos.a8Castle(), BB::bit(57) | BB::bit(58) | BB::bit(59));
    return value / (wK < wQ ? wK : wQ) - value / (bK < bQ ? bK : bQ);
}

Evaluate::PawnEntry& Evaluate::pawnEntry() const {
    const uint64_t wp = pieceBB[Piece::WPAWN], bp = pieceBB[Piece::BPAWN];
    const uint64_t h = (wp * 0x9E3779B97F4A7C15ULL) ^ (bp * 0xC2B2AE3D27D4EB4FULL);
    PawnEntry& e = pawnCache[h >> (64 - PAWN_ENTRIES_LOG2)];
    if (e.wp == wp && e.bp == bp)
        return e;
    e.wp = wp;
    e.bp = bp;
    e.wRow = e.bRow = nullptr;

    const int wFiles = fileSet(wp), bFiles = fileSet(bp);
    // Doubled pawns: every pawn beyond the first on its file.
    const int wDoubled = BB::popCount(wp) - count8(wFiles);
    const int bDoubled = BB::popCount(bp) - count8(bFiles);
    // Islands: files with pawns whose left neighbour file has none.
    const int wIslands = count8(wFiles & ~(wFiles << 1));
    const int bIslands = count8(bFiles & ~(bFiles << 1));

    // The most advanced pawn of each side per file (ranks 2 to 7) is passed
    // when no enemy pawn on its own or a neighbour file stands ahead of it.
    const uint64_t wFront = (wp & innerRanks) & ~below(wp & innerRanks);
    const uint64_t bFront = (bp & innerRanks) & ~above(bp & innerRanks);
    const uint64_t wPassers = wFront & ~withNeighbourFiles(below(bp));
    const uint64_t bPassers = bFront & ~withNeighbourFiles(above(wp));
    // Squares with an own pawn diagonally behind.
    const uint64_t wGuarded = ((wp & ~BB::fileH) << 9) | ((wp & ~BB::fileA) << 7);
    const uint64_t bGuarded = ((bp & ~BB::fileH) >> 7) | ((bp & ~BB::fileA) >> 9);
    int wPassed = 0, bPassed = 0;
    FOR_EACH(sq, wPassers)
    wPassed += ((wGuarded & BB::bit(sq)) ? 35 : 20) + 4 * (sq >> 3);
    FOR_EACH(sq, bPassers)
    bPassed += ((bGuarded & BB::bit(sq)) ? 63 : 48) - 4 * (sq >> 3);
    e.structure = -20 * (wDoubled - bDoubled) - 15 * (wIslands - bIslands);
    e.wPassed = wPassed;
    e.bPassed = bPassed;
    return e;
}

int Evaluate::computePawnStructure(const Position&) const {
    const PawnEntry& e = pawnEntry();
    int wPassed = e.wPassed, bPassed = e.bPassed;
    if (wMtrl - wMtrlPawns >= passedDouble)
        wPassed *= 2;
    if (bMtrl - bMtrlPawns >= passedDouble)
        bPassed *= 2;
    return e.structure + wPassed - bPassed;
}

int Evaluate::rookBonus(const Position&) const {
    const uint64_t wp = pieceBB[Piece::WPAWN], bp = pieceBB[Piece::BPAWN];
    const uint64_t occ = whiteBB | blackBB;
    int score = 0;
    FOR_EACH(sq, pieceBB[Piece::WROOK]) {
        const uint64_t file = BB::fileA << (sq & 7);
        if ((wp & file) == 0)
            score += (bp & file) == 0 ? 25 : 12;
        score += BB::popCount(BB::rookAttacks(sq, occ) & ~whiteBB) / 2;
    }
    FOR_EACH(sq, pieceBB[Piece::BROOK]) {
        const uint64_t file = BB::fileA << (sq & 7);
        if ((bp & file) == 0)
            score -= (wp & file) == 0 ? 25 : 12;
        score -= BB::popCount(BB::rookAttacks(sq, occ) & ~blackBB) / 2;
    }
    return score;
}

int Evaluate::kingSafety(const Position& pos) const {
    const uint64_t wp = pieceBB[Piece::WPAWN], bp = pieceBB[Piece::BPAWN];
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
            // The king's file and its neighbours, as a set of files.
            const int files = (0x7 << kx >> 1) & 0xFF;
            // The side's own second, third and fourth ranks as file sets.
            auto rank = [files](uint64_t pawns, int y) {
                return count8(static_cast<unsigned>(pawns >> (8 * y)) & files);
            };
            const uint64_t own = white ? wp : bp, enemy = white ? bp : wp;
            const int r2 = white ? 1 : 6, step = white ? 1 : -1;
            shelter = 2 * rank(own, r2) + rank(own, r2 + step) - 2 * rank(enemy, r2) - 2 * rank(enemy, r2 + step) -
                      rank(enemy, r2 + 2 * step);
            if (shelter > 6)
                shelter = 6;
            open = count8(files & ~fileSet(enemy));
        }
        int t = 15 * shelter - 20 * open - 90;
        if (m <= kingSafetyFull)
            t = (m - kingSafetyMin) * t / (kingSafetyFull - kingSafetyMin);
        score += white ? t : -t;
    }
    return score;
}

int Evaluate::bishopEval(const Position&, int score) const {
    const uint64_t wb = pieceBB[Piece::WBISHOP], bb = pieceBB[Piece::BBISHOP];
    const uint64_t occ = whiteBB | blackBB;
    int sum = 0;
    FOR_EACH(sq, wb)
    sum += 2 * BB::popCount(BB::bishopAttacks(sq, occ) & ~whiteBB);
    FOR_EACH(sq, bb)
    sum -= 2 * BB::popCount(BB::bishopAttacks(sq, occ) & ~blackBB);
    const bool wDark = (wb & BB::darkSquares) != 0, wLight = (wb & ~BB::darkSquares) != 0;
    const bool bDark = (bb & BB::darkSquares) != 0, bLight = (bb & ~BB::darkSquares) != 0;
    if (wDark && wLight)
        sum += 36 - 2 * (wMtrlPawns / pV);
    if (bDark && bLight)
        sum -= 36 - 2 * (bMtrlPawns / pV);
    if (wDark != wLight && bDark != bLight && wDark != bDark) {
        const int half = (score + sum) / 2;
        const int nonPawn = wMtrl - wMtrlPawns + bMtrl - bMtrlPawns;
        sum -= interpolate(nonPawn, oppBishopLow, half, oppBishopHigh, 0);
    }
    return sum;
}

int Evaluate::endGameEval(const Position& pos, int score) const {
    const int wP = wMtrlPawns, bP = bMtrlPawns;
    const int wNP = wMtrl - wP, bNP = bMtrl - bP;
    if (wP == 0 && bP == 0 && wNP < rV && bNP < rV)
        return score / 50;

    // Distance of the losing king to a corner the lone bishop's colour covers.
    auto cornerDist = [](uint64_t bishops, int kSq) {
        if (kSq < 0 || bishops == 0)
            return 0;
        const int x = kSq & 7, y = kSq >> 3;
        const int mx = (BB::bit(BB::lsb(bishops)) & BB::darkSquares) ? 7 - x : x;
        return distToH1A8[wIdx(Position::getSquare(mx, y))];
    };

    if (bP == 0 && wNP - bNP > bV) {
        const int knights = BB::popCount(pieceBB[Piece::WKNIGHT]);
        if (knights == 2 && wNP == 2 * nV && bNP == 0)
            return score / 50;
        if (knights == 1 && BB::popCount(pieceBB[Piece::WBISHOP]) == 1 && wNP == nV + bV && bNP == 0)
            return score / 10 + nV + bV + 300 + 70 - 10 * cornerDist(pieceBB[Piece::WBISHOP], pos.bKingSq);
        return score + 300;
    }
    if (score > 0 && wP > 0)
        return score;
    if (score > 0 && wP == 0 && wNP <= bNP + bV)
        return score / 8;
    if (wP == 0 && bNP - wNP > bV) {
        const int knights = BB::popCount(pieceBB[Piece::BKNIGHT]);
        if (knights == 2 && bNP == 2 * nV && wNP == 0)
            return score / 50;
        if (knights == 1 && BB::popCount(pieceBB[Piece::BBISHOP]) == 1 && bNP == nV + bV && wNP == 0)
            return score / 10 - nV - bV - 300 - 70 + 10 * cornerDist(pieceBB[Piece::BBISHOP], pos.wKingSq);
        return score - 300;
    }
    if (score < 0 && bP == 0 && bNP <= wNP + bV)
        return score / 8;
    return score;
}

// evalPos is built twice on x86, for processors with and without a bit
// count instruction, and picks its version once at program start; every
// term is inlined into it, Bitboard::popCount with them, so the whole
// evaluation uses the instruction where there is one. The generic build
// targets processors without it.
// The version is picked by an ifunc resolver that runs while the program is
// being loaded, before ThreadSanitizer's run-time is set up; a resolver under
// that sanitizer crashes every program at start, so those builds take the
// generic version. So does clang (the fuzz build), whose target_clones
// needs the attribute on every declaration: callers in other files would
// look for a plain evalPos that it does not emit.
// A link-time optimised build (QUORVEX_NO_EVAL_CLONES) takes it too.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__) && !defined(__POPCNT__) &&  \
    !defined(__SANITIZE_THREAD__) && !defined(QUORVEX_NO_EVAL_CLONES)
#define EVAL_ENTRY __attribute__((target_clones("popcnt", "default"), flatten))
#else
#define EVAL_ENTRY __attribute__((flatten))
#endif

EVAL_ENTRY int Evaluate::evalPos(const Position& pos) {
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
