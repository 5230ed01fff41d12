// EngineControl: the engine behind the UCI command loop.
//
// It holds the engine options, the transposition table that successive
// searches share, and the position of the current search (the base position
// of "position" with its moves played, plus the hash keys of the positions
// before each of those moves). Each "go" works out the time and depth
// limits, builds the root moves and runs a search on a thread of its own;
// that thread prints the "bestmove" line.
//
// Threads: every public operation is called from the command loop's thread.
// The search thread shares with it only the stop signal (set and cleared
// here before the thread starts, changed by "stop" and "ponderhit", only
// read by the search), the atomic flags ponder/infinite that hold
// "bestmove" back, the atomic book options, the table pointer (ttMutex), the
// book file (bookMutex; each search takes its own reference), the output
// writer, and, handed over by the join below rather than shared at once,
// posHashList and the thread pool: the search borrows posHashList (it
// pushes and pops keys and leaves it as it found it) and runs the pool's
// search(), while the command thread changes either only when no search
// thread runs (setupPosition, the pool's setThreads). The std::thread
// object is only ever touched by the command thread, which joins it before
// starting another one or when the engine is destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "chess/board/MoveGen.hpp"
#include "chess/board/MoveList.hpp"
#include "chess/board/Position.hpp"
#include "chess/game/PolyglotBook.hpp"
#include "chess/nnue/EmbeddedNetwork.hpp"
#include "chess/nnue/NetworkFile.hpp"
#include "chess/search/Search.hpp"
#include "chess/search/StopSignal.hpp"
#include "chess/search/Strength.hpp"
#include "chess/search/ThreadPool.hpp"
#include "chess/search/ThreadStarter.hpp"
#include "chess/search/TranspositionTable.hpp"
#include "uci/BestMoveLine.hpp"
#include "uci/EngineDefaults.hpp"
#include "uci/LineWriter.hpp"
#include "uci/SearchParams.hpp"

namespace uci {

class EngineControl {
public:
    // Turns the search's progress reports into "info" lines.
    class SearchListener : public chess::Search::Listener {
    public:
        explicit SearchListener(LineWriter& output) : output(output) {}
        void notifyDepth(int depth) override;
        void notifyCurrMove(const chess::Move& m, int moveNr) override;
        void notifyPV(int depth, int score, int time, int64_t nodes, int nps, bool isMate, bool upperBound,
                      bool lowerBound, const std::vector<chess::Move>& pv) override;
        void notifyStats(int64_t nodes, int nps, int time) override;
        // "info depth D multipv I score ...": the PV line with the line's number.
        void notifyMultiPV(int pvNumber, int depth, int score, int time, int64_t nodes, int nps, bool isMate,
                           bool upperBound, bool lowerBound, const std::vector<chess::Move>& pv) override;

        // With on, score fields are followed by "wdl W D L" for a root
        // position holding material pawns' worth; set between searches.
        void showWDL(bool on, int material) {
            wdl = on;
            rootMaterial = material;
        }

    private:
        // pvNumber 0: no multipv field.
        void writePV(int pvNumber, int depth, int score, int time, int64_t nodes, int nps, bool isMate, bool upperBound,
                     bool lowerBound, const std::vector<chess::Move>& pv);
        std::string pvLine(int pvNumber, int depth, int score, int time, int64_t nodes, int nps, bool isMate,
                           bool upperBound, bool lowerBound, const std::vector<chess::Move>& pv) const;
        LineWriter& output;
        bool wdl = false;
        int rootMaterial = 0;
    };

    // Time and depth limit of one search; -1 means none.
    struct Limits {
        int searchTimeLimit = -1;
        int maxDepth = -1;
        // Moves to mate looked for ("go mate n" when that rule matched), or 0.
        int mateMoves = 0;
        // The strong engine's clock rule: no new iteration after this
        // (searchTimeLimit is then the hard limit); -1: none.
        int softTimeLimit = -1;
    };

    static constexpr int DEFAULT_HASH_MB = 16;
    static constexpr int MAX_HASH_MB = 2048; // the maximum "uci" advertises
    static constexpr int MAX_THREADS = chess::ThreadPool::MAX_THREADS;
    static constexpr int MAX_MULTIPV = 64;
    static constexpr int DEFAULT_ELO = 1500;

