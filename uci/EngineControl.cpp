#include "uci/EngineControl.hpp"

#include <algorithm>
#include <chrono>
#include <climits>
#include <new>

#include "chess/Book.hpp"
#include "chess/NumberFormatError.hpp"
#include "chess/TextIO.hpp"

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

int clampToInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

MoveList legalMoves(MoveGen& gen, Position& pos) {
    MoveList* pseudo = gen.pseudoLegalMoves(pos);
    MoveList legal = MoveGen::removeIllegal(pos, *pseudo);
    gen.returnMoveList(pseudo);
    return legal;
}

} // namespace

// ---------------------------------------------------------------- listener

void EngineControl::SearchListener::notifyDepth(int depth) { output.writeLine("info depth " + std::to_string(depth)); }

void EngineControl::SearchListener::notifyCurrMove(const Move& m, int moveNr) {
    output.writeLine("info currmove " + moveToString(m) + " currmovenumber " + std::to_string(moveNr));
}

void EngineControl::SearchListener::notifyPV(int depth, int score, int time, int64_t nodes, int nps, bool isMate,
                                             bool upperBound, bool lowerBound, const std::vector<Move>& pv) {
    std::string s =
        "info depth " + std::to_string(depth) + " score " + (isMate ? "mate " : "cp ") + std::to_string(score);
    if (upperBound)
        s += " upperbound";
    else if (lowerBound)
        s += " lowerbound";
    s += " time " + std::to_string(time) + " nodes " + std::to_string(nodes) + " nps " + std::to_string(nps) + " pv";
    for (const Move& m : pv) {
        s += ' ';
        s += moveToString(m);
    }
    output.writeLine(s);
}

void EngineControl::SearchListener::notifyStats(int64_t nodes, int nps, int time) {
    output.writeLine("info nodes " + std::to_string(nodes) + " nps " + std::to_string(nps) + " time " +
                     std::to_string(time));
}

void EngineControl::TaskListener::notifyDepth(int depth) {
    ec.searchDepth = depth; // before reading depthOverride: see ponderHit
    const int maxDepth = ec.depthOverride;
    const bool pastLimit = maxDepth >= 0 && depth > maxDepth;
    if (pastLimit)
        ec.limitOverride = 0; // the iterations asked for are done
    const long long limit = ec.limitOverride;
    if (limit != NO_OVERRIDE)
        search.timeLimit(limit);
    if (!pastLimit) // an iteration that is cut off at once is not announced
        SearchListener::notifyDepth(depth);
}

// ---------------------------------------------------------------- engine

EngineControl::EngineControl(LineWriter& output) : output(output) { setupTT(); }

EngineControl::~EngineControl() { stopSearch(); }

int EngineControl::hashLog2Entries(int hashSizeMB) {
    hashSizeMB = std::min(hashSizeMB, MAX_HASH_MB);
    // As many whole entries as fit in the megabytes asked for; the table
    // takes a power of two of them, so Hash N uses N MB when N is a power of
    // two and never more than N.
    constexpr long long entryBytes = sizeof(TranspositionTable::TTEntry);
    const long long n = hashSizeMB > 0 ? static_cast<long long>(hashSizeMB) * (1LL << 20) / entryBytes : 1024;
    int k = 0;
    while ((2LL << k) <= n)
        k++;
    return k;
}

void EngineControl::setupTT() {
    int log2Size = hashLog2Entries(hashSizeMB);
    std::shared_ptr<TranspositionTable> table;
    while (!table) {
        try {
            table = std::make_shared<TranspositionTable>(log2Size);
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
            hashSizeMB = std::min(chess::NumberFormatError::parseInt(value), MAX_HASH_MB);
        } catch (const chess::NumberFormatError&) {
            return; // not a number: option and table stay as they are
        }
        setupTT();
    } else if (name == "ownbook") {
        ownBook = value == "true";
    } else if (name == "ponder") {
        // Advertised so interfaces send "go ponder"; nothing to set.
    } else if (name == "uci_analysemode") {
        analyseMode = value == "true";
    }
}

