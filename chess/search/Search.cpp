#include "chess/search/Search.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "chess/board/CheckTest.hpp"
#include "chess/search/Score.hpp"
#include "chess/search/StaticExchange.hpp"

namespace chess {

namespace {

using TT = TranspositionTable;

constexpr int pV = Evaluate::pieceValue[Piece::WPAWN];
constexpr int nV = Evaluate::pieceValue[Piece::WKNIGHT];
constexpr int rV = Evaluate::pieceValue[Piece::WROOK];

// Tuning: every number that shapes the search, in one block. Depths are in
// plies, scores in centipawns.
//
// Root: the aspiration window from depth 2 on, each side of a line's last
// score.
constexpr int ASPIRATION_MARGIN = 50;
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
// Reports: the statistics at most once per interval (from nodes with depth
// left), the current root move once the search is this old.
constexpr int64_t STATS_INTERVAL_MS = 1000;
constexpr int64_t CURRMOVE_AFTER_MS = 1000;

} // namespace

const Move Search::emptyMove(0, 0, Piece::EMPTY);

Search::Search(const Position& pos_, std::vector<uint64_t>& posHashList_, TranspositionTable& tt_,
               const StopSignal* signal_)
    : pos(pos_), posHashList(posHashList_), posHashFirstNew(static_cast<int>(posHashList_.size())), tt(tt_),
      signal(signal_ ? signal_ : &ownSignal) {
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
    return static_cast<int>(static_cast<double>(reportedNodes()) / (static_cast<double>(time) / 1000.0));
}

void Search::setNetwork(const Network* net) { nnue = net ? std::make_unique<Accumulators>(*net) : nullptr; }

void Search::setHelper(int index, std::atomic<int64_t>* published) {
    helperIndex = index;
    publishedNodes = published;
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
    return !MoveGen::removeIllegal(pos, *moveGen.pseudoLegalMoves(pos)).empty();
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
    const int64_t limit = timeLimit();
    if (limit >= 0 && currentTimeMillis() - tStart >= limit + LATE_STOP_MS)
        throw StopSearch();
}

int Search::negaScout(int alpha, int beta, int ply, int depth, int recaptureSquare) {
    // Step 1. Stop checks: the clock at every node with depth left, a late
    // check every few thousand nodes anywhere.
    if (depth > 2) {
        const int64_t tNow = currentTimeMillis();
        if (mustStop(tNow))
            throw StopSearch();
        if (publishedNodes)
            publishedNodes->store(st.totalNodes, std::memory_order_relaxed);
        if (tNow - tLastStats >= STATS_INTERVAL_MS)
            notifyStats();
    } else if (st.totalNodes % LATE_CHECK_NODES == 0) {
        lateStopCheck();
    }
    if (ply < Stats::PLIES)
        st.nodesPerPly[ply]++;
    if (depth < Stats::PLIES)
        st.nodesPerDepth[depth]++;
    st.nodes++;
    st.totalNodes++;

    // Step 2. Draws by the 50-move rule (unless it is mate) and by repetition.
    if (pos.halfMoveClock >= 100) {
        if (MoveGen::inCheck(pos) && !hasLegalMove())
            return Score::matedIn(ply);
        return 0;
    }
    if (canClaimDrawRep(pos, posHashList, posHashFirstNew))
        return 0;

    // Step 3. Table probe: in a null window a deep enough entry ends the
    // node; otherwise it only supplies the move to try first.
    const uint64_t hKey = pos.historyHash();
    Move hashMove = emptyMove;
    bool probeMissed = false;
    TT::Spill spill{};
    {
        const TT::TTEntry& ent = tt.probe(hKey);
        if (ent.type != TT::T_EMPTY) {
            const int score = ent.getScore(ply);
            if (beta == alpha + 1 && (ent.depth >= depth || ent.depth >= Score::mateDepth(score))) {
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

    // Step 4. Check extension, and quiescence at the horizon.
    const bool inCheck = MoveGen::inCheck(pos);
    int extend = inCheck ? 1 : 0;

    if (depth + extend <= 0) {
        // quiesce counts this node itself.
        st.qNodes--;
        st.totalNodes--;
        const int score = quiesce(alpha, beta, ply, 0, inCheck);
        const int type = score <= alpha ? TT::T_LE : score >= beta ? TT::T_GE : TT::T_EXACT;
        Move em = emptyMove;
        em.score = score;
        tt.insert(hKey, em, type, ply, depth);
        return score;
    }

    // Step 5. Prefetch: the first children this node will search are the
    // null move's and the hash move's. Their table slots load while the
    // node gets ready.
    const bool tryNull = depth >= NULL_MOVE_MIN_DEPTH && beta == alpha + 1 && !inCheck && !Score::isMateScore(beta);
    if (tryNull)
        tt.prefetch(keyAfterNull());
    if (hashMove.from != hashMove.to)
        tt.prefetch(keyAfter(hashMove));

    // Step 6. Null move: give the opponent a free move; a side that still
    // scores above beta cuts at once. A mate threat it reveals extends.
    if (tryNull) {
        if (MoveGen::canTakeKing(pos))
            return Score::kingCapture(ply);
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
            if (nnue)
                nnue->pushNull();
            const int childDepth = depth - 1 - (depth >= NULL_MOVE_DEEP_DEPTH ? NULL_MOVE_DEEP_R : NULL_MOVE_R);
            const int childScore = negaScout(-beta, -beta + 1, ply + 1, childDepth, -1);
            if (nnue)
                nnue->pop();
            pos.setEpSquare(epSave);
            pos.setWhiteMove(wtm);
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
        futile = alpha >= staticScore() + FUTILITY_MARGIN[depth];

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
            tt.prefetch(keyAfter(moves[j + 1]));
        else if (j + 1 == moves.size && probeMissed)
            tt.prefetchStore(hKey, spill);
        else if (j + 1 == moves.size)
            tt.prefetch(hKey);
        // Step 10e. Principal variation search: a null window first, the
        // full window (without the reduction) when that beats alpha.
        posHashList.push_back(pos.zobristHash());
        makeMove(m, ui);
        tt.prefetch(pos.historyHash());
        int score = -negaScout(-b, -alpha, ply + 1, newDepth, nextRecapture);
        if (score > alpha && score < beta && b != beta && score != matedScore)
            score = -negaScout(-beta, -alpha, ply + 1, newDepth + r, nextRecapture);
        m.score = score;
        posHashList.pop_back();
        unMakeMove(m, ui);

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
        Move em = emptyMove;
        em.score = bestScore;
        tt.insert(hKey, em, TT::T_LE, ply, depth);
    } else {
        tt.insert(hKey, moves[bestIndex], TT::T_EXACT, ply, depth);
    }
    return bestScore;
}

int Search::quiesce(int alpha, int beta, int ply, int depth) {
    return quiesce(alpha, beta, ply, depth, depth > -QUIESCE_CHECK_PLIES - 1 && MoveGen::inCheck(pos));
}

int Search::quiesce(int alpha, int beta, int ply, int depth, bool inCheck) {
    if (st.totalNodes % LATE_CHECK_NODES == 0)
        lateStopCheck();
    st.qNodes++;
    st.totalNodes++;
    const int standPat = inCheck ? Score::matedIn(ply) : staticScore();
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
        makeMove(m, ui);
        const int score = -quiesce(-beta, -best, ply + 1, depth - 1);
        unMakeMove(m, ui);
        bestScore = std::max(bestScore, score);
        best = std::max(best, score);
        if (best >= beta)
            return best;
    }
    return bestScore;
}

// ---------------------------------------------------------------------------
// Root

int Search::searchRootMove(const Move& m, Window w, int depth) {
    st.nodes = st.qNodes = 0;
    UndoInfo ui;
    posHashList.push_back(pos.zobristHash());
    makeMove(m, ui);
    const int score = -searchRootChild(m, -w.beta, -w.alpha, depth - 1);
    posHashList.pop_back();
    unMakeMove(m, ui);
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
        if (listener && currentTimeMillis() - tStart >= CURRMOVE_AFTER_MS)
            listener->notifyCurrMove(m, i + 1);
        const int beta = depth == 1 ? INF : lead ? aspirationBeta : alpha + 1;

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
    if (signal != &ownSignal)
        throw std::logic_error("Search::iterativeDeepening: the limits belong to the caller's stop signal");
    ownSignal.reset(maxTimeMillis, maxDepth);
    return iterativeDeepening(scMoves);
}

Move Search::iterativeDeepening(MoveList& scMoves) {
    tStart = currentTimeMillis();
    st.totalNodes = 0;
    completed = 0;
    completedMove = emptyMove;
    completedLines = 0;
    if (scMoves.empty())
        return emptyMove;
    const Position origPos(pos);
    if (nnue)
        nnue->reset(pos);
    Move best = scMoves[0];
    // Lines: the first `lines` root moves get exact scores, each the best of
    // the moves after the lines before it.
    const int lines = std::clamp(searchedLines, 1, scMoves.size);
    int lineScore[MAX_LINES] = {}; // each line's score in the last iteration

    try {
        for (int depth = 1;; depth++) {
            // Step 1. Whether this iteration runs. A depth limit lowered
            // during the last iteration (a "ponderhit" after "go ponder
            // depth n") ends the search before it; a helper that skipped
            // its way past the deepest iteration ends too.
            const int maxDepthNow = depthLimit();
            if (depth > 1 && maxDepthNow >= 0 && depth > maxDepthNow)
                break;
            if (depth > MAX_DEPTH)
                break;
            if (skipsDepth(depth))
                continue;
            iterationDepth = depth;
            st.nodes = st.qNodes = 0;
            std::fill(std::begin(st.nodesPerPly), std::end(st.nodesPerPly), 0);
            std::fill(std::begin(st.nodesPerDepth), std::end(st.nodesPerDepth), 0);
            if (listener)
                listener->notifyDepth(depth);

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
            completed = depth;
            for (const Move& m : scMoves)
                if (m.equals(best))
                    completedMove = m;
            if (iterationHook)
                iterationHook(completed, completedMove);
            if (lines > 1) {
                std::copy(scMoves.begin(), scMoves.begin() + lines, completedLine);
                completedLines = lines;
            }
            const int64_t tNow = currentTimeMillis();
            if (listener)
                listener->notifyIteration(depth, st.nodesPerPly, st.nodesPerDepth, tNow - tStart, st.totalNodes);

            // Step 4. Whether another iteration follows: not after the time,
            // a depth limit or cap, the node cap, a mate found within the
            // depth searched (by a search that sees every such mate), or
            // the mate target reached.
            const int64_t limit = timeLimit();
            if (limit >= 0 && tNow - tStart >= limit)
                break;
            const int maxDepth = depthLimit();
            if (maxDepth >= 0 && depth >= maxDepth)
                break;
            if (depthCap >= 0 && depth >= depthCap)
                break;
            if (nodeCap >= 0 && st.totalNodes >= nodeCap)
                break;
            if (seesEveryMateWithinDepth() && depth >= Score::mateDepth(lineScore[0]))
                break;
            if (mateTarget > 0 && lineScore[0] >= Score::mateIn(2 * mateTarget - 1))
                break;
            if (depth >= MAX_DEPTH)
                break;
        }
    } catch (const StopSearch&) {
        pos = origPos;
        if (nnue)
            nnue->reset(pos);
        while (static_cast<int>(posHashList.size()) > posHashFirstNew)
            posHashList.pop_back();
    }
    if (publishedNodes)
        publishedNodes->store(st.totalNodes, std::memory_order_relaxed);
    notifyStats();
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
    if (!listener)
        return;
    listener->notifyRootMove(pos, m, score, st.nodes, st.qNodes, kind, raisedAlpha, hasPV);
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
    if (!listener)
        return;
    const bool isMate = Score::isMateScore(score);
    if (isMate)
        score = Score::movesToMate(score);
    const int64_t time = currentTimeMillis() - tStart;
    const std::vector<Move> pv = tt.extractPVMoves(pos, m);
    if (reportedLines == 1)
        listener->notifyPV(depth, score, static_cast<int>(time), reportedNodes(), npsOf(time), isMate, upperBound,
                           lowerBound, pv);
    else
        listener->notifyMultiPV(pvNumber, depth, score, static_cast<int>(time), reportedNodes(), npsOf(time), isMate,
                                upperBound, lowerBound, pv);
}

void Search::notifyStats() {
    const int64_t tNow = currentTimeMillis();
    if (listener) {
        const int64_t time = tNow - tStart;
        listener->notifyStats(reportedNodes(), npsOf(time), static_cast<int>(time));
    }
    tLastStats = tNow;
}

} // namespace chess
