/*
 * Generates pseudo-legal moves and attack answers from geometry tables that are built once, then
 * filters moves that leave the own king attacked. Squares are numbered y * 8 + x, and the code
 * reads both the square array and the piece masks, which must agree. When a piece can take the
 * enemy king, generation drops everything else and returns that single move, which tells the
 * search that the previous move was illegal. Lists are borrowed from a pool and have to be handed
 * back to the generator that lent them.
 */
#include "MoveGen.hpp"

#include <bit>
#include <cstdlib>

namespace chess {

// Knight jumps as (dx, dy) pairs read at the same index. Their order is the generation order, so
// changing it changes which of two equally scored moves the search tries first.
const int MoveGen::knightDx[8] = {2, 1, -1, -2, -2, -1, 1, 2};
const int MoveGen::knightDy[8] = {1, 2, 2, 1, -1, -2, -2, -1};

namespace {

// Line directions: the four rook lines (E, N, W, S), then the four diagonals
// (NE, NW, SW, SE), in generation order.
constexpr int lineDx[8] = {1, 0, -1, 0, 1, -1, -1, 1};
constexpr int lineDy[8] = {0, 1, 0, -1, 1, 1, -1, -1};
// King steps go round the compass, unlike the line directions above, so an index here is not a
// line direction.
constexpr int kingDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kingDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};

// Precomputed geometry: squares along each line from each square (nearest
// first), knight and king targets in generation order, and for each pair of
// squares the line that joins them.
struct Tables {
    // Seven squares is the longest line on the board. Only the first rayLen entries of a line are
    // filled.
    signed char ray[64][8][7];
    signed char rayLen[64][8];
    signed char knight[64][8];
    signed char nKnight[64];
    signed char king[64][8];
    signed char nKing[64];
    // From square 0, dirTo is 4 for square 63 (north-east) and -1 for square 10, which shares no
    // line with it.
    signed char dirTo[64][64]; // line direction from the first square to the second, or -1
    // The same geometry as square sets, for the attack test.
    uint64_t rayMask[64][8];
    uint64_t knightMask[64];
    uint64_t kingMask[64];
    uint64_t pawnFrom[2][64]; // where a white [0] / black [1] pawn attacking the square stands
    // All four lines of each kind up to the edge, whatever stands on them, without the square
    // itself.
    uint64_t orthMask[64], diagMask[64];

