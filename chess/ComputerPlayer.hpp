// ComputerPlayer: the Player that computes its moves.
//
// Asked for a command it answers with a book move when the book has one,
// otherwise with the move of an iterative-deepening search under its time
// and depth limits, turned into the text Game understands: the move, or a
// draw claim ("draw 50", "draw rep", or either followed by the move) when the
// search sees no advantage and the rules allow one. All searches share one
// transposition table that lives as long as the player.
//
// timeLimit may be called from another thread while getCommand searches: the
// running search (currentSearch, guarded by searchMutex) adopts the new
// limit, including one given while the search is still starting up.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "Book.hpp"
#include "Move.hpp"
#include "Player.hpp"
#include "Position.hpp"
#include "Search.hpp"
#include "TranspositionTable.hpp"
#include "TwoReturnValues.hpp"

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
    void timeLimit(int millis) override;
    bool isHumanPlayer() const override { return false; }
    // drawOffer is ignored: the computer never accepts a draw.
    std::string getCommand(Position pos, bool drawOffer, const std::vector<Position>& history) override;

    // Receives the progress of the searches run by getCommand (none: no
    // reports). Set it before getCommand starts.
    void setListener(Search::Listener* l) { listener = l; }

    // Search threads and playing strength (Elo, 0 for full strength) for the
    // searches getCommand starts. Atomic, so a front end may set them from
    // its own thread while a search runs.
    void setThreads(int n) { nThreads.store(n); }
    int threads() const { return nThreads.load(); }
    void setStrength(int elo) { strengthElo.store(elo); }
    int strength() const { return strengthElo.load(); }

    // The best move for pos within maxTimeMillis (no depth limit, no book, no
    // progress output; a negative time counts as 0) and its principal
    // variation as text, starting with the move itself.
    TwoReturnValues<Move, std::string> searchPosition(Position pos, int maxTimeMillis);

    std::atomic<int> maxTimeMillis{10000};
    Search::Listener* listener = nullptr;
    int maxDepth = 100;
    bool verbose = true; // before book: the book's first load prints when verbose
    TranspositionTable tt;
    Book book;
    bool bookEnabled = true;

private:
    // Forwards progress to `listener` and re-applies a time limit that was
    // changed while the search was starting (the first depth report comes
    // after the search has taken its initial limit).
    class LimitListener : public Search::Listener {
    public:
        LimitListener(ComputerPlayer& owner, Search& search, int startLimit)
            : owner(owner), search(search), startLimit(startLimit) {}
        void notifyDepth(int depth) override;
        void notifyCurrMove(const Move& m, int moveNr) override;
        void notifyPV(int depth, int score, int time, int64_t nodes, int nps, bool isMate, bool upperBound,
                      bool lowerBound, const std::vector<Move>& pv) override;
        void notifyStats(int64_t nodes, int nps, int time) override;

    private:
        ComputerPlayer& owner;
        Search& search;
        int startLimit;
        bool checked = false;
    };

    std::mutex searchMutex;
    Search* currentSearch = nullptr;
    std::atomic<int> nThreads{1};
    std::atomic<int> strengthElo{0};
};

} // namespace chess
