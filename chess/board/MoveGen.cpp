#include "chess/board/MoveGen.hpp"

#include "chess/board/Bitboard.hpp"

namespace chess {

namespace {

using BB = Bitboard;

// Adds the pawn move from -> to, as four promotions on the last ranks.
inline void addPawnMoves(MoveList& list, int from, int to) {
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
inline void kingCapture(MoveList& list, int from, int to) {
    list.clear();
    list.add(from, to, Piece::EMPTY);
}

} // namespace

void MoveGen::CheckTargets::init(const Position& pos) {
    const bool wtm = pos.whiteMove;
    const int k = wtm ? pos.bKingSq : pos.wKingSq;
    if (k < 0)
        return; // without a king nothing checks
    kLines = BB::orthogonalLines(k) | BB::diagonalLines(k);
    const uint64_t occ = ~pos.pieceBB[Piece::EMPTY];
    uint64_t orth = 0, diag = 0;
    for (int d = 0; d < 8; d++) {
        const uint64_t line = BB::rayMask(k, d);
        uint64_t reach = line;
        if (const uint64_t b = line & occ)
            reach &= ~BB::rayMask(BB::nearest(b, d), d);
        (BB::isRookLine(d) ? orth : diag) |= reach;
    }
    const int own = wtm ? Piece::WKING : Piece::BKING;
    quietTo[own] = BB::kingMask(k);
    quietTo[own + 1] = orth | diag; // queen
    quietTo[own + 2] = orth;
    quietTo[own + 3] = diag;
    quietTo[own + 4] = BB::knightMask(k);
    quietTo[own + 5] = BB::pawnFrom(wtm ? 0 : 1, k);
}

namespace {

// What a list holds. ALL_MOVES: every pseudo-legal move. CAPTURES: the
// captures and promotions among them, en passant left out.
// CAPTURES_AND_CHECKS: every move but the quiet ones that cannot check.
// Each is the full list with moves left out, in the same order.
enum class GenType { ALL_MOVES, CAPTURES, CAPTURES_AND_CHECKS };

// One generation run: the board, the side to move's pieces and the list
// being filled. Each piece helper returns true when it found a capture of
// the enemy king; the list then holds that capture alone and the run ends.
template <GenType type>
class Generator {
public:
    Generator(MoveList& l, const Position& p)
        : list(l), pos(p), sqs(p.squares), wtm(p.whiteMove), king(wtm ? Piece::WKING : Piece::BKING),
          oKing(wtm ? Piece::BKING : Piece::WKING), occ(~p.pieceBB[Piece::EMPTY]) {
        for (int k = 0; k < 6; k++)
            own |= p.pieceBB[king + k];
        enemy = occ & ~own;
        if constexpr (type == GenType::CAPTURES_AND_CHECKS)
            checks.init(p);
    }

    // The own pieces file by file, each file from rank 1 up.
    void run() {
        // Piece codes run king, queen, rook, bishop, knight, pawn per colour.
        const int queen = king + 1, rook = king + 2, bishop = king + 3, knight = king + 4;
        for (int x = 0; x < 8; x++) {
            for (uint64_t onFile = own & (BB::fileA << x); onFile; onFile &= onFile - 1) {
                const int sq = BB::lsb(onFile);
                const int p = sqs[sq];
                const uint64_t quiet = quietTargets(p, sq);
                bool kingTaken;
                if (p == queen || p == rook || p == bishop)
                    kingTaken = sliderMoves(sq, p == bishop ? BB::NORTH_EAST : BB::EAST,
                                            p == rook ? BB::NORTH_EAST : BB::SOUTH_EAST + 1, quiet);
                else if (p == knight)
                    kingTaken = stepMoves(sq, BB::knightTargets(sq), BB::knightCount(sq), quiet);
                else if (p == king)
                    kingTaken = kingMoves(sq, quiet);
                else
                    kingTaken = pawnMoves(sq, quiet);
                if (kingTaken)
                    return;
            }
        }
    }

private:
    // The squares piece p on sq may make quiet moves to. With
    // CAPTURES_AND_CHECKS, quietTo[p] are the squares from which p would
    // attack the enemy king on the board as it is, and a move from a square
    // on a line to that king may uncover a check, so it is kept too.
    uint64_t quietTargets(int p, int sq) const {
        if constexpr (type == GenType::ALL_MOVES)
            return ~uint64_t(0);
        else if constexpr (type == GenType::CAPTURES)
            return 0;
        else
            return checks.targets(p, sq);
    }