    Tables() {
        for (int sq = 0; sq < 64; sq++) {
            const int x0 = sq % 8, y0 = sq / 8;
            for (int d = 0; d < 8; d++) {
                int n = 0;
                // x and y are tested separately because a bare square number would run off the
                // h-file onto the a-file of the next rank.
                for (int x = x0 + lineDx[d], y = y0 + lineDy[d]; x >= 0 && x < 8 && y >= 0 && y < 8;
                     x += lineDx[d], y += lineDy[d])
                    ray[sq][d][n++] = static_cast<signed char>(y * 8 + x);
                rayLen[sq][d] = static_cast<signed char>(n);
            }
            // Both counters double as write positions below, so they have to be zero before the
            // loop.
            nKnight[sq] = nKing[sq] = 0;
            for (int i = 0; i < 8; i++) {
                int x = x0 + MoveGen::knightDx[i], y = y0 + MoveGen::knightDy[i];
                if (x >= 0 && x < 8 && y >= 0 && y < 8)
                    knight[sq][nKnight[sq]++] = static_cast<signed char>(y * 8 + x);
                x = x0 + kingDx[i];
                y = y0 + kingDy[i];
                if (x >= 0 && x < 8 && y >= 0 && y < 8)
                    king[sq][nKing[sq]++] = static_cast<signed char>(y * 8 + x);
            }
            // Everything starts as unconnected; the rays then overwrite the squares that can be
            // reached in a straight line.
            for (int sq2 = 0; sq2 < 64; sq2++)
                dirTo[sq][sq2] = -1;
            for (int d = 0; d < 8; d++)
                for (int i = 0; i < rayLen[sq][d]; i++)
                    dirTo[sq][ray[sq][d][i]] = static_cast<signed char>(d);
            orthMask[sq] = diagMask[sq] = 0;
            for (int d = 0; d < 8; d++) {
                rayMask[sq][d] = 0;
                for (int i = 0; i < rayLen[sq][d]; i++)
                    rayMask[sq][d] |= uint64_t(1) << ray[sq][d][i];
                (d < 4 ? orthMask : diagMask)[sq] |= rayMask[sq][d];
            }
            knightMask[sq] = kingMask[sq] = 0;
            for (int i = 0; i < nKnight[sq]; i++)
                knightMask[sq] |= uint64_t(1) << knight[sq][i];
            for (int i = 0; i < nKing[sq]; i++)
                kingMask[sq] |= uint64_t(1) << king[sq][i];
            pawnFrom[0][sq] = pawnFrom[1][sq] = 0;
            // White pawns attack upwards, so they stand one rank below the target, and black ones
            // one rank above. For square 28 that gives 19 and 21 for white, 35 and 37 for black;
            // the file tests stop the wrap at the edges.
            if (y0 > 0 && x0 > 0)
                pawnFrom[0][sq] |= uint64_t(1) << (sq - 9);
            if (y0 > 0 && x0 < 7)
                pawnFrom[0][sq] |= uint64_t(1) << (sq - 7);
            if (y0 < 7 && x0 > 0)
                pawnFrom[1][sq] |= uint64_t(1) << (sq + 7);
            if (y0 < 7 && x0 < 7)
                pawnFrom[1][sq] |= uint64_t(1) << (sq + 9);
        }
    }
};
// Filled once and constant afterwards, so several threads can read it without a lock.
const Tables tb;

// Adds the pawn move from -> to, as four promotions on the last ranks.
inline void addPawnMoves(MoveList& list, int from, int to) {
    // The target alone tells the colour, since only white pawns reach 56 and up and only black
    // ones reach squares below 8. The queen comes first, ahead of the other promotions on equal
    // scores.
    if (to >= 56) {
        list.add(from, to, Piece::WQUEEN);
        list.add(from, to, Piece::WKNIGHT);
        list.add(from, to, Piece::WROOK);
        list.add(from, to, Piece::WBISHOP);
    } else if (to < 8) {
        list.add(from, to, Piece::BQUEEN);
        list.add(from, to, Piece::BKNIGHT);
        list.add(from, to, Piece::BROOK);
        list.add(from, to, Piece::BBISHOP);
    } else {
        list.add(from, to, Piece::EMPTY);
    }
}

// Replaces the list's content by the single king capture from -> to.
inline MoveList* kingCapture(MoveList* list, int from, int to) {
    // Moves generated so far are thrown away, so callers must return right after this and add
    // nothing more.
    list->clear();
    list->add(from, to, Piece::EMPTY);
    return list;
}

} // namespace

// Frees only the lists lying in the pool. One still on loan is not known here, so it must be
// returned before the generator dies.
MoveGen::~MoveGen() {
    for (MoveList* l : listCache)
        delete l;
}

// A pooled list was cleared when it came back, so the caller starts with an empty one. The caller
// owes a returnMoveList for it.
MoveList* MoveGen::getMoveListObj() {
    if (!listCache.empty()) {
        MoveList* l = listCache.back();
        listCache.pop_back();
        return l;
    }
    return new MoveList();
}

// Takes the list back; the caller must not touch it afterwards, as it may be lent again or deleted
// at once when the pool is full.
void MoveGen::returnMoveList(MoveList* list) {
    list->clear();
    if (static_cast<int>(listCache.size()) < LIST_POOL_SIZE) {
        // One reservation for the full pool size, so later returns never reallocate.
        if (listCache.capacity() == 0)
            listCache.reserve(LIST_POOL_SIZE);
        listCache.push_back(list);
    } else {
        delete list;
    }
}

namespace {

// The nearest occupied square of occ on line d from a square, given the
// line's mask (directions 0, 1, 4, 5 run towards higher squares).
inline int nearest(uint64_t lineOcc, int d) {
    // lineOcc must not be 0, or the result is 64 or -1. With squares 3 and 5 occupied, going east
    // from 0 finds 3 as the lowest bit, and going west from 7 finds 5 as the highest.
    return (d < 2 || d == 4 || d == 5) ? std::countr_zero(lineOcc) : 63 - std::countl_zero(lineOcc);
}

} // namespace