void EngineControl::setupPosition(const Position& p, const std::vector<Move>& moves) {
    pos = p;
    posHashList.clear();
    chess::UndoInfo ui;
    for (const Move& m : moves) {
        // An illegal move would corrupt the board (or the king squares); it
        // and everything after it are dropped.
        if (!legalMoves(moveGen, pos).contains(m))
            break;
        posHashList.push_back(pos.zobristHash());
        pos.makeMove(m, ui);
    }
}

EngineControl::Limits EngineControl::computeTimeLimit(const SearchParams& params, bool whiteMove) {
    Limits l;
    if (params.infinite)
        return l;
    if (params.depth > 0) {
        l.maxDepth = params.depth;
    } else if (params.mate > 0) {
        l.maxDepth = clampToInt(2LL * params.mate - 1);
    } else if (params.moveTime > 0) {
        l.searchTimeLimit = params.moveTime;
    } else if (params.nodes > 0) {
        l.searchTimeLimit = params.nodes / 75; // about 75 nodes per millisecond
    } else {
        // Wide arithmetic: clock values near the 32-bit limits must not wrap.
        const long long moves = params.movesToGo == 0 ? 40 : params.movesToGo;
        const long long time = whiteMove ? params.wTime : params.bTime;
        const long long inc = whiteMove ? params.wInc : params.bInc;
        const long long margin = time - 1000;
        const long long limit = (inc * (moves - 1) + margin) / moves;
        const long long t = std::min(limit, margin);
        l.searchTimeLimit = t > 0 ? clampToInt(t) : 0;
    }
    return l;
}

void EngineControl::startSearch(const Position& p, const std::vector<Move>& moves, const SearchParams& params) {
    stopSearch(); // one search at a time
    setupPosition(p, moves);
    const Limits l = computeTimeLimit(params, pos.isWhiteMove());
    searchTimeLimit = l.searchTimeLimit;
    maxDepth = l.maxDepth;
    ponder = false;
    infinite = searchTimeLimit < 0 && maxDepth < 0;
    searchMoves = params.searchMoves;
    startThread(searchTimeLimit, maxDepth);
}

void EngineControl::startPonder(const Position& p, const std::vector<Move>& moves, const SearchParams& params) {
    stopSearch();
    setupPosition(p, moves);
    const Limits l = computeTimeLimit(params, pos.isWhiteMove());
    searchTimeLimit = l.searchTimeLimit; // kept for ponderHit
    maxDepth = l.maxDepth;
    searchMoves = params.searchMoves;
    ponder = true;
    infinite = false;
    startThread(-1, -1);
}

void EngineControl::startThread(int timeLimit, int depthLimit) {
    MoveList rootMoves = legalMoves(moveGen, pos);
    if (!searchMoves.empty()) {
        MoveList restricted;
        for (const Move& m : rootMoves)
            if (std::find(searchMoves.begin(), searchMoves.end(), m) != searchMoves.end())
                restricted.add(m);
        rootMoves = restricted;
    }
    std::shared_ptr<SearchJob> job;
    try {
        job = std::make_shared<SearchJob>();
        job->tt = currentTT();
        job->search = std::make_shared<Search>(pos, posHashList, *job->tt);
        job->listener = std::make_unique<TaskListener>(output, *this, *job->search);
        job->search->setListener(job->listener.get());
    } catch (const std::bad_alloc&) {
        // Not even the memory for a search: any legal move beats silence.
        output.writeLine(rootMoves.empty() ? "bestmove 0000" : "bestmove " + moveToString(rootMoves[0]));
        return;
    }
    job->pos = pos;
    job->moves = rootMoves;
    job->timeLimit = rootMoves.size < 2 && !infinite ? 0 : timeLimit;
    job->maxDepth = depthLimit;

    limitOverride = NO_OVERRIDE;
    depthOverride = -1;
    searchDepth = 0;
    {
        std::lock_guard<std::mutex> lock(threadMutex);
        search = job->search;
        threadRunning = true;
    }
    std::optional<std::thread> thread = threadStarter.start([this, job] { searchTask(*job); });
    if (thread) {
        engineThread = std::move(*thread);
        return;
    }
    // No thread to be had: search here, so that this "go" is still
    // answered. Nothing is read meanwhile, so a search that would wait for
    // "stop" or "ponderhit" takes the limits it would have had after
    // "ponderhit", or a short fixed time.
    if (ponder || infinite) {
        job->timeLimit = searchTimeLimit;
        job->maxDepth = maxDepth;
        if (job->timeLimit < 0 && job->maxDepth < 0)
            job->timeLimit = NO_THREAD_TIME_LIMIT;
        ponder = false;
        infinite = false;
    }
    searchTask(*job);
}