    // Whether a quiet move to `to` is kept.
    static bool keep(uint64_t quiet, int to) {
        if constexpr (type == GenType::ALL_MOVES)
            return true;
        else
            return (quiet >> to) & 1;
    }

    // A capture of the enemy piece on `to`.
    bool capture(int from, int to) {
        if (sqs[to] == oKing) {
            kingCapture(list, from, to);
            return true;
        }
        list.add(from, to, Piece::EMPTY);
        return false;
    }

    // Lines d0 to d1 - 1, each nearest square first, up to the first piece.
    bool sliderMoves(int sq, int d0, int d1, uint64_t quiet) {
        if (type != GenType::ALL_MOVES && quiet == 0) {
            // Captures alone: the first pieces on the lines that are the enemy's.
            for (int d = d0; d < d1; d++) {
                const uint64_t line = BB::rayMask(sq, d) & occ;
                if (line) {
                    const int to = BB::nearest(line, d);
                    if (((enemy >> to) & 1) && capture(sq, to))
                        return true;
                }
            }
            return false;
        }
        for (int d = d0; d < d1; d++) {
            const int8_t* r = BB::ray(sq, d);
            const int n = BB::rayLength(sq, d);
            for (int i = 0; i < n; i++) {
                const int to = r[i];
                const int t = sqs[to];
                if (t == Piece::EMPTY) {
                    if (keep(quiet, to))
                        list.add(sq, to, Piece::EMPTY);
                    continue;
                }
                if (Piece::isWhite(t) != wtm && capture(sq, to))
                    return true;
                break;
            }
        }
        return false;
    }

    // Knight jumps or king steps.
    bool stepMoves(int sq, const int8_t* targets, int n, uint64_t quiet) {
        for (int i = 0; i < n; i++) {
            const int to = targets[i];
            if constexpr (type == GenType::CAPTURES) {
                if (((enemy >> to) & 1) && capture(sq, to))
                    return true;
            } else {
                const int t = sqs[to];
                if (t == Piece::EMPTY) {
                    if (keep(quiet, to))
                        list.add(sq, to, Piece::EMPTY);
                } else if (Piece::isWhite(t) != wtm && capture(sq, to)) {
                    return true;
                }
            }
        }
        return false;
    }

    // King steps, then castling (never left out: it may check with the rook).
    bool kingMoves(int sq, uint64_t quiet) {
        if (stepMoves(sq, BB::kingTargets(sq), BB::kingCount(sq), quiet))
            return true;
        if constexpr (type == GenType::CAPTURES)
            return false;
        if (pos.chess960) {
            if (pos.castleMask & (wtm ? 3 : 12))
                castling960(sq);
            return false;
        }
        const int k0 = wtm ? 4 : 60;
        if (sq != k0)
            return false;
        const int rook = king + 2;
        const int hBit = 1 << (wtm ? Position::H1_CASTLE : Position::H8_CASTLE);
        const int aBit = 1 << (wtm ? Position::A1_CASTLE : Position::A8_CASTLE);
        if ((pos.castleMask & hBit) && sqs[k0 + 1] == Piece::EMPTY && sqs[k0 + 2] == Piece::EMPTY &&
            sqs[k0 + 3] == rook && !MoveGen::sqAttacked(pos, k0) && !MoveGen::sqAttacked(pos, k0 + 1))
            list.add(k0, k0 + 2, Piece::EMPTY);
        if ((pos.castleMask & aBit) && sqs[k0 - 1] == Piece::EMPTY && sqs[k0 - 2] == Piece::EMPTY &&
            sqs[k0 - 3] == Piece::EMPTY && sqs[k0 - 4] == rook && !MoveGen::sqAttacked(pos, k0) &&
            !MoveGen::sqAttacked(pos, k0 - 1))
            list.add(k0, k0 - 2, Piece::EMPTY);
        return false;
    }