// Works backwards from the enemy king: a piece checks from exactly those squares that the same
// kind of piece would reach from the king's square. Pawns are the exception, as they attack one
// way only, hence pawnFrom.
void MoveGen::CheckTargets::init(const Position& pos) {
    const bool wtm = pos.whiteMove;
    const int k = wtm ? pos.bKingSq : pos.wKingSq;
    if (k < 0)
        return; // without a king nothing checks
    // A piece standing on one of these squares may uncover a check by leaving, so blockers are
    // ignored here.
    kLines = tb.orthMask[k] | tb.diagMask[k];
    const uint64_t occ = ~pos.pieceBB[Piece::EMPTY];
    uint64_t orth = 0, diag = 0;
    for (int d = 0; d < 8; d++) {
        const uint64_t line = tb.rayMask[k][d];
        // The line is cut behind its first piece. With the king on 4 and a piece on 28, the
        // northern line keeps 12, 20 and 28 and loses 36 to 60. The blocker's own square stays in,
        // which does not matter for moves to empty squares.
        uint64_t reach = line;
        if (const uint64_t b = line & occ)
            reach &= ~tb.rayMask[nearest(b, d)][d];
        (d < 4 ? orth : diag) |= reach;
    }
    const int own = wtm ? Piece::WKING : Piece::BKING;
    // Relies on the piece codes of a side running king, queen, rook, bishop, knight, pawn without
    // gaps.
    quietTo[own] = tb.kingMask[k];
    quietTo[own + 1] = orth | diag; // queen
    quietTo[own + 2] = orth;
    quietTo[own + 3] = diag;
    quietTo[own + 4] = tb.knightMask[k];
    quietTo[own + 5] = tb.pawnFrom[wtm ? 0 : 1][k];
}

