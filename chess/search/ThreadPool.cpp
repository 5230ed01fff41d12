#include "chess/search/ThreadPool.hpp"

#include <algorithm>

#include "chess/board/MoveGen.hpp"
#include "chess/search/History.hpp"
#include "chess/search/KillerTable.hpp"
#include "chess/search/MovePicker.hpp"

namespace chess {

// One helper thread and what it reports. Its result fields are written by
// the helper during a job and read by the pool's owner only after the job
// has ended (both under the pool's mutex, which orders them).
struct ThreadPool::Helper {
    int index = 0; // 1, 2, ...: the skip pattern it follows
    std::thread thread;
    std::atomic<int64_t> nodes{0};
    int completedDepth = 0;
    Move completedBest;
};

ThreadPool::ThreadPool(int threads, ThreadStarter starter) : starter(std::move(starter)) { setThreads(threads); }

ThreadPool::~ThreadPool() { stopHelpers(); }

void ThreadPool::stopHelpers() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        quit = true;
    }
    wake.notify_all();
    for (auto& h : helpers)
        h->thread.join();
    helpers.clear();
    std::lock_guard<std::mutex> lock(mutex);
    quit = false;
}

void ThreadPool::setThreads(int n) {
    wanted = std::clamp(n, 1, MAX_THREADS);
    stopHelpers();
    uint64_t current;
    {
        std::lock_guard<std::mutex> lock(mutex);
        current = jobId; // a new helper waits for the next job, not the last
    }
    for (int i = 1; i < wanted; i++) {
        auto h = std::make_unique<Helper>();
        h->index = i;
        Helper* hp = h.get();
        std::optional<std::thread> t = starter.start([this, hp, current] {
            uint64_t seen = current;
            for (;;) {
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    wake.wait(lock, [&] { return quit || jobId != seen; });
                    if (quit)
                        return;
                    seen = jobId;
                }
                helperLoop(*hp);
            }
        });
        if (!t)
            break; // the system gives no more threads: search with those we have
        h->thread = std::move(*t);
        helpers.push_back(std::move(h));
    }
}

void ThreadPool::helperLoop(Helper& h) {
    Position pos;
    std::vector<uint64_t> hashes;
    MoveList moves;
    TranspositionTable* tt;
    {
        std::lock_guard<std::mutex> lock(mutex);
        pos = *jobPos;
        hashes = *jobHashes;
        moves = *jobMoves;
        tt = jobTT;
    }
    Search sc(pos, hashes, *tt, &helperStop);
    sc.setHelper(h.index, &h.nodes);
    sc.iterativeDeepening(moves);
    std::lock_guard<std::mutex> lock(mutex);
    h.completedDepth = sc.completedDepth();
    h.completedBest = sc.completedBest();
    if (--busy == 0)
        idle.notify_all();
}

int64_t ThreadPool::helperNodes() const {
    int64_t n = 0;
    for (const auto& h : helpers)
        n += h->nodes.load(std::memory_order_relaxed);
    return n;
}

MoveList ThreadPool::rootMoves(Position& pos, const std::vector<Move>& only, bool ordered) {
    MoveList moves = MoveGen::legalMoves(pos);
    if (!only.empty()) {
        MoveList restricted;
        for (const Move& m : moves)
            if (std::find(only.begin(), only.end(), m) != only.end())
                restricted.add(m);
        moves = restricted;
    }
    if (ordered) {
        // With empty killer and history tables, as a new search has them.
        KillerTable kt;
        History ht;
        MovePicker(pos, kt, ht).scoreMoveList(moves, false, 0);
    }
    return moves;
}

Move ThreadPool::search(const Position& pos, std::vector<uint64_t>& hashList, TranspositionTable& tt,
                        const StopSignal& signal, MoveList& rootMoves, Search::Listener* listener,
                        const Options& options) {
    Search sc(pos, hashList, tt, &signal);
    sc.setListener(listener);
    const int lines = std::max(options.multiPV, options.strength.lines());
    sc.setLines(lines, options.multiPV);
    sc.setDepthCap(options.strength.depthCap());
    if (helpers.empty() || options.strength.limited()) {
        Move best = sc.iterativeDeepening(rootMoves);
        lastNodes = sc.stats().totalNodes;
        // The candidates come from the last finished iteration: a search
        // stopped by the clock leaves bounds, not scores, behind it.
        if (options.strength.limited() && sc.completedLineCount() > 1)
            best = options.strength.choose(sc.completedLineMoves(), sc.completedLineCount(), rng);
        return best;
    }

    // The helpers copy what they need from these before the main search
    // changes the hash list or the move order.
    const std::vector<uint64_t> hashes(hashList);
    const MoveList moves(rootMoves);
    helperStop.reset(-1, -1);
    for (auto& h : helpers) {
        h->nodes.store(0, std::memory_order_relaxed);
        h->completedDepth = 0;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        jobPos = &pos;
        jobHashes = &hashes;
        jobMoves = &moves;
        jobTT = &tt;
        busy = static_cast<int>(helpers.size());
        jobId++;
    }
    wake.notify_all();

    sc.setOtherNodes([this] { return helperNodes(); });
    Move best = sc.iterativeDeepening(rootMoves);
    helperStop.requestStop();
    {
        std::unique_lock<std::mutex> lock(mutex);
        idle.wait(lock, [this] { return busy == 0; });
        // No thread's work is lost: a helper that got deeper with a better
        // score answers instead of the main search.
        const Helper* deepest = nullptr;
        for (const auto& h : helpers)
            if (!deepest || h->completedDepth > deepest->completedDepth)
                deepest = h.get();
        if (deepest &&
            helperAnswers(lines, sc.completedDepth(), best, deepest->completedDepth, deepest->completedBest, rootMoves))
            best = deepest->completedBest;
    }
    lastNodes = sc.stats().totalNodes + helperNodes();
    return best;
}

} // namespace chess
