#include "chess/search/Search.hpp"

#include <algorithm>
#include <stdexcept>

#include "chess/search/ClassicSearch.hpp"
#include "chess/search/MovePicker.hpp"
#include "chess/search/Score.hpp"
#include "chess/search/StrongSearch.hpp"

namespace chess {

namespace {

using TT = TranspositionTable;

int rootMoveKey(const Move& m) { return m.from * 64 + m.to; }

// Tuning of the root, in one block (the tree searches have theirs).
//
// The aspiration window from depth 2 on, each side of a line's last score.
constexpr int ASPIRATION_MARGIN = 50;
// The current root move goes to the listener once the search is this old.
constexpr int64_t CURRMOVE_AFTER_MS = 1000;

std::unique_ptr<TreeSearch> newTree(SearchMode mode, SearchContext& ctx, StrongSearchMemory* memory) {
    if (mode == SearchMode::STRONG)
        return std::make_unique<StrongSearch>(ctx, memory);
    return std::make_unique<ClassicSearch>(ctx);
}

} // namespace

const Move Search::emptyMove(0, 0, Piece::EMPTY);

Search::Search(const Position& pos_, std::vector<uint64_t>& posHashList_, TranspositionTable& tt_,
               const StopSignal* signal_, SearchMode mode, StrongSearchMemory* memory)
    : ctx(pos_, posHashList_, tt_, signal_), treeSearch(newTree(mode, ctx, memory)), pos(ctx.pos),
      posHashList(ctx.posHashList), tt(ctx.tt), st(ctx.st), strongTime(mode == SearchMode::STRONG) {}

Search::~Search() = default;

void Search::setNetwork(const Network* net) { ctx.nnue = net ? std::make_unique<Accumulators>(*net) : nullptr; }

void Search::setHelper(int index, std::atomic<int64_t>* published) {
    helperIndex = index;
    ctx.publishedNodes = published;
}

bool Search::skipsDepth(int depth) const {
    if (helperIndex == 0)
        return false;
    // Helper k searches runs of skipSize[k] iterations and skips as many,
    // starting skipPhase[k] iterations into the pattern: of every twenty
    // helpers, two go one iteration ahead, four two, six three, eight four.
    static constexpr int skipSize[20] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
    static constexpr int skipPhase[20] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};
    const int k = (helperIndex - 1) % 20;
    return depth > 1 && ((depth + skipPhase[k]) / skipSize[k]) % 2 != 0;
}

// ---------------------------------------------------------------------------
// Root

int Search::searchRootMove(const Move& m, Window w, int depth) {
    st.nodes = st.qNodes = 0;
    UndoInfo ui;
    posHashList.push_back(pos.zobristHash());
    ctx.makeMove(m, ui);
    const int score = -treeSearch->searchNode(m, -w.beta, -w.alpha, 1, depth - 1);
    posHashList.pop_back();
    ctx.unMakeMove(m, ui);
    return score;
}

int Search::searchLine(MoveList& moves, int line, int depth, int lastScore, Move& best) {
    using RootResult = Listener::RootResult;
    constexpr int INF = Score::INFINITE;
    // Step 1. The window: at depth 1 every move gets the full window, so
    // that all of them get exact scores. Later the line's first move gets
    // an aspiration window around the line's last score, and every other
    // move a null window at the best so far.
    int alpha = depth > 1 ? std::max(lastScore - ASPIRATION_MARGIN, -INF) : -INF;
    const int aspirationBeta = std::min(lastScore + ASPIRATION_MARGIN, INF);
    int passBest = -INF;
    for (int i = line; i < moves.size; i++) {
        Move& m = moves[i];
        const bool lead = i == line;
        if (ctx.listener && SearchContext::currentTimeMillis() - ctx.tStart >= CURRMOVE_AFTER_MS)
            ctx.listener->notifyCurrMove(m, i + 1);
        const int beta = depth == 1 ? INF : lead ? aspirationBeta : alpha + 1;
        const int64_t nodesBefore = st.totalNodes;

        // Step 2. Search the move; the table learns the bound at once.
        int score = searchRootMove(m, {alpha, beta}, depth);
        const int type = score <= alpha ? TT::T_LE : score >= beta ? TT::T_GE : TT::T_EXACT;
        m.score = score;
        tt.insert(pos.historyHash(), m, type, 0, depth);

        // Step 3. Outside the window, search again with the window open on
        // that side: a fail high makes m the best at once and needs its
        // exact score; a lead move that fails low needs its true one.
        if (score >= beta) {
            if (line == 0)
                best = m;
            reportRootResult(RootResult::FAIL_HIGH, m, score, line, depth, false, false);
            score = searchRootMove(m, {score, INF}, depth);
        } else if (lead && score <= alpha) {
            reportRootResult(RootResult::FAIL_LOW, m, score, line, depth, false, false);
            score = searchRootMove(m, {-INF, score}, depth);
        }
        rootMoveNodes[rootMoveKey(m)] += st.totalNodes - nodesBefore;
        // A later move that failed low has only a bound and no line.
        const bool hasPV = !(score <= alpha && !lead);
        reportRootResult(RootResult::FINAL, m, score, line, depth, score > alpha, hasPV);
        m.score = score;
        passBest = std::max(passBest, score);

        // Step 4. After depth 1, a move that beats the best so far moves up
        // to the line's place, the moves between shifting down one.
        if (depth > 1 && (score > alpha || lead)) {
            const Move tmp = m;
            for (int k = i; k > line; k--)
                moves[k] = moves[k - 1];
            moves[line] = tmp;
            if (line == 0)
                best = tmp;
            alpha = score;
        }
    }
    return passBest;
}

