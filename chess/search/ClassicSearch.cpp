#include "chess/search/ClassicSearch.hpp"

#include <algorithm>
#include <cstdlib>

#include "chess/board/CheckTest.hpp"
#include "chess/search/Score.hpp"
#include "chess/search/StaticExchange.hpp"

namespace chess {

namespace {

using TT = TranspositionTable;

constexpr int pV = Evaluate::pieceValue[Piece::WPAWN];
constexpr int nV = Evaluate::pieceValue[Piece::WKNIGHT];
constexpr int rV = Evaluate::pieceValue[Piece::WROOK];

// Tuning: every number that shapes the classic search, in one block.
// Depths are in plies, scores in centipawns.
//
// Null move: in null-window nodes from this depth on, the child searched
// NULL_MOVE_R plies shallower (NULL_MOVE_DEEP_R from NULL_MOVE_DEEP_DEPTH on)
// besides the move itself.
constexpr int NULL_MOVE_MIN_DEPTH = 4;
constexpr int NULL_MOVE_DEEP_DEPTH = 7;
constexpr int NULL_MOVE_R = 2;
constexpr int NULL_MOVE_DEEP_R = 3;
// Futility: up to this depth, a static score this far below alpha skips the
// quiet moves that do not check (index: the depth).
constexpr int FUTILITY_MAX_DEPTH = 3;
constexpr int FUTILITY_MARGIN[FUTILITY_MAX_DEPTH + 1] = {0, nV / 2, nV, rV};
// Internal iterative deepening: in full-window nodes without a hash move
// from this depth on, a search this much shallower finds one.
constexpr int IID_MIN_DEPTH = 5;
constexpr int IID_REDUCTION = 4;
// Late-move reduction: in null-window nodes from this depth on, the quiet
// moves after the first LMR_FULL_DEPTH_MOVES that do not check are searched
// LMR_REDUCTION plies less.
constexpr int LMR_MIN_DEPTH = 3;
constexpr int LMR_FULL_DEPTH_MOVES = 3;
constexpr int LMR_REDUCTION = 1;
// Recapture extension: a capture counts as an even exchange when the two
// pieces and its exchange value are both within this of even.
constexpr int RECAPTURE_MARGIN = pV / 2;
// Quiescence plays checking moves (out of check) in its first plies, and
// tests for check one ply further.
constexpr int QUIESCE_CHECK_PLIES = 3;

// a1-a1 without promotion: carries a score into the table when there is
// no move to store.
const Move noMove(0, 0, Piece::EMPTY);

} // namespace

ClassicSearch::ClassicSearch(SearchContext& c) : SearchContextRefs(c) {}

bool ClassicSearch::selectHashMove(MoveList& moves, const Move& hashMove) {
    for (int i = 0; i < moves.size; i++) {
        if (moves[i].equals(hashMove)) {
            std::swap(moves[0], moves[i]);
            return true;
        }
    }
    return false;
}

int ClassicSearch::negaScout(int alpha, int beta, int ply, int depth, int recaptureSquare) {
    // Step 1. Stop checks: the clock at every node with depth left, a late
    // check every few thousand nodes anywhere.
    if (depth > 2)
        ctx.checkStop(SearchContext::currentTimeMillis());
    else if (st.totalNodes % SearchContext::LATE_CHECK_NODES == 0)
        ctx.lateStopCheck();
    if (ply < SearchContext::Stats::PLIES)
        st.nodesPerPly[ply]++;
    if (depth < SearchContext::Stats::PLIES)
        st.nodesPerDepth[depth]++;
    st.nodes++;
    st.totalNodes++;

    // Step 2. Draws by the 50-move rule (unless it is mate) and by repetition.
    if (pos.halfMoveClock >= 100) {
        if (MoveGen::inCheck(pos) && !ctx.hasLegalMove())
            return Score::matedIn(ply);
        return 0;
    }
    if (ctx.isRepetitionDraw())
        return 0;

    // Step 3. Table probe: in a null window a deep enough entry ends the
    // node; otherwise it only supplies the move to try first.
    const uint64_t hKey = pos.historyHash();
    Move hashMove = noMove;
    bool probeMissed = false;
    TT::Spill spill{};
    {
        const TT::TTEntry& ent = tt.probe(hKey);
        if (ent.type != TT::T_EMPTY) {
            const int score = ent.getScore(ply);
            if (beta == alpha + 1 && (ent.depth >= depth || ent.depth >= Score::mateDepth(score)) &&
                TT::boundCuts(ent.type, score, alpha, beta))
                return score;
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

    // Step 4. Check extension, and quiescence at the horizon.
    const bool inCheck = MoveGen::inCheck(pos);
    int extend = inCheck ? 1 : 0;

    if (depth + extend <= 0) {
        // quiesce counts this node itself.
        st.qNodes--;
        st.totalNodes--;
        const int score = quiesce(alpha, beta, ply, 0, inCheck);
        const int type = score <= alpha ? TT::T_LE : score >= beta ? TT::T_GE : TT::T_EXACT;
        Move em = noMove;
        em.score = score;
        tt.insert(hKey, em, type, ply, depth);
        return score;
    }

    // Step 5. Prefetch: the first children this node will search are the
    // null move's and the hash move's. Their table slots load while the
    // node gets ready.
    const bool tryNull = depth >= NULL_MOVE_MIN_DEPTH && beta == alpha + 1 && !inCheck && !Score::isMateScore(beta);
    if (tryNull)
        tt.prefetch(ctx.keyAfterNull());
    if (hashMove.from != hashMove.to)
        tt.prefetch(ctx.keyAfter(hashMove));

    // Step 6. Null move: give the opponent a free move; a side that still
    // scores above beta cuts at once. A mate threat it reveals extends.
    if (tryNull) {
        if (MoveGen::canTakeKing(pos))
            return Score::kingCapture(ply);
        const bool wtm = pos.whiteMove;
        const int mtrl = ctx.eval.material(pos, wtm);
        const int pawnMtrl = wtm ? ctx.eval.wMtrlPawns : ctx.eval.bMtrlPawns;
        // Only with a piece besides king and pawns: zugzwang is too common
        // otherwise.
        if (mtrl > pawnMtrl) {
            const int epSave = ctx.makeNullMove();
            tt.prefetch(pos.historyHash());
            const int childDepth = depth - 1 - (depth >= NULL_MOVE_DEEP_DEPTH ? NULL_MOVE_DEEP_R : NULL_MOVE_R);
            const int childScore = negaScout(-beta, -beta + 1, ply + 1, childDepth, -1);
            ctx.unMakeNullMove(epSave);
            const int score = -childScore;
            if (score >= beta)
                return score;
            if (childScore == Score::mateIn(ply + 2)) // the opponent mates at once: a threat
                extend = 1;
        }
    }

    // Step 7. Futility: near the horizon, a static score far below alpha
    // lets the loop skip the quiet moves.
    bool futile = false;
    // (depth >= 1 here: the horizon went to quiescence above.)
    if (!inCheck && depth <= FUTILITY_MAX_DEPTH && extend == 0 && !Score::isMateScore(alpha) &&
        !Score::isMateScore(beta))
        futile = alpha >= ctx.staticScore() + FUTILITY_MARGIN[depth];

    // Step 8. Internal iterative deepening: find a move to try first.
    if (depth >= IID_MIN_DEPTH && beta > alpha + 1 && hashMove.from == hashMove.to) {
        negaScout(alpha, beta, ply, depth - IID_REDUCTION, -1);
        const TT::TTEntry& ent = tt.probe(hKey);
        if (ent.type != TT::T_EMPTY)
            hashMove = ent.getMove();
    }

    // Step 9. Generate the moves; the hash move goes first.
    // The list goes back to the pool on every way out of the node, a
    // StopSearch unwinding through it included.
    const MoveGen::List list = moveGen.pseudoLegalMoves(pos);
    MoveList& moves = *list;
    // A node that cuts on its hash move never scores the rest. The scored
    // moves are picked best first as the loop reaches them, which gives the
    // order of a stable sort without sorting moves a cut-off never reaches.
    bool scored = false;
    if (!selectHashMove(moves, hashMove)) {
        picker.boundMoves(moves, false, ply, 0);
        scored = true;
    }

    const int oKing = pos.whiteMove ? Piece::BKING : Piece::WKING;
    const int matedScore = Score::matedIn(ply);
    int bestScore = matedScore;
    int bestIndex = -1;
    int b = beta;
    bool legalFound = false;
    int quietCount = 0;
    // Step 10. The move loop, best first.
    UndoInfo ui;
    for (int j = 0; j < moves.size; j++) {
        if (j == 1 && !scored) {
            picker.boundMoves(moves, false, ply, 1);
            scored = true;
        }
        if (scored)
            picker.pickLazy(moves, j);
        Move& m = moves[j];
        const int captured = pos.squares[m.to];
        if (captured == oKing)
            return Score::kingCapture(ply);

        // Step 10a. Recapture extension: an even exchange on a square
        // extends the recapture there.
        const bool isPromotion = m.promoteTo != Piece::EMPTY;
        const bool isCapture = captured != Piece::EMPTY;
        int nextRecapture = -1;
        if (isCapture) {
            const int vCapt = Evaluate::pieceValue[captured];
            const int vMover = Evaluate::pieceValue[pos.squares[m.from]];
            if (std::abs(vCapt - vMover) < RECAPTURE_MARGIN &&
                std::abs(StaticExchange::valueOf(pos, m)) < RECAPTURE_MARGIN)
                nextRecapture = m.to;
        }
        // Deliberately never cleared: once the recapture has been tried,
        // every later move of this node keeps the extension too (and skips
        // the late-move reduction). The bench signature is built on it.
        if (m.to == recaptureSquare)
            extend = 1;

        // Step 10b. Futility pruning of quiet moves that do not check.
        if (futile && !isCapture && !isPromotion && legalFound && !CheckTest::givesCheck(pos, m))
            continue;

        // Step 10c. Late-move reduction: in a null window, quiet moves after
        // the first few are searched shallower, unless they check.
        int newDepth;
        int r = 0;
        if (depth < LMR_MIN_DEPTH || inCheck || isCapture || beta != alpha + 1 || extend) {
            newDepth = depth - 1 + extend;
        } else {
            if (isPromotion || CheckTest::givesCheck(pos, m)) {
                newDepth = depth - 1;
            } else if (++quietCount > LMR_FULL_DEPTH_MOVES) {
                r = LMR_REDUCTION;
                newDepth = depth - 1 - r;
            } else {
                newDepth = depth - 1;
            }
        }

        // Step 10d. Prefetch. Past the lazy picks the order is fixed: while m is searched, the
        // table slots of the next move's child can come in; before the last
        // move, this node's own slots (after a miss with the spill slots),
        // for the store that follows it.
        if (j >= MovePicker::LAZY_PICKS && j + 1 < moves.size)
            tt.prefetch(ctx.keyAfter(moves[j + 1]));
        else if (j + 1 == moves.size && probeMissed)
            tt.prefetchStore(hKey, spill);
        else if (j + 1 == moves.size)
            tt.prefetch(hKey);
        // Step 10e. Principal variation search: a null window first, the
        // full window (without the reduction) when that beats alpha.
        posHashList.push_back(pos.zobristHash());
        ctx.makeMove(m, ui);
        tt.prefetch(pos.historyHash());
        int score = -negaScout(-b, -alpha, ply + 1, newDepth, nextRecapture);
        if (score > alpha && score < beta && b != beta && score != matedScore)
            score = -negaScout(-beta, -alpha, ply + 1, newDepth + r, nextRecapture);
        m.score = score;
        posHashList.pop_back();
        ctx.unMakeMove(m, ui);

        // An illegal move returns exactly matedScore: the child took the king.
        if (score != matedScore)
            legalFound = true;
        bestScore = std::max(bestScore, score);
        if (score > alpha) {
            alpha = score;
            bestIndex = j;
        }
        // Step 10f. Cut-off: a quiet move becomes a killer and gains history
        // over the moves tried before it.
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
    // Step 11. No legal move: stalemate (mate is bestScore = matedScore).
    // Then the table learns the result.
    if (!legalFound && !inCheck)
        return 0; // stalemate
    prefetchOwnStore();
    if (bestIndex < 0) {
        Move em = noMove;
        em.score = bestScore;
        tt.insert(hKey, em, TT::T_LE, ply, depth);
    } else {
        tt.insert(hKey, moves[bestIndex], TT::T_EXACT, ply, depth);
    }
    return bestScore;
}

int ClassicSearch::quiesce(int alpha, int beta, int ply, int depth) {
    return quiesce(alpha, beta, ply, depth, depth > -QUIESCE_CHECK_PLIES - 1 && MoveGen::inCheck(pos));
}

int ClassicSearch::quiesce(int alpha, int beta, int ply, int depth, bool inCheck) {
    if (st.totalNodes % SearchContext::LATE_CHECK_NODES == 0)
        ctx.lateStopCheck();
    st.qNodes++;
    st.totalNodes++;
    const int standPat = inCheck ? Score::matedIn(ply) : ctx.staticScore();
    if (standPat >= beta) {
        if (depth == 0 && MoveGen::canTakeKing(pos))
            return Score::kingCapture(ply);
        return standPat;
    }
    int best = std::max(alpha, standPat);
    int bestScore = standPat;

    // Out of check only captures, promotions and (in the first checking
    // plies) checking moves are played, so the others are neither generated
    // nor scored.
    const bool capturesOnly = !inCheck && depth <= -QUIESCE_CHECK_PLIES;
    const MoveGen::List list = capturesOnly ? moveGen.pseudoLegalCaptures(pos)
                               : inCheck    ? moveGen.pseudoLegalMoves(pos)
                                            : moveGen.pseudoLegalCapturesAndChecks(pos);
    MoveList& moves = *list;
    picker.boundMoves(moves, capturesOnly, ply, 0, !inCheck && depth > -QUIESCE_CHECK_PLIES);

    const int oKing = pos.whiteMove ? Piece::BKING : Piece::WKING;
    UndoInfo ui;
    for (int j = 0; j < moves.size; j++) {
        picker.pickLazy(moves, j);
        const Move& m = moves[j];
        if (pos.squares[m.to] == oKing)
            return Score::kingCapture(ply);
        if (!inCheck && m.score < 0)
            break; // losing exchanges from here on: the best is picked first
        ctx.makeMove(m, ui);
        const int score = -quiesce(-beta, -best, ply + 1, depth - 1);
        ctx.unMakeMove(m, ui);
        bestScore = std::max(bestScore, score);
        best = std::max(best, score);
        if (best >= beta)
            return best;
    }
    return bestScore;
}

} // namespace chess
