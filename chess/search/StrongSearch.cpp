#include "chess/search/StrongSearch.hpp"

#include <algorithm>
#include <cmath>

#include "chess/board/CheckTest.hpp"
#include "chess/search/Score.hpp"
#include "chess/search/StaticExchange.hpp"

namespace chess {

namespace {

using TT = TranspositionTable;

// ---------------------------------------------------------------------------
// Tuning: every number the strong search's decisions depend on.

// Check extension: in-check nodes search a ply deeper while the line is
// shorter than this.
constexpr int CHECK_EXTENSION_PLY_LIMIT = 100;
// History bonus for a move of depth d: min(HIST_BONUS_MAX, HIST_BONUS_A * d * d + HIST_BONUS_B * d - HIST_BONUS_C).
constexpr int HIST_BONUS_A = 16;
constexpr int HIST_BONUS_B = 32;
constexpr int HIST_BONUS_C = 16;
constexpr int HIST_BONUS_MAX = 1600;
// Late-move reductions: R = LMR_BASE + ln d * ln m / LMR_DIVISOR, less
// one per LMR_HISTORY_DIVISOR of the move's history.
constexpr double LMR_BASE = 0.78;
constexpr double LMR_DIVISOR = 2.47;
constexpr int LMR_MIN_DEPTH = 3;
constexpr int LMR_HISTORY_DIVISOR = 6000;
// Null move: R = NMP_BASE + d / NMP_DEPTH_DIVISOR + min(NMP_EVAL_MAX, (eval - beta) / NMP_EVAL_DIVISOR).
constexpr int NMP_MIN_DEPTH = 3;
constexpr int NMP_BASE = 4;
constexpr int NMP_DEPTH_DIVISOR = 5;
constexpr int NMP_EVAL_DIVISOR = 191;
constexpr int NMP_EVAL_MAX = 3;
// Reverse futility: eval - RFP_MARGIN * (d - improving) >= beta ends a node of depth <= RFP_MAX_DEPTH.
constexpr int RFP_MAX_DEPTH = 8;
constexpr int RFP_MARGIN = 65;
// Late-move pruning: after (LMP_A + LMP_B * d * d) / 100 quiet moves
// (LMP_IMPROVING_* when improving) a node of depth <= LMP_MAX_DEPTH
// skips the other quiet moves.
constexpr int LMP_MAX_DEPTH = 8;
constexpr int LMP_A = 208;
constexpr int LMP_B = 37;
constexpr int LMP_IMPROVING_A = 387;
constexpr int LMP_IMPROVING_B = 71;
// Futility: quiet moves whose static eval + FUT_BASE + FUT_PER_DEPTH * lmrDepth stays below alpha.
constexpr int FUT_MAX_DEPTH = 8;
constexpr int FUT_BASE = 90;
constexpr int FUT_PER_DEPTH = 80;
// History pruning: quiet moves with a history below -HP_MARGIN * d at lmrDepth <= HP_MAX_DEPTH.
constexpr int HP_MAX_DEPTH = 3;
constexpr int HP_MARGIN = 2000;
// Exchange pruning in the main search: quiet moves losing more than
// SEE_QUIET_MARGIN * d, noisy ones losing more than SEE_NOISY_MARGIN * d * d.
constexpr int SEE_MAX_DEPTH = 8;
constexpr int SEE_QUIET_MARGIN = 64;
constexpr int SEE_NOISY_MARGIN = 20;
// Internal iterative reduction: a node without a table move from this depth searches a ply less.
constexpr int IIR_MIN_DEPTH = 4;
// Singular extension: the table move extends when every other move fails
// below its table score less SE_MARGIN * d / 8, at depth >= SE_MIN_DEPTH
// with a table entry no shallower than d - SE_TT_DEPTH_SLACK.
constexpr int SE_MIN_DEPTH = 8;
constexpr int SE_TT_DEPTH_SLACK = 3;
constexpr int SE_MARGIN = 16;
// Quiescence: captures that cannot lift the score to alpha even with QS_DELTA more are skipped.
constexpr int QS_DELTA = 200;

// Ordering: the classes a move's score falls in, from the first tried.
constexpr int SCORE_TT_MOVE = 1 << 30;
constexpr int SCORE_GOOD_NOISY = 1 << 28;
constexpr int SCORE_KILLER = 1 << 27;
constexpr int SCORE_BAD_NOISY = -(1 << 28);

constexpr int NO_EVAL = -Score::INFINITE - 1;
const Move noMove(0, 0, Piece::EMPTY);

bool isNone(const Move& m) { return m.from == m.to; }

} // namespace

StrongSearch::StrongSearch(const Position& pos_, std::vector<uint64_t>& posHashList_, TranspositionTable& tt_,
                           const StopSignal* signal_, Memory* memory)
    : Search(pos_, posHashList_, tt_, signal_), ownMemory(memory ? nullptr : std::make_unique<Memory>()),
      hist(&(memory ? memory : ownMemory.get())->hist), corr(&(memory ? memory : ownMemory.get())->corr) {
    for (int d = 0; d < 64; d++)
        for (int m = 0; m < 64; m++)
            lmrTable[d][m] =
                d == 0 || m == 0 ? 0 : static_cast<int>(LMR_BASE + std::log(d) * std::log(m) / LMR_DIVISOR);
    for (Frame& f : stack) {
        f.move = noMove;
        f.cont = &hist->continuationOf(Piece::EMPTY, 0);
        f.staticEval = NO_EVAL;
        f.killers[0] = f.killers[1] = noMove;
        f.excluded = noMove;
    }
}

int StrongSearch::evaluate() { return staticScore(); }

void StrongSearch::pollStop() {
    const int64_t tNow = currentTimeMillis();
    const bool clockWaits = completed == 0 && st.totalNodes < FIRST_ITERATION_NODES;
    if (mustStop(tNow, !clockWaits))
        throw StopSearch();
    if (publishedNodes)
        publishedNodes->store(st.totalNodes, std::memory_order_relaxed);
    if (tNow - tLastStats >= 1000)
        notifyStats();
}

int StrongSearch::capturedPiece(const Move& m) const {
    const int victim = pos.squares[m.to];
    if (victim != Piece::EMPTY) // a Chess960 castling goes to its own rook's square
        return Piece::isWhite(victim) == pos.whiteMove ? Piece::EMPTY : victim;
    const int mover = pos.squares[m.from];
    if (m.to == pos.epSquare && (mover == Piece::WPAWN || mover == Piece::BPAWN))
        return mover == Piece::WPAWN ? Piece::BPAWN : Piece::WPAWN;
    return Piece::EMPTY;
}

bool StrongSearch::isNoisy(const Move& m) const {
    return m.promoteTo != Piece::EMPTY || capturedPiece(m) != Piece::EMPTY;
}

bool StrongSearch::hasNonPawnMaterial(bool white) const {
    const uint64_t* bb = pos.pieceBB;
    return white ? (bb[Piece::WQUEEN] | bb[Piece::WROOK] | bb[Piece::WBISHOP] | bb[Piece::WKNIGHT]) != 0
                 : (bb[Piece::BQUEEN] | bb[Piece::BROOK] | bb[Piece::BBISHOP] | bb[Piece::BKNIGHT]) != 0;
}

void StrongSearch::setPlayed(int ply, const Move& m, int piece) {
    Frame* f = frame(ply);
    f->move = m;
    f->cont = &hist->continuationOf(piece, isNone(m) ? 0 : m.to);
}

int StrongSearch::quietScore(const Move& m, int ply) const {
    const int piece = pos.squares[m.from];
    return hist->butterflyOf(pos.whiteMove, m) + (*frame(ply - 1)->cont)[piece][m.to] +
           (*frame(ply - 2)->cont)[piece][m.to];
}

void StrongSearch::scoreMoves(MoveList& moves, int ply, const Move& ttMove, bool noisyOnly, int start) {
    StaticExchange see(pos);
    const Frame* f = frame(ply);
    const Frame* prev = frame(ply - 1);
    const Move counter = isNone(prev->move) ? noMove : hist->counterOf(pos.squares[prev->move.to], prev->move.to);
    int n = start;
    for (int i = start; i < moves.size; i++) {
        Move& m = moves[i];
        if (m.equals(ttMove)) {
            m.score = SCORE_TT_MOVE;
        } else if (isNoisy(m)) {
            const int victim = capturedPiece(m);
            const int mover = pos.squares[m.from];
            int value = Evaluate::pieceValue[victim] * 16 - Evaluate::pieceValue[mover] / 10;
            if (m.promoteTo != Piece::EMPTY)
                value += (Evaluate::pieceValue[m.promoteTo] - Evaluate::pieceValue[Piece::WPAWN]) * 16;
            value += hist->captureOf(mover, m.to, victim);
            const bool good = Evaluate::pieceValue[victim] >= Evaluate::pieceValue[mover] || see.value(m) >= 0;
            m.score = (good ? SCORE_GOOD_NOISY : SCORE_BAD_NOISY) + value;
        } else if (noisyOnly) {
            continue; // evasions in quiescence keep their quiet moves, captures-only lists have none
        } else if (m.equals(f->killers[0])) {
            m.score = SCORE_KILLER + 2;
        } else if (m.equals(f->killers[1])) {
            m.score = SCORE_KILLER + 1;
        } else if (m.equals(counter)) {
            m.score = SCORE_KILLER;
        } else {
            m.score = quietScore(m, ply);
        }
        moves[n++] = m;
    }
    moves.size = n;
}

void StrongSearch::pickBest(MoveList& moves, int j) {
    int best = j;
    for (int i = j + 1; i < moves.size; i++)
        if (moves[i].score > moves[best].score)
            best = i;
    if (best != j)
        std::swap(moves[j], moves[best]);
}

void StrongSearch::updateQuietStats(int ply, int depth, const Move& best, const MoveList& moves, const int* tried,
                                    int nTried) {
    Frame* f = frame(ply);
    if (!best.equals(f->killers[0])) {
        f->killers[1] = f->killers[0];
        f->killers[0] = best;
    }
    const int bonus = std::min(HIST_BONUS_MAX, HIST_BONUS_A * depth * depth + HIST_BONUS_B * depth - HIST_BONUS_C);
    const bool white = pos.whiteMove;
    auto reward = [&](const Move& m, int b) {
        const int piece = pos.squares[m.from];
        HistoryTables::gravity(hist->butterflyOf(white, m), b);
        HistoryTables::gravity((*frame(ply - 1)->cont)[piece][m.to], b);
        HistoryTables::gravity((*frame(ply - 2)->cont)[piece][m.to], b);
    };
    reward(best, bonus);
    for (int i = 0; i < nTried; i++)
        reward(moves[tried[i]], -bonus);
    const Frame* prev = frame(ply - 1);
    if (!isNone(prev->move))
        hist->counterOf(pos.squares[prev->move.to], prev->move.to) = best;
}

void StrongSearch::updateCaptureStats(int depth, const Move& best, bool bestIsCapture, const MoveList& moves,
                                      const int* tried, int nTried) {
    const int bonus = std::min(HIST_BONUS_MAX, HIST_BONUS_A * depth * depth + HIST_BONUS_B * depth - HIST_BONUS_C);
    auto reward = [&](const Move& m, int b) {
        HistoryTables::gravity(hist->captureOf(pos.squares[m.from], m.to, capturedPiece(m)), b);
    };
    if (bestIsCapture)
        reward(best, bonus);
    for (int i = 0; i < nTried; i++)
        reward(moves[tried[i]], -bonus);
}

int StrongSearch::searchRootChild(const Move& played, int alpha, int beta, int depth) {
    // The root's frame: no evaluation to compare with, the move just played.
    frame(0)->staticEval = NO_EVAL;
    frame(0)->inCheck = false;
    frame(0)->excluded = noMove;
    setPlayed(0, played, pos.squares[played.to]);
    return pvs(alpha, beta, 1, depth, false);
}

int StrongSearch::pvs(int alpha, int beta, int ply, int depth, bool cutNode) {
    const bool pvNode = beta - alpha > 1;
    Frame* const f = frame(ply);
    const bool inCheck = MoveGen::inCheck(pos);

    // Step 1. Check extension, and quiescence at the horizon.
    if (inCheck && ply < CHECK_EXTENSION_PLY_LIMIT)
        depth++;
    if (depth <= 0)
        return qsearch(alpha, beta, ply);

    // Step 2. Stop checks every thousand nodes.
    if ((st.totalNodes & 1023) == 0)
        pollStop();
    st.nodes++;
    st.totalNodes++;
    if (ply < Stats::PLIES)
        st.nodesPerPly[ply]++;
    if (depth < Stats::PLIES)
        st.nodesPerDepth[depth]++;

    // Step 3. Draws, the deepest ply, and mate distance: no line through
    // this node can end better than a mate here or worse than being mated.
    if (pos.halfMoveClock >= 100) {
        if (inCheck && !hasLegalMove())
            return Score::matedIn(ply);
        return 0;
    }
    if (canClaimDrawRep(pos, posHashList, posHashFirstNew))
        return 0;
    if (ply >= MAX_PLY)
        return inCheck ? 0 : evaluate();
    alpha = std::max(alpha, Score::matedIn(ply));
    beta = std::min(beta, Score::mateIn(ply + 1));
    if (alpha >= beta)
        return alpha;

    // Step 4. Table probe: outside the principal variation a deep enough
    // entry ends the node. A singular test (an excluded move) neither
    // reads nor writes the table.
    const Move excluded = f->excluded;
    const bool singularTest = !isNone(excluded);
    const uint64_t hKey = pos.historyHash();
    Move ttMove = noMove;
    int ttScore = 0, ttDepth = -1, ttType = TT::T_EMPTY;
    if (!singularTest) {
        const TT::TTEntry ent = tt.probe(hKey);
        if (ent.type != TT::T_EMPTY) {
            ttType = ent.type;
            ttScore = ent.getScore(ply);
            ttDepth = ent.depth;
            ttMove = ent.getMove();
            if (!pvNode && ttDepth >= depth &&
                (ttType == TT::T_EXACT || (ttType == TT::T_GE && ttScore >= beta) ||
                 (ttType == TT::T_LE && ttScore <= alpha)))
                return ttScore;
        }
    }

    // Step 5. Static evaluation, corrected by the errors measured in
    // positions with the same pawns; a table bound that says more
    // replaces it for pruning.
    int staticEval = NO_EVAL;
    int evalScore = NO_EVAL;
    if (!inCheck) {
        if (singularTest) {
            staticEval = f->staticEval;
        } else {
            staticEval = corr->correct(pos, evaluate());
        }
        evalScore = staticEval;
        if (ttType != TT::T_EMPTY && !Score::isMateScore(ttScore) &&
            (ttType == TT::T_EXACT || (ttType == TT::T_GE && ttScore > staticEval) ||
             (ttType == TT::T_LE && ttScore < staticEval)))
            evalScore = ttScore;
    }
    f->staticEval = staticEval;
    f->inCheck = inCheck;
    frame(ply + 1)->killers[0] = frame(ply + 1)->killers[1] = noMove;
    frame(ply + 1)->excluded = noMove;

    // Step 6. Improving: the evaluation beats the one of two plies ago
    // (four when that side was in check then).
    bool improving = false;
    if (!inCheck) {
        const Frame* back2 = frame(ply - 2);
        if (back2->staticEval != NO_EVAL)
            improving = staticEval > back2->staticEval;
        else if (ply >= 4 && frame(ply - 4)->staticEval != NO_EVAL)
            improving = staticEval > frame(ply - 4)->staticEval;
        else
            improving = true;
    }

    // Step 7. Internal iterative reduction: without a table move the
    // ordering is poor, and the node is worth less depth.
    if (depth >= IIR_MIN_DEPTH && isNone(ttMove) && !singularTest)
        depth--;

    const bool wtm = pos.whiteMove;
    bool mateThreat = false;
    (void)mateThreat;
    if (!pvNode && !inCheck && !singularTest) {
        // Step 8. Reverse futility: an evaluation far above beta near the
        // horizon is taken as the node's score.
        if (depth <= RFP_MAX_DEPTH && !Score::isMateScore(beta) &&
            evalScore - RFP_MARGIN * (depth - (improving ? 1 : 0)) >= beta)
            return evalScore;
        // Step 9. Null move: a side that stays above beta after passing
        // cuts at once. Not after another null move, and only with a piece
        // besides king and pawns (zugzwang is common otherwise).
        if (depth >= NMP_MIN_DEPTH && evalScore >= beta && !isNone(frame(ply - 1)->move) && !Score::isMateScore(beta) &&
            hasNonPawnMaterial(wtm)) {
            const int r =
                NMP_BASE + depth / NMP_DEPTH_DIVISOR + std::min(NMP_EVAL_MAX, (evalScore - beta) / NMP_EVAL_DIVISOR);
            const int epSave = pos.epSquare;
            setPlayed(ply, noMove, Piece::EMPTY);
            posHashList.push_back(pos.zobristHash());
            pos.setWhiteMove(!wtm);
            pos.setEpSquare(-1);
            if (nnue)
                nnue->pushNull();
            const int score = -pvs(-beta, -beta + 1, ply + 1, depth - r, !cutNode);
            if (nnue)
                nnue->pop();
            posHashList.pop_back();
            pos.setEpSquare(epSave);
            pos.setWhiteMove(wtm);
            if (score >= beta)
                return Score::isMateScore(score) ? beta : score;
        }
    }
    (void)cutNode;

    // Step 10. Generate and order the moves.
    // The list goes back to the pool on every way out of the node, a
    // StopSearch unwinding through it included.
    const MoveGen::List list = moveGen.pseudoLegalMoves(pos);
    MoveList& moves = *list;
    // A node that cuts on its table move never scores the others.
    bool ttFirst = false;
    if (!isNone(ttMove)) {
        for (int i = 0; i < moves.size; i++) {
            if (moves[i].equals(ttMove)) {
                std::swap(moves[0], moves[i]);
                moves[0].score = SCORE_TT_MOVE;
                ttFirst = true;
                break;
            }
        }
    }
    if (!ttFirst)
        scoreMoves(moves, ply, noMove, false, 0);

    const int alphaOrig = alpha;
    int bestScore = -Score::INFINITE;
    Move bestMove = noMove;
    int legal = 0;
    int quietsSeen = 0;
    bool skipQuiets = false;
    // Moves tried without a cut-off, by their place in the list (picked
    // moves keep their places).
    int quietsTried[64];
    int nQuiets = 0;
    int noisyTried[32];
    int nNoisy = 0;
    StaticExchange see(pos);
    UndoInfo ui;

    // Step 11. The move loop, best first.
    for (int j = 0; j < moves.size; j++) {
        if (j == 1 && ttFirst)
            scoreMoves(moves, ply, noMove, false, 1);
        if (j > 0 || !ttFirst)
            pickBest(moves, j);
        Move m = moves[j];
        if (m.equals(excluded))
            continue;
        // The child's table slots load while the move is judged.
        tt.prefetch(keyAfter(m));
        const bool noisy = isNoisy(m);
        const bool quiet = !noisy;
        // (See step 11a: quiet checks skip the quiet moves' pruning.)
        const bool mayPrune = bestScore > -Score::MATE_BOUND && hasNonPawnMaterial(wtm);
        const bool quietCheck = quiet && mayPrune && CheckTest::givesCheck(pos, m);
        if (quiet && skipQuiets && !quietCheck)
            continue;
        const int histScore = quiet ? quietScore(m, ply) : 0;
        const bool killerOrCounter = m.score >= SCORE_KILLER && m.score < SCORE_GOOD_NOISY;
        int reduction = depth < 64 ? lmrTable[depth][std::min(legal + 1, 63)] : lmrTable[63][std::min(legal + 1, 63)];
        (void)killerOrCounter;
        (void)histScore;

        // Step 11a. Pruning of late and hopeless moves, once a line that
        // escapes mate is known. A quiet check is pruned only by its
        // exchange value, as a capture is: near the horizon it may be the
        // mate, and quiescence plays no quiet moves to find it.
        if (mayPrune) {
            const int lmrDepth = std::max(0, depth - 1 - reduction);
            if (quiet && !quietCheck) {
                const int lmpCount = improving ? (LMP_IMPROVING_A + LMP_IMPROVING_B * depth * depth) / 100
                                               : (LMP_A + LMP_B * depth * depth) / 100;
                if (depth <= LMP_MAX_DEPTH && quietsSeen >= lmpCount) {
                    skipQuiets = true;
                    continue;
                }
                if (!inCheck && lmrDepth <= FUT_MAX_DEPTH &&
                    staticEval + FUT_BASE + FUT_PER_DEPTH * lmrDepth <= alpha) {
                    skipQuiets = true;
                    continue;
                }
                if (lmrDepth <= HP_MAX_DEPTH && histScore < -HP_MARGIN * depth)
                    continue;
                if (depth <= SEE_MAX_DEPTH && see.value(m) < -SEE_QUIET_MARGIN * depth)
                    continue;
            } else {
                if (depth <= SEE_MAX_DEPTH && m.score < SCORE_GOOD_NOISY &&
                    see.value(m) < -SEE_NOISY_MARGIN * depth * depth)
                    continue;
            }
        }

        // Step 11b. Singular extension: the table move extends when no
        // other move comes near its score; when even the others beat beta,
        // the node cuts (multi-cut).
        int extension = 0;
        if (ply > 0 && depth >= SE_MIN_DEPTH && m.equals(ttMove) && !singularTest &&
            (ttType == TT::T_GE || ttType == TT::T_EXACT) && ttDepth >= depth - SE_TT_DEPTH_SLACK &&
            !Score::isMateScore(ttScore) && ply < 2 * iterationDepth) {
            const int sBeta = ttScore - SE_MARGIN * depth / 8;
            f->excluded = m;
            const int score = pvs(sBeta - 1, sBeta, ply, (depth - 1) / 2, cutNode);
            f->excluded = noMove;
            if (score < sBeta)
                extension = 1;
            else if (sBeta >= beta)
                return sBeta;
        }

        // Step 11c. Play the move; a move that leaves the king attacked is
        // dropped.
        const int piece = pos.squares[m.from];
        posHashList.push_back(pos.zobristHash());
        makeMove(m, ui);
        if (MoveGen::canTakeKing(pos)) {
            unMakeMove(m, ui);
            posHashList.pop_back();
            continue;
        }
        legal++;
        if (quiet)
            quietsSeen++;
        setPlayed(ply, m, m.promoteTo != Piece::EMPTY ? m.promoteTo : piece);
        const int newDepth = depth - 1 + extension;

        // Step 11d. Late-move reduction, then the principal variation
        // search: a null window first, the full window when that beats
        // alpha inside the principal variation.
        int score;
        if (depth >= 3 && legal > 1 + (pvNode ? 1 : 0) && quiet) {
            int r = reduction;
            r += pvNode ? 0 : 1;
            r += improving ? 0 : 1;
            r -= killerOrCounter ? 1 : 0;
            r -= MoveGen::inCheck(pos) ? 1 : 0;
            r -= histScore / LMR_HISTORY_DIVISOR;
            r = std::clamp(r, 0, newDepth - 1);
            score = -pvs(-alpha - 1, -alpha, ply + 1, newDepth - r, true);
            if (score > alpha && r > 0)
                score = -pvs(-alpha - 1, -alpha, ply + 1, newDepth, !cutNode);
        } else if (!pvNode || legal > 1) {
            score = -pvs(-alpha - 1, -alpha, ply + 1, newDepth, !cutNode);
        } else {
            score = alpha + 1; // the first move of a PV node: full window below
        }
        if (pvNode && (legal == 1 || (score > alpha && score < beta)))
            score = -pvs(-beta, -alpha, ply + 1, newDepth, false);
        unMakeMove(m, ui);
        posHashList.pop_back();

        // Step 11e. Best so far, and on a cut-off the statistics.
        if (score > bestScore) {
            bestScore = score;
            if (score > alpha) {
                bestMove = m;
                alpha = score;
                if (alpha >= beta) {
                    if (quiet) {
                        updateQuietStats(ply, depth, m, moves, quietsTried, nQuiets);
                        updateCaptureStats(depth, m, false, moves, noisyTried, nNoisy);
                    } else {
                        updateCaptureStats(depth, m, true, moves, noisyTried, nNoisy);
                    }
                    break;
                }
            }
        }
        if (quiet && nQuiets < 64)
            quietsTried[nQuiets++] = j;
        else if (noisy && nNoisy < 32)
            noisyTried[nNoisy++] = j;
    }

    // Step 12. No legal move: mate or stalemate (or, in a singular test,
    // no move besides the excluded one).
    if (legal == 0) {
        if (singularTest)
            return alpha;
        return inCheck ? Score::matedIn(ply) : 0;
    }

    // Step 13. The table and the correction history learn the result.
    if (!singularTest) {
        const int type = bestScore >= beta ? TT::T_GE : bestScore > alphaOrig ? TT::T_EXACT : TT::T_LE;
        Move stored = isNone(bestMove) ? noMove : bestMove;
        stored.score = bestScore;
        tt.insert(hKey, stored, type, ply, depth);
        if (!inCheck && (isNone(bestMove) || !isNoisy(bestMove)) && !(type == TT::T_GE && bestScore <= staticEval) &&
            !(type == TT::T_LE && bestScore >= staticEval))
            corr->update(pos, depth, bestScore, staticEval);
    }
    return bestScore;
}

int StrongSearch::qsearch(int alpha, int beta, int ply) {
    if ((st.totalNodes & 1023) == 0)
        pollStop();
    st.qNodes++;
    st.totalNodes++;
    const bool inCheck = MoveGen::inCheck(pos);
    if (ply >= MAX_PLY)
        return inCheck ? 0 : evaluate();

    // Step 1. Table probe: any entry whose bound settles the window ends
    // the node.
    const bool pvNode = beta - alpha > 1;
    const uint64_t hKey = pos.historyHash();
    Move ttMove = noMove;
    {
        const TT::TTEntry ent = tt.probe(hKey);
        if (ent.type != TT::T_EMPTY) {
            const int ttScore = ent.getScore(ply);
            ttMove = ent.getMove();
            if (!pvNode && (ent.type == TT::T_EXACT || (ent.type == TT::T_GE && ttScore >= beta) ||
                            (ent.type == TT::T_LE && ttScore <= alpha)))
                return ttScore;
        }
    }

    // Step 2. Stand pat: out of check the side to move may take the
    // static score instead of capturing.
    int bestScore;
    int standPat = NO_EVAL;
    if (inCheck) {
        bestScore = Score::matedIn(ply);
    } else {
        standPat = corr->correct(pos, evaluate());
        if (standPat >= beta)
            return standPat;
        alpha = std::max(alpha, standPat);
        bestScore = standPat;
    }

    // Step 3. Captures and promotions (every move when in check), best first.
    const MoveGen::List list = inCheck ? moveGen.pseudoLegalMoves(pos) : moveGen.pseudoLegalCaptures(pos);
    MoveList& moves = *list;
    scoreMoves(moves, ply, ttMove, !inCheck, 0);
    const int alphaOrig = alpha;
    Move bestMove = noMove;
    UndoInfo ui;
    bool legal = false;
    for (int j = 0; j < moves.size; j++) {
        pickBest(moves, j);
        const Move m = moves[j];
        if (!inCheck) {
            // Step 3a. Hopeless and losing captures are not tried.
            if (m.promoteTo == Piece::EMPTY && standPat + Evaluate::pieceValue[capturedPiece(m)] + QS_DELTA <= alpha)
                continue;
            if (m.score < SCORE_GOOD_NOISY)
                continue; // loses material in the exchange
        }
        tt.prefetch(keyAfter(m));
        makeMove(m, ui);
        if (MoveGen::canTakeKing(pos)) {
            unMakeMove(m, ui);
            continue;
        }
        legal = true;
        const int score = -qsearch(-beta, -alpha, ply + 1);
        unMakeMove(m, ui);
        if (score > bestScore) {
            bestScore = score;
            if (score > alpha) {
                alpha = score;
                bestMove = m;
                if (alpha >= beta)
                    break;
            }
        }
    }
    if (inCheck && !legal)
        return Score::matedIn(ply);

    // Step 4. The table learns the result (depth 0: below every search).
    const int type = bestScore >= beta ? TT::T_GE : bestScore > alphaOrig ? TT::T_EXACT : TT::T_LE;
    Move stored = bestMove;
    stored.score = bestScore;
    tt.insert(hKey, stored, type, ply, 0);
    return bestScore;
}

} // namespace chess