namespace {

// Fills an empty list. The flag is a template argument, so full generation carries no cost for the
// check filter. Captures, promotions, en passant and castling are kept in both forms.
template <bool checksOnly>
MoveList* generate(MoveList* list, const Position& pos) {
    // With checksOnly, quiet moves that cannot check are left out: quietTo[p]
    // are the squares from which piece p would attack the enemy king on the
    // board as it is, and a move from a square on a line to that king may
    // uncover a check, so it is kept too.
    MoveGen::CheckTargets checks;
    // Without checksOnly the targets are neither filled nor read.
    if constexpr (checksOnly)
        checks.init(pos);
    const bool wtm = pos.whiteMove;
    const int* sqs = pos.squares;
    const int oKing = wtm ? Piece::BKING : Piece::WKING;
    const int queen = wtm ? Piece::WQUEEN : Piece::BQUEEN;
    const int rook = wtm ? Piece::WROOK : Piece::BROOK;
    const int bishop = wtm ? Piece::WBISHOP : Piece::BBISHOP;
    const int knight = wtm ? Piece::WKNIGHT : Piece::BKNIGHT;
    const int king = wtm ? Piece::WKING : Piece::BKING;

    // The own pieces file by file, each file from rank 1 up: the square
    // masks skip the empty and enemy squares.
    const int firstOwn = wtm ? Piece::WKING : Piece::BKING;
    uint64_t own = 0;
    for (int p = firstOwn; p < firstOwn + 6; p++)
        own |= pos.pieceBB[p];
    const uint64_t occ = ~pos.pieceBB[Piece::EMPTY];
    constexpr uint64_t fileA = 0x0101010101010101ULL;
    for (int x = 0; x < 8; x++) {
        // Each round clears the lowest set bit, which gives the pieces of a file from rank 1
        // upwards.
        for (uint64_t onFile = own & (fileA << x); onFile; onFile &= onFile - 1) {
            const int sq = std::countr_zero(onFile);
            const int y = sq >> 3;
            const int p = sqs[sq];
            // Bit n says whether a quiet move to square n is wanted; all bits set lets every one
            // through.
            const uint64_t quietKeep = checksOnly ? checks.targets(p, sq) : ~uint64_t(0);
            if (p == queen || p == rook || p == bishop) {
                // Directions 0 to 3 are rook lines and 4 to 7 bishop lines; the queen takes all
                // eight.
                const int d0 = (p == bishop) ? 4 : 0;
                const int d1 = (p == rook) ? 4 : 8;
                if (checksOnly && quietKeep == 0) {
                    // No quiet move of this piece can check: its captures
                    // are the first pieces on its lines that are the enemy's.
                    for (int d = d0; d < d1; d++) {
                        const uint64_t line = tb.rayMask[sq][d] & occ;
                        if (!line)
                            continue;
                        const int to = nearest(line, d);
                        // The square is occupied, so not being ours means it is the enemy's.
                        if (!((own >> to) & 1)) {
                            if (sqs[to] == oKing)
                                return kingCapture(list, sq, to);
                            list->add(sq, to, Piece::EMPTY);
                        }
                    }
                    continue;
                }
                for (int d = d0; d < d1; d++) {
                    const signed char* r = tb.ray[sq][d];
                    const int n = tb.rayLen[sq][d];
                    for (int i = 0; i < n; i++) {
                        const int to = r[i];
                        const int t = sqs[to];
                        if (t == Piece::EMPTY) {
                            // An unwanted empty square is skipped but does not end the walk,
                            // because a checking square or a capture may lie further along.
                            if ((quietKeep >> to) & 1)
                                list->add(sq, to, Piece::EMPTY);
                            continue;
                        }
                        // Any piece ends the line; an enemy one is captured first.
                        if (Piece::isWhite(t) != wtm) {
                            if (t == oKing)
                                return kingCapture(list, sq, to);
                            list->add(sq, to, Piece::EMPTY);
                        }
                        break;
                    }
                }
            } else if (p == knight) {
                for (int i = 0; i < tb.nKnight[sq]; i++) {
                    const int to = tb.knight[sq][i];
                    const int t = sqs[to];
                    if (t == Piece::EMPTY) {
                        if ((quietKeep >> to) & 1)
                            list->add(sq, to, Piece::EMPTY);
                    } else if (Piece::isWhite(t) != wtm) {
                        if (t == oKing)
                            return kingCapture(list, sq, to);
                        list->add(sq, to, Piece::EMPTY);
                    }
                }
            } else if (p == king) {
                for (int i = 0; i < tb.nKing[sq]; i++) {
                    const int to = tb.king[sq][i];
                    const int t = sqs[to];
                    if (t == Piece::EMPTY) {
                        if ((quietKeep >> to) & 1)
                            list->add(sq, to, Piece::EMPTY);
                    } else if (Piece::isWhite(t) != wtm) {
                        if (t == oKing)
                            return kingCapture(list, sq, to);
                        list->add(sq, to, Piece::EMPTY);
                    }
                }
                // Castling ignores quietKeep, since the rook may be the piece that checks. Only
                // the king's start and the square it crosses are tested for attacks; an attacked
                // target square is left to the legality test, as for other king moves.
                const int k0 = wtm ? 4 : 60;
                if (sq == k0) {
                    const int hBit = 1 << (wtm ? Position::H1_CASTLE : Position::H8_CASTLE);
                    const int aBit = 1 << (wtm ? Position::A1_CASTLE : Position::A8_CASTLE);
                    // The rook is looked up as well as the right. The attack tests come last
                    // because they cost the most.
                    if ((pos.castleMask & hBit) && sqs[k0 + 1] == Piece::EMPTY && sqs[k0 + 2] == Piece::EMPTY &&
                        sqs[k0 + 3] == rook && !MoveGen::sqAttacked(pos, k0) && !MoveGen::sqAttacked(pos, k0 + 1))
                        list->add(k0, k0 + 2, Piece::EMPTY);
                    // The square next to the rook must be empty too, as the rook passes it, but it
                    // may be attacked because the king does not. For white, 3, 2 and 1 are empty,
                    // the rook is on 0, and only 4 and 3 are tested.
                    if ((pos.castleMask & aBit) && sqs[k0 - 1] == Piece::EMPTY && sqs[k0 - 2] == Piece::EMPTY &&
                        sqs[k0 - 3] == Piece::EMPTY && sqs[k0 - 4] == rook && !MoveGen::sqAttacked(pos, k0) &&
                        !MoveGen::sqAttacked(pos, k0 - 1))
                        list->add(k0, k0 - 2, Piece::EMPTY);
                }
            } else { // pawn
                const int d = wtm ? 8 : -8;
                // Stays on the board only because no pawn stands on its last rank.
                const int to = sq + d;
                if (sqs[to] == Piece::EMPTY) {
                    // Promotions are never quiet.
                    if (to >= 56 || to < 8 || ((quietKeep >> to) & 1))
                        addPawnMoves(*list, sq, to);
                    // Nested in the single step's test, so a pawn cannot jump over a piece. The
                    // two steps are filtered separately: from 12, the move to 28 can be kept while
                    // the one to 20 is dropped.
                    if (y == (wtm ? 1 : 6) && sqs[to + d] == Piece::EMPTY && ((quietKeep >> (to + d)) & 1))
                        addPawnMoves(*list, sq, to + d);
                }
                // En passant only from the fifth rank (fourth for black): a
                // square left over from the other side's double step (after
                // a null move) is not capturable by this side.
                const bool epRank = y == (wtm ? 4 : 3);
                // On the a-file, to - 1 would wrap: a white pawn on 24 has to = 32, and 31 lies on
                // the h-file.
                if (x > 0) {
                    const int c = to - 1;
                    const int t = sqs[c];
                    if (t == Piece::EMPTY) {
                        // An en passant target is empty, so it is recognised by the square alone,
                        // and it counts as a capture that no check filter removes.
                        if (c == pos.epSquare && epRank)
                            addPawnMoves(*list, sq, c);
                    } else if (Piece::isWhite(t) != wtm) {
                        if (t == oKing)
                            return kingCapture(list, sq, c);
                        addPawnMoves(*list, sq, c);
                    }
                }
                if (x < 7) {
                    const int c = to + 1;
                    const int t = sqs[c];
                    if (t == Piece::EMPTY) {
                        if (c == pos.epSquare && epRank)
                            addPawnMoves(*list, sq, c);
                    } else if (Piece::isWhite(t) != wtm) {
                        if (t == oKing)
                            return kingCapture(list, sq, c);
                        addPawnMoves(*list, sq, c);
                    }
                }
            }
        }
    }
    return list;
}

} // namespace

