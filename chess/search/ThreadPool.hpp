// ThreadPool: how every front end runs a search, on one thread or several.
//
// The console's and the window's computer player and the UCI engine all
// search the same way: the legal root moves (restricted to the moves an
// interface names, and for the computer player pre-sorted by exchange
// value), and search() over the caller's position, hash list, table and
// stop signal. search() runs the main search on the calling thread: it
// alone reports to the listener and obeys the caller's signal and limits.
//
// With more than one thread (Lazy SMP), helper threads search the same root
// at the same time, each with its own position copy, hash list, killers and
// history, sharing only the transposition table, where they leave results
// the main search then finds. Helpers skip iterations in a staggered
// pattern, so that at any moment some of them work ahead of the main
// search. They have no limits of their own: the pool's helper signal stops
// them as soon as the main search returns, and search() waits for them
// before it returns. When a helper has finished a deeper iteration than the
// main search with a better score, its move is the answer. A search uses
// no more threads than the processors the caller may run on (its affinity):
// the helpers above that number sleep through it, so that threads above the
// core count never take the main search's processor time. A search with a
// time limit below MIN_SHARED_MILLIS runs without helpers.
//
// Threads: the helper threads live as long as the pool, or until
// setThreads changes their number; they sleep between searches. The pool's
// own calls never overlap: its owner makes one at a time, setThreads only
// between searches. They need not all come from one thread when the owner
// orders them: EngineControl calls setThreads on its command thread and
// search() on its search thread, which the command thread joins before it
// calls the pool again. lastSearchNodes() is read after search() returns,
// on the thread that called it or one ordered after it. A system that
// refuses a thread leaves the pool with the helpers it could start (none:
// the main search alone).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "chess/board/Move.hpp"
#include "chess/board/MoveList.hpp"
#include "chess/board/Position.hpp"
#include "chess/search/Search.hpp"
#include "chess/search/SearchMode.hpp"
#include "chess/search/StopSignal.hpp"
#include "chess/search/Strength.hpp"
#include "chess/search/StrongSearch.hpp"
#include "chess/search/ThreadStarter.hpp"
#include "chess/search/TranspositionTable.hpp"
#include "chess/util/SecureRandom.hpp"

namespace chess {

class ThreadPool {
public:
    static constexpr int MAX_THREADS = 256;
    // A search with a time limit below this runs without helpers.
    static constexpr int64_t MIN_SHARED_MILLIS = 20;

    explicit ThreadPool(int threads = 1, ThreadStarter starter = ThreadStarter());
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // The number of threads that search (the calling one included), clamped
    // to 1..MAX_THREADS. Only while no search runs.
    void setThreads(int n);
    // Ends the last helper, if any (the number asked for stays): for a
    // caller that needs a thread more than the pool does. Between searches.
    bool releaseHelper();
    // How helper threads are started, from the next setThreads on.
    void setStarter(ThreadStarter s) { starter = std::move(s); }
    // What was asked for, and how many threads search (fewer when the
    // system refused some).
    int threads() const { return wanted; }
    int searchingThreads() const { return 1 + static_cast<int>(helpers.size()); }

    // The legal moves of pos, in generation order, restricted to `only`
    // when that is not empty. ordered: sorted by exchange value, best
    // first, as the computer player starts its searches.
    static MoveList rootMoves(Position& pos, const std::vector<Move>& only = {}, bool ordered = false);

    // What a search is asked for beyond its limits: the lines it reports
    // (MultiPV), and a playing strength. A limited strength searches alone
    // (helpers would make it stronger than its level).
    // network: the neural evaluation's weights, or null for the
    // hand-written evaluation. mode: the tree search below the root. A
    // limited strength ignores both and plays the engine its level was
    // measured with (Strength::engine, the built-in network above the
    // classic levels).
    struct Options {
        int multiPV = 1;
        Strength strength;
        std::shared_ptr<const Network> network;
        SearchMode mode = SearchMode::CLASSIC;
        // Nodes the main search stops at on its own (Search::setNodeCap;
        // negative: none), for searches that must come out the same on
        // every run. A limited strength's own cap is kept when it is lower.
        int64_t nodeCap = -1;
        // "go mate n": the moves to mate looked for, or 0. The classic
        // search takes the depth limit the caller derives from it (2n - 1
        // plies: a full-width search sees every mate within its depth); the
        // strong search prunes, so it searches on without a depth limit
        // until it has a mate within n moves (or the signal stops it).
        int mate = 0;
    };