Move Search::iterativeDeepening(MoveList& scMoves, int maxTimeMillis, int maxDepth) {
    if (ctx.signal != &ctx.ownSignal)
        throw std::logic_error("Search::iterativeDeepening: the limits belong to the caller's stop signal");
    ctx.ownSignal.reset(maxTimeMillis, maxDepth);
    return iterativeDeepening(scMoves);
}

Move Search::iterativeDeepening(MoveList& scMoves) {
    ctx.tStart = SearchContext::currentTimeMillis();
    st.totalNodes = 0;
    ctx.completed = 0;
    completedMove = emptyMove;
    completedLines = 0;
    if (scMoves.empty())
        return emptyMove;
    const Position origPos(pos);
    if (ctx.nnue)
        ctx.nnue->reset(pos);
    Move best = scMoves[0];
    // Lines: the first `lines` root moves get exact scores, each the best of
    // the moves after the lines before it.
    const int lines = std::clamp(searchedLines, 1, scMoves.size);
    int lineScore[MAX_LINES] = {}; // each line's score in the last iteration
    budget.start();

    try {
        for (int depth = 1;; depth++) {
            // Step 1. Whether this iteration runs. A depth limit lowered
            // during the last iteration (a "ponderhit" after "go ponder
            // depth n") ends the search before it; a helper that skipped
            // its way past the deepest iteration ends too.
            const int maxDepthNow = ctx.depthLimit();
            if (depth > 1 && maxDepthNow >= 0 && depth > maxDepthNow)
                break;
            if (depth > MAX_DEPTH)
                break;
            if (skipsDepth(depth))
                continue;
            ctx.iterationDepth = depth;
            st.nodes = st.qNodes = 0;
            std::fill(std::begin(st.nodesPerPly), std::end(st.nodesPerPly), 0);
            std::fill(std::begin(st.nodesPerDepth), std::end(st.nodesPerDepth), 0);
            for (const Move& m : scMoves)
                rootMoveNodes[rootMoveKey(m)] = 0;
            const int64_t iterationFirstNode = st.totalNodes;
            if (ctx.listener)
                ctx.listener->notifyDepth(depth);

            // Step 2. The lines. At depth 1 one pass scores every move and
            // the moves are sorted by it. Later each line has a pass of its
            // own over the moves from that line on, which leaves the pass's
            // best move in the line's place.
            if (depth == 1) {
                lineScore[0] = searchLine(scMoves, 0, depth, lineScore[0], best);
                scMoves.sortByScore();
                best = scMoves[0];
                for (int k = 1; k < lines; k++)
                    lineScore[k] = scMoves[k].score;
            } else {
                for (int line = 0; line < lines; line++)
                    lineScore[line] = searchLine(scMoves, line, depth, lineScore[line], best);
                if (lines > 1) {
                    // A later pass can, rarely, find more than an earlier
                    // one (the table has changed meanwhile): the lines go
                    // best first.
                    MovePicker::sortByScore(scMoves.begin(), scMoves.begin() + lines);
                    best = scMoves[0];
                    for (int k = 0; k < lines; k++)
                        lineScore[k] = scMoves[k].score;
                }
            }

            // Step 3. The finished iteration: its report, and what a search
            // stopped later falls back on.
            reportIteration(scMoves, lines, depth);
            ctx.completed = depth;
            for (const Move& m : scMoves)
                if (m.equals(best))
                    completedMove = m;
            if (iterationHook)
                iterationHook(ctx.completed, completedMove);
            if (lines > 1) {
                std::copy(scMoves.begin(), scMoves.begin() + lines, completedLine);
                completedLines = lines;
            }
            const int64_t tNow = SearchContext::currentTimeMillis();
            if (ctx.listener)
                ctx.listener->notifyIteration(depth, st.nodesPerPly, st.nodesPerDepth, tNow - ctx.tStart,
                                              st.totalNodes);

            // Step 4. Whether another iteration follows: not after the time,
            // the strong search's soft time as scaled by this iteration, a
            // depth limit or cap, the node cap, a mate found within the
            // depth searched (by a search that sees every such mate), or
            // the mate target reached.
            const int64_t limit = ctx.timeLimit();
            if (limit >= 0 && tNow - ctx.tStart >= limit)
                break;
            if (strongTime && helperIndex == 0) {
                const int64_t soft = ctx.signal->softLimitMillis();
                const int64_t scaled =
                    budget.afterIteration(depth, best, lineScore[0], rootMoveNodes[rootMoveKey(best)],
                                          st.totalNodes - iterationFirstNode, soft);
                if (soft >= 0 && tNow - ctx.tStart >= scaled)
                    break;
            }
            const int maxDepth = ctx.depthLimit();
            if (maxDepth >= 0 && depth >= maxDepth)
                break;
            if (depthCap >= 0 && depth >= depthCap)
                break;
            if (ctx.nodeCap >= 0 && st.totalNodes >= ctx.nodeCap)
                break;
            if (treeSearch->seesEveryMateWithinDepth() && depth >= Score::mateDepth(lineScore[0]))
                break;
            if (ctx.mateTarget > 0 && lineScore[0] >= Score::mateIn(2 * ctx.mateTarget - 1))
                break;
            if (depth >= MAX_DEPTH)
                break;
        }
    } catch (const StopSearch&) {
        pos = origPos;
        if (ctx.nnue)
            ctx.nnue->reset(pos);
        while (static_cast<int>(posHashList.size()) > ctx.posHashFirstNew)
            posHashList.pop_back();
    }
    if (ctx.publishedNodes)
        ctx.publishedNodes->store(st.totalNodes, std::memory_order_relaxed);
    ctx.notifyStats();
    // Return the list's own copy, which carries the move's last score.
    for (const Move& m : scMoves)
        if (m.equals(best))
            return m;
    return best;
}