    explicit EngineControl(LineWriter& output, const EngineDefaults& defaults = EngineDefaults());
    ~EngineControl(); // stops a running search first
    EngineControl(const EngineControl&) = delete;
    EngineControl& operator=(const EngineControl&) = delete;

    // name and value are already lower case and trimmed.
    void setOption(const std::string& name, const std::string& value);

    // How search threads are started. When the system refuses the search
    // thread, helper threads are ended one by one to make room for it; with
    // none left the search runs on the calling thread instead and
    // startSearch returns after its "bestmove"; a "go infinite" or "go
    // ponder" then gets the limits of its clock or one second.
    void setThreadStarter(chess::ThreadStarter starter) {
        threadStarter = starter;
        threads.setStarter(std::move(starter));
    }

    // "BookFile": a Polyglot book file for OwnBook, or the built-in book
    // for an empty path (or "<empty>"). The path keeps its letter case. A
    // file that cannot serve is reported in an "info string" and the book
    // in use stays.
    void setBookFile(const std::string& path);
    // EvalFile: the network the neural evaluation uses, from path (empty or
    // "<built-in>": the one built into the program). A file that cannot be
    // used is reported as "info string" and the network in use stays.
    void setEvalFile(const std::string& path);
    // The book file in use, empty for the built-in book.
    std::string bookFileName() const;
    // The network of the neural evaluation (null when the program has
    // none) and its file, empty for the built-in one; command thread only.
    std::shared_ptr<const chess::Network> evalNetwork() const { return network; }
    const std::string& evalFileName() const { return networkPath; }

    // Start a search of pos after moves and return once its thread runs. A
    // search still running is stopped first (its "bestmove" is printed).
    // Every call gets its "bestmove", whatever fails: without the memory to
    // start the search it is the first legal move, at once, and a search
    // that runs out of memory plays the best root move it has.
    void startSearch(const chess::Position& pos, const std::vector<chess::Move>& moves, const SearchParams& params);
    // The same as a ponder search: no limits until ponderHit().
    void startPonder(const chess::Position& pos, const std::vector<chess::Move>& moves, const SearchParams& params);
    // "go perft depth" (depth >= 1, capped at Perft::MAX_DEPTH with an
    // "info string" saying so): one line per legal root move of pos after
    // moves ("e2e4: 20", generation order), an empty line and "Nodes
    // searched: N", on the search thread. "stop" (or the next "go") ends
    // it early: "info string perft stopped, N nodes counted" instead of
    // the total.
    void startPerft(const chess::Position& pos, const std::vector<chess::Move>& moves, int depth);
    // The pondered move was played: the limits of the "go ponder" apply now.
    void ponderHit();
    // Stop the running search, if any, and wait until its thread has ended.
    void stopSearch();

    // Limits for params with the given side to move, by the first rule that
    // matches (infinite, depth, mate, movetime, nodes, clock). The move
    // overhead comes off what the clock rule allows, and only that. With
    // strongClock the clock rule is TimeBudget's, a soft and a hard limit;
    // else TimeAllocation's one limit.
    static Limits computeTimeLimit(const SearchParams& params, bool whiteMove, int moveOverheadMillis = 0,
                                   bool strongClock = false);
    // log2 of the table entries for a Hash option value: the largest power
    // of two of entries that fits in that many megabytes. Values above
    // MAX_HASH_MB count as MAX_HASH_MB; 0 or less gives 1024 entries.
    static int hashLog2Entries(int hashSizeMB);

