#include "chess/search/StrongSearch.hpp"

#include <algorithm>
#include <cmath>

#include "chess/board/CheckTest.hpp"
#include "chess/search/Score.hpp"
#include "chess/search/Tunable.hpp"

namespace chess {

namespace {

using TT = TranspositionTable;

// ---------------------------------------------------------------------------
// Tuning: every number the strong search's decisions depend on. Each
// tunable one gives its value and the bounds a tuning build
// (-DQUORVEX_TUNE=ON, chess/search/Tunable.hpp) lets "setoption" move it
// within; the bounds keep every divisor positive and every reduction in
// its range.

// Check extension: in-check nodes search a ply deeper while the line is
// shorter than this.
constexpr int CHECK_EXTENSION_PLY_LIMIT = 100;
// History bonus for a move of depth d: min(HIST_BONUS_MAX, HIST_BONUS_A * d * d + HIST_BONUS_B * d - HIST_BONUS_C).
QUORVEX_TUNABLE_INT(HIST_BONUS_A, 16, 0, 64);
QUORVEX_TUNABLE_INT(HIST_BONUS_B, 32, 0, 128);
QUORVEX_TUNABLE_INT(HIST_BONUS_C, 16, 0, 128);
QUORVEX_TUNABLE_INT(HIST_BONUS_MAX, 1600, 100, 4000);
// Late-move reductions of quiet moves after the first (the first two in
// the principal variation) from LMR_MIN_DEPTH on: R = LMR_BASE + ln d * ln m
// / LMR_DIVISOR, one more outside the principal variation and when not
// improving, one less for a killer or counter move and for a check, less
// one per LMR_HISTORY_DIVISOR of the move's history.
QUORVEX_TUNABLE_DOUBLE(LMR_BASE, 0.78, 0.00, 2.00);
QUORVEX_TUNABLE_DOUBLE(LMR_DIVISOR, 2.47, 1.00, 5.00);
QUORVEX_TUNABLE_INT(LMR_MIN_DEPTH, 3, 2, 8);
QUORVEX_TUNABLE_INT(LMR_HISTORY_DIVISOR, 6000, 1000, 20000);
// Null move: R = NMP_BASE + d / NMP_DEPTH_DIVISOR + min(NMP_EVAL_MAX, (eval - beta) / NMP_EVAL_DIVISOR).
QUORVEX_TUNABLE_INT(NMP_MIN_DEPTH, 3, 1, 8);
QUORVEX_TUNABLE_INT(NMP_BASE, 4, 1, 8);
QUORVEX_TUNABLE_INT(NMP_DEPTH_DIVISOR, 5, 1, 12);
QUORVEX_TUNABLE_INT(NMP_EVAL_DIVISOR, 191, 50, 500);
QUORVEX_TUNABLE_INT(NMP_EVAL_MAX, 3, 0, 6);
// Reverse futility: eval - RFP_MARGIN * (d - improving) >= beta ends a node of depth <= RFP_MAX_DEPTH.
QUORVEX_TUNABLE_INT(RFP_MAX_DEPTH, 8, 1, 16);
QUORVEX_TUNABLE_INT(RFP_MARGIN, 65, 20, 200);
// Late-move pruning: after (LMP_A + LMP_B * d * d) / 100 quiet moves
// (LMP_IMPROVING_* when improving) a node of depth <= LMP_MAX_DEPTH
// skips the other quiet moves.
QUORVEX_TUNABLE_INT(LMP_MAX_DEPTH, 8, 1, 16);
QUORVEX_TUNABLE_INT(LMP_A, 208, 0, 800);
QUORVEX_TUNABLE_INT(LMP_B, 37, 0, 200);
QUORVEX_TUNABLE_INT(LMP_IMPROVING_A, 387, 0, 1000);
QUORVEX_TUNABLE_INT(LMP_IMPROVING_B, 71, 0, 300);
// Futility: quiet moves whose static eval + FUT_BASE + FUT_PER_DEPTH * lmrDepth stays below alpha.
QUORVEX_TUNABLE_INT(FUT_MAX_DEPTH, 8, 1, 16);
QUORVEX_TUNABLE_INT(FUT_BASE, 90, 0, 300);
QUORVEX_TUNABLE_INT(FUT_PER_DEPTH, 80, 20, 250);
// History pruning: quiet moves with a history below -HP_MARGIN * d at lmrDepth <= HP_MAX_DEPTH.
QUORVEX_TUNABLE_INT(HP_MAX_DEPTH, 3, 0, 8);
QUORVEX_TUNABLE_INT(HP_MARGIN, 2000, 200, 8000);
// Exchange pruning in the main search: quiet moves losing more than
// SEE_QUIET_MARGIN * d, noisy ones and quiet checks losing more than
// SEE_NOISY_MARGIN * d * d.
QUORVEX_TUNABLE_INT(SEE_MAX_DEPTH, 8, 1, 16);
QUORVEX_TUNABLE_INT(SEE_QUIET_MARGIN, 64, 10, 200);
QUORVEX_TUNABLE_INT(SEE_NOISY_MARGIN, 20, 5, 80);
// Internal iterative reduction: a node without a table move from this depth searches a ply less.
QUORVEX_TUNABLE_INT(IIR_MIN_DEPTH, 4, 2, 10);
// Singular extension: the table move extends when every other move fails
// below its table score less SE_MARGIN * d / 8, at depth >= SE_MIN_DEPTH
// with a table entry no shallower than d - SE_TT_DEPTH_SLACK.
QUORVEX_TUNABLE_INT(SE_MIN_DEPTH, 8, 4, 14);
QUORVEX_TUNABLE_INT(SE_TT_DEPTH_SLACK, 3, 1, 6);
QUORVEX_TUNABLE_INT(SE_MARGIN, 16, 4, 64);
// Quiescence: captures that cannot lift the score to alpha even with QS_DELTA more are skipped.
QUORVEX_TUNABLE_INT(QS_DELTA, 200, 50, 600);

// Ordering: the classes a move's score falls in, from the first tried.
constexpr int SCORE_TT_MOVE = 1 << 30;
constexpr int SCORE_GOOD_NOISY = 1 << 28;
constexpr int SCORE_KILLER = 1 << 27;
constexpr int SCORE_BAD_NOISY = -(1 << 28);

constexpr int NO_EVAL = -Score::INFINITE - 1;
const Move noMove(0, 0, Piece::EMPTY);

bool isNone(const Move& m) { return m.from == m.to; }

} // namespace

StrongSearch::StrongSearch(SearchContext& c, Memory* memory)
    : SearchContextRefs(c), ownMemory(memory ? nullptr : std::make_unique<Memory>()),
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

int StrongSearch::evaluate() { return ctx.staticScore(); }

void StrongSearch::pollStop() {
    const bool clockWaits = ctx.completed == 0 && st.totalNodes < FIRST_ITERATION_NODES;
    ctx.checkStop(SearchContext::currentTimeMillis(), !clockWaits);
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
            const int victim = pos.capturedPiece(m);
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
        HistoryTables::gravity(hist->captureOf(pos.squares[m.from], m.to, pos.capturedPiece(m)), b);
    };
    if (bestIsCapture)
        reward(best, bonus);
    for (int i = 0; i < nTried; i++)
        reward(moves[tried[i]], -bonus);
}