    // Castling with the rook wherever it started, king side first as in
    // standard chess: written as the king taking its rook. Every square
    // between the king and its destination and between the rook and its
    // destination is empty but for these two, and no square the king stands
    // on or crosses, destination included, is attacked; whether the king is
    // safe once the rook has moved off its line is the legality test's.
    void castling960(int kSq) {
        const int rook = king + 2;
        const int backRank = wtm ? 0 : 56;
        if ((kSq & ~7) != backRank)
            return;
        for (const int side :
             {wtm ? Position::H1_CASTLE : Position::H8_CASTLE, wtm ? Position::A1_CASTLE : Position::A8_CASTLE}) {
            if (!((pos.castleMask >> side) & 1))
                continue;
            const int rSq = pos.castleRookSq[side];
            if (sqs[rSq] != rook)
                continue;
            const bool kingSide = rSq > kSq;
            const int kTo = Position::castleKingTo(wtm, kingSide), rTo = Position::castleRookTo(wtm, kingSide);
            const uint64_t others = occ & ~BB::bit(kSq) & ~BB::bit(rSq);
            if (others & (span(kSq, kTo) | span(rSq, rTo)))
                continue;
            bool attacked = false;
            const int step = kTo >= kSq ? 1 : -1;
            for (int s = kSq;; s += step) {
                if (MoveGen::sqAttacked(pos, s)) {
                    attacked = true;
                    break;
                }
                if (s == kTo)
                    break;
            }
            if (!attacked)
                list.add(kSq, rSq, Piece::EMPTY);
        }
    }

    // The squares from a to b on one rank, both included.
    static uint64_t span(int a, int b) {
        const int lo = a < b ? a : b, hi = a < b ? b : a;
        return ((~uint64_t(0) >> (63 - hi)) >> lo) << lo;
    }

    // Pushes (promotions are never quiet), then the captures towards file a
    // and towards file h.
    bool pawnMoves(int sq, uint64_t quiet) {
        const int step = wtm ? 8 : -8;
        const int to = sq + step;
        const int y = sq >> 3;
        if (sqs[to] == Piece::EMPTY) {
            if (to >= 56 || to < 8 || keep(quiet, to))
                addPawnMoves(list, sq, to);
            if (type != GenType::CAPTURES && y == (wtm ? 1 : 6) && sqs[to + step] == Piece::EMPTY &&
                keep(quiet, to + step))
                addPawnMoves(list, sq, to + step);
        }
        // En passant only from the fifth rank (fourth for black): a square
        // left over from the other side's double step (after a null move) is
        // not capturable by this side.
        const bool epRank = y == (wtm ? 4 : 3);
        const int x = sq & 7;
        return (x > 0 && pawnCapture(sq, to - 1, epRank)) || (x < 7 && pawnCapture(sq, to + 1, epRank));
    }

    bool pawnCapture(int from, int to, bool epRank) {
        int t;
        if constexpr (type == GenType::CAPTURES) {
            if (!((enemy >> to) & 1))
                return false;
            t = sqs[to];
        } else {
            t = sqs[to];
            if (t == Piece::EMPTY) {
                if (to == pos.epSquare && epRank)
                    addPawnMoves(list, from, to);
                return false;
            }
            if (Piece::isWhite(t) == wtm)
                return false;
        }
        if (t == oKing) {
            kingCapture(list, from, to); // a plain capture, even on the last rank
            return true;
        }
        addPawnMoves(list, from, to);
        return false;
    }

