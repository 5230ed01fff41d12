#include "chess/Search.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "chess/TextIO.hpp"

namespace chess {

namespace {

using TT = TranspositionTable;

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
constexpr SeeValues seeValues;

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
constexpr SeeTables seeTb;

// Bit count for the few bits of a knight set (the build may not target a
// processor with a population count instruction).
inline int countBits(uint64_t b) {
    int n = 0;
    for (; b; b &= b - 1)
        n++;
    return n;
}

// Hands a node's move list back to the pool on every way out of the node,
// including a StopSearch unwinding through it.
class ListGuard {
public:
    ListGuard(MoveGen& g, MoveList* l) : gen(g), list(l) {}
    ~ListGuard() { gen.returnMoveList(list); }
    ListGuard(const ListGuard&) = delete;
    ListGuard& operator=(const ListGuard&) = delete;

private:
    MoveGen& gen;
    MoveList* list;
};

// Plays a move on the board squares alone, placing the pieces exactly as
// makeMove does (en passant victim removed, castling rook moved), and takes
// it back when it goes out of scope. Only the squares and the piece masks
// change; no hash, rights, clocks or king squares: enough for attack tests
// that look only at the board.
class SquaresMove {
public:
    SquaresMove(Position& pos, const Move& m) : sqs(pos.squares), bb(pos.pieceBB), from(m.from), to(m.to) {
        mover = sqs[from];
        capturedHere = sqs[to];
        if ((mover == Piece::WPAWN || mover == Piece::BPAWN) && to == pos.epSquare) {
            epSq = mover == Piece::WPAWN ? to - 8 : to + 8;
            epPiece = sqs[epSq];
            put(epSq, Piece::EMPTY);
        } else if ((mover == Piece::WKING && from == 4) || (mover == Piece::BKING && from == 60)) {
            if (to == from + 2) {
                rookFrom = from + 3;
                rookTo = from + 1;
            } else if (to == from - 2) {
                rookFrom = from - 4;
                rookTo = from - 1;
            }
            if (rookFrom >= 0) {
                rookFromPiece = sqs[rookFrom];
                rookToPiece = sqs[rookTo];
                put(rookTo, rookFromPiece);
                put(rookFrom, Piece::EMPTY);
            }
        }
        put(to, m.promoteTo != Piece::EMPTY ? m.promoteTo : mover);
        put(from, Piece::EMPTY);
    }
    ~SquaresMove() {
        put(from, mover);
        put(to, capturedHere);
        if (rookFrom >= 0) {
            put(rookFrom, rookFromPiece);
            put(rookTo, rookToPiece);
        }
        if (epSq >= 0)
            put(epSq, epPiece);
    }
    SquaresMove(const SquaresMove&) = delete;
    SquaresMove& operator=(const SquaresMove&) = delete;

    // The occupied-square mask after the move, from the one before it.
    uint64_t occupancy(uint64_t occ) const {
        occ = (occ & ~(uint64_t(1) << from)) | (uint64_t(1) << to);
        if (epSq >= 0)
            occ &= ~(uint64_t(1) << epSq);
        if (rookFrom >= 0) {
            occ &= ~(uint64_t(1) << rookFrom);
            if (rookFromPiece != Piece::EMPTY)
                occ |= uint64_t(1) << rookTo;
        }
        return occ;
    }
    int movingPiece() const { return mover; }

private:
    void put(int sq, int piece) {
        const uint64_t b = uint64_t(1) << sq;
        bb[sqs[sq]] ^= b;
        bb[piece] ^= b;
        sqs[sq] = piece;
    }

    int* const sqs;
    uint64_t* const bb;
    const int from, to;
    int mover, capturedHere;
    int epSq = -1, epPiece = Piece::EMPTY;
    int rookFrom = -1, rookTo = -1, rookFromPiece = Piece::EMPTY, rookToPiece = Piece::EMPTY;
};

} // namespace

const Move Search::emptyMove(0, 0, Piece::EMPTY);
const int Search::dirDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
const int Search::dirDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};

Search::Search(const Position& pos_, std::vector<uint64_t>& posHashList_, TranspositionTable& tt_)
    : pos(pos_), posHashList(posHashList_), posHashFirstNew(static_cast<int>(posHashList_.size())), tt(tt_) {
    // Room for the keys of a deep search path, so that pushing them during
    // the search never reallocates.
    posHashList.reserve(posHashList.size() + 512);
}

int64_t Search::currentTimeMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int Search::npsOf(int64_t time) const {
    if (time <= 0)
        return 0;
    return static_cast<int>(static_cast<double>(totalNodes) / (static_cast<double>(time) / 1000.0));
}

bool Search::canClaimDrawRep(const Position& pos, const std::vector<uint64_t>& hashList, int firstNew) {
    int reps = 0;
    const int n = static_cast<int>(hashList.size());
    const uint64_t h = pos.zobristHash();
    for (int i = n - 4; i >= 0; i -= 2) {
        if (hashList[i] == h) {
            if (i >= firstNew) {
                reps += 2;
                break;
            }
            reps++;
        }
    }
    return reps >= 2;
}

bool Search::selectHashMove(MoveList& moves, const Move& hashMove) {
    for (int i = 0; i < moves.size; i++) {
        if (moves[i].equals(hashMove)) {
            std::swap(moves[0], moves[i]);
            return true;
        }
    }
    return false;
}

