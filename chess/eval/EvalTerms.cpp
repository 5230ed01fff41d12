/*
 * Works out evaluation terms a second time for one side alone, with plain functions over a Side,
 * while the constructor takes each term's total from Evaluate. Both must keep the same bounds,
 * weights and integer rounding, so that White's part minus Black's equals the total. The
 * constructor fills the rows in evaluation order, because the bishop and endgame terms depend on
 * the score so far; lines then formats the stored rows.
 */
#include "chess/eval/EvalTerms.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "chess/board/Bitboard.hpp"
#include "chess/eval/Evaluate.hpp"

namespace chess {

namespace {

using BB = Bitboard;

constexpr int qV = Evaluate::pieceValue[Piece::WQUEEN];
constexpr int rV = Evaluate::pieceValue[Piece::WROOK];
constexpr int bV = Evaluate::pieceValue[Piece::WBISHOP];
constexpr int nV = Evaluate::pieceValue[Piece::WKNIGHT];
constexpr int pV = Evaluate::pieceValue[Piece::WPAWN];

// One side's view of the board: its own pieces and the opponent's, each
// square given as the side's own table index (the diagram-ordered tables
// read sq ^ 56 for White, sq for Black) and as a rank counted from the
// side's own first rank.
struct Side {
    bool white;
    const Position& pos;
    int piece(int whitePiece) const { return white ? whitePiece : Piece::swapColor(whitePiece); }
    int enemy(int whitePiece) const { return white ? Piece::swapColor(whitePiece) : whitePiece; }
    uint64_t own(int whitePiece) const { return pos.pieceBB[piece(whitePiece)]; }
    uint64_t their(int whitePiece) const { return pos.pieceBB[enemy(whitePiece)]; }
    int tableIndex(int sq) const { return white ? sq ^ 56 : sq; }
    // Black's king on g8, square 62, is on board rank 7 and so on own rank 0, like White's on g1.
    int ownRank(int sq) const { return white ? sq >> 3 : 7 - (sq >> 3); }
    uint64_t ownPieces() const {
        uint64_t b = 0;
        for (int p = Piece::WKING; p <= Piece::WPAWN; p++)
            b |= own(p);
        return b;
    }
    // True sums the side's own pieces, false the opponent's. The loop names White's pieces for
    // either side; own and their swap the colour.
    int material(bool ofOwn) const {
        int m = 0;
        for (int p = Piece::WQUEEN; p <= Piece::WPAWN; p++)
            m += BB::popCount(ofOwn ? own(p) : their(p)) * Evaluate::pieceValue[p];
        return m;
    }
    int pawns(bool ofOwn) const { return BB::popCount(ofOwn ? own(Piece::WPAWN) : their(Piece::WPAWN)); }
    int nonPawn(bool ofOwn) const { return material(ofOwn) - pawns(ofOwn) * pV; }
};

// Each pass clears the lowest set bit. The if with an initializer declares sq without opening a
// brace, so a single statement or a block can follow as the body.
#define FOR_SQUARES(sq, mask)                                                                                          \
    for (uint64_t m_ = (mask); m_ != 0; m_ &= m_ - 1)                                                                  \
        if (const int sq = BB::lsb(m_); true)

// King, pawn and knight values slide from the second table to the first as the opponent's material
// grows; the other pieces have one table.
int pieceSquare(const Side& s) {
    const int oppNP = s.nonPawn(false), oppAll = s.material(false);
    const uint64_t occ = s.pos.occupied(), own = s.ownPieces();
    // These bounds repeat the constants of Evaluate.cpp and have to change together with them, or
    // the parts stop matching the total.
    constexpr int kingHigh = qV + 2 * bV + 2 * rV;
    constexpr int knightLow = nV + 8 * pV, knightHigh = qV + bV + 2 * rV + nV + 6 * pV;
    int v = 0;
    FOR_SQUARES(sq, s.own(Piece::WKING))
    v += Evaluate::interpolate(oppNP, rV, Evaluate::kt2[s.tableIndex(sq)], kingHigh, Evaluate::kt1[s.tableIndex(sq)]);
    FOR_SQUARES(sq, s.own(Piece::WPAWN))
    v += Evaluate::interpolate(oppNP, bV, Evaluate::pt2[s.tableIndex(sq)], kingHigh, Evaluate::pt1[s.tableIndex(sq)]) /
         2;
    FOR_SQUARES(sq, s.own(Piece::WKNIGHT))
    v += Evaluate::interpolate(oppAll, knightLow, Evaluate::nt2[s.tableIndex(sq)], knightHigh,
                               Evaluate::nt1[s.tableIndex(sq)]);
    FOR_SQUARES(sq, s.own(Piece::WBISHOP))
    v += Evaluate::bt1[s.tableIndex(sq)];
    FOR_SQUARES(sq, s.own(Piece::WQUEEN))
    v += Evaluate::qt1[s.tableIndex(sq)] + BB::popCount((BB::rookAttacks(sq, occ) | BB::bishopAttacks(sq, occ)) & ~own);
    // The division is done per rook, as in Evaluate's rookTable: a table value of 15 against 3
    // enemy pawns gives 15 * 3 / 6 = 7.
    const int enemyPawns = std::min(s.pawns(false), 6);
    FOR_SQUARES(sq, s.own(Piece::WROOK))
    v += Evaluate::rt1[s.tableIndex(sq)] * enemyPawns / 6;
    return v;
}

// The gain of moving king and rook to their castled squares, divided by how far the side still is
// from castling.
int castle(const Side& s) {
    if (s.pos.castleMask == 0)
        return 0;
    constexpr int g1 = 6 ^ 56, e1 = 4 ^ 56, f1 = 5 ^ 56, h1 = 7 ^ 56;
    // One value for both sides, from Black's pieces, as the evaluation has it.
    const Side black{false, s.pos};
    const int value = Evaluate::interpolate(black.nonPawn(true), rV, Evaluate::kt2[g1] - Evaluate::kt2[e1],
                                            qV + 2 * bV + 2 * rV, Evaluate::kt1[g1] - Evaluate::kt1[e1]) +
                      Evaluate::rt1[f1] - Evaluate::rt1[h1];
    if (value <= 0)
        return 0;
    const int base = s.white ? 0 : 56;
    auto occupied = [&](int file) { return s.pos.getPiece(base + file) != Piece::EMPTY ? 1 : 0; };
    const bool kSide = s.white ? s.pos.h1Castle() : s.pos.h8Castle();
    const bool qSide = s.white ? s.pos.a1Castle() : s.pos.a8Castle();
    // Each occupied square between king and rook adds one to the divisor, and a missing right
    // makes it 100. A value of 30 with only the king-side right and a bishop still on f1 gives 30
    // / 3 = 10.
    const int kCost = kSide ? 2 + occupied(5) + occupied(6) : 100;
    const int qCost = qSide ? 2 + occupied(1) + occupied(2) + occupied(3) : 100;
    return value / std::min(kCost, qCost);
}

// Pawns on file x of the given set.
int onFile(uint64_t pawns, int x) { return BB::popCount(pawns & (BB::fileA << x)); }

// Ranks here are counted from the side's own first rank, starting at 0, and turned into board
// ranks with 7 - r for Black.
int pawnStructure(const Side& s) {
    const uint64_t own = s.own(Piece::WPAWN), their = s.their(Piece::WPAWN);
    int doubled = 0, islands = 0, passed = 0;
    bool inIsland = false;
    for (int x = 0; x < 8; x++) {
        const int n = onFile(own, x);
        doubled += std::max(0, n - 1);
        // An island starts at a file with pawns whose left neighbour has none: pawns on the a, b
        // and d files make two.
        if (n > 0 && !inIsland)
            islands++;
        inIsland = n > 0;
        // The most advanced own pawn of the file, ranks 2 to 7.
        int front = -1;
        for (int r = 6; r >= 1 && front < 0; r--) {
            const int sq = Position::getSquare(x, s.white ? r : 7 - r);
            if (s.pos.getPiece(sq) == s.piece(Piece::WPAWN))
                front = r;
        }
        if (front < 0)
            continue;
        bool isPassed = true;
        // One enemy pawn ahead on the same or a neighbour file is enough to stop the pawn from
        // being passed.
        for (int f = std::max(0, x - 1); f <= std::min(7, x + 1); f++)
            for (int r = front + 1; r < 8; r++)
                if (s.pos.getPiece(Position::getSquare(f, s.white ? r : 7 - r)) == s.enemy(Piece::WPAWN))
                    isPassed = false;
        if (!isPassed)
            continue;
        bool guarded = false;
        // A guard stands one own rank behind; for Black that is board rank 7 - (front - 1), hence
        // 8 - front.
        for (int f : {x - 1, x + 1})
            if (f >= 0 && f < 8 &&
                s.pos.getPiece(Position::getSquare(f, s.white ? front - 1 : 8 - front)) == s.piece(Piece::WPAWN))
                guarded = true;
        // A guarded pawn on its sixth rank has front 5 and earns 35 + 20 = 55, an unguarded one
        // 40.
        passed += (guarded ? 35 : 20) + 4 * front;
    }
    (void)their;
    if (s.nonPawn(true) >= qV + rV)
        passed *= 2;
    return -20 * doubled - 15 * islands + passed;
}

int rooks(const Side& s) {
    const uint64_t occ = s.pos.occupied(), own = s.ownPieces();
    int v = 0;
    FOR_SQUARES(sq, s.own(Piece::WROOK)) {
        const int x = sq & 7;
        // 25 for a file without pawns, 12 when only enemy pawns stand on it.
        if (onFile(s.own(Piece::WPAWN), x) == 0)
            v += onFile(s.their(Piece::WPAWN), x) == 0 ? 25 : 12;
        // Halved per rook, not on the sum, to round as rookBonus does: 7 reachable squares count
        // 3.
        v += BB::popCount(BB::rookAttacks(sq, occ) & ~own) / 2;
    }
    return v;
}

// A penalty that never rises above zero and fades out as the side's own pieces leave the board.
int kingSafety(const Side& s) {
    const int m = s.nonPawn(true);
    if (m <= bV + rV)
        return 0;
    const int kSq = s.pos.getKingSq(s.white);
    if (kSq < 0)
        return 0;
    int shelter = 0, open = 0;
    // A king further up the board skips the pawn count and keeps the plain -90 before scaling.
    if (s.ownRank(kSq) <= 1) {
        const int kx = kSq & 7;
        auto has = [&](int whitePawn, int f, int r) {
            return s.pos.getPiece(Position::getSquare(f, s.white ? r : 7 - r)) == whitePawn;
        };
        for (int f = std::max(0, kx - 1); f <= std::min(7, kx + 1); f++) {
            const int ownP = s.piece(Piece::WPAWN), theirP = s.enemy(Piece::WPAWN);
            // Three own pawns on the second rank around a king on g1 give 6. On h1 only two files
            // count, so the same pawns give 4.
            shelter += 2 * has(ownP, f, 1) + has(ownP, f, 2) - 2 * has(theirP, f, 1) - 2 * has(theirP, f, 2) -
                       has(theirP, f, 3);
            if (onFile(s.their(Piece::WPAWN), f) == 0)
                open++;
        }
        // Pawns on both the second and third ranks could otherwise reach 9. With the cap, a full
        // shelter and no open file give 15 * 6 - 90 = 0.
        shelter = std::min(shelter, 6);
    }
    int t = 15 * shelter - 20 * open - 90;
    // Scales linearly from 0 at a bishop and a rook, where the early return takes over, to the
    // full penalty at the upper bound.
    if (m <= qV + 2 * (nV + bV + rV))
        t = (m - (bV + rV)) * t / (qV + 2 * (nV + bV + rV) - (bV + rV));
    return t;
}

// Mobility and the pair only; the opposite-coloured bishops' reduction needs both sides and the
// running score, so the constructor derives it.
int bishops(const Side& s) {
    const uint64_t occ = s.pos.occupied(), own = s.ownPieces(), b = s.own(Piece::WBISHOP);
    int v = 0;
    FOR_SQUARES(sq, b)
    v += 2 * BB::popCount(BB::bishopAttacks(sq, occ) & ~own);
    // Both square colours are required, so two bishops on one colour earn nothing here. With 8 own
    // pawns the pair is worth 36 - 16 = 20.
    if ((b & BB::darkSquares) && (b & ~BB::darkSquares))
        v += 36 - 2 * s.pawns(true);
    return v;
}

#undef FOR_SQUARES

// The sign is printed apart because the whole part of a small negative score is 0: -5 becomes
// "-0.05".
std::string pawns(int cp) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%s%d.%02d", cp < 0 ? "-" : "", std::abs(cp) / 100, std::abs(cp) % 100);
    return buf;
}

} // namespace