MoveList* MoveGen::pseudoLegalMoves(const Position& pos) { return generate<false>(getMoveListObj(), pos); }

// Returns more than its name says: moves leaving a line to the enemy king and castling are
// included without proof that they check, so the caller has to test quiet moves itself.
MoveList* MoveGen::pseudoLegalCapturesAndChecks(const Position& pos) { return generate<true>(getMoveListObj(), pos); }

// Gives its moves in the same order as full generation. It can jump straight to the first piece on
// each line because it never needs the empty squares between.
MoveList* MoveGen::pseudoLegalCaptures(const Position& pos) {
    MoveList* list = getMoveListObj();
    const bool wtm = pos.whiteMove;
    const int* sqs = pos.squares;
    const uint64_t* bb = pos.pieceBB;
    const int oKing = wtm ? Piece::BKING : Piece::WKING;
    const int queen = wtm ? Piece::WQUEEN : Piece::BQUEEN;
    const int rook = wtm ? Piece::WROOK : Piece::BROOK;
    const int bishop = wtm ? Piece::WBISHOP : Piece::BBISHOP;
    const int knight = wtm ? Piece::WKNIGHT : Piece::BKNIGHT;
    const int king = wtm ? Piece::WKING : Piece::BKING;
    const int firstOwn = wtm ? Piece::WKING : Piece::BKING;
    const int firstEnemy = wtm ? Piece::BKING : Piece::WKING;
    uint64_t own = 0, enemy = 0;
    for (int k = 0; k < 6; k++) {
        own |= bb[firstOwn + k];
        enemy |= bb[firstEnemy + k];
    }
    const uint64_t occ = own | enemy;
    // A target square of the enemy: its capture, or the king capture alone.
    auto capture = [&](int from, int to) {
        // Returning true tells the calling loop to stop at once, as the list is then final.
        if (sqs[to] == oKing) {
            kingCapture(list, from, to);
            return true;
        }
        list->add(from, to, Piece::EMPTY);
        return false;
    };
    constexpr uint64_t fileA = 0x0101010101010101ULL;
    for (int x = 0; x < 8; x++) {
        for (uint64_t onFile = own & (fileA << x); onFile; onFile &= onFile - 1) {
            const int sq = std::countr_zero(onFile);
            const int p = sqs[sq];
            if (p == queen || p == rook || p == bishop) {
                const int d0 = (p == bishop) ? 4 : 0;
                const int d1 = (p == rook) ? 4 : 8;
                for (int d = d0; d < d1; d++) {
                    const uint64_t line = tb.rayMask[sq][d] & occ;
                    if (line) {
                        const int to = nearest(line, d);
                        if (((enemy >> to) & 1) && capture(sq, to))
                            return list;
                    }
                }
            } else if (p == knight || p == king) {
                const signed char* targets = p == knight ? tb.knight[sq] : tb.king[sq];
                const int n = p == knight ? tb.nKnight[sq] : tb.nKing[sq];
                for (int i = 0; i < n; i++) {
                    const int to = targets[i];
                    if (((enemy >> to) & 1) && capture(sq, to))
                        return list;
                }
            } else { // pawn: promotions, then captures (en passant is not one here)
                const int to = sq + (wtm ? 8 : -8);
                const bool promotes = to >= 56 || to < 8;
                // A push counts here only when it promotes; other pawn pushes are quiet and left
                // out.
                if (promotes && sqs[to] == Piece::EMPTY)
                    addPawnMoves(*list, sq, to);
                // The enemy mask holds no empty squares, which is why en passant drops out.
                if (x > 0 && ((enemy >> (to - 1)) & 1)) {
                    if (sqs[to - 1] == oKing)
                        return kingCapture(list, sq, to - 1);
                    addPawnMoves(*list, sq, to - 1);
                }
                if (x < 7 && ((enemy >> (to + 1)) & 1)) {
                    if (sqs[to + 1] == oKing)
                        return kingCapture(list, sq, to + 1);
                    addPawnMoves(*list, sq, to + 1);
                }
            }
        }
    }
    return list;
}

