#include "chess/search/ThreadPool.hpp"

#include <algorithm>
#include <new>

#ifdef __linux__
#include <sched.h>
#endif

#include "chess/board/MoveGen.hpp"
#include "chess/nnue/EmbeddedNetwork.hpp"
#include "chess/search/History.hpp"
#include "chess/search/KillerTable.hpp"
#include "chess/search/MovePicker.hpp"

namespace chess {

namespace {

// The processors this thread may run on (its affinity, as "taskset" sets
// it), at least 1.
int usableCores() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(CPU_COUNT(&set), 1);
#endif
    return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

} // namespace

// One helper thread and what it reports. Its last finished iteration is
// written by the helper after each iteration and read by the pool's owner
// when the main search ends, both under `result` (the owner answers
// without waiting for the helper to notice the stop).
struct ThreadPool::Helper {
    int index = 0; // 1, 2, ...: the skip pattern it follows
    std::thread thread;
    std::atomic<int64_t> nodes{0};
    bool quitting = false; // under the pool's mutex: this helper alone ends
    std::mutex result;
    int completedDepth = 0;
    Move completedBest;
};

namespace {

std::unique_ptr<Search> newSearch(SearchMode mode, const Position& pos, std::vector<uint64_t>& hashes,
                                  TranspositionTable& tt, const StopSignal* signal, StrongSearch::Memory* memory) {
    return std::make_unique<Search>(pos, hashes, tt, signal, mode, mode == SearchMode::STRONG ? memory : nullptr);
}

} // namespace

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

bool ThreadPool::releaseHelper() {
    if (helpers.empty())
        return false;
    // All helpers wait on one condition: the others wake too, find nothing
    // for them and wait on.
    std::unique_ptr<Helper> last = std::move(helpers.back());
    helpers.pop_back();
    {
        std::lock_guard<std::mutex> lock(mutex);
        last->quitting = true;
    }
    wake.notify_all();
    last->thread.join();
    return true;
}

void ThreadPool::setThreads(int n) {
    wanted = std::clamp(n, 1, MAX_THREADS);
    stopHelpers();
    uint64_t current;
    {
        std::lock_guard<std::mutex> lock(mutex);
        current = jobId; // a new helper waits for the next job, not the last
    }
    try {
        helpers.reserve(wanted - 1); // a started helper's place is then sure
    } catch (const std::bad_alloc&) {
        return;
    }
    for (int i = 1; i < wanted; i++) {
        std::unique_ptr<Helper> h;
        std::optional<std::thread> t;
        try {
            h = std::make_unique<Helper>();
        } catch (const std::bad_alloc&) {
            break; // no memory for more helpers: search with those we have
        }
        h->index = i;
        Helper* hp = h.get();
        try {
            t = starter.start([this, hp, current] {
                uint64_t seen = current;
                for (;;) {
                    {
                        std::unique_lock<std::mutex> lock(mutex);
                        // A job for fewer helpers than the pool has leaves the
                        // others asleep.
                        wake.wait(lock,
                                  [&] { return quit || hp->quitting || (jobId != seen && hp->index <= jobHelpers); });
                        if (quit || hp->quitting)
                            return;
                        seen = jobId;
                    }
                    helperLoop(*hp);
                }
            });
        } catch (const std::bad_alloc&) {
        }
        if (!t)
            break; // the system gives no more threads: search with those we have
        h->thread = std::move(*t);
        helpers.push_back(std::move(h));
    }
}

void ThreadPool::helperLoop(Helper& h) {
    // A helper that cannot get the memory for its search (its copies, the
    // generator's move lists) leaves this one to the others: the main search
    // and every helper that could start go on.
    bool claimed = false; // this helper's copy of the job is taken
    try {
        Position pos;
        std::vector<uint64_t> hashes;
        MoveList moves;
        TranspositionTable* tt;
        const Network* net;
        SearchMode mode;
        StrongSearch::Memory* mem;
        {
            std::lock_guard<std::mutex> lock(mutex);
            pos = *jobPos;
            hashes = *jobHashes;
            moves = *jobMoves;
            tt = jobTT;
            net = jobNetwork;
            mode = jobMode;
            mem = mode == SearchMode::STRONG ? memory[h.index].get() : nullptr;
            claimed = true;
            if (--unclaimed == 0)
                idle.notify_all();
        }
        const std::unique_ptr<Search> search = newSearch(mode, pos, hashes, *tt, &helperStop, mem);
        Search& sc = *search;
        sc.setNetwork(net);
        sc.setHelper(h.index, &h.nodes);
        sc.setIterationHook([&h](int depth, const Move& best) {
            std::lock_guard<std::mutex> lock(h.result);
            h.completedDepth = depth;
            h.completedBest = best;
        });
        sc.iterativeDeepening(moves);
    } catch (const std::bad_alloc&) {
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (!claimed)
        --unclaimed; // the job was not taken: nothing of it is read any more
    if (--busy == 0 || unclaimed == 0)
        idle.notify_all();
}

int ThreadPool::helperCompletedDepth() const {
    int deepest = 0;
    for (const auto& h : helpers) {
        std::lock_guard<std::mutex> lock(h->result);
        deepest = std::max(deepest, h->completedDepth);
    }
    return deepest;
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
                        const Options& options, const Answer& answer) {
    // A level plays the engine its Elo was measured with, whatever the
    // search and evaluation chosen for full strength.
    const Strength& level = options.strength;
    const SearchMode mode = level.limited() ? level.engine() : options.mode;
    const std::shared_ptr<const Network> network = !level.limited() ? options.network
                                                   : level.neural() ? embeddedNetwork()
                                                                    : nullptr;
    if (mode == SearchMode::STRONG) {
        // One memory per thread, made before any helper could look for its own.
        if (memory.size() < 1 + helpers.size())
            memory.resize(1 + helpers.size());
        for (auto& m : memory)
            if (!m)
                m = std::make_unique<StrongSearch::Memory>();
    }
    const std::unique_ptr<Search> search =
        newSearch(mode, pos, hashList, tt, &signal, mode == SearchMode::STRONG ? memory[0].get() : nullptr);
    Search& sc = *search;
    sc.setListener(listener);
    sc.setNetwork(network.get());
    const int lines = std::max(options.multiPV, options.strength.lines());
    sc.setLines(lines, options.multiPV);
    sc.setDepthCap(level.depthCap());
    const int64_t levelCap = level.nodeCap();
    sc.setNodeCap(options.nodeCap < 0 ? levelCap
                  : levelCap < 0      ? options.nodeCap
                                      : std::min(levelCap, options.nodeCap));
    if (mode == SearchMode::STRONG)
        sc.setMateTarget(options.mate);
    // With several lines the answer is the first move of the last line 1
    // reported: a search stopped in an iteration that printed no lines may
    // have found a new best there, which no line shows.
    auto lineOne = [&](const Move& best) {
        return options.multiPV > 1 && sc.completedLineCount() > 0 ? sc.completedLineMoves()[0] : best;
    };
    if (helpers.empty() || options.strength.limited()) {
        lastThreads = 1;
        Move best = sc.iterativeDeepening(rootMoves);
        lastNodes = sc.stats().totalNodes;
        // The candidates come from the last finished iteration: a search
        // stopped by the clock leaves bounds, not scores, behind it.
        if (options.strength.limited() && sc.completedLineCount() > 1)
            best = options.strength.choose(sc.completedLineMoves(), sc.completedLineCount(), rng);
        else
            best = lineOne(best);
        if (answer)
            answer(best);
        return best;
    }

    // The helpers copy what they need from these before the main search
    // changes the hash list or the move order.
    const std::vector<uint64_t> hashes(hashList);
    const MoveList moves(rootMoves);
    helperStop.reset(-1, -1);
    // More search threads than processors starve the main search, which
    // alone keeps the clock and reports the line that is played: at 10 ms a
    // move it reached depth 1 to 3 where a single thread reaches 5 to 7, and
    // with 256 threads on one core a "stop" took seconds. Helpers beyond the
    // cores this thread may use sleep through the search.
    //
    // A search with only a few milliseconds gains nothing from helpers:
    // waking them, and waiting for them to see the stop before the next
    // search, cost a loaded machine about as much as they would search.
    // The clock rule leaves the last second of the clock untouched and
    // gives such a clock searches of 0 ms, depth 1; every millisecond more
    // that a move costs pushes the clock further below it.
    const int64_t timeLimit = signal.timeLimitMillis();
    const bool shortSearch = timeLimit >= 0 && timeLimit < MIN_SHARED_MILLIS;
    const int active = shortSearch ? 0 : std::min(static_cast<int>(helpers.size()), usableCores() - 1);
    lastThreads = 1 + active;
    if (active == 0) {
        const Move best = lineOne(sc.iterativeDeepening(rootMoves));
        lastNodes = sc.stats().totalNodes;
        if (answer)
            answer(best);
        return best;
    }
    for (auto& h : helpers) {
        h->nodes.store(0, std::memory_order_relaxed);
        std::lock_guard<std::mutex> lock(h->result);
        h->completedDepth = 0;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        jobPos = &pos;
        jobHashes = &hashes;
        jobMoves = &moves;
        jobTT = &tt;
        jobNetwork = network.get();
        jobMode = mode;
        jobHelpers = active;
        busy = active;
        unclaimed = active;
        jobId++;
    }
    wake.notify_all();

    auto waitForHelpers = [this] {
        std::unique_lock<std::mutex> lock(mutex);
        idle.wait(lock, [this] { return busy == 0; });
    };
    sc.setOtherNodes([this] { return helperNodes(); });
    Move best;
    try {
        best = sc.iterativeDeepening(rootMoves);
    } catch (...) {
        // The helpers read this call's copies: they end before it does.
        helperStop.requestStop();
        waitForHelpers();
        throw;
    }
    helperStop.requestStop();
    // No thread's work is lost: a helper that got deeper with a better
    // score answers instead of the main search. What the helpers finished
    // by now counts; the answer does not wait for them to notice the stop.
    int deepestDepth = 0;
    Move deepestBest;
    for (const auto& h : helpers) {
        std::lock_guard<std::mutex> lock(h->result);
        if (h->completedDepth > deepestDepth) {
            deepestDepth = h->completedDepth;
            deepestBest = h->completedBest;
        }
    }
    if (helperAnswers(lines, sc.completedDepth(), best, deepestDepth, deepestBest, rootMoves))
        best = deepestBest;
    best = lineOne(best);
    {
        // The answer may change the caller's position (a ponder move is
        // looked up on it): not before every helper has its own copy. A
        // search that ends at once can finish before a helper wakes.
        std::unique_lock<std::mutex> lock(mutex);
        idle.wait(lock, [this] { return unclaimed == 0; });
    }
    if (answer) {
        try {
            answer(best);
        } catch (...) {
            waitForHelpers();
            throw;
        }
    }
    waitForHelpers();
    lastNodes = sc.stats().totalNodes + helperNodes();
    return best;
}

} // namespace chess
