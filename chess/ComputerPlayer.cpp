/*
 * Turns a position into a move text, from the book or a timed search, and adds draw claims.
 * getCommand publishes its local Search under searchMutex so that timeLimit can reach it, while
 * LimitListener sits between the search and the outside listener. searchPosition runs a search
 * that is not published and uses neither book nor listener.
 */
#include "ComputerPlayer.hpp"

#include <cstdio>

#include "MoveGen.hpp"
#include "TextIO.hpp"

namespace chess {

ComputerPlayer::ComputerPlayer(bool verbose) : verbose(verbose), tt(19), book(verbose) {}

// Storing the limit and telling the running search happen under one lock, so a change is either
// read by getCommand as its start limit or passed to the published search.
void ComputerPlayer::timeLimit(int millis) {
    std::lock_guard<std::mutex> lock(searchMutex);
    maxTimeMillis.store(millis);
    if (currentSearch)
        currentSearch->timeLimit(millis);
}

std::string ComputerPlayer::getCommand(Position pos, bool, const std::vector<Position>& history) {
    std::vector<uint64_t> hashes;
    hashes.reserve(history.size() + 1);
    for (const Position& p : history)
        hashes.push_back(p.hashKey);
    tt.nextGeneration();
    Search sc(pos, hashes, tt);

    MoveList moves = MoveGen::legalMoves(pos);
    sc.scoreMoveList(moves, false, 0);
    if (moves.empty())
        return "swap";

    if (bookEnabled) {
        if (const std::optional<Move> b = book.getBookMove(pos)) {
            std::printf("Book moves: %s\n", book.getAllBookMoves(pos).c_str());
            std::fflush(stdout);
            return TextIO::moveToString(pos, *b, false);
        }
    }

    int limit;
    {
        std::lock_guard<std::mutex> lock(searchMutex);
        currentSearch = &sc;
        limit = maxTimeMillis.load();
    }
    LimitListener ll(*this, sc, limit);
    sc.setListener(&ll);
    Move best;
    try {
        best = sc.iterativeDeepening(moves, limit, maxDepth, verbose);
    } catch (...) {
        // sc dies with this call, so the pointer is cleared before the exception leaves; timeLimit
        // would otherwise use a dead object.
        std::lock_guard<std::mutex> lock(searchMutex);
        currentSearch = nullptr;
        throw;
    }
    {
        std::lock_guard<std::mutex> lock(searchMutex);
        currentSearch = nullptr;
    }

    const std::string s = TextIO::moveToString(pos, best, false);
    // A positive score skips the claims; zero or less tries them, first for the position as it
    // stands.
    if (best.score > 0)
        return s;
    if (pos.halfMoveClock >= 100)
        return "draw 50";
    if (Search::canClaimDrawRep(pos, hashes, static_cast<int>(hashes.size())))
        return "draw rep";
    // The current position becomes history before the move is made, so the second pair of tests
    // judges the position after it.
    hashes.push_back(pos.hashKey);
    UndoInfo ui;
    pos.makeMove(best, ui);
    if (pos.halfMoveClock >= 100)
        return "draw 50 " + s;
    if (Search::canClaimDrawRep(pos, hashes, static_cast<int>(hashes.size())))
        return "draw rep " + s;
    return s;
}

TwoReturnValues<Move, std::string> ComputerPlayer::searchPosition(Position pos, int maxTime) {
    tt.nextGeneration();
    // The empty history means repetitions from a game are unknown to this search.
    std::vector<uint64_t> hashes;
    Search sc(pos, hashes, tt);
    MoveList moves = MoveGen::legalMoves(pos);
    sc.scoreMoveList(moves, false, 0);
    // Without a depth limit a negative time would mean a search without end
    // (a test-suite line "testsuite file -1" hung the console): the shortest
    // search is what a negative time asks for, as with the "time" command.
    const Move best = sc.iterativeDeepening(moves, maxTime < 0 ? 0 : maxTime, -1, false);
    std::string pv = TextIO::moveToString(pos, best, false) + " ";
    UndoInfo ui;
    pos.makeMove(best, ui);
    pv += tt.extractPV(pos);
    pos.unMakeMove(best, ui);
    return {best, pv};
}

// Only the first report compares limits: a start at 10000 changed meanwhile to 500 leads to
// search.timeLimit(500), an unchanged value to no call. The lock keeps timeLimit from slipping in
// between the read and the call.
void ComputerPlayer::LimitListener::notifyDepth(int depth) {
    if (!checked) {
        checked = true;
        std::lock_guard<std::mutex> lock(owner.searchMutex);
        const int now = owner.maxTimeMillis.load();
        if (now != startLimit)
            search.timeLimit(now);
    }
    if (owner.listener)
        owner.listener->notifyDepth(depth);
}

void ComputerPlayer::LimitListener::notifyCurrMove(const Move& m, int moveNr) {
    if (owner.listener)
        owner.listener->notifyCurrMove(m, moveNr);
}

void ComputerPlayer::LimitListener::notifyPV(int depth, int score, int time, int64_t nodes, int nps, bool isMate,
                                             bool upperBound, bool lowerBound, const std::vector<Move>& pv) {
    if (owner.listener)
        owner.listener->notifyPV(depth, score, time, nodes, nps, isMate, upperBound, lowerBound, pv);
}

void ComputerPlayer::LimitListener::notifyStats(int64_t nodes, int nps, int time) {
    if (owner.listener)
        owner.listener->notifyStats(nodes, nps, time);
}

} // namespace chess