// Tells whether the side not to move attacks sq. It looks outwards from sq for each kind of
// attacker, so sq may be empty or hold either colour. To ask about the other side, callers flip
// the side to move first.
bool MoveGen::sqAttacked(const Position& pos, int sq) {
    const bool wtm = pos.whiteMove;
    const uint64_t* bb = pos.pieceBB;
    if (tb.knightMask[sq] & bb[wtm ? Piece::BKNIGHT : Piece::WKNIGHT])
        return true;
    // The enemy's pawns are wanted, so the table of the opposite colour is used: black's when
    // white is to move.
    if (tb.pawnFrom[wtm ? 1 : 0][sq] & bb[wtm ? Piece::BPAWN : Piece::WPAWN])
        return true;
    // The king counts where it was last placed.
    const int ok = pos.getKingSq(!wtm);
    if (ok >= 0) {
        // File and rank distances are checked apart, so squares 7 and 8, neighbours by number
        // only, do not count as adjacent.
        const int kdx = ok % 8 - sq % 8, kdy = ok / 8 - sq / 8;
        if (kdx >= -1 && kdx <= 1 && kdy >= -1 && kdy <= 1)
            return true;
    }
    const uint64_t occ = ~bb[Piece::EMPTY];
    const uint64_t oQueen = bb[wtm ? Piece::BQUEEN : Piece::WQUEEN];
    const uint64_t rq = bb[wtm ? Piece::BROOK : Piece::WROOK] | oQueen;
    const uint64_t bq = bb[wtm ? Piece::BBISHOP : Piece::WBISHOP] | oQueen;
    // Most of the work is avoided when no enemy rook or queen shares a line with sq, blocked or
    // not.
    if (tb.orthMask[sq] & rq) {
        for (int d = 0; d < 4; d++) {
            const uint64_t r = tb.rayMask[sq][d] & occ;
            // Only the first piece on the line counts; any other piece there shields sq from
            // sliders behind it.
            if (r && ((rq >> nearest(r, d)) & 1))
                return true;
        }
    }
    if (tb.diagMask[sq] & bq) {
        for (int d = 4; d < 8; d++) {
            const uint64_t r = tb.rayMask[sq][d] & occ;
            if (r && ((bq >> nearest(r, d)) & 1))
                return true;
        }
    }
    return false;
}

// True when the side that just moved left its king attacked. inCheck looks at the side to move, so
// the side is flipped for the question and flipped back, leaving pos as it was.
bool MoveGen::canTakeKing(Position& pos) {
    pos.setWhiteMove(!pos.whiteMove);
    const bool ret = inCheck(pos);
    pos.setWhiteMove(!pos.whiteMove);
    return ret;
}

// Knight jumps work both ways, so the knights attacking sq are found on the squares a knight on sq
// could reach. Pins are not considered.
int MoveGen::numKnightAttacks(const Position& pos, int sq, bool white) {
    const int knight = white ? Piece::WKNIGHT : Piece::BKNIGHT;
    int n = 0;
    for (int i = 0; i < tb.nKnight[sq]; i++)
        if (pos.squares[tb.knight[sq][i]] == knight)
            n++;
    return n;
}