int StrongSearch::searchNode(const Move& lastMove, int alpha, int beta, int ply, int depth) {
    // The frame before the node: no evaluation to compare with, the move
    // that led here.
    Frame* prev = frame(ply - 1);
    prev->staticEval = NO_EVAL;
    prev->excluded = noMove;
    setPlayed(ply - 1, lastMove, isNone(lastMove) ? Piece::EMPTY : pos.squares[lastMove.to]);
    return pvs(alpha, beta, ply, depth);
}

int StrongSearch::pvs(int alpha, int beta, int ply, int depth) {
    const bool pvNode = beta - alpha > 1;
    Frame* const f = frame(ply);
    const bool inCheck = MoveGen::inCheck(pos);

    // Step 1. Draws by the 50-move rule (unless it is mate) and by
    // repetition, at the horizon too: quiescence plays captures, which
    // repeat nothing and restart the count, so this is the last node that
    // can be such a draw.
    if (pos.halfMoveClock >= 100)
        return inCheck && !ctx.hasLegalMove() ? Score::matedIn(ply) : 0;
    if (ctx.isRepetitionDraw())
        return 0;

    // Step 2. Check extension (CHECK_EXTENSION_PLY_LIMIT), and quiescence
    // at the horizon.
    if (inCheck && ply < CHECK_EXTENSION_PLY_LIMIT)
        depth++;
    if (depth <= 0)
        return qsearch(alpha, beta, ply);

    // Step 3. The stop checks and the node counts; the deepest ply, and
    // mate distance: no line through this node can end better than a mate
    // here or worse than being mated.
    countNode(ply, depth);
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
    const TableHit tte = singularTest ? TableHit{noMove} : probe(hKey, ply);
    if (!pvNode && tte.depth >= depth && TT::boundCuts(tte.type, tte.score, alpha, beta))
        return tte.score;

    // Step 5. Static evaluation, corrected by the errors measured in
    // positions with the same pawns; a table bound that says more
    // replaces it for pruning.
    int staticEval = NO_EVAL;
    int evalScore = NO_EVAL;
    if (!inCheck) {
        staticEval = singularTest ? f->staticEval : corr->correct(pos, evaluate());
        evalScore = staticEval;
        if (!Score::isMateScore(tte.score) && TT::boundCuts(tte.type, tte.score, staticEval, staticEval))
            evalScore = tte.score;
    }
    f->staticEval = staticEval;
    frame(ply + 1)->killers[0] = frame(ply + 1)->killers[1] = noMove;
    frame(ply + 1)->excluded = noMove;

    // Step 6. Improving: the evaluation beats the one of two plies ago.
    const bool improving = !inCheck && isImproving(ply, staticEval);

    // Step 7. Internal iterative reduction (IIR_MIN_DEPTH): without a table
    // move the ordering is poor, and the node is worth less depth.
    if (depth >= IIR_MIN_DEPTH && isNone(tte.move) && !singularTest)
        depth--;

    // Steps 8 and 9. Reverse futility and null move.
    if (!pvNode && !inCheck && !singularTest) {
        if (const std::optional<int> cut = pruneNode(beta, ply, depth, evalScore, improving))
            return *cut;
    }

    // Step 10. Generate and order the moves. The list goes back to the
    // pool on every way out of the node, a StopSearch unwinding through it
    // included.
    const MoveGen::List list = moveGen.pseudoLegalMoves(pos);
    MoveList& moves = *list;
    const bool ttFirst = orderMoves(moves, ply, tte.move);

    const bool wtm = pos.whiteMove;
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
        const Move m = moves[j];
        if (m.equals(excluded))
            continue;
        // The child's table slots load while the move is judged.
        tt.prefetch(ctx.keyAfter(m));
        const bool quiet = !isNoisy(m);
        // Pruning starts once a line that escapes mate is known (step 11a).
        const bool mayPrune = bestScore > -Score::MATE_BOUND && hasNonPawnMaterial(wtm);
        const bool quietCheck = quiet && mayPrune && CheckTest::givesCheck(pos, m);
        if (quiet && skipQuiets && !quietCheck)
            continue;
        const int histScore = quiet ? quietScore(m, ply) : 0;
        const bool killerOrCounter = m.score >= SCORE_KILLER && m.score < SCORE_GOOD_NOISY;
        const int reduction = lmrTable[std::min(depth, 63)][std::min(legal + 1, 63)];

        // Step 11a. Pruning of late and hopeless moves.
        if (mayPrune) {
            const MovePruning p = pruneMove(m, quiet && !quietCheck, depth, reduction, quietsSeen, improving, inCheck,
                                            staticEval, alpha, histScore, see);
            if (p == MovePruning::SKIP_QUIETS)
                skipQuiets = true;
            if (p != MovePruning::KEEP)
                continue;
        }

        // Step 11b. Singular extension (SE_*): the table move extends when
        // no other move comes near its score; when even the others beat
        // beta, the node cuts (multi-cut).
        int extension = 0;
        if (depth >= SE_MIN_DEPTH && m.equals(tte.move) && !singularTest &&
            (tte.type == TT::T_GE || tte.type == TT::T_EXACT) && tte.depth >= depth - SE_TT_DEPTH_SLACK &&
            !Score::isMateScore(tte.score) && ply < 2 * ctx.iterationDepth) {
            const int sBeta = tte.score - SE_MARGIN * depth / 8;
            f->excluded = m;
            const int score = pvs(sBeta - 1, sBeta, ply, (depth - 1) / 2);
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
        ctx.makeMove(m, ui);
        if (MoveGen::canTakeKing(pos)) {
            ctx.unMakeMove(m, ui);
            posHashList.pop_back();
            continue;
        }
        legal++;
        if (quiet)
            quietsSeen++;
        setPlayed(ply, m, m.promoteTo != Piece::EMPTY ? m.promoteTo : piece);

        // Step 11d. Late-move reduction and the principal variation search.
        const int score = searchChild(alpha, beta, ply, depth, depth - 1 + extension, legal, quiet, pvNode, reduction,
                                      improving, killerOrCounter, histScore);
        ctx.unMakeMove(m, ui);
        posHashList.pop_back();

        // Step 11e. Best so far, and on a cut-off the statistics: the
        // move gains, the moves tried before it lose.
        if (score > bestScore) {
            bestScore = score;
            if (score > alpha) {
                bestMove = m;
                alpha = score;
                if (alpha >= beta) {
                    if (quiet)
                        updateQuietStats(ply, depth, m, moves, quietsTried, nQuiets);
                    updateCaptureStats(depth, m, !quiet, moves, noisyTried, nNoisy);
                    break;
                }
            }
        }
        if (quiet && nQuiets < 64)
            quietsTried[nQuiets++] = j;
        else if (!quiet && nNoisy < 32)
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
    if (!singularTest)
        storeResult(hKey, ply, depth, bestScore, bestMove, alphaOrig, beta, inCheck, staticEval);
    return bestScore;
}

bool StrongSearch::orderMoves(MoveList& moves, int ply, const Move& ttMove) {
    // A node that cuts on its table move never scores the others: the
    // table move alone goes first, and the loop scores the rest after it.
    if (!isNone(ttMove)) {
        for (int i = 0; i < moves.size; i++) {
            if (moves[i].equals(ttMove)) {
                std::swap(moves[0], moves[i]);
                moves[0].score = SCORE_TT_MOVE;
                return true;
            }
        }
    }
    scoreMoves(moves, ply, noMove, false, 0);
    return false;
}

void StrongSearch::countNode(int ply, int depth) {
    if ((st.totalNodes & 1023) == 0)
        pollStop();
    st.nodes++;
    st.totalNodes++;
    if (ply < SearchContext::Stats::PLIES)
        st.nodesPerPly[ply]++;
    if (depth < SearchContext::Stats::PLIES)
        st.nodesPerDepth[depth]++;
}

StrongSearch::TableHit StrongSearch::probe(uint64_t key, int ply) const {
    TableHit hit{noMove};
    const TT::TTEntry ent = tt.probe(key);
    if (ent.type != TT::T_EMPTY) {
        hit.type = ent.type;
        hit.score = ent.getScore(ply);
        hit.depth = ent.depth;
        hit.move = ent.getMove();
    }
    return hit;
}

bool StrongSearch::isImproving(int ply, int staticEval) const {
    // Four plies back when that side was in check two plies ago; without
    // either, improving.
    const Frame* back2 = frame(ply - 2);
    if (back2->staticEval != NO_EVAL)
        return staticEval > back2->staticEval;
    if (ply >= 4 && frame(ply - 4)->staticEval != NO_EVAL)
        return staticEval > frame(ply - 4)->staticEval;
    return true;
}

std::optional<int> StrongSearch::pruneNode(int beta, int ply, int depth, int evalScore, bool improving) {
    // Step 8. Reverse futility (RFP_*): an evaluation far above beta near
    // the horizon is taken as the node's score.
    if (depth <= RFP_MAX_DEPTH && !Score::isMateScore(beta) &&
        evalScore - RFP_MARGIN * (depth - (improving ? 1 : 0)) >= beta)
        return evalScore;

    // Step 9. Null move (NMP_*): a side that stays above beta after passing
    // cuts at once. Not right after another null move, and only with a
    // piece besides king and pawns (zugzwang is common otherwise).
    if (depth >= NMP_MIN_DEPTH && evalScore >= beta && !isNone(frame(ply - 1)->move) && !Score::isMateScore(beta) &&
        hasNonPawnMaterial(pos.whiteMove)) {
        const int r =
            NMP_BASE + depth / NMP_DEPTH_DIVISOR + std::min(NMP_EVAL_MAX, (evalScore - beta) / NMP_EVAL_DIVISOR);
        setPlayed(ply, noMove, Piece::EMPTY);
        posHashList.push_back(pos.zobristHash());
        const int epSave = ctx.makeNullMove();
        const int score = -pvs(-beta, -beta + 1, ply + 1, depth - r);
        ctx.unMakeNullMove(epSave);
        posHashList.pop_back();
        if (score >= beta)
            return Score::isMateScore(score) ? beta : score;
    }
    return std::nullopt;
}

StrongSearch::MovePruning StrongSearch::pruneMove(const Move& m, bool prunableQuiet, int depth, int reduction,
                                                  int quietsSeen, bool improving, bool inCheck, int staticEval,
                                                  int alpha, int histScore, StaticExchange& see) const {
    const int lmrDepth = std::max(0, depth - 1 - reduction);
    if (prunableQuiet) {
        // Late-move pruning (LMP_*), futility (FUT_*), history (HP_*) and
        // exchange (SEE_QUIET_MARGIN) pruning of quiet moves.
        const int lmpCount = improving ? (LMP_IMPROVING_A + LMP_IMPROVING_B * depth * depth) / 100
                                       : (LMP_A + LMP_B * depth * depth) / 100;
        if (depth <= LMP_MAX_DEPTH && quietsSeen >= lmpCount)
            return MovePruning::SKIP_QUIETS;
        if (!inCheck && lmrDepth <= FUT_MAX_DEPTH && staticEval + FUT_BASE + FUT_PER_DEPTH * lmrDepth <= alpha)
            return MovePruning::SKIP_QUIETS;
        if (lmrDepth <= HP_MAX_DEPTH && histScore < -HP_MARGIN * depth)
            return MovePruning::SKIP;
        if (depth <= SEE_MAX_DEPTH && see.value(m) < -SEE_QUIET_MARGIN * depth)
            return MovePruning::SKIP;
        return MovePruning::KEEP;
    }
    // Noisy moves and quiet checks by their exchange value alone
    // (SEE_NOISY_MARGIN): near the horizon a quiet check may be the mate,
    // and quiescence plays no quiet moves to find it.
    if (depth <= SEE_MAX_DEPTH && m.score < SCORE_GOOD_NOISY && see.value(m) < -SEE_NOISY_MARGIN * depth * depth)
        return MovePruning::SKIP;
    return MovePruning::KEEP;
}

int StrongSearch::searchChild(int alpha, int beta, int ply, int depth, int newDepth, int legal, bool quiet, bool pvNode,
                              int reduction, bool improving, bool killerOrCounter, int histScore) {
    // A null window first, reduced for a late quiet move (LMR_*) and
    // searched again unreduced when that beats alpha; the full window when
    // the null window beats alpha inside the principal variation.
    int score;
    if (depth >= LMR_MIN_DEPTH && legal > 1 + (pvNode ? 1 : 0) && quiet) {
        int r = reduction;
        r += pvNode ? 0 : 1;
        r += improving ? 0 : 1;
        r -= killerOrCounter ? 1 : 0;
        r -= MoveGen::inCheck(pos) ? 1 : 0;
        r -= histScore / LMR_HISTORY_DIVISOR;
        r = std::clamp(r, 0, newDepth - 1);
        score = -pvs(-alpha - 1, -alpha, ply + 1, newDepth - r);
        if (score > alpha && r > 0)
            score = -pvs(-alpha - 1, -alpha, ply + 1, newDepth);
    } else if (!pvNode || legal > 1) {
        score = -pvs(-alpha - 1, -alpha, ply + 1, newDepth);
    } else {
        score = alpha + 1; // the first move of a PV node: full window below
    }
    if (pvNode && (legal == 1 || (score > alpha && score < beta)))
        score = -pvs(-beta, -alpha, ply + 1, newDepth);
    return score;
}

void StrongSearch::storeResult(uint64_t key, int ply, int depth, int bestScore, const Move& bestMove, int alphaOrig,
                               int beta, bool inCheck, int staticEval) {
    const int type = bestScore >= beta ? TT::T_GE : bestScore > alphaOrig ? TT::T_EXACT : TT::T_LE;
    Move stored = bestMove;
    stored.score = bestScore;
    tt.insert(key, stored, type, ply, depth);
    // The correction history learns from quiet results that agree with
    // their bound.
    if (!inCheck && (isNone(bestMove) || !isNoisy(bestMove)) && !(type == TT::T_GE && bestScore <= staticEval) &&
        !(type == TT::T_LE && bestScore >= staticEval))
        corr->update(pos, depth, bestScore, staticEval);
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
            if (!pvNode && TT::boundCuts(ent.type, ttScore, alpha, beta))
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
            if (m.promoteTo == Piece::EMPTY &&
                standPat + Evaluate::pieceValue[pos.capturedPiece(m)] + QS_DELTA <= alpha)
                continue;
            if (m.score < SCORE_GOOD_NOISY)
                continue; // loses material in the exchange
        }
        tt.prefetch(ctx.keyAfter(m));
        ctx.makeMove(m, ui);
        if (MoveGen::canTakeKing(pos)) {
            ctx.unMakeMove(m, ui);
            continue;
        }
        legal = true;
        const int score = -qsearch(-beta, -alpha, ply + 1);
        ctx.unMakeMove(m, ui);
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