    MoveList& list;
    const Position& pos;
    const int* const sqs;
    const bool wtm;
    const int king, oKing;
    const uint64_t occ;
    uint64_t own = 0, enemy = 0;
    MoveGen::CheckTargets checks;
};

template <GenType type>
void generate(MoveList& list, const Position& pos) {
    Generator<type>(list, pos).run();
}

} // namespace

MoveGen::List MoveGen::pseudoLegalMoves(const Position& pos) {
    List list = pool.take();
    generate<GenType::ALL_MOVES>(*list, pos);
    return list;
}

MoveGen::List MoveGen::pseudoLegalCaptures(const Position& pos) {
    List list = pool.take();
    generate<GenType::CAPTURES>(*list, pos);
    return list;
}

MoveGen::List MoveGen::pseudoLegalCapturesAndChecks(const Position& pos) {
    List list = pool.take();
    generate<GenType::CAPTURES_AND_CHECKS>(*list, pos);
    return list;
}

bool MoveGen::sqAttacked(const Position& pos, int sq) {
    const bool wtm = pos.whiteMove;
    const uint64_t* bb = pos.pieceBB;
    if (BB::knightMask(sq) & bb[wtm ? Piece::BKNIGHT : Piece::WKNIGHT])
        return true;
    if (BB::pawnFrom(wtm ? 1 : 0, sq) & bb[wtm ? Piece::BPAWN : Piece::WPAWN])
        return true;
    // The king counts where it was last placed.
    const int ok = pos.getKingSq(!wtm);
    if (ok >= 0) {
        const int kdx = ok % 8 - sq % 8, kdy = ok / 8 - sq / 8;
        if (kdx >= -1 && kdx <= 1 && kdy >= -1 && kdy <= 1)
            return true;
    }
    const uint64_t occ = ~bb[Piece::EMPTY];
    const uint64_t oQueen = bb[wtm ? Piece::BQUEEN : Piece::WQUEEN];
    const uint64_t rq = bb[wtm ? Piece::BROOK : Piece::WROOK] | oQueen;
    const uint64_t bq = bb[wtm ? Piece::BBISHOP : Piece::WBISHOP] | oQueen;
    if (BB::orthogonalLines(sq) & rq) {
        for (int d = 0; d < 4; d++) {
            const uint64_t r = BB::rayMask(sq, d) & occ;
            if (r && ((rq >> BB::nearest(r, d)) & 1))
                return true;
        }
    }
    if (BB::diagonalLines(sq) & bq) {
        for (int d = 4; d < 8; d++) {
            const uint64_t r = BB::rayMask(sq, d) & occ;
            if (r && ((bq >> BB::nearest(r, d)) & 1))
                return true;
        }
    }
    return false;
}

bool MoveGen::canTakeKing(Position& pos) {
    pos.setWhiteMove(!pos.whiteMove);
    const bool ret = inCheck(pos);
    pos.setWhiteMove(!pos.whiteMove);
    return ret;
}

MoveList MoveGen::removeIllegal(Position& pos, const MoveList& moves) {
    MoveList ret;
    const bool wtm = pos.whiteMove;
    const int kSq = pos.getKingSq(wtm);
    if (kSq < 0) {
        for (const Move& m : moves)
            ret.add(m);
        return ret;
    }
    // Outside check, a move other than a king move or an en passant capture
    // can only expose the king by leaving a pin line, so pins are found once
    // and those moves need no trial. Everything else is made and tested.
    const int* sqs = pos.squares;
    const bool fastPath = sqs[kSq] == (wtm ? Piece::WKING : Piece::BKING) && !sqAttacked(pos, kSq);
    signed char pinDir[64];
    if (fastPath) {
        for (int i = 0; i < 64; i++)
            pinDir[i] = -1;
        const int oQueen = wtm ? Piece::BQUEEN : Piece::WQUEEN;
        for (int d = 0; d < 8; d++) {
            const int slider =
                BB::isRookLine(d) ? (wtm ? Piece::BROOK : Piece::WROOK) : (wtm ? Piece::BBISHOP : Piece::WBISHOP);
            const int8_t* r = BB::ray(kSq, d);
            const int n = BB::rayLength(kSq, d);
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
        if (fastPath && m.from != kSq && !(m.to == pos.epSquare && sqs[m.from] == pawn)) {
            const int pd = pinDir[m.from];
            if (pd < 0 || BB::dirTo(kSq, m.to) == pd)
                ret.add(m);
            continue;
        }
        pos.makeMove(m, ui);
        pos.setWhiteMove(!pos.whiteMove);
        const int k = pos.getKingSq(wtm);
        const bool legal = k < 0 || !sqAttacked(pos, k);
        pos.setWhiteMove(!pos.whiteMove);
        pos.unMakeMove(m, ui);
        if (legal)
            ret.add(m);
    }
    return ret;
}

MoveList MoveGen::legalMoves(Position& pos) {
    // On the stack, not from a pool: a front end that answers a "go" when the
    // heap is exhausted still finds the moves it may play.
    MoveList pseudo;
    generate<GenType::ALL_MOVES>(pseudo, pos);
    return removeIllegal(pos, pseudo);
}

} // namespace chess