    // Searches pos (rootMoves, legal and not empty) until signal ends it; the
    // moves are left in their final order with their last scores. hashList
    // holds the keys of the positions before each move of the game; it is
    // restored before the call returns. With several lines or a limited
    // strength, the answer is the first line's move or the strength's choice.
    // answer, when given, gets the move as soon as it is known, on the
    // calling thread: the helpers may then still be on their way out, and
    // search() returns once they are (they use the table until then, and a
    // late one may only now copy pos: answer must leave pos as it is).
    using Answer = std::function<void(const Move&)>;
    Move search(const Position& pos, std::vector<uint64_t>& hashList, TranspositionTable& tt, const StopSignal& signal,
                MoveList& rootMoves, Search::Listener* listener, const Options& options,
                const Answer& answer = nullptr);
    Move search(const Position& pos, std::vector<uint64_t>& hashList, TranspositionTable& tt, const StopSignal& signal,
                MoveList& rootMoves, Search::Listener* listener) {
        return search(pos, hashList, tt, signal, rootMoves, listener, Options());
    }

    // The strong search keeps what it learnt (its history and correction
    // tables, one set per thread) from one search to the next; this
    // forgets it, so that the next search starts as a fresh engine's.
    // Only while no search runs.
    void forgetSearchMemory() { memory.clear(); }

    // Nodes of the last search, all threads together, and the threads that
    // searched (the main search included).
    int64_t lastSearchNodes() const { return lastNodes; }
    int lastSearchThreads() const { return lastThreads; }
    // The deepest iteration a helper has finished in the current search (0
    // before any has): what the answer may take from the helpers. Safe to
    // call from the listener while the search runs.
    int helperCompletedDepth() const;

    // Whether a helper's result answers instead of the main search's best
    // move: with one line only, when the helper finished a deeper iteration
    // than the main search, its move scored better there, and the move is
    // one of the root moves searched.
    static bool helperAnswers(int lines, int mainDepth, const Move& mainBest, int helperDepth, const Move& helperBest,
                              const MoveList& rootMoves) {
        return lines == 1 && helperDepth > mainDepth && helperBest.score > mainBest.score &&
               rootMoves.contains(helperBest);
    }

private:
    struct Helper;
    void helperLoop(Helper& h);
    void stopHelpers();
    int64_t helperNodes() const;

    ThreadStarter starter;
    int wanted = 1;
    std::vector<std::unique_ptr<Helper>> helpers;

    // The job the helpers take: written under `mutex` before `jobId` moves
    // on, read by each helper under `mutex` when it sees the new id.
    std::mutex mutex;
    std::condition_variable wake; // a new job, or quit
    std::condition_variable idle; // a helper finished its job
    uint64_t jobId = 0;
    bool quit = false;
    int busy = 0;       // helpers still on the current job
    int unclaimed = 0;  // helpers that have not yet copied the current job
    int jobHelpers = 0; // the helpers (index 1..jobHelpers) that take it
    const Position* jobPos = nullptr;
    const std::vector<uint64_t>* jobHashes = nullptr;
    TranspositionTable* jobTT = nullptr;
    const MoveList* jobMoves = nullptr;
    const Network* jobNetwork = nullptr;
    SearchMode jobMode = SearchMode::CLASSIC;
    // The strong search's memory of thread i (0: the main search); entries
    // are made by the owner before a job, each read only by its thread.
    std::vector<std::unique_ptr<StrongSearch::Memory>> memory;
    StopSignal helperStop;

    int64_t lastNodes = 0;
    int lastThreads = 1;
    SecureRandom rng; // the owner's thread only
};

} // namespace chess
