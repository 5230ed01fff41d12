#include "uci/EngineControl.hpp"

#include <algorithm>
#include <chrono>
#include <climits>
#include <new>

#include "chess/board/TextIO.hpp"
#include "chess/eval/WinDrawLoss.hpp"
#include "chess/game/Book.hpp"
#include "chess/game/ComputerPlayer.hpp"
#include "chess/search/Perft.hpp"
#include "chess/search/TimeAllocation.hpp"
#include "chess/search/TimeBudget.hpp"
#include "chess/search/Tunable.hpp"
#include "chess/util/NumberFormatError.hpp"

using chess::Move;
using chess::MoveGen;
using chess::MoveList;
using chess::Piece;
using chess::Position;
using chess::Search;
using chess::TextIO;
using chess::TranspositionTable;

namespace uci {

namespace {

// "go nodes N" becomes a time limit: N at about this many nodes per
// millisecond, a slow machine's search speed.
constexpr long long GO_NODES_PER_MILLISECOND = 75;

int clampToInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// An "info" line that finds no memory is dropped: the search goes on, and
// its "bestmove" is what the interface cannot do without.
template <class Build>
void writeInfo(LineWriter& out, const Build& build) {
    try {
        out.writeLine(build());
    } catch (const std::bad_alloc&) {
    }
}

} // namespace

// ---------------------------------------------------------------- listener

void EngineControl::SearchListener::notifyDepth(int depth) {
    writeInfo(output, [&] { return "info depth " + std::to_string(depth); });
}

void EngineControl::SearchListener::notifyCurrMove(const Move& m, int moveNr) {
    writeInfo(output, [&] {
        return "info currmove " + TextIO::moveToUCIString(m) + " currmovenumber " + std::to_string(moveNr);
    });
}

void EngineControl::SearchListener::notifyPV(int depth, int score, int time, int64_t nodes, int nps, bool isMate,
                                             bool upperBound, bool lowerBound, const std::vector<Move>& pv) {
    writePV(0, depth, score, time, nodes, nps, isMate, upperBound, lowerBound, pv);
}

void EngineControl::SearchListener::notifyMultiPV(int pvNumber, int depth, int score, int time, int64_t nodes, int nps,
                                                  bool isMate, bool upperBound, bool lowerBound,
                                                  const std::vector<Move>& pv) {
    writePV(pvNumber, depth, score, time, nodes, nps, isMate, upperBound, lowerBound, pv);
}

void EngineControl::SearchListener::writePV(int pvNumber, int depth, int score, int time, int64_t nodes, int nps,
                                            bool isMate, bool upperBound, bool lowerBound,
                                            const std::vector<Move>& pv) {
    writeInfo(output,
              [&] { return pvLine(pvNumber, depth, score, time, nodes, nps, isMate, upperBound, lowerBound, pv); });
}

std::string EngineControl::SearchListener::pvLine(int pvNumber, int depth, int score, int time, int64_t nodes, int nps,
                                                  bool isMate, bool upperBound, bool lowerBound,
                                                  const std::vector<Move>& pv) const {
    std::string s = "info depth " + std::to_string(depth);
    if (pvNumber > 0)
        s += " multipv " + std::to_string(pvNumber);
    s += std::string(" score ") + (isMate ? "mate " : "cp ") + std::to_string(score);
    if (wdl) {
        const chess::WinDrawLoss w =
            isMate ? chess::WinDrawLoss::fromMate(score > 0) : chess::WinDrawLoss::fromScore(score, rootMaterial);
        s += " wdl " + std::to_string(w.win) + ' ' + std::to_string(w.draw) + ' ' + std::to_string(w.loss);
    }
    if (upperBound)
        s += " upperbound";
    else if (lowerBound)
        s += " lowerbound";
    s += " time " + std::to_string(time) + " nodes " + std::to_string(nodes) + " nps " + std::to_string(nps) + " pv";
    for (const Move& m : pv) {
        s += ' ';
        s += TextIO::moveToUCIString(m);
    }
    return s;
}

void EngineControl::SearchListener::notifyStats(int64_t nodes, int nps, int time) {
    writeInfo(output, [&] {
        return "info nodes " + std::to_string(nodes) + " nps " + std::to_string(nps) + " time " + std::to_string(time);
    });
}

// ---------------------------------------------------------------- engine

EngineControl::EngineControl(LineWriter& output, const EngineDefaults& defaults)
    : output(output), neuralEval(defaults.neural) {
    options.mode = defaults.search;
    options.network = neuralEval ? network : nullptr;
    if (neuralEval && !network)
        output.writeLine("info string No network loaded: the evaluation stays Classic until EvalFile names one");
    setupTT();
}

EngineControl::~EngineControl() { stopSearch(); }

int EngineControl::hashLog2Entries(int hashSizeMB) {
    hashSizeMB = std::min(hashSizeMB, MAX_HASH_MB);
    // As many whole entries as fit in the megabytes asked for; the table
    // takes a power of two of them, so Hash N uses N MB when N is a power of
    // two and never more than N.
    constexpr long long entryBytes = sizeof(TranspositionTable::Slot);
    const long long n = hashSizeMB > 0 ? static_cast<long long>(hashSizeMB) * (1LL << 20) / entryBytes : 1024;
    int k = 0;
    while ((2LL << k) <= n)
        k++;
    return k;
}

int EngineControl::fillThreads() const {
    return std::max(threadCount, std::min(MIN_FILL_THREADS, static_cast<int>(std::thread::hardware_concurrency())));
}

void EngineControl::setupTT() {
    int log2Size = hashLog2Entries(hashSizeMB);
    std::shared_ptr<TranspositionTable> table;
    while (!table) {
        try {
            // Filled by as many threads as search, and at least a few:
            // Hash 2048 took 6 s on one thread, with "isready" waiting
            // meanwhile, and 0.1 s on four.
            table = std::make_shared<TranspositionTable>(log2Size, fillThreads());
        } catch (const std::bad_alloc&) {
            if (log2Size == 0)
                throw;
            log2Size--; // take the largest table the machine can give
        }
    }
    std::lock_guard<std::mutex> lock(ttMutex);
    tt = std::move(table); // a running search keeps the table it was given
}

std::shared_ptr<TranspositionTable> EngineControl::currentTT() {
    std::lock_guard<std::mutex> lock(ttMutex);
    return tt;
}

uint64_t EngineControl::ttEntries() const {
    std::lock_guard<std::mutex> lock(ttMutex);
    return tt->size();
}

void EngineControl::setOption(const std::string& name, const std::string& value) {
    if (name == "hash") {
        try {
            hashSizeMB = std::min(chess::parseInt(value), MAX_HASH_MB);
        } catch (const chess::NumberFormatError&) {
            return; // not a number: option and table stay as they are
        }
        setupTT();
    } else if (name == "threads") {
        try {
            threadCount = std::clamp(chess::parseInt(value), 1, MAX_THREADS);
        } catch (const chess::NumberFormatError&) {
            return;
        }
        // The running search keeps its threads; the next "go" gets the new
        // number. Idle, the helpers are made now, not in the next "go"'s time.
        if (!searching) {
            stopSearch(); // reaps the finished search thread
            applyThreads();
        }
    } else if (name == "move overhead") {
        try {
            moveOverheadMillis = std::clamp(chess::parseInt(value), 0, chess::TimeAllocation::MAX_OVERHEAD_MILLIS);
        } catch (const chess::NumberFormatError&) {
        }
    } else if (name == "multipv") {
        try {
            options.multiPV = std::clamp(chess::parseInt(value), 1, MAX_MULTIPV);
        } catch (const chess::NumberFormatError&) {
        }
    } else if (name == "search") {
        // The next search uses it; an unknown name leaves the mode as it is.
        if (const auto mode = chess::parseSearchMode(value))
            options.mode = *mode;
    } else if (name == "uci_limitstrength" || name == "uci_elo") {
        if (name == "uci_limitstrength") {
            limitStrength = value == "true";
        } else {
            try {
                elo = chess::parseInt(value);
            } catch (const chess::NumberFormatError&) {
                return;
            }
        }
        options.strength = limitStrength ? chess::Strength(elo) : chess::Strength();
    } else if (name == "clear hash") {
        // A running search keeps its table; idle, the next search starts
        // as a fresh engine would.
        if (!searching) {
            stopSearch(); // the search thread has ended: no one else holds the table now
            currentTT()->clear(fillThreads());
            threads.forgetSearchMemory();
        }
    } else if (name == "ownbook") {
        ownBook = value == "true";
    } else if (name == "ponder") {
        // Advertised so interfaces send "go ponder"; nothing to set.
    } else if (name == "uci_analysemode") {
        analyseMode = value == "true";
    } else if (name == "evaluation") {
        if (value == "neural" || value == "classic")
            neuralEval = value == "neural";
        if (neuralEval && !network)
            output.writeLine("info string No network loaded: the evaluation stays Classic until EvalFile names one");
        options.network = neuralEval ? network : nullptr;
    } else if (name == "evalfile") {
        setEvalFile(value); // UCIProtocol passes the path in its own case
    } else if (name == "uci_showwdl") {
        showWDL = value == "true";
    } else if (name == "bookfile") {
        setBookFile(value); // UCIProtocol passes the path in its own case
    } else if (const chess::Tunable::Value* tunable = chess::Tunable::global().find(name)) {
        // The tuning build's constants, which the search threads read
        // without a lock: they change between searches only.
        if (searching)
            output.writeLine(std::string("info string ") + tunable->name + " is not set during a search");
        else
            chess::Tunable::global().set(name, value);
    }
}

void EngineControl::setBookFile(const std::string& path) {
    chess::ComputerPlayer::BookFile f;
    {
        std::lock_guard<std::mutex> lock(bookMutex);
        f = {bookFile, bookPath};
    }
    const std::string file = path == "<empty>" ? std::string() : path;
    if (file.empty() && !f.book)
        return; // already the built-in book: nothing to say
    std::string message;
    if (chess::ComputerPlayer::openBookFile(file, f, message)) {
        std::lock_guard<std::mutex> lock(bookMutex);
        bookFile = f.book;
        bookPath = std::move(f.path); // cannot fail, so book and name stay a pair
    }
    output.writeLine("info string " + message);
}

void EngineControl::setEvalFile(const std::string& path) {
    std::string error;
    std::shared_ptr<const chess::Network> net;
    const bool builtIn = path.empty() || path == "<built-in>";
    if (builtIn) {
        net = chess::embeddedNetwork();
        if (!net)
            error = "this program has no built-in network";
    } else {
        net = chess::NetworkFile::load(path, error);
    }
    if (!net) {
        output.writeLine("info string Cannot use network file " + (builtIn ? std::string("<built-in>") : path) + ": " +
                         error + "; keeping " +
                         (!network              ? std::string("the classic evaluation")
                          : networkPath.empty() ? std::string("the built-in network")
                                                : "network file " + networkPath));
        return;
    }
    std::string newPath = builtIn ? std::string() : path; // before the change: network and name stay a pair
    network = std::move(net);
    networkPath = std::move(newPath);
    options.network = neuralEval ? network : nullptr;
    output.writeLine("info string Network file " + (builtIn ? std::string("<built-in>") : path) + " loaded");
}

std::string EngineControl::bookFileName() const {
    std::lock_guard<std::mutex> lock(bookMutex);
    return bookPath;
}

void EngineControl::setupPosition(const Position& p, const std::vector<Move>& moves) {
    // The room comes first: once pos changes nothing here can fail, so pos
    // is never left half way along the moves.
    posHashList.clear();
    posHashList.reserve(moves.size());
    pos = p;
    chess::UndoInfo ui;
    for (const Move& m : moves) {
        // An illegal move would corrupt the board (or the king squares); it
        // and everything after it are dropped.
        if (!MoveGen::legalMoves(pos).contains(m))
            break;
        posHashList.push_back(pos.zobristHash());
        pos.makeMove(m, ui);
    }
}

EngineControl::Limits EngineControl::computeTimeLimit(const SearchParams& params, bool whiteMove,
                                                      int moveOverheadMillis, bool strongClock) {
    Limits l;
    if (params.infinite)
        return l;
    if (params.depth > 0) {
        l.maxDepth = params.depth;
    } else if (params.mate > 0) {
        l.maxDepth = clampToInt(2LL * params.mate - 1);
        l.mateMoves = params.mate;
    } else if (params.moveTime > 0) {
        l.searchTimeLimit = params.moveTime;
    } else if (params.nodes > 0) {
        l.searchTimeLimit = clampToInt(params.nodes / GO_NODES_PER_MILLISECOND);
    } else if (strongClock) {
        const chess::TimeBudget::Limits t =
            chess::TimeBudget::fromClock(whiteMove ? params.wTime : params.bTime, whiteMove ? params.wInc : params.bInc,
                                         params.movesToGo, moveOverheadMillis);
        l.searchTimeLimit = t.hard;
        l.softTimeLimit = t.soft;
    } else {
        const int allowed = chess::TimeAllocation::moveTime(whiteMove ? params.wTime : params.bTime,
                                                            whiteMove ? params.wInc : params.bInc, params.movesToGo);
        l.searchTimeLimit =
            chess::TimeAllocation::withOverhead(allowed, moveOverheadMillis, whiteMove ? params.wInc : params.bInc);
    }
    return l;
}

void EngineControl::startSearch(const Position& p, const std::vector<Move>& moves, const SearchParams& params) {
    stopSearch(); // one search at a time
    try {
        setupPosition(p, moves);
        const Limits l = computeTimeLimit(params, pos.isWhiteMove(), moveOverheadMillis, strongClock());
        searchTimeLimit = l.searchTimeLimit;
        softTimeLimit = l.softTimeLimit;
        maxDepth = l.maxDepth;
        mateMoves = l.mateMoves;
        ponder = false;
        infinite = searchTimeLimit < 0 && maxDepth < 0;
        searchMoves = params.searchMoves;
        startThread(searchTimeLimit, maxDepth, softTimeLimit);
    } catch (const std::bad_alloc&) {
        answerWithoutMemory(p, moves, params.searchMoves);
    }
}

void EngineControl::answerWithoutMemory(const Position& p, const std::vector<Move>& moves,
                                        const std::vector<Move>& only) {
    // What the search threads left of the heap can be too little for the
    // next search's copies; the interface still gets its answer. From the
    // caller's position: pos may not have been set up.
    searching = false;
    ponder = false;
    infinite = false;
    answerText.writeFirstLegal(output, p, moves, only);
}

void EngineControl::startPonder(const Position& p, const std::vector<Move>& moves, const SearchParams& params) {
    stopSearch();
    try {
        setupPosition(p, moves);
        const Limits l = computeTimeLimit(params, pos.isWhiteMove(), moveOverheadMillis, strongClock());
        searchTimeLimit = l.searchTimeLimit; // kept for ponderHit
        softTimeLimit = l.softTimeLimit;
        maxDepth = l.maxDepth;
        mateMoves = l.mateMoves;
        searchMoves = params.searchMoves;
        ponder = true;
        infinite = false;
        startThread(-1, -1);
    } catch (const std::bad_alloc&) {
        answerWithoutMemory(p, moves, params.searchMoves);
    }
}

void EngineControl::applyThreads() {
    if (threads.threads() == threadCount)
        return;
    threads.setThreads(threadCount);
    // Said once, when the number is set: the searches then run with the
    // threads there are.
    const int missing = threadCount - threads.searchingThreads();
    if (missing > 0)
        writeInfo(output, [&] {
            return "info string " + std::to_string(missing) + " of " + std::to_string(threadCount) +
                   " threads could not be started";
        });
}

std::optional<std::thread> EngineControl::startEngineThread(const chess::ThreadStarter::Body& body) {
    // The search thread comes first: under a limit on threads a helper gives
    // its thread up for it (the search then has one helper less), never the
    // other way round.
    for (;;) {
        if (std::optional<std::thread> thread = threadStarter.start(body))
            return thread;
        if (!threads.releaseHelper())
            return std::nullopt;
    }
}

bool EngineControl::strongClock() const {
    return options.mode == chess::SearchMode::STRONG && !options.strength.limited();
}

void EngineControl::startThread(int timeLimit, int depthLimit, int softLimit) {
    applyThreads(); // the previous search has ended: its pool may change
    auto job = std::make_shared<SearchJob>();
    job->tt = currentTT();
    job->pos = pos;
    job->moves = chess::ThreadPool::rootMoves(pos, searchMoves);
    job->options = options;
    job->options.mate = mateMoves;
    {
        std::lock_guard<std::mutex> lock(bookMutex);
        job->bookFile = bookFile;
    }
    listener.showWDL(showWDL, chess::WinDrawLoss::material(pos));
    // A single legal move needs no thought (unless the interface wants an
    // analysis that only "stop" ends).
    signal.reset(job->moves.size < 2 && !infinite ? 0 : timeLimit, depthLimit, softLimit);

    searching = true;
    std::optional<std::thread> thread = startEngineThread([this, job] { searchTask(*job); });
    if (thread) {
        engineThread = std::move(*thread);
        return;
    }
    // No thread to be had: search here, so that this "go" is still
    // answered. Nothing is read meanwhile, so a search that would wait for
    // "stop" or "ponderhit" takes the limits it would have had after
    // "ponderhit", or a short fixed time.
    if (ponder || infinite) {
        int time = searchTimeLimit, depth = maxDepth;
        if (time < 0 && depth < 0)
            time = NO_THREAD_TIME_LIMIT;
        signal.reset(time, depth, softTimeLimit);
        ponder = false;
        infinite = false;
    }
    searchTask(*job);
}

void EngineControl::searchTask(SearchJob& job) {
    // Every way through here ends in one "bestmove", also when the heap is
    // exhausted: the answer allocates nothing (its line is built in
    // answerText, the moves come from job.moves or the stack), and a search
    // that fails plays a root move.
    bool answered = false;
    // The answer goes out as soon as the move is known: with helper
    // threads, before they have all noticed the stop.
    auto answer = [&](const std::optional<Move>& best) {
        while (ponder || infinite)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // From the table this search used: a Hash change meanwhile has put
        // an empty one in its place. getPonderMove plays on its own copy of
        // the position: the answer can come while a helper thread still
        // copies job.pos for itself.
        const std::optional<Move> ponderMove = best ? getPonderMove(*job.tt, job.pos, *best) : std::nullopt;
        // Cleared before the answer goes out: an interface may send
        // "setoption" the moment it reads "bestmove", and that must find the
        // engine idle.
        searching = false;
        answerText.write(output, best, ponderMove);
        answered = true;
    };
    std::optional<Move> best;
    if (!job.moves.empty()) { // with no root move there is nothing to search
        if (ownBook && !analyseMode) {
            try {
                std::optional<Move> bookMove;
                if (job.bookFile) {
                    bookMove = job.bookFile->getBookMove(job.pos);
                } else {
                    chess::Book book(false);
                    bookMove = book.getBookMove(job.pos);
                }
                // The book knows nothing of a "searchmoves" restriction.
                if (bookMove && job.moves.contains(*bookMove))
                    best = *bookMove;
            } catch (const std::bad_alloc&) {
                // no memory for the book: the search decides
            }
        }
        if (!best) {
            try {
                best = threads.search(job.pos, posHashList, *job.tt, signal, job.moves, &listener, job.options,
                                      [&](const Move& m) { answer(m); });
            } catch (const std::exception&) {
                // No memory left to search (or anything else that ended it):
                // any legal move beats silence. The search leaves the moves
                // best first as far as it got.
                best = job.moves[0];
            }
        }
    }
    if (!answered)
        answer(best);
}

std::optional<Move> EngineControl::getPonderMove(const TranspositionTable& table, Position p, const Move& best) {
    std::optional<Move> result;
    chess::UndoInfo ui;
    p.makeMove(best, ui);
    const TranspositionTable::TTEntry& ent = table.probe(p.historyHash());
    if (ent.type != TranspositionTable::T_EMPTY) {
        const Move m = ent.getMove();
        if (MoveGen::legalMoves(p).contains(m))
            result = m;
    }
    p.unMakeMove(best, ui);
    return result;
}

void EngineControl::startPerft(const Position& p, const std::vector<Move>& moves, int depth) {
    stopSearch();
    try {
        setupPosition(p, moves);
        ponder = false;
        infinite = false;
        signal.reset(-1, -1);
        searching = true;
        if (depth > chess::Perft::MAX_DEPTH)
            output.writeLine("info string perft depth " + std::to_string(depth) + " capped at " +
                             std::to_string(chess::Perft::MAX_DEPTH));
        depth = chess::Perft::capDepth(depth);
        auto run = [this, depth, root = pos] {
            try {
                Position counted = root;
                chess::Perft perft(&signal);
                uint64_t total = 0;
                const bool done = perft.divide(
                    counted, depth,
                    [this](const Move& m, uint64_t n) {
                        output.writeLine(TextIO::moveToUCIString(m) + ": " + std::to_string(n));
                    },
                    total);
                searching = false;
                if (done) {
                    output.writeLine("");
                    output.writeLine("Nodes searched: " + std::to_string(total));
                } else {
                    // Stopped by "stop", or by a "go" or "quit" that came
                    // meanwhile: the lines above are a part, and an interface
                    // has to know that.
                    output.writeLine("info string perft stopped, " + std::to_string(total) + " nodes counted");
                }
            } catch (const std::bad_alloc&) {
                searching = false; // the count ends where the memory did
            }
        };
        std::optional<std::thread> thread = startEngineThread(run);
        if (thread)
            engineThread = std::move(*thread);
        else
            run();
    } catch (const std::bad_alloc&) {
        searching = false; // no memory to count with: nothing to say either
    }
}

void EngineControl::ponderHit() {
    if (maxDepth >= 0) {
        // "go ponder depth n": the search ends after iteration n, or at
        // once when it is already deeper.
        signal.setDepthLimit(maxDepth);
    } else {
        // Both counted from the start of the ponder search; the soft one
        // first, so that no iteration ends between the two.
        signal.setSoftLimit(softTimeLimit);
        signal.setTimeLimit(searchTimeLimit);
    }
    infinite = searchTimeLimit < 0 && maxDepth < 0;
    ponder = false; // last: the search thread may print as soon as it sees this
}

void EngineControl::stopSearch() {
    if (!engineThread.joinable())
        return;
    signal.requestStop();
    ponder = false;
    infinite = false;
    engineThread.join(); // also reaps a thread that has already finished
}

} // namespace uci
