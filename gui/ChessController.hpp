// ChessController: the glue between the main window, its board and the game.
//
// Decides whose turn it is, turns board gestures into moves of the game
// (asking for the promotion piece), writes the status line and the move-list
// text, and runs the computer's search on a thread of its own. Everything
// that changes the game or a control happens on the Qt event thread; the
// computer thread gets copies of what it needs when it starts and posts its
// command (and the listener its thinking text) back with queued calls.
// Each search has a number; posts from a search that has been stopped carry
// an old number and are dropped, so a new game or an undo can never receive
// the move of an abandoned search.
#pragma once

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "chess/ComputerPlayer.hpp"
#include "chess/Game.hpp"
#include "chess/HumanPlayer.hpp"
#include "chess/Move.hpp"
#include "chess/Position.hpp"
#include "chess/Search.hpp"
#include "chess/ThreadStarter.hpp"

namespace gui {

class AppletGUI;

class ChessController : public QObject {
    Q_OBJECT

public:
    // Turns the search's progress reports into the thinking text. The
    // values are written on the computer thread during a search and reset
    // on the event thread before the next one starts.
    class SearchListener : public chess::Search::Listener {
    public:
        explicit SearchListener(ChessController& ctrl) : ctrl(ctrl) {}

        void notifyDepth(int depth) override;
        void notifyCurrMove(const chess::Move& m, int moveNr) override;
        void notifyPV(int depth, int score, int time, int64_t nodes, int nps, bool isMate, bool upperBound,
                      bool lowerBound, const std::vector<chess::Move>& pv) override;
        void notifyStats(int64_t nodes, int nps, int time) override;

        // Builds the thinking text and posts it to the event thread.
        void setSearchInfo();
        // The thinking text of the current values, decimals in the user's
        // locale.
        std::string searchInfo() const;
        // Start values for a search of root from the search numbered id.
        void reset(const chess::Position& root, uint64_t id);

        int currDepth = 0;
        int currMoveNr = 0;
        std::string currMove;
        int64_t currNodes = 0;
        int currNps = 0;
        int currTime = 0;
        int pvDepth = 0;
        int pvScore = 0;
        bool pvIsMate = false;
        bool pvUpperBound = false;
        bool pvLowerBound = false;
        std::string pvStr;

    private:
        ChessController& ctrl;
        chess::Position rootPos; // the searched position; notation is made on copies
        uint64_t searchId = 0;
    };

    // Chooses a promotion piece: 0 queen, 1 rook, 2 bishop, 3 knight; any
    // other answer (a closed dialog) means a queen.
    using PromotionChooser = std::function<int()>;

    explicit ChessController(AppletGUI& gui);
    ~ChessController() override;

    // Creates the players and the game, shows it, and lets the computer
    // move when it is its turn. Called once the window's controls exist.
    void initGame();

    bool humansTurn() const;
    void humanMove(const chess::Move& m);
    bool doMove(int from, int to);
    void updateGUI();
    void setMoveList();
    void startComputerThinking();
    void stopComputerThinking();
    bool computerThinking() const { return computerThread.joinable(); }

    // The window's actions; each stops the computer before it changes the
    // game and starts it afterwards when it is then its turn.
    void newGame();
    void undoMove();
    void redoMove();
    void setHumanWhite(bool white);
    bool isHumanWhite() const { return humanIsWhite; }

    std::string fenText() const;
    std::string moveListText() const;

    void setPromotionChooser(PromotionChooser chooser) { promotionChooser = std::move(chooser); }
    // How the computer's thread is started; when the system refuses one, the
    // computer thinks on the event thread instead.
    void setThreadStarter(chess::ThreadStarter starter) { threadStarter = std::move(starter); }
    // The dialog shown over the window by default.
    int askPromotionPiece();

    chess::Game& getGame() { return *game; }
    chess::ComputerPlayer& getComputerPlayer() { return *computerPlayer; }
    SearchListener& getListener() { return listener; }
    const std::string& getThinkingPV() const { return thinkingPV; }

private:
    void computerMoveDone(const std::string& command, uint64_t id);
    void thinkingUpdate(const std::string& text, uint64_t id);
    void joinComputerThread();

    AppletGUI& gui;
    std::shared_ptr<chess::HumanPlayer> humanPlayer;
    std::shared_ptr<chess::ComputerPlayer> computerPlayer;
    std::unique_ptr<chess::Game> game;
    SearchListener listener;
    bool humanIsWhite = true;
    std::thread computerThread;
    chess::ThreadStarter threadStarter;
    std::string thinkingPV;
    PromotionChooser promotionChooser;

    // Number of the current search; only the event thread reads and writes it.
    uint64_t searchId = 0;
    // Serialises stopping; the computer thread reports its end under it.
    std::mutex mutex;
    std::condition_variable finished;
    bool computerDone = false;
};

} // namespace gui