// ---------------------------------------------------------------------------
// Reports
//
// With one reported line the listener follows line 1 as it changes during an
// iteration: a fail high as a lower bound, a fail low as an upper bound, and
// each final score that has a line, from depth 2 on (depth 1 reports once,
// after its sort). With several lines (MultiPV) each line is reported once,
// when the iteration is over. The console's detail (notifyRootMove) comes
// for every root move's search either way.

void Search::reportRootResult(Listener::RootResult kind, const Move& m, int score, int line, int depth,
                              bool raisedAlpha, bool hasPV) {
    if (!ctx.listener)
        return;
    ctx.listener->notifyRootMove(pos, m, score, st.nodes, st.qNodes, kind, raisedAlpha, hasPV);
    if (reportedLines != 1 || line != 0)
        return;
    switch (kind) {
    case Listener::RootResult::FAIL_HIGH: reportLine(1, depth, score, false, true, m); break;
    case Listener::RootResult::FAIL_LOW: reportLine(1, depth, score, true, false, m); break;
    case Listener::RootResult::FINAL:
        if (hasPV && depth > 1)
            reportLine(1, depth, score, false, false, m);
        break;
    }
}

void Search::reportIteration(const MoveList& moves, int lines, int depth) {
    if (reportedLines == 1) {
        if (depth == 1)
            reportLine(1, depth, moves[0].score, false, false, moves[0]);
        return;
    }
    for (int k = 0; k < std::min(reportedLines, lines); k++)
        reportLine(k + 1, depth, moves[k].score, false, false, moves[k]);
}

void Search::reportLine(int pvNumber, int depth, int score, bool upperBound, bool lowerBound, const Move& m) {
    if (!ctx.listener)
        return;
    const bool isMate = Score::isMateScore(score);
    if (isMate)
        score = Score::movesToMate(score);
    const int64_t time = SearchContext::currentTimeMillis() - ctx.tStart;
    const std::vector<Move> pv = tt.extractPVMoves(pos, m);
    if (reportedLines == 1)
        ctx.listener->notifyPV(depth, score, static_cast<int>(time), ctx.reportedNodes(), ctx.npsOf(time), isMate,
                               upperBound, lowerBound, pv);
    else
        ctx.listener->notifyMultiPV(pvNumber, depth, score, static_cast<int>(time), ctx.reportedNodes(),
                                    ctx.npsOf(time), isMate, upperBound, lowerBound, pv);
}

} // namespace chess
