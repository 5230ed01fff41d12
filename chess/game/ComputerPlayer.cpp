/*
 * Answers a request for a move in steps of rising cost: no legal move gives "swap", a book hit is
 * returned at once, and otherwise the pool searches and the result may become a draw claim.
 * getCommand runs under the player's own signal and options; searchPosition shares the table and
 * the pool with it but brings its own signal and passes no options.
 */
#include "chess/game/ComputerPlayer.hpp"

#include <cstdio>

#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"

namespace chess {

ComputerPlayer::ComputerPlayer(bool verbose) : verbose(verbose), tt(19), book(verbose) {
    // getCommand sets just the depth limit, so the time limit has to be in the signal from the
    // start.
    signal.reset(maxTimeMillis.load(), maxDepth);
}

bool ComputerPlayer::openBookFile(const std::string& path, BookFile& f, std::string& message) {
    if (path.empty()) {
        f = BookFile();
        message = "Using the built-in book";
        return true;
    }
    const std::string kept = f.book ? "book file " + f.path : std::string("the built-in book");
    try {
        // f is assigned after the file has loaded, so an exception leaves the old book in place.
        f = BookFile{std::make_shared<const PolyglotBook>(PolyglotBook::fromFile(path)), path};
    } catch (const PolyglotBook::Error& e) {
        message = "Cannot use book file " + path + ": " + e.what() + "; keeping " + kept;
        return false;
    } catch (const std::bad_alloc&) {
        message = "Cannot use book file " + path + ": not enough memory; keeping " + kept;
        return false;
    }
    message = "Book file " + path + ": " + std::to_string(f.book->size()) + " entries";
    return true;
}

std::string ComputerPlayer::setBookFile(const std::string& path) {
    std::string message;
    openBookFile(path, bookFile, message);
    return message;
}

void ComputerPlayer::timeLimit(int millis) {
    // The stored value serves the next clearStop(), the signal reaches the search running now.
    maxTimeMillis.store(millis);
    signal.setTimeLimit(millis);
}

std::string ComputerPlayer::getCommand(Position pos, bool, const std::vector<Position>& history) {
    std::vector<uint64_t> hashes;
    hashes.reserve(history.size() + 1);
    for (const Position& p : history)
        hashes.push_back(p.hashKey);
    tt.nextGeneration();

    fromBook.store(false);
    MoveList moves = ThreadPool::rootMoves(pos, {}, true);
    if (moves.empty())
        return "swap";

    if (bookEnabled) {
        const PolyglotBook* file = bookFile.book.get();
        // An open book file replaces the built-in book entirely: a position it lacks goes to the
        // search, not to the other book.
        const std::optional<Move> b = file ? file->getBookMove(pos) : book.getBookMove(pos);
        if (b) {
            std::printf("Book moves: %s\n", (file ? file->getAllBookMoves(pos) : book.getAllBookMoves(pos)).c_str());
            std::fflush(stdout);
            fromBook.store(true);
            return TextIO::moveToString(pos, *b, false);
        }
    }

    // maxDepth may have changed since the last search; the time limit is
    // the signal's own, which only timeLimit() writes.
    signal.setDepthLimit(maxDepth);
    Search::Listener* const l = listener ? listener : verbose ? &searchTable : nullptr;
    const Move best = pool.search(pos, hashes, tt, signal, moves, l, options);

    const std::string s = TextIO::moveToString(pos, best, false);
    // With a positive score the player plays on and claims nothing, even where a draw is there to
    // be claimed.
    if (best.score > 0)
        return s;
    if (pos.halfMoveClock >= 100)
        return "draw 50";
    if (Search::canClaimDrawRep(pos, hashes, static_cast<int>(hashes.size())))
        return "draw rep";
    // The position left behind joins the history before the move is made, so the claims below are
    // tested for the position after it.
    hashes.push_back(pos.hashKey);
    UndoInfo ui;
    pos.makeMove(best, ui);
    if (pos.halfMoveClock >= 100)
        return "draw 50 " + s;
    if (Search::canClaimDrawRep(pos, hashes, static_cast<int>(hashes.size())))
        return "draw rep " + s;
    return s;
}

ComputerPlayer::SearchResult ComputerPlayer::searchPosition(Position pos, int maxTime) {
    tt.nextGeneration();
    std::vector<uint64_t> hashes;
    MoveList moves = ThreadPool::rootMoves(pos, {}, true);
    // Without a depth limit a negative time would mean a search without end
    // (a test-suite line "testsuite file -1" hung the console): the shortest
    // search is what a negative time asks for, as with the "time" command.
    // The signal is this search's own: timeLimit does not reach it.
    StopSignal own;
    own.reset(maxTime < 0 ? 0 : maxTime, -1);
    const Move best = pool.search(pos, hashes, tt, own, moves, nullptr);
    std::string pv = TextIO::moveToString(pos, best, false) + " ";
    UndoInfo ui;
    pos.makeMove(best, ui);
    // The table continues the line from the position after the best move, which is why that move
    // is made first.
    pv += tt.extractPV(pos);
    pos.unMakeMove(best, ui);
    return {best, pv};
}

} // namespace chess