void EngineControl::searchTask(SearchJob& job) {
    const std::shared_ptr<Search>& srch = job.search;
    Position& srchPos = job.pos;
    MoveList& srchMoves = job.moves;
    const int srchTimeLimit = job.timeLimit;
    const int srchMaxDepth = job.maxDepth;
    std::optional<Move> best;
    if (!srchMoves.empty()) { // with no root move there is nothing to search
        if (ownBook && !analyseMode) {
            chess::Book book(false);
            const std::optional<Move> bookMove = book.getBookMove(srchPos);
            // The book knows nothing of a "searchmoves" restriction.
            if (bookMove && srchMoves.contains(*bookMove))
                best = *bookMove;
        }
        if (!best)
            best = srch->iterativeDeepening(srchMoves, srchTimeLimit, srchMaxDepth, false);
    }
    while (ponder || infinite)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    if (!best) {
        output.writeLine("bestmove 0000");
    } else {
        const std::optional<Move> ponderMove = getPonderMove(srchPos, *best);
        if (ponderMove)
            output.writeLine("bestmove " + moveToString(*best) + " ponder " + moveToString(*ponderMove));
        else
            output.writeLine("bestmove " + moveToString(*best));
    }
    srch->setListener(nullptr);
    job.listener.reset();
    {
        std::lock_guard<std::mutex> lock(threadMutex);
        search.reset();
        threadRunning = false;
    }
}

std::optional<Move> EngineControl::getPonderMove(Position& p, const Move& best) {
    std::optional<Move> result;
    chess::UndoInfo ui;
    p.makeMove(best, ui);
    const std::shared_ptr<TranspositionTable> table = currentTT();
    const TranspositionTable::TTEntry& ent = table->probe(p.historyHash());
    if (ent.type != TranspositionTable::T_EMPTY) {
        const Move m = ent.getMove();
        MoveGen gen; // this runs on the search thread: not the command thread's generator
        if (legalMoves(gen, p).contains(m))
            result = m;
    }
    p.unMakeMove(best, ui);
    return result;
}

void EngineControl::requestTimeLimit(long long limit) {
    limitOverride = limit; // first, so a search that has not yet begun sees it
    std::shared_ptr<Search> s;
    {
        std::lock_guard<std::mutex> lock(threadMutex);
        s = search;
    }
    if (s)
        s->timeLimit(limit);
}

void EngineControl::ponderHit() {
    // Without this a "go ponder depth n" would, after ponderhit, search on
    // with no limit at all and never answer.
    if (maxDepth >= 0) {
        // A depth-limited ponder search has no time limit to set. The
        // search thread stops itself at the next iteration past maxDepth;
        // if it is already past, stop it now. (It stores its depth before
        // reading depthOverride, so one side always sees the other's store.)
        depthOverride = maxDepth;
        if (searchDepth > maxDepth)
            requestTimeLimit(0);
    } else {
        requestTimeLimit(searchTimeLimit);
    }
    infinite = searchTimeLimit < 0 && maxDepth < 0;
    ponder = false; // last: the search thread may print as soon as it sees this
}

void EngineControl::stopSearch() {
    bool running;
    {
        std::lock_guard<std::mutex> lock(threadMutex);
        running = threadRunning;
    }
    if (running) {
        requestTimeLimit(0);
        ponder = false;
        infinite = false;
    }
    if (engineThread.joinable())
        engineThread.join(); // also reaps a thread that has already finished
}

std::string EngineControl::moveToString(const Move& move) {
    std::string s = TextIO::squareToString(move.from) + TextIO::squareToString(move.to);
    switch (move.promoteTo) {
    case Piece::WQUEEN:
    case Piece::BQUEEN: s += 'q'; break;
    case Piece::WROOK:
    case Piece::BROOK: s += 'r'; break;
    case Piece::WBISHOP:
    case Piece::BBISHOP: s += 'b'; break;
    case Piece::WKNIGHT:
    case Piece::BKNIGHT: s += 'n'; break;
    default: break;
    }
    return s;
}

} // namespace uci
