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
    MoveList* moves = moveGen.pseudoLegalMoves(pos);
    const bool any = !MoveGen::removeIllegal(pos, *moves).empty();
    moveGen.returnMoveList(moves);
    return any;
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
            publishedNodes->store(totalNodes, std::memory_order_relaxed);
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
        qNodes--;
        totalNodes--;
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
    const bool tryNull = depth > 3 && beta == alpha + 1 && !inCheck && !Score::isMateScore(beta);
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
            const int childDepth = depth > 6 ? depth - 4 : depth - 3;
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
    if (!inCheck && depth <= 3 && extend == 0 && !Score::isMateScore(alpha) && !Score::isMateScore(beta)) {
        const int margin = depth == 1 ? nV / 2 : depth == 2 ? nV : rV;
        futile = alpha >= staticScore() + margin;
    }

    // Step 8. Internal iterative deepening: find a move to try first.
    if (depth > 4 && beta > alpha + 1 && hashMove.from == hashMove.to) {
        negaScout(alpha, beta, ply, depth - 4, -1);
        const TT::TTEntry& ent = tt.probe(hKey);
        if (ent.type != TT::T_EMPTY)
            hashMove = ent.getMove();
    }

    // Step 9. Generate the moves; the hash move goes first.
    MoveList* movesPtr = moveGen.pseudoLegalMoves(pos);
    ListGuard guard(moveGen, movesPtr);
    MoveList& moves = *movesPtr;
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
            if (std::abs(vCapt - vMover) < pV / 2 && std::abs(StaticExchange::valueOf(pos, m)) < pV / 2)
                nextRecapture = m.to;
        }
        if (m.to == recaptureSquare)
            extend = 1;

        // Step 10b. Futility pruning of quiet moves that do not check.
        if (futile && !isCapture && !isPromotion && legalFound && !CheckTest::givesCheck(pos, m))
            continue;

        // Step 10c. Late-move reduction: in a null window, quiet moves after
        // the first three are searched a ply less, unless they check.
        int newDepth;
        int r = 0;
        if (depth < 3 || inCheck || isCapture || beta != alpha + 1 || extend) {
            newDepth = depth - 1 + extend;
        } else {
            if (isPromotion || CheckTest::givesCheck(pos, m)) {
                newDepth = depth - 1;
            } else if (++quietCount > 3) {
                newDepth = depth - 2;
                r = 1;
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
    return quiesce(alpha, beta, ply, depth, depth > -4 && MoveGen::inCheck(pos));
}

int Search::quiesce(int alpha, int beta, int ply, int depth, bool inCheck) {
    if (totalNodes % LATE_CHECK_NODES == 0)
        lateStopCheck();
    qNodes++;
    totalNodes++;
    const int standPat = inCheck ? Score::matedIn(ply) : staticScore();
    if (standPat >= beta) {
        if (depth == 0 && MoveGen::canTakeKing(pos))
            return Score::kingCapture(ply);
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
    picker.boundMoves(moves, capturesOnly, ply, 0, !inCheck && depth > -3);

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

void Search::notifyStats() {
    const int64_t tNow = currentTimeMillis();
    if (listener) {
        const int64_t time = tNow - tStart;
        listener->notifyStats(reportedNodes(), npsOf(time), static_cast<int>(time));
    }
    tLastStats = tNow;
}

void Search::notifyPV(int depth, int score, bool upperBound, bool lowerBound, const Move& m) {
    if (!listener)
        return;
    const bool isMate = Score::isMateScore(score);
    if (isMate)
        score = Score::movesToMate(score);
    const int64_t time = currentTimeMillis() - tStart;
    const std::vector<Move> pv = tt.extractPVMoves(pos, m);
    listener->notifyPV(depth, score, static_cast<int>(time), reportedNodes(), npsOf(time), isMate, upperBound,
                       lowerBound, pv);
}

Move Search::iterativeDeepening(MoveList& scMoves, int maxTimeMillis, int maxDepth) {
    if (signal != &ownSignal)
        throw std::logic_error("Search::iterativeDeepening: the limits belong to the caller's stop signal");
    ownSignal.reset(maxTimeMillis, maxDepth);
    return iterativeDeepening(scMoves);
}

void Search::reportLine(int pvNumber, int depth, int score, bool upperBound, bool lowerBound, const Move& m) {
    if (!listener)
        return;
    if (reportedLines == 1) {
        if (pvNumber == 1)
            notifyPV(depth, score, upperBound, lowerBound, m);
        return;
    }
    const bool isMate = Score::isMateScore(score);
    if (isMate)
        score = Score::movesToMate(score);
    const int64_t time = currentTimeMillis() - tStart;
    const std::vector<Move> pv = tt.extractPVMoves(pos, m);
    listener->notifyMultiPV(pvNumber, depth, score, static_cast<int>(time), reportedNodes(), npsOf(time), isMate,
                            upperBound, lowerBound, pv);
}

Move Search::iterativeDeepening(MoveList& scMoves) {
    using RootResult = Listener::RootResult;
    tStart = currentTimeMillis();
    totalNodes = 0;
    completed = 0;
    completedMove = emptyMove;
    completedLines = 0;
    if (scMoves.empty())
        return emptyMove;
    const Position origPos(pos);
    if (nnue)
        nnue->reset(pos);
    Move best = scMoves[0];
    UndoInfo ui;
    // Lines: the first `lines` root moves get exact scores, each the best of
    // the moves after the lines before it; the first reportedLines of them
    // go to the listener after each iteration (with one line, as each move
    // improves on the best).
    const int lines = std::clamp(searchedLines, 1, scMoves.size);
    int lineScore[MAX_LINES] = {}; // each line's score in the last iteration
    const bool eachMove = reportedLines == 1;

    // Searches root move m with the given root window, counting its nodes
    // afresh; returns the score from the root's side.
    auto searchRootMove = [&](const Move& m, int alpha, int beta, int depth) {
        nodes = qNodes = 0;
        posHashList.push_back(pos.zobristHash());
        makeMove(m, ui);
        const int score = -negaScout(-beta, -alpha, 1, depth - 1, -1);
        posHashList.pop_back();
        unMakeMove(m, ui);
        return score;
    };
    constexpr int INF = Score::INFINITE;

    try {
        for (int depth = 1;; depth++) {
            // A depth limit lowered during the last iteration (a "ponderhit"
            // after "go ponder depth n") ends the search before this one.
            const int depthLimit = signal->depthLimit();
            if (depth > 1 && depthLimit >= 0 && depth > depthLimit)
                break;
            if (depth > MAX_DEPTH)
                break; // a helper that skipped its way past the deepest iteration
            if (skipsDepth(depth))
                continue;
            iterationDepth = depth;
            nodes = qNodes = 0;
            std::fill(std::begin(nodesPlyVec), std::end(nodesPlyVec), 0);
            std::fill(std::begin(nodesDepthVec), std::end(nodesDepthVec), 0);
            if (listener)
                listener->notifyDepth(depth);
            // At depth 1 one pass gives every move a full-window score. Later
            // iterations search each line in a pass of its own over the
            // moves from that line on; it ends with the pass's best move in
            // the line's place.
            const int passes = depth == 1 ? 1 : lines;
            for (int first = 0; first < passes; first++) {
                // Aspiration: from depth 2 on, the pass's first move gets a
                // window of 50 around the line's last score; the others a
                // null window at the best so far.
                int alpha = depth > 1 ? std::max(lineScore[first] - 50, -INF) : -INF;
                const int aspBeta = lineScore[first] + 50;
                int passBest = -INF;
                for (int i = first; i < scMoves.size; i++) {
                    Move& m = scMoves[i];
                    const bool lead = i == first;
                    if (listener && currentTimeMillis() - tStart >= 1000)
                        listener->notifyCurrMove(m, i + 1);
                    const int beta = depth == 1 ? INF : lead ? std::min(aspBeta, INF) : alpha + 1;
                    int score = searchRootMove(m, alpha, beta, depth);
                    const int type = score <= alpha ? TT::T_LE : score >= beta ? TT::T_GE : TT::T_EXACT;
                    m.score = score;
                    tt.insert(pos.historyHash(), m, type, 0, depth);

                    if (score >= beta) {
                        // Fail high: m is the new best at once; its exact
                        // score needs a re-search with the window open above.
                        if (first == 0)
                            best = m;
                        if (listener)
                            listener->notifyRootMove(pos, m, score, nodes, qNodes, RootResult::FAIL_HIGH, false, false);
                        if (eachMove && first == 0)
                            notifyPV(depth, score, false, true, m);
                        score = searchRootMove(m, score, INF, depth);
                    } else if (lead && score <= alpha) {
                        // The first move failed low: re-search it open below.
                        if (listener)
                            listener->notifyRootMove(pos, m, score, nodes, qNodes, RootResult::FAIL_LOW, false, false);
                        if (eachMove && first == 0)
                            notifyPV(depth, score, true, false, m);
                        score = searchRootMove(m, -INF, score, depth);
                    }
                    if (listener) {
                        const bool havePV = !(score <= alpha && !lead);
                        listener->notifyRootMove(pos, m, score, nodes, qNodes, RootResult::FINAL, score > alpha,
                                                 havePV);
                        if (havePV && depth > 1 && eachMove && first == 0)
                            notifyPV(depth, score, false, false, m);
                    }
                    m.score = score;
                    passBest = std::max(passBest, score);
                    if (depth > 1 && (score > alpha || lead)) {
                        const Move tmp = m;
                        for (int k = i; k > first; k--)
                            scMoves[k] = scMoves[k - 1];
                        scMoves[first] = tmp;
                        if (first == 0)
                            best = tmp;
                        alpha = score;
                    }
                }
                lineScore[first] = passBest;
            }
            if (depth == 1) {
                scMoves.sortByScore();
                best = scMoves[0];
                for (int k = 1; k < lines; k++)
                    lineScore[k] = scMoves[k].score;
                if (eachMove)
                    notifyPV(1, best.score, false, false, best);
            }
            if (lines > 1 && depth > 1) {
                // A later pass can, rarely, find more than an earlier one
                // (the table has changed meanwhile): the lines go best first.
                MovePicker::sortByScore(scMoves.begin(), scMoves.begin() + lines);
                best = scMoves[0];
                for (int k = 0; k < lines; k++)
                    lineScore[k] = scMoves[k].score;
            }
            if (!eachMove)
                for (int k = 0; k < std::min(reportedLines, lines); k++)
                    reportLine(k + 1, depth, scMoves[k].score, false, false, scMoves[k]);
            completed = depth;
            for (const Move& m : scMoves)
                if (m.equals(best))
                    completedMove = m;
            if (lines > 1) {
                std::copy(scMoves.begin(), scMoves.begin() + lines, completedLine);
                completedLines = lines;
            }
            const int64_t tNow = currentTimeMillis();
            if (listener)
                listener->notifyIteration(depth, nodesPlyVec, nodesDepthVec, tNow - tStart, totalNodes);
            const int64_t limit = timeLimit();
            if (limit >= 0 && tNow - tStart >= limit)
                break;
            const int maxDepth = signal->depthLimit();
            if (maxDepth >= 0 && depth >= maxDepth)
                break;
            if (depthCap >= 0 && depth >= depthCap)
                break;
            if (depth >= Score::mateDepth(lineScore[0]))
                break; // a mate has been found within the searched depth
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
        publishedNodes->store(totalNodes, std::memory_order_relaxed);
    notifyStats();
    // Return the list's own copy, which carries the move's last score.
    for (const Move& m : scMoves)
        if (m.equals(best))
            return m;
    return best;
}

} // namespace chess