// Out of line so that the large legal-move list lives only in this frame,
// not in every negaScout frame.
[[gnu::noinline]] bool Search::hasLegalMove() {
    MoveList* moves = moveGen.pseudoLegalMoves(pos);
    const bool any = !MoveGen::removeIllegal(pos, *moves).empty();
    moveGen.returnMoveList(moves);
    return any;
}

bool Search::slowGivesCheck(const Move& m) {
    const SquaresMove played(pos, m);
    int& kingSq = pos.whiteMove ? pos.wKingSq : pos.bKingSq;
    const int savedKingSq = kingSq;
    if (played.movingPiece() == (pos.whiteMove ? Piece::WKING : Piece::BKING))
        kingSq = m.to;
    pos.whiteMove = !pos.whiteMove;
    const bool check = MoveGen::inCheck(pos);
    pos.whiteMove = !pos.whiteMove;
    kingSq = savedKingSq;
    return check;
}

bool Search::givesCheck(const Move& m) {
    const bool white = pos.whiteMove;
    const int kSq = white ? pos.bKingSq : pos.wKingSq;
    if (kSq < 0)
        return false;
    const int from = m.from, to = m.to;
    const int mover = pos.squares[from];
    if (mover == (white ? Piece::WKING : Piece::BKING) && std::abs(to - from) == 2 && from == (white ? 4 : 60))
        return slowGivesCheck(m); // castling: the rook may give the check
    const int placed = m.promoteTo != Piece::EMPTY ? m.promoteTo : mover;
    const uint64_t kBit = uint64_t(1) << kSq;
    const uint64_t toBit = uint64_t(1) << to;
    uint64_t emptied = uint64_t(1) << from;
    if ((mover == Piece::WPAWN || mover == Piece::BPAWN) && to == pos.epSquare)
        emptied |= uint64_t(1) << (mover == Piece::WPAWN ? to - 8 : to + 8);
    const uint64_t occ = (pos.occupied() & ~emptied) | toBit;
    const uint64_t lines = seeTb.orthMask[kSq] | seeTb.diagMask[kSq];

    // The moved piece attacks the king from its new square.
    switch (placed) {
    case Piece::WKNIGHT:
    case Piece::BKNIGHT:
        if (seeTb.knightMask[to] & kBit)
            return true;
        break;
    case Piece::WPAWN:
        if (seeTb.pawnMask[0][kSq] & toBit)
            return true;
        break;
    case Piece::BPAWN:
        if (seeTb.pawnMask[1][kSq] & toBit)
            return true;
        break;
    case Piece::WKING:
    case Piece::BKING:
        if (seeTb.kingMask[to] & kBit)
            return true;
        break;
    default: { // queen, rook, bishop
        if (!(lines & toBit))
            break;
        const int d = seeTb.dirTo[to][kSq];
        const bool queen = placed == Piece::WQUEEN || placed == Piece::BQUEEN;
        const bool rook = placed == Piece::WROOK || placed == Piece::BROOK;
        if (!queen && rook != (d % 2 == 0))
            break;
        const uint64_t between = seeTb.rayMask[to][d] & ~seeTb.rayMask[kSq][d] & ~kBit;
        if (!(between & occ))
            return true;
    }
    }

    // A line from the king opened by a square the move empties. Every
    // other attack was there before the move, and there is none: the
    // generator gives a side that can take the king no move but that.
    const uint64_t* const bb = pos.pieceBB;
    const uint64_t queens = bb[white ? Piece::WQUEEN : Piece::BQUEEN];
    const uint64_t orthSliders = bb[white ? Piece::WROOK : Piece::BROOK] | queens;
    const uint64_t diagSliders = bb[white ? Piece::WBISHOP : Piece::BBISHOP] | queens;
    for (uint64_t opened = emptied & lines; opened; opened &= opened - 1) {
        const int d = seeTb.dirTo[kSq][std::countr_zero(opened)];
        const uint64_t sliders = (d % 2 == 0 ? orthSliders : diagSliders) & occ;
        const uint64_t line = seeTb.rayMask[kSq][d];
        if (!(line & sliders))
            continue;
        const uint64_t b = line & occ;
        const int first = d < 4 ? std::countr_zero(b) : 63 - std::countl_zero(b);
        if ((sliders >> first) & 1)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Tree search

uint64_t Search::keyAfter(const Move& m) const {
    // Piece moves, capture, side to move and a vanishing en passant square;
    // castling rights and new en passant squares are left out, and so is the
    // clock's part of historyHash: the key only steers a prefetch.
    const int p = pos.squares[m.from];
    const int placed = m.promoteTo != Piece::EMPTY ? m.promoteTo : p;
    uint64_t k = keyAfterNull();
    k ^= Position::psHashKeys[p][m.from] ^ Position::psHashKeys[Piece::EMPTY][m.from];
    k ^= Position::psHashKeys[pos.squares[m.to]][m.to] ^ Position::psHashKeys[placed][m.to];
    return k;
}

uint64_t Search::keyAfterNull() const {
    uint64_t k = pos.hashKey ^ Position::whiteHashKey;
    if (pos.epSquare >= 0)
        k ^= Position::epHashKeys[(pos.epSquare & 7) + 1] ^ Position::epHashKeys[0];
    return k;
}

void Search::lateStopCheck() {
    const int64_t limit = maxTimeMillis.load(std::memory_order_relaxed);
    if (limit >= 0 && currentTimeMillis() - tStart >= limit + LATE_STOP_MS)
        throw StopSearch();
}

int Search::negaScout(int alpha, int beta, int ply, int depth, int recaptureSquare) {
    if (depth > 2) {
        const int64_t tNow = currentTimeMillis();
        const int64_t limit = maxTimeMillis.load(std::memory_order_relaxed);
        if (limit >= 0 && tNow - tStart >= limit)
            throw StopSearch();
        if (tNow - tLastStats >= 1000)
            notifyStats();
    } else if (totalNodes % LATE_CHECK_NODES == 0) {
        lateStopCheck();
    }
    if (ply < 20)
        nodesPlyVec[ply]++;
    if (depth < 20)
        nodesDepthVec[depth]++;
    nodes++;
    totalNodes++;

    if (pos.halfMoveClock >= 100) {
        if (MoveGen::inCheck(pos) && !hasLegalMove())
            return ply - 31999;
        return 0;
    }
    if (canClaimDrawRep(pos, posHashList, posHashFirstNew))
        return 0;

    // Transposition table: in a null window a deep enough entry ends the
    // node; otherwise it only supplies the move to try first.
    const uint64_t hKey = pos.historyHash();
    Move hashMove = emptyMove;
    bool probeMissed = false;
    TT::Spill spill{};
    {
        const TT::TTEntry& ent = tt.probe(hKey);
        if (ent.type != TT::T_EMPTY) {
            const int score = ent.getScore(ply);
            if (beta == alpha + 1 && (ent.depth >= depth || ent.depth >= 32000 - std::abs(score))) {
                if (ent.type == TT::T_EXACT || (ent.type == TT::T_GE && score >= beta) ||
                    (ent.type == TT::T_LE && score <= alpha))
                    return score;
            }
            hashMove = ent.getMove();
        } else {
            spill = tt.prefetchReplacement(hKey);
            probeMissed = true;
        }
    }
    // The store at the end of a node may come after a subtree that has
    // pushed its slots out of the cache. When the probe found the key, the
    // store goes to the slot the probe read, one load and no spill.
    auto prefetchOwnStore = [&] {
        if (probeMissed)
            tt.prefetchStore(hKey, spill);
    };

    const bool inCheck = MoveGen::inCheck(pos);
    int extend = inCheck ? 1 : 0;

    if (depth + extend <= 0) {
        // quiesce counts this node itself.
        qNodes--;
        totalNodes--;
        const int score = quiesce(alpha, beta, ply, 0, inCheck);
        const int type = score <= alpha ? TT::T_LE : score >= beta ? TT::T_GE : TT::T_EXACT;
        Move em = emptyMove;
        em.score = score;
        tt.insert(hKey, em, type, ply, depth);
        return score;
    }

    // The first children this node will search: the null move's and the
    // hash move's. Their table slots load while the node gets ready.
    const bool tryNull = depth > 3 && beta == alpha + 1 && !inCheck && std::abs(beta) <= 16000;
    if (tryNull)
        tt.prefetch(keyAfterNull());
    if (hashMove.from != hashMove.to)
        tt.prefetch(keyAfter(hashMove));

    // Null move.
    if (tryNull) {
        if (MoveGen::canTakeKing(pos))
            return 32000 - ply;
        const bool wtm = pos.whiteMove;
        const int mtrl = eval.material(pos, wtm);
        const int pawnMtrl = wtm ? eval.wMtrlPawns : eval.bMtrlPawns;
        // Only with a piece besides king and pawns: zugzwang is too common
        // otherwise.
        if (mtrl > pawnMtrl) {
            // The en passant square goes for the duration: left in place it
            // would let the side now to move "capture" onto its own pawn's
            // passed-over square, which make/unmake cannot take back.
            const int epSave = pos.epSquare;
            pos.setWhiteMove(!wtm);
            pos.setEpSquare(-1);
            tt.prefetch(pos.historyHash());
            const int childDepth = depth > 6 ? depth - 4 : depth - 3;
            const int childScore = negaScout(-beta, -beta + 1, ply + 1, childDepth, -1);
            pos.setEpSquare(epSave);
            pos.setWhiteMove(wtm);
            const int score = -childScore;
            if (score >= beta)
                return score;
            if (childScore == 31997 - ply) // the opponent mates at once: a threat
                extend = 1;
        }
    }

    bool futile = false;
    if (!inCheck && depth <= 3 && extend == 0 && std::abs(alpha) <= 16000 && std::abs(beta) <= 16000) {
        const int margin = depth == 1 ? nV() / 2 : depth == 2 ? nV() : rV();
        futile = alpha >= eval.evalPos(pos) + margin;
    }

    // Internal iterative deepening: find a move to try first.
    if (depth > 4 && beta > alpha + 1 && hashMove.from == hashMove.to) {
        negaScout(alpha, beta, ply, depth - 4, -1);
        const TT::TTEntry& ent = tt.probe(hKey);
        if (ent.type != TT::T_EMPTY)
            hashMove = ent.getMove();
    }

    MoveList* movesPtr = moveGen.pseudoLegalMoves(pos);
    ListGuard guard(moveGen, movesPtr);
    MoveList& moves = *movesPtr;
    // A node that cuts on its hash move never scores the rest. The scored
    // moves are picked best first as the loop reaches them, which gives the
    // order of a stable sort without sorting moves a cut-off never reaches.
    bool scored = false;
    if (!selectHashMove(moves, hashMove)) {
        boundMoves(moves, false, ply, 0);
        scored = true;
    }

    const int oKing = pos.whiteMove ? Piece::BKING : Piece::WKING;
    const int matedScore = ply - 31999;
    int bestScore = matedScore;
    int bestIndex = -1;
    int b = beta;
    bool legalFound = false;
    int quietCount = 0;
    UndoInfo ui;
    for (int j = 0; j < moves.size; j++) {
        if (j == 1 && !scored) {
            boundMoves(moves, false, ply, 1);
            scored = true;
        }
        if (scored)
            pickLazy(moves, j);
        Move& m = moves[j];
        const int captured = pos.squares[m.to];
        if (captured == oKing)
            return 32000 - ply;
        const bool isPromotion = m.promoteTo != Piece::EMPTY;
        const bool isCapture = captured != Piece::EMPTY;
        int nextRecapture = -1;
        if (isCapture) {
            const int vCapt = Evaluate::pieceValue[captured];
            const int vMover = Evaluate::pieceValue[pos.squares[m.from]];
            if (std::abs(vCapt - vMover) < pV() / 2 && std::abs(SEE(m)) < pV() / 2)
                nextRecapture = m.to;
        }
        if (m.to == recaptureSquare)
            extend = 1;

        if (futile && !isCapture && !isPromotion && legalFound && !givesCheck(m))
            continue;

        int newDepth;
        int r = 0;
        if (depth < 3 || inCheck || isCapture || beta != alpha + 1 || extend) {
            newDepth = depth - 1 + extend;
        } else {
            if (isPromotion || givesCheck(m)) {
                newDepth = depth - 1;
            } else if (++quietCount > 3) {
                newDepth = depth - 2;
                r = 1;
            } else {
                newDepth = depth - 1;
            }
        }

        // Past the lazy picks the order is fixed: while m is searched, the
        // table slots of the next move's child can come in; before the last
        // move, this node's own slots (after a miss with the spill slots),
        // for the store that follows it.
        if (j >= LAZY_PICKS && j + 1 < moves.size)
            tt.prefetch(keyAfter(moves[j + 1]));
        else if (j + 1 == moves.size && probeMissed)
            tt.prefetchStore(hKey, spill);
        else if (j + 1 == moves.size)
            tt.prefetch(hKey);
        posHashList.push_back(pos.zobristHash());
        pos.makeMove(m, ui);
        tt.prefetch(pos.historyHash());
        int score = -negaScout(-b, -alpha, ply + 1, newDepth, nextRecapture);
        if (score > alpha && score < beta && b != beta && score != matedScore)
            score = -negaScout(-beta, -alpha, ply + 1, newDepth + r, nextRecapture);
        m.score = score;
        posHashList.pop_back();
        pos.unMakeMove(m, ui);

        // An illegal move returns exactly matedScore: the child took the king.
        if (score != matedScore)
            legalFound = true;
        bestScore = std::max(bestScore, score);
        if (score > alpha) {
            alpha = score;
            bestIndex = j;
        }
        if (alpha >= beta) {
            prefetchOwnStore();
            if (pos.squares[m.to] == Piece::EMPTY) {
                kt.addKiller(ply, m);
                ht.addSuccess(pos, m);
                for (int k = j - 1; k >= 0; k--)
                    ht.addFail(pos, moves[k]);
            }
            tt.insert(hKey, m, TT::T_GE, ply, depth);
            return alpha;
        }
        b = alpha + 1;
    }
    if (!legalFound && !inCheck)
        return 0; // stalemate
    prefetchOwnStore();
    if (bestIndex < 0) {
        Move em = emptyMove;
        em.score = bestScore;
        tt.insert(hKey, em, TT::T_LE, ply, depth);
    } else {
        tt.insert(hKey, moves[bestIndex], TT::T_EXACT, ply, depth);
    }
    return bestScore;
}

int Search::quiesce(int alpha, int beta, int ply, int depth) {
    return quiesce(alpha, beta, ply, depth, depth > -4 && MoveGen::inCheck(pos));
}

int Search::quiesce(int alpha, int beta, int ply, int depth, bool inCheck) {
    if (totalNodes % LATE_CHECK_NODES == 0)
        lateStopCheck();
    qNodes++;
    totalNodes++;
    const int standPat = inCheck ? ply - 31999 : eval.evalPos(pos);
    if (standPat >= beta) {
        if (depth == 0 && MoveGen::canTakeKing(pos))
            return 32000 - ply;
        return standPat;
    }
    int best = std::max(alpha, standPat);
    int bestScore = standPat;

    // Out of check only captures, promotions and (above depth -3) checking
    // moves are played, so the others are neither generated nor scored.
    const bool capturesOnly = !inCheck && depth <= -3;
    MoveList* movesPtr = capturesOnly ? moveGen.pseudoLegalCaptures(pos)
                         : inCheck    ? moveGen.pseudoLegalMoves(pos)
                                      : moveGen.pseudoLegalCapturesAndChecks(pos);
    ListGuard guard(moveGen, movesPtr);
    MoveList& moves = *movesPtr;
    boundMoves(moves, capturesOnly, ply, 0, !inCheck && depth > -3);

    const int oKing = pos.whiteMove ? Piece::BKING : Piece::WKING;
    UndoInfo ui;
    for (int j = 0; j < moves.size; j++) {
        pickLazy(moves, j);
        const Move& m = moves[j];
        if (pos.squares[m.to] == oKing)
            return 32000 - ply;
        if (!inCheck && m.score < 0)
            break; // losing exchanges from here on: the best is picked first
        pos.makeMove(m, ui);
        const int score = -quiesce(-beta, -best, ply + 1, depth - 1);
        pos.unMakeMove(m, ui);
        bestScore = std::max(bestScore, score);
        best = std::max(best, score);
        if (best >= beta)
            return best;
    }
    return bestScore;
}

// ---------------------------------------------------------------------------
// Static exchange evaluation and move ordering

int Search::nextAttacker(int square, int dir, int distance) const {
    const int8_t* ray = seeTb.ray[square][dir];
    const int len = seeTb.rayLen[square][dir];
    if (distance == 0 && len > 0) {
        const int p = pos.squares[ray[0]];
        if (seeTb.attacks[p] & (0x101 << dir))
            return 1;
        if (p != Piece::EMPTY)
            return -1;
        distance = 1;
    }
    for (int k = distance; k < len; k++) {
        const int p = pos.squares[ray[k]];
        if (seeTb.attacks[p] & (1 << dir))
            return k + 1;
        if (p != Piece::EMPTY)
            return -1;
    }
    return -1;
}

// The first attacker of square along direction d for the occupied squares
// occ: its square, or -1 when the first piece on the line does not attack
// along it. Same rules as nextAttacker; pieces already used in the exchange
// are taken out of occ, which lets the walk see through them.
static inline int firstAttacker(const int* sqs, uint64_t occ, int square, int d) {
    const uint64_t b = occ & seeTb.rayMask[square][d];
    if (!b)
        return -1;
    const int a = d < 4 ? std::countr_zero(b) : 63 - std::countl_zero(b);
    const uint16_t mask = a == seeTb.ray[square][d][0] ? (0x101 << d) : (1 << d);
    return (seeTb.attacks[sqs[a]] & mask) ? a : -1;
}

// What the exchange evaluation of every move of one position shares: the
// occupancy before the move and the other side's pieces by kind.
struct Search::SeeSetup {
    explicit SeeSetup(const Position& pos) : occ(pos.occupied()), white(pos.whiteMove) {
        const uint64_t* bb = pos.pieceBB;
        const int o = white ? Piece::BKING : Piece::WKING; // the other side's pieces follow its king
        oRQ = bb[o + 2] | bb[o + 1];
        oBQ = bb[o + 3] | bb[o + 1];
        oKing = bb[o];
        oKnights = bb[o + 4];
        oPawns = bb[o + 5];
        oPawnFrom = seeTb.pawnMask[white ? 1 : 0];
    }
    uint64_t occ;
    bool white;
    uint64_t oRQ, oBQ, oKing, oKnights, oPawns;
    const uint64_t* oPawnFrom; // per square, where an attacking pawn of the other side stands
};

int Search::SEE(const Move& m) { return SEE(m, SeeSetup(pos)); }

inline int Search::SEE(const Move& m, const SeeSetup& c) {
    const int square = m.to;
    const int* const sqs = pos.squares;
    int captured;
    if (square == pos.epSquare) {
        captured = pV();
    } else {
        captured = seeValue(sqs[square]);
        if (captured == kV)
            return kV;
    }
    const int mover = sqs[m.from];
    const bool white = c.white;
    if (mover == (white ? Piece::WKING : Piece::BKING) && std::abs(m.to - m.from) == 2 && m.from == (white ? 4 : 60)) {
        // Castling also moves a rook next to the king's new square: play it
        // on the board, which the exchange then reads.
        const SquaresMove played(pos, m);
        const uint64_t occ = played.occupancy(c.occ);
        int nKnights[2] = {0, 0};
        for (int k = 0; k < seeTb.nKnight[square]; k++) {
            const int p = sqs[seeTb.knight[square][k]];
            if (p == Piece::WKNIGHT)
                nKnights[0]++;
            else if (p == Piece::BKNIGHT)
                nKnights[1]++;
        }
        return exchange(occ, square, captured, seeValue(sqs[square]), nKnights);
    }

    // Any other move changes the board only at its two squares (and at the
    // en passant victim's): the unchanged board, read only at squares still
    // occupied, is the board after the move.
    uint64_t occ = (c.occ & ~(uint64_t(1) << m.from)) | (uint64_t(1) << square);
    if ((mover == Piece::WPAWN || mover == Piece::BPAWN) && square == pos.epSquare)
        occ &= ~(uint64_t(1) << (mover == Piece::WPAWN ? square - 8 : square + 8));

    // The other side must capture first; without an attacker the move just
    // wins what stands on the square.
    const uint64_t oNear =
        (seeTb.knightMask[square] & c.oKnights) | (seeTb.kingMask[square] & c.oKing) | (c.oPawnFrom[square] & c.oPawns);
    if (!(oNear & occ)) {
        uint64_t lines = ((seeTb.orthMask[square] & c.oRQ) | (seeTb.diagMask[square] & c.oBQ)) & occ;
        bool attacked = false;
        while (lines) {
            const int s = std::countr_zero(lines);
            lines &= lines - 1;
            // s attacks when it is the first piece on its line to square.
            const int d = seeTb.dirTo[square][s];
            const uint64_t b = occ & seeTb.rayMask[square][d];
            if ((d < 4 ? std::countr_zero(b) : 63 - std::countl_zero(b)) == s) {
                attacked = true;
                break;
            }
        }
        if (!attacked)
            return captured;
    }

    const uint64_t knights = seeTb.knightMask[square] & occ;
    const uint64_t* const bb = pos.pieceBB;
    int nKnights[2] = {countBits(knights & bb[Piece::WKNIGHT]), countBits(knights & bb[Piece::BKNIGHT])};
    const int onSquare = m.promoteTo != Piece::EMPTY ? m.promoteTo : mover;
    return exchange(occ, square, captured, seeValue(onSquare), nKnights);
}

int Search::exchange(uint64_t occ, int square, int captured, int valOnSquare, int nKnights[2]) {
    const int* const sqs = pos.squares;
    captures[0] = captured;
    // Per direction the square and value of its next attacker, and per side
    // ([0] White) the directions that have one.
    int attSq[8], attValue[8];
    unsigned live[2] = {0, 0};
    auto findAttacker = [&](int d) {
        const int a = firstAttacker(sqs, occ, square, d);
        if (a >= 0) {
            attSq[d] = a;
            attValue[d] = seeValue(sqs[a]);
            live[Piece::isWhite(sqs[a]) ? 0 : 1] |= 1u << d;
        }
    };
    for (int d = 0; d < 8; d++)
        findAttacker(d);
    const int knightValue = nV();

    bool white = !pos.whiteMove;
    int i = 1;
    for (;;) {
        const int side = white ? 0 : 1;
        // The cheapest attacker; on equal values the lowest direction.
        int bestDir = -1;
        int bestValue = 0;
        for (unsigned dirs = live[side]; dirs; dirs &= dirs - 1) {
            const int d = std::countr_zero(dirs);
            if (bestDir < 0 || attValue[d] < bestValue) {
                bestDir = d;
                bestValue = attValue[d];
            }
        }
        int& ownKnights = nKnights[side];
        const bool useKnight = ownKnights > 0 && (bestDir < 0 || knightValue < bestValue);
        if (!useKnight && bestDir < 0)
            break;
        captures[i++] = valOnSquare;
        if (valOnSquare == kV)
            break;
        if (useKnight) {
            ownKnights--;
            bestValue = knightValue;
        } else {
            live[side] &= ~(1u << bestDir);
            occ &= ~(uint64_t(1) << attSq[bestDir]);
            findAttacker(bestDir);
        }
        valOnSquare = bestValue;
        white = !white;
    }
    int score = 0;
    for (int j = i - 1; j > 0; j--)
        score = std::max(0, captures[j] - score);
    return captures[0] - score;
}

void Search::sortByScore(Move* first, Move* last) {
    // Insertion sort: stable, and move lists are short.
    for (Move* p = first + 1; p < last; p++) {
        if (p->score <= (p - 1)->score)
            continue;
        const Move tmp = *p;
        Move* q = p;
        do {
            *q = *(q - 1);
            q--;
        } while (q > first && (q - 1)->score < tmp.score);
        *q = tmp;
    }
}

void Search::scoreMoveList(MoveList& moves, bool capturesOnly, int ply, int start) {
    scoreMoves<false>(moves, capturesOnly, ply, start, false);
    sortByScore(moves.begin() + start, moves.end());
}

void Search::boundMoves(MoveList& moves, bool capturesOnly, int ply, int start, bool checksToo) {
    scoreMoves<true>(moves, capturesOnly, ply, start, checksToo);
}

inline int Search::exchangeBound(const Move& m) const {
    // SEE starts from this value and only subtracts what the recaptures win.
    return m.to == pos.epSquare ? pV() : seeValue(pos.squares[m.to]);
}

void Search::resolvePending(MoveList& moves, int start) {
    const SeeSetup see(pos);
    for (int i = start; i < moves.size; i++) {
        Move& m = moves[i];
        m.score = (m.score & 1) ? (m.score >> 1) - exchangeBound(m) + SEE(m, see) : m.score >> 1;
    }
}

void Search::pickLazy(MoveList& moves, int j) {
    // Picks come for j = 0, 1, 2, ... in turn (from 1 when the hash move
    // stands unscored at 0), so the rest is resolved and sorted exactly
    // once; the stable sort puts every later pick in place already.
    static_assert(LAZY_PICKS >= 2);
    if (j >= LAZY_PICKS) {
        if (j == LAZY_PICKS) {
            resolvePending(moves, j);
            sortByScore(moves.begin() + j, moves.end());
        }
        return;
    }
    // Scores are doubled, plus one for a bound, so that one scan finds the
    // first of the highest values, bounds counting a little higher than an
    // equal exact score; the same scan finds the first of the highest exact
    // scores. An exact score on top is the answer. A bound on top is beaten
    // by an equal exact score before it; otherwise it is resolved, and is
    // the answer if it stays as high, else the scan is repeated.
    const int n = moves.size;
    int best;
    for (;;) {
        int top = j, topScore = moves[j].score;
        int exact = -1, exactScore = 0;
        for (int i = j; i < n; i++) {
            const int sc = moves[i].score;
            if (sc > topScore) {
                top = i;
                topScore = sc;
            }
            if (!(sc & 1) && (exact < 0 || sc > exactScore)) {
                exact = i;
                exactScore = sc;
            }
        }
        if (!(topScore & 1)) {
            best = top;
            break;
        }
        const int bound = topScore >> 1;
        if (exact >= 0 && exactScore == 2 * bound && exact < top) {
            best = exact;
            break;
        }
        Move& m = moves[top];
        const int value = bound - exchangeBound(m) + SEE(m, SeeSetup(pos));
        m.score = 2 * value;
        if (value == bound) {
            best = top;
            break;
        }
    }
    Move tmp = moves[best];
    tmp.score >>= 1;
    for (int i = best; i > j; i--)
        moves[i] = moves[i - 1];
    moves[j] = tmp;
}

// For the quiet moves of one position: which of them check the enemy king.
// A move that empties no square on a line to the king checks exactly when
// its piece reaches a square from which it attacks the king on the board as
// it is; the others (and castling, en passant) go to givesCheck.
class Search::QuietChecks {
public:
    // Only builds the tables when needed.
    QuietChecks(const Position& pos, bool needed) : white(pos.whiteMove) {
        const int k = white ? pos.bKingSq : pos.wKingSq;
        if (!needed || k < 0)
            return; // without a king nothing checks
        kSq = k;
        targets.init(pos);
    }

    // m is a quiet move (no capture, no promotion) of pos.
    bool gives(Search& sc, const Move& m) const {
        if (kSq < 0)
            return false;
        const int mover = sc.pos.squares[m.from];
        const bool special = (targets.kLines >> m.from) & 1 ||
                             (m.to == sc.pos.epSquare && (mover == Piece::WPAWN || mover == Piece::BPAWN)) ||
                             (mover == (white ? Piece::WKING : Piece::BKING) && std::abs(m.to - m.from) == 2);
        if (special)
            return sc.givesCheck(m);
        return (targets.quietTo[mover] >> m.to) & 1;
    }

private:
    const bool white;
    int kSq = -1;
    MoveGen::CheckTargets targets;
};

template <bool bound>
void Search::scoreMoves(MoveList& moves, bool capturesOnly, int ply, int start, bool checksToo) {
    const History::Reader hist(ht);
    // Killers as move keys: 4 and 3 for this ply's, 2 and 1 for those of
    // ply - 2; and their origins as a square set, which rules most moves
    // out with one test.
    int killerKey[4] = {-1, -1, -1, -1};
    uint64_t killerFrom = 0;
    if (!capturesOnly) {
        if (const Move* k = kt.killersOf(ply)) {
            killerKey[0] = k[0].hashCode();
            killerKey[1] = k[1].hashCode();
            killerFrom |= (uint64_t(1) << k[0].from) | (uint64_t(1) << k[1].from);
        }
        if (const Move* k = kt.killersOf(ply - 2)) {
            killerKey[2] = k[0].hashCode();
            killerKey[3] = k[1].hashCode();
            killerFrom |= (uint64_t(1) << k[0].from) | (uint64_t(1) << k[1].from);
        }
    }
    const QuietChecks checks(pos, checksToo);
    const SeeSetup see(pos);
    int k = start;
    for (int i = start; i < moves.size; i++) {
        const Move& m = moves[i];
        if ((capturesOnly || checksToo) && pos.squares[m.to] == Piece::EMPTY && m.promoteTo == Piece::EMPTY &&
            (capturesOnly || !checks.gives(*this, m)))
            continue;
        int score = bound ? exchangeBound(m) : SEE(m, see);
        if (!capturesOnly) {
            int ks = 0;
            if ((killerFrom >> m.from) & 1) {
                const int key = m.hashCode();
                ks = key == killerKey[0]   ? 4
                     : key == killerKey[1] ? 3
                     : key == killerKey[2] ? 2
                     : key == killerKey[3] ? 1
                                           : 0;
            }
            score += ks > 0 ? 50 + ks : hist.getHistScore(pos, m);
        }
        if (bound)
            score = 2 * score + 1;
        if (k != i)
            moves[k] = m;
        moves[k].score = score;
        k++;
    }
    moves.size = k;
}

// ---------------------------------------------------------------------------
// Root

void Search::notifyStats() {
    const int64_t tNow = currentTimeMillis();
    if (listener) {
        const int64_t time = tNow - tStart;
        listener->notifyStats(totalNodes, npsOf(time), static_cast<int>(time));
    }
    tLastStats = tNow;
}

void Search::notifyPV(int depth, int score, bool upperBound, bool lowerBound, const Move& m) {
    if (!listener)
        return;
    bool isMate = false;
    if (score > 16000) {
        isMate = true;
        score = (32000 - score) / 2;
    } else if (score < -16000) {
        isMate = true;
        score = -((score + 31999) / 2);
    }
    const int64_t time = currentTimeMillis() - tStart;
    const std::vector<Move> pv = tt.extractPVMoves(pos, m);
    listener->notifyPV(depth, score, static_cast<int>(time), totalNodes, npsOf(time), isMate, upperBound, lowerBound,
                       pv);
}

Move Search::iterativeDeepening(MoveList& scMoves, int maxTimeMillis_, int maxDepth, bool verbose) {
    tStart = currentTimeMillis();
    totalNodes = 0;
    maxTimeMillis.store(maxTimeMillis_);
    if (scMoves.empty())
        return emptyMove;
    const Position origPos(pos);
    Move best = scMoves[0];
    int bestScore = 0;
    UndoInfo ui;

    // Searches root move m with the given root window, counting its nodes
    // afresh; returns the score from the root's side.
    auto searchRootMove = [&](const Move& m, int alpha, int beta, int depth) {
        nodes = qNodes = 0;
        posHashList.push_back(pos.zobristHash());
        pos.makeMove(m, ui);
        const int score = -negaScout(-beta, -alpha, 1, depth - 1, -1);
        posHashList.pop_back();
        pos.unMakeMove(m, ui);
        return score;
    };

    try {
        for (int depth = 1;; depth++) {
            nodes = qNodes = 0;
            std::fill(std::begin(nodesPlyVec), std::end(nodesPlyVec), 0);
            std::fill(std::begin(nodesDepthVec), std::end(nodesDepthVec), 0);
            if (listener)
                listener->notifyDepth(depth);
            int alpha = depth > 1 ? std::max(bestScore - 50, -32000) : -32000;
            const int aspBeta = bestScore + 50;
            bestScore = -32000;
            for (int i = 0; i < scMoves.size; i++) {
                Move& m = scMoves[i];
                if (listener && currentTimeMillis() - tStart >= 1000)
                    listener->notifyCurrMove(m, i + 1);
                const int beta = depth == 1 ? 32000 : i == 0 ? std::min(aspBeta, 32000) : alpha + 1;
                int score = searchRootMove(m, alpha, beta, depth);
                const int type = score <= alpha ? TT::T_LE : score >= beta ? TT::T_GE : TT::T_EXACT;
                m.score = score;
                tt.insert(pos.historyHash(), m, type, 0, depth);

                const std::string moveStr = verbose ? TextIO::moveToString(pos, m, false) : std::string();
                if (score >= beta) {
                    best = m;
                    if (verbose)
                        std::printf("%-6s %6d %6" PRId64 " %6" PRId64 " >=\n", moveStr.c_str(), score, nodes, qNodes);
                    notifyPV(depth, score, false, true, m);
                    score = searchRootMove(m, score, 32000, depth);
                } else if (i == 0 && score <= alpha) {
                    if (verbose)
                        std::printf("%-6s %6d %6" PRId64 " %6" PRId64 " <=\n", moveStr.c_str(), score, nodes, qNodes);
                    notifyPV(depth, score, true, false, m);
                    score = searchRootMove(m, -32000, score, depth);
                }
                if (verbose || listener) {
                    const bool havePV = !(score <= alpha && i > 0);
                    std::string pvStr;
                    if (verbose && havePV) {
                        pvStr = moveStr + " ";
                        pos.makeMove(m, ui);
                        pvStr += tt.extractPV(pos);
                        pos.unMakeMove(m, ui);
                    }
                    if (verbose)
                        std::printf("%-6s %6d %6" PRId64 " %6" PRId64 "%s %s\n", moveStr.c_str(), score, nodes, qNodes,
                                    score > alpha ? " *" : "", pvStr.c_str());
                    if (havePV && depth > 1)
                        notifyPV(depth, score, false, false, m);
                }
                m.score = score;
                bestScore = std::max(bestScore, score);
                if (depth > 1 && (score > alpha || i == 0)) {
                    const Move tmp = m;
                    for (int k = i; k > 0; k--)
                        scMoves[k] = scMoves[k - 1];
                    scMoves[0] = tmp;
                    best = tmp;
                    alpha = score;
                }
            }
            if (depth == 1) {
                scMoves.sortByScore();
                best = scMoves[0];
                notifyPV(1, best.score, false, false, best);
            }
            const int64_t tNow = currentTimeMillis();
            if (verbose) {
                for (int k = 0; k < 20; k++)
                    std::printf("%2d %7" PRId64 " %7" PRId64 "\n", k, nodesPlyVec[k], nodesDepthVec[k]);
                const double secs = static_cast<double>(tNow - tStart) * 0.001;
                const int nps = secs > 0 ? static_cast<int>(static_cast<double>(totalNodes) / secs) : 2147483647;
                std::printf("Time: %.3f depth:%d nps:%d\n", secs, depth, nps);
            }
            const int64_t limit = maxTimeMillis.load();
            if (limit >= 0 && tNow - tStart >= limit)
                break;
            if (maxDepth >= 0 && depth >= maxDepth)
                break;
            if (depth >= MAX_DEPTH)
                break;
            if (depth >= 32000 - std::abs(bestScore))
                break;
        }
    } catch (const StopSearch&) {
        pos = origPos;
        while (static_cast<int>(posHashList.size()) > posHashFirstNew)
            posHashList.pop_back();
    }
    notifyStats();
    // Return the list's own copy, which carries the move's last score.
    for (const Move& m : scMoves)
        if (m.equals(best))
            return m;
    return best;
}

} // namespace chess