EvalTerms::EvalTerms(const Position& pos) : whiteMove(pos.whiteMove) {
    Evaluate e;
    // Has to come first: the terms below read the material sums and piece masks it stores in e.
    e.computeMaterial(pos);
    const Side w{true, pos}, b{false, pos};
    auto split = [&](const char* name, int total, int (*part)(const Side&)) {
        rows.push_back({name, true, part(w), part(b), total});
    };
    rows.push_back({"material", true, e.wMtrl, e.bMtrl, e.wMtrl - e.bMtrl});
    split("piece-square", e.pieceSquareEval(pos), pieceSquare);
    rows.push_back({"trade", false, 0, 0, e.tradeBonus(pos)});
    split("castle", e.castleBonus(pos), castle);
    split("pawns", e.computePawnStructure(pos), pawnStructure);
    split("rooks", e.rookBonus(pos), rooks);
    split("king safety", e.kingSafety(pos), kingSafety);
    int sum = 0;
    // bishopEval must get the sum of the rows so far, as in evalPos, because its drawish reduction
    // is taken from half the score.
    for (const Term& t : rows)
        sum += t.total;
    const int bishopTotal = e.bishopEval(pos, sum);
    const int wB = bishops(w), bB = bishops(b);
    rows.push_back({"bishops", true, wB, bB, wB - bB});
    // What is left of the bishops' term is the opposite-coloured bishops'
    // pull towards a draw.
    if (bishopTotal != wB - bB)
        rows.push_back({"opposite bishops", false, 0, 0, bishopTotal - (wB - bB)});
    sum += bishopTotal;
    // endGameEval returns a whole new score, not an addition, so the row keeps the difference: a
    // score of 200 cut to 4 shows as -196.
    rows.push_back({"endgame", false, 0, 0, e.endGameEval(pos, sum) - sum});
    // Relies on the endgame row being the last one pushed; the result is what endGameEval
    // returned.
    score = sum + rows.back().total;
}

std::vector<std::string> EvalTerms::lines() const {
    std::vector<std::string> out;
    char buf[128];
    std::snprintf(buf, sizeof(buf), "%16s | %8s | %8s | %8s", "Term", "White", "Black", "Total");
    out.push_back(buf);
    for (const Term& t : rows) {
        // The temporary strings from pawns live until the end of the snprintf statement, so their
        // c_str pointers stay valid for the call.
        if (t.perSide)
            std::snprintf(buf, sizeof(buf), "%16s | %8s | %8s | %8s", t.name, pawns(t.white).c_str(),
                          pawns(t.black).c_str(), pawns(t.total).c_str());
        else
            std::snprintf(buf, sizeof(buf), "%16s | %8s | %8s | %8s", t.name, "----", "----", pawns(t.total).c_str());
        out.push_back(buf);
    }
    std::snprintf(buf, sizeof(buf), "Total: %s (White's view), %s for the side to move", pawns(score).c_str(),
                  pawns(sideToMoveScore()).c_str());
    out.push_back(buf);
    return out;
}

} // namespace chess
