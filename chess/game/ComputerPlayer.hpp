// ComputerPlayer: the Player that computes its moves.
//
// Asked for a command it answers with a book move when the book has one,
// otherwise with the move of an iterative-deepening search under its time
// and depth limits, turned into the text Game understands: the move, or a
// draw claim ("draw 50", "draw rep", or either followed by the move) when the
// search sees no advantage and the rules allow one. All searches share one
// transposition table that lives as long as the player.
//
// Threads: getCommand may run on a thread of its own (the window's). The
// player's stop signal is how another thread reaches that search: the
// thread that starts getCommand calls clearStop() first and may then call
// requestStop() or timeLimit() at any time; the search itself never writes
// the signal, so neither is ever lost. Everything else is set between
// searches.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "chess/board/Move.hpp"
#include "chess/board/Position.hpp"
#include "chess/game/Book.hpp"
#include "chess/game/Player.hpp"
#include "chess/game/PolyglotBook.hpp"
#include "chess/search/ConsoleSearchListener.hpp"
#include "chess/search/Search.hpp"
#include "chess/search/StopSignal.hpp"
#include "chess/search/Strength.hpp"
#include "chess/search/ThreadPool.hpp"
#include "chess/search/TranspositionTable.hpp"

namespace chess {

class ComputerPlayer : public Player {
public:
    ComputerPlayer() : ComputerPlayer(true) {}
    // verbose false: no search output and no book summary line when the
    // construction loads the book (a window has no console to print to).
    // A book move found is still announced, as the console expects.
    explicit ComputerPlayer(bool verbose);
    ComputerPlayer(const ComputerPlayer&) = delete;
    ComputerPlayer& operator=(const ComputerPlayer&) = delete;

    void useBook(bool bookOn) override { bookEnabled = bookOn; }
    // The last getCommand answered from the book (no search ran). Written
    // on the thread that asks, read by the one that shows the move.
    bool lastMoveFromBook() const { return fromBook.load(); }
    // A Polyglot book file and its name; no book: the built-in book.
    struct BookFile {
        std::shared_ptr<const PolyglotBook> book;
        std::string path;
    };
    // Opens the book file at path into f (an empty path: the built-in
    // book) and says what happened in message, a sentence for the user:
    // "Book file F: N entries", "Using the built-in book", or why the file
    // cannot be used; then the result is false and f stays as it was.
    static bool openBookFile(const std::string& path, BookFile& f, std::string& message);
    // Plays book moves from the book file (when bookEnabled). Only
    // between searches.
    void useBookFile(const BookFile& f) { bookFile = f; }
    const BookFile& currentBookFile() const { return bookFile; }
    // openBookFile on the book in use; returns the message.
    std::string setBookFile(const std::string& path);
    // The thinking time of this and every later search; a running search
    // adopts it at once.
    void timeLimit(int millis) override;
    bool isHumanPlayer() const override { return false; }
    // drawOffer is ignored: the computer never accepts a draw.
    std::string getCommand(Position pos, bool drawOffer, const std::vector<Position>& history) override;

    // A running getCommand search ends at its next check and answers with
    // its best move so far; a search started later ends at once after its
    // first iteration, until clearStop().
    void requestStop() { signal.requestStop(); }
    void clearStop() { signal.reset(maxTimeMillis.load(), maxDepth); }

    // Threads for later searches (clamped to 1..ThreadPool::MAX_THREADS);
    // only between searches.
    void setThreads(int n) { pool.setThreads(n); }
    int threads() const { return pool.threads(); }
    // The Elo getCommand plays at (clamped to the Strength scale), 0 for full
    // strength; only between searches. Test suites always search at full
    // strength.
    void setStrength(int elo) { options.strength = elo > 0 ? Strength(elo) : Strength(); }
    int strength() const { return options.strength.getElo(); }
    // The network later searches evaluate with; null: the hand-written
    // evaluation. Only between searches.
    void setNetwork(std::shared_ptr<const Network> net) { options.network = std::move(net); }
    bool neural() const { return options.network != nullptr; }
    // The tree search of later searches (a limited strength always plays
    // the classic one); only between searches.
    void setSearchMode(SearchMode mode) { options.mode = mode; }
    SearchMode searchMode() const { return options.mode; }

    // Receives the progress of the searches run by getCommand (none: when
    // verbose, the console's search table). Set it before getCommand starts.
    void setListener(Search::Listener* l) { listener = l; }

    // The best move for pos within maxTimeMillis (no depth limit, no book, no
    // progress output; a negative time counts as 0) and its principal
    // variation as text, starting with the move itself.
    struct SearchResult {
        Move move;
        std::string pv;
    };
    SearchResult searchPosition(Position pos, int maxTimeMillis);

    std::atomic<int> maxTimeMillis{10000};
    Search::Listener* listener = nullptr;
    int maxDepth = 100;
    bool verbose = true; // before book: the book's first load prints when verbose
    TranspositionTable tt;
    Book book;
    bool bookEnabled = true;
    BookFile bookFile; // no book: the built-in one above

private:
    std::atomic<bool> fromBook{false};
    StopSignal signal;
    ThreadPool pool;
    ThreadPool::Options options;
    ConsoleSearchListener searchTable{tt};
};

} // namespace chess