    // Read access for tests; valid while no search runs.
    const chess::Position& position() const { return pos; }
    const std::vector<uint64_t>& hashList() const { return posHashList; }
    Limits limits() const { return {searchTimeLimit, maxDepth, 0, softTimeLimit}; }
    int hashSize() const { return hashSizeMB; }
    int moveOverhead() const { return moveOverheadMillis; }
    int multiPV() const { return options.multiPV; }
    chess::SearchMode searchMode() const { return options.mode; }
    // What the next search is given (mode, network, lines, strength).
    const chess::ThreadPool::Options& searchOptions() const { return options; }
    // The Elo the engine plays at, 0 for full strength.
    int strengthElo() const { return options.strength.getElo(); }
    // Threads asked for, and the threads the last search used. Threads the
    // system would not give are reported once in an "info string" ("125 of
    // 256 threads could not be started") when the number is set.
    int threadsOption() const { return threadCount; }
    int searchThreads() const { return threads.searchingThreads(); }
    uint64_t ttEntries() const;
    bool ownBookEnabled() const { return ownBook; }
    bool analyseModeEnabled() const { return analyseMode; }
    bool showWDLEnabled() const { return showWDL; }

private:
    // What one search thread works with. tt is held so that a Hash change
    // cannot free the table under the search.
    struct SearchJob {
        std::shared_ptr<chess::TranspositionTable> tt;
        chess::Position pos;
        chess::MoveList moves;
        chess::ThreadPool::Options options;
        std::shared_ptr<const chess::PolyglotBook> bookFile; // none: the built-in book
    };
    // The time of a search that would wait for "stop" but has to run on the
    // command thread, which then cannot read that "stop".
    static constexpr int NO_THREAD_TIME_LIMIT = 1000;
    // The fewest threads that fill a new table (when the machine has them).
    static constexpr int MIN_FILL_THREADS = 4;

    void setupTT();
    // The threads that fill a new or cleared table.
    int fillThreads() const;
    // Plays moves on pos while each is legal, recording the hash keys.
    void setupPosition(const chess::Position& pos, const std::vector<chess::Move>& moves);
    void startThread(int timeLimit, int depthLimit, int softLimit = -1);
    // Whether the next search keeps the clock by TimeBudget: the strong
    // search at full strength.
    bool strongClock() const;
    // "bestmove" with the first legal move of p after moves (among only,
    // unless empty; 0000 without one) for a "go" that found no memory to
    // start its search.
    void answerWithoutMemory(const chess::Position& p, const std::vector<chess::Move>& moves,
                             const std::vector<chess::Move>& only);
    // The search (or perft) thread, ending helpers while the system refuses
    // it; nothing when it refuses it with no helper left.
    std::optional<std::thread> startEngineThread(const chess::ThreadStarter::Body& body);
    // Body of the search thread.
    void searchTask(SearchJob& job);
    // Resizes the pool to threadCount; only while no search runs.
    void applyThreads();
    // The table's move after best in pos, when legal. pos is a copy: the
    // answer goes out while helpers may still be copying the search's own.
    static std::optional<chess::Move> getPonderMove(const chess::TranspositionTable& table, chess::Position pos,
                                                    const chess::Move& best);
    std::shared_ptr<chess::TranspositionTable> currentTT();

    LineWriter& output;
    SearchListener listener{output};
    chess::ThreadStarter threadStarter;
    chess::ThreadPool threads{1, threadStarter};
    int threadCount = 1;
    // Set on the command thread between searches; the search thread reads
    // the copy in its job.
    chess::ThreadPool::Options options;
    // The Evaluation and EvalFile options: options.network is network
    // while the neural evaluation is chosen, null otherwise.
    bool neuralEval = false;
    std::shared_ptr<const chess::Network> network = chess::embeddedNetwork();
    std::string networkPath; // empty: the built-in network
    bool limitStrength = false;
    int elo = DEFAULT_ELO;
    int hashSizeMB = DEFAULT_HASH_MB;
    int moveOverheadMillis = 0; // "Move Overhead": the lag between us and the clock
    mutable std::mutex ttMutex; // guards the pointer tt, not the table
    std::shared_ptr<chess::TranspositionTable> tt;

    // The "bestmove" line's room, used by the search thread and, while none
    // runs, by the command thread.
    BestMoveLine answerText;

    std::thread engineThread;           // command thread only
    std::atomic<bool> searching{false}; // the search thread has not yet reached its "bestmove"
    chess::StopSignal signal;

    chess::Position pos;
    std::vector<uint64_t> posHashList;
    std::vector<chess::Move> searchMoves;
    int searchTimeLimit = -1;
    int softTimeLimit = -1;
    int maxDepth = -1;
    int mateMoves = 0;

    std::atomic<bool> ponder{false};
    std::atomic<bool> infinite{false};
    std::atomic<bool> ownBook{false};
    std::atomic<bool> analyseMode{false};
    bool showWDL = false; // command thread only; the listener gets a copy

    mutable std::mutex bookMutex; // guards bookFile and bookPath
    std::shared_ptr<const chess::PolyglotBook> bookFile;
    std::string bookPath;
};

} // namespace uci