// The walk starts one step beyond (x, y). piece1 is accepted on any square reached, piece2 only
// with multiStep, and another piece blocks. dx and dy must not both be 0, or a multi-step walk
// over an empty square would not end.
bool MoveGen::checkDirection(const Position& pos, int x, int y, int dx, int dy, int piece1, int piece2,
                             bool multiStep) {
    for (;;) {
        x += dx;
        y += dy;
        if (x < 0 || x > 7 || y < 0 || y > 7)
            return false;
        const int p = pos.squares[y * 8 + x];
        if (p == piece1)
            return true;
        if (!multiStep)
            return false;
        if (p == piece2)
            return true;
        if (p != Piece::EMPTY)
            return false;
    }
}

// Keeps the order of the moves. pos is changed during trials but restored before returning.
MoveList MoveGen::removeIllegal(Position& pos, const MoveList& moves) {
    MoveList ret;
    const bool wtm = pos.whiteMove;
    const int kSq = pos.getKingSq(wtm);
    // Without a king nothing can be left in check, so all moves pass.
    if (kSq < 0) {
        for (const Move& m : moves)
            ret.add(m);
        return ret;
    }
    // Outside check, a move other than a king move or an en passant capture
    // can only expose the king by leaving a pin line, so pins are found once
    // and those moves need no trial. Everything else is made and tested.
    const int* sqs = pos.squares;
    // The stored king square is checked against the board, because the pin scan is meaningless if
    // the king is not really there. In check the shortcut fails too, as even unpinned pieces must
    // then answer the check.
    const bool fastPath = sqs[kSq] == (wtm ? Piece::WKING : Piece::BKING) && !sqAttacked(pos, kSq);
    signed char pinDir[64];
    if (fastPath) {
        for (int i = 0; i < 64; i++)
            pinDir[i] = -1;
        const int oQueen = wtm ? Piece::BQUEEN : Piece::WQUEEN;
        for (int d = 0; d < 8; d++) {
            const int slider = d < 4 ? (wtm ? Piece::BROOK : Piece::WROOK) : (wtm ? Piece::BBISHOP : Piece::WBISHOP);
            const signed char* r = tb.ray[kSq][d];
            const int n = tb.rayLen[kSq][d];
            // Holds the first own piece met from the king outwards. It is pinned only if the very
            // next piece is an enemy slider for this direction; a second own piece or any other
            // enemy ends the search without a pin.
            int own = -1;
            for (int i = 0; i < n; i++) {
                const int t = sqs[r[i]];
                if (t == Piece::EMPTY)
                    continue;
                if (own < 0 && Piece::isWhite(t) == wtm) {
                    own = r[i];
                    continue;
                }
                if (own >= 0 && (t == slider || t == oQueen))
                    pinDir[own] = static_cast<signed char>(d);
                break;
            }
        }
    }
    const int pawn = wtm ? Piece::WPAWN : Piece::BPAWN;
    UndoInfo ui;
    for (const Move& m : moves) {
        // En passant empties two squares at once, possibly both on the king's rank, which the
        // single-blocker pin scan cannot see.
        if (fastPath && m.from != kSq && !(m.to == pos.epSquare && sqs[m.from] == pawn)) {
            const int pd = pinDir[m.from];
            // A pinned piece may move along its line or take the pinner. With the king on 4, a
            // rook on 12 and an enemy rook on 60, pinDir[12] is 1: the move to 20 has direction 1
            // and stays, the move to 11 has direction 5 and goes.
            if (pd < 0 || tb.dirTo[kSq][m.to] == pd)
                ret.add(m);
            continue;
        }
        pos.makeMove(m, ui);
        // makeMove passed the turn on, so it is handed back for sqAttacked to look for enemy
        // attackers.
        pos.setWhiteMove(!pos.whiteMove);
        // Read again after the move, since the king itself may have moved.
        const int k = pos.getKingSq(wtm);
        const bool legal = k < 0 || !sqAttacked(pos, k);
        // Undone first, so that unMakeMove meets the position as makeMove left it.
        pos.setWhiteMove(!pos.whiteMove);
        pos.unMakeMove(m, ui);
        if (legal)
            ret.add(m);
    }
    return ret;
}

// Uses a generator of its own, so it needs no pool from the caller but allocates a list on each
// call.
MoveList MoveGen::legalMoves(Position& pos) {
    MoveGen gen;
    MoveList* pl = gen.pseudoLegalMoves(pos);
    // The result is a separate list, so the borrowed one can go back before returning.
    MoveList ret = removeIllegal(pos, *pl);
    gen.returnMoveList(pl);
    return ret;
}

} // namespace chess
