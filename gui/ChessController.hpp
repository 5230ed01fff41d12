// ChessController: the glue between the main window, its board and the game.
//
// Decides whose turn it is, turns board gestures into moves of the game
// (asking for the promotion piece), writes the status line, the move table
// and the thinking text, and runs the computer's search on a thread of its
// own. It tells the window what to show through a GameView, so it can be
// driven without widgets. Everything that changes the game or the view
// happens on the Qt event thread; the computer's search runs as a
// BackgroundSearch with copies of what it needs and posts its command (and
// the listener its thinking text) back. A stopped search's posts are
// dropped by their number, so a new game or an undo can never receive the
// move of an abandoned search. A hint for the person is a second search of
// the same kind (hintPlayer), stopped by every change of the game. Strength
// and threads reach a player only between its searches.
//
// Beyond the game itself it keeps what the window adds around it: who plays
// (Mode), the clocks of a game with a time control and the loss on time they
// can end it with, a result read from a game record that the rules cannot
// derive (both are an ExternalEnd, outside Game's states), the ply being
// looked at in the move table (viewPly, -1 for the game's own position), a
// side line looked at beside the game (a variation of the record or an
// engine line, never part of the game), the text the game had when it was
// last read or saved, and the computer's last thinking and score, kept
// after it has moved.
//
// Looking never edits the game: stepping, a side line, an engine line
// clicked away from the game's live end and a variation chosen from the
// notes all leave the moves, the notes and the result as they were. A game
// read from a record is reviewed, not played: the person moves for both
// sides and the computer plays no move in it.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "chess/board/Move.hpp"
#include "chess/board/Position.hpp"
#include "chess/console/HumanPlayer.hpp"
#include "chess/game/ComputerPlayer.hpp"
#include "chess/game/Game.hpp"
#include "chess/game/Pgn.hpp"
#include "chess/search/Search.hpp"
#include "chess/search/ThreadStarter.hpp"
#include "gui/Analyser.hpp"
#include "gui/BackgroundSearch.hpp"
#include "gui/GameClock.hpp"
#include "gui/GameView.hpp"

namespace gui {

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

    enum class Mode { HumanComputer, HumanHuman, ComputerComputer };

    // How the next new game is played.
    struct Setup {
        Mode mode = Mode::HumanComputer;
        bool humanWhite = true; // with Mode::HumanComputer
        bool clock = false;     // false: the thinking-time slider per move
        int baseSeconds = 300;
        int incrementSeconds = 3;
        bool chess960 = false; // start from a random Chess960 position
        // With Mode::ComputerComputer, each side's level, an Elo of the
        // strength list (StrengthList), which also names its engine; 0:
        // full strength on the window's engine; -1: the strength and engine
        // set in the window.
        int whiteElo = -1;
        int blackElo = -1;
    };

    // An end of the game that Game's states do not hold.
    struct ExternalEnd {
        std::string result;    // "1-0", "0-1", "1/2-1/2"
        std::string stateText; // for the status line, in the style of Game's texts
        std::string reason;    // for the game-over message
        bool onTime = false;   // a flag fell (else: a loaded game's result)
    };

    // Chooses a promotion piece: 0 queen, 1 rook, 2 bishop, 3 knight; any
    // other number means a queen; no answer cancels the move.
    using PromotionChooser = std::function<std::optional<int>()>;

    explicit ChessController(GameView& gui);
    ~ChessController() override;

    // Creates the players and the game, shows it, and lets the computer
    // move when it is its turn. Called once the window's controls exist.
    void initGame();

    bool humansTurn() const;
    // A move made now on the board or typed goes into a side line, not the
    // game: the person looks away from the live end (an earlier position or
    // a side line) while analysing or reviewing a game read, or the game is
    // over.
    bool movesGoAside() const;
    void humanMove(const chess::Move& m);
    bool doMove(int from, int to);
    void updateGUI();
    void setMoveList();
    void startComputerThinking();
    void stopComputerThinking();
    // A search was started and its move has not been played or dropped yet
    // (on its thread, or already computed on the event thread and posted).
    bool computerThinking() const { return computerSearch.pending() || pacing; }
    uint64_t searchNumber() const { return computerSearch.number(); }

    // The window's actions; each stops the computer before it changes the
    // game and starts it afterwards when it is then its turn.
    void newGame();
    void newGame(const Setup& setup);
    void undoMove();
    void redoMove();
    void setHumanWhite(bool white);
    bool isHumanWhite() const { return humanIsWhite; }
    const Setup& setup() const { return currentSetup; }
    Mode mode() const { return currentSetup.mode; }

    // Computer against computer stops and goes on; paused, neither side
    // searches. A new game is never paused.
    void setPaused(bool pause);
    bool isPaused() const { return paused && currentSetup.mode == Mode::ComputerComputer; }

    // Analysis: the engine analyses the position shown without end, with
    // `lines` lines, and restarts whenever that position changes; the person
    // moves for both sides meanwhile and the computer plays no move.
    void setAnalysis(bool on);
    bool analysing() const { return analysisOn; }
    void setAnalysisLines(int lines);
    int analysisLines() const { return analysisLineCount; }
    // Analysis line `number` (1 the best): at the game's live end of a game
    // that goes on, its first move is played; anywhere else (an earlier
    // position, a side line, the end of a finished game) it is looked at as
    // a side line from the position shown, the game untouched.
    void playAnalysisLine(int number);
    const Analyser& getAnalyser() const { return analyser; }

    // The game's "resign" and "draw ..." commands, for the person to move.
    // The person to move resigns; against the computer also while it thinks.
    void resign();
    // A move typed by the person: standard notation ("Nf3", "exd5", "O-O",
    // "e8=Q") or coordinates ("g1f3", "e7e8q"); the error text, or empty
    // when it was played.
    std::string typedMove(const std::string& text);
    void offerDraw();
    void claimDraw();
    void acceptDraw();
    bool canUndo() const;
    bool canRedo() const;
    bool canResign() const;
    bool canOfferDraw() const;
    bool canClaimDraw() const;
    bool canAcceptDraw() const;
    // "rep" or "50" when the side to move may claim a draw now, else empty.
    std::string claimableDraw() const;

    // The end of the game: Game's state or an ExternalEnd.
    bool isGameOver() const;
    // "1-0", "0-1", "1/2-1/2", or empty while the game goes on.
    std::string resultText() const;
    // The game-over message: reason, what it means for the person, result,
    // e.g. "Checkmate — you lost, 0-1"; empty while the game goes on.
    std::string gameOverText() const;
    const std::optional<ExternalEnd>& externalEnd() const { return extEnd; }
    // The status line text: whose move, or the text of the game's end.
    std::string statusText() const;
    // What the status line adds after it: check, the computer thinking, a
    // hint, a draw offer, an earlier position shown.
    std::string statusExtras() const;

    // A hint for the person to move, searched like the computer's move.
    void requestHint();
    void stopHint();
    bool hintRunning() const { return hintSearch.pending(); }
    const std::optional<chess::Move>& hintMove() const { return hint; }

    // The move table's positions: viewPly is -1 for the game's position.
    void showPly(int ply);
    void stepView(int delta);
    void viewFirst() { showPly(0); }
    void viewLive() { showPly(-1); }
    int viewPly() const { return viewedPly; }
    chess::Position positionAtPly(int ply) const;
    // Every move of the game (played and redoable) in standard notation.
    std::vector<std::string> sanMoves() const;
    // The move leading to ply (>= 1) as the table numbers it, e.g.
    // "move 65. Rf6+" or "move 12… Nf6".
    std::string moveLabel(int ply) const;

    // Sets up a position; the error text for a bad FEN (game unchanged).
    std::string setPositionFromFen(const std::string& fen);
    // The game in PGN, and reading one (its main line); the error text, or
    // empty when it was read.
    std::string pgnText() const;
    // The tags the game is written with (without Result, SetUp and FEN,
    // which come from the game itself): a record's own, or those of a game
    // played here, with the person's edits over them.
    std::vector<std::pair<std::string, std::string>> tags() const;
    // The person's edits of the header: each tag set, or left out when its
    // value is empty; Result, SetUp and FEN are the game's and stay. The
    // game then has unsaved changes. A new game starts without edits.
    void setTags(const std::vector<std::pair<std::string, std::string>>& edited);
    std::string loadPgn(const std::string& text);
    // A game read already (one of a file's); its comments, glyphs and
    // variations are kept and follow the game as it is played on.
    void loadRecord(const chess::Pgn::Record& record);
    // The game is one read from a record (and not a new one since): it is
    // reviewed, both sides moved by the person.
    bool fromRecord() const { return recordTags.has_value(); }
    // The game differs from the text it had when it was last read from or
    // saved to a file (a game never read or saved has nothing to lose).
    bool hasUnsavedChanges() const;
    // The game as it is now is the one in its file.
    void markSaved();
    // What was annotated at a ply (0: before the first move).
    MoveNotes notesAt(int ply) const;
    // Shows variation `index` of the move leading to ply as a side line,
    // at its first move; the game and its notes stay as they are.
    void enterVariation(int ply, int index);

    // A line looked at beside the game: from the game's position at
    // basePly, `shown` of its moves played on the board (1..moves.size()).
    struct SideLine {
        int basePly = 0;
        std::vector<chess::Move> moves;
        int shown = 1;
        // The record's comment after each move, for a variation of it (as
        // many as moves, or none for a line of the engine or the person).
        std::vector<std::string> comments;
    };
    void showSideLine(int basePly, std::vector<chess::Move> moves, int shown, std::vector<std::string> comments = {});
    const std::optional<SideLine>& sideLine() const { return side; }
    // The position on the board: the side line's, the ply looked at, or
    // the game's own.
    chess::Position shownPosition() const;
    // The side line as text from its base, e.g. "3… Nf6 4. d3".
    std::string sideLineText() const;
    // "!", "?!", ... for the glyphs that have a symbol.
    static std::string glyphText(const std::vector<int>& nags);

    // Time control.
    GameClock& clock() { return gameClock; }
    bool clockOn() const { return currentSetup.clock; }
    // Ends the game when the running clock has passed zero; the window's
    // timer calls it, and tests with their own clock source.
    void checkClock();
    // The computer's thinking time for its next move, milliseconds.
    int computerTimeLimit() const;

    // Engine settings, passed to the computer player(s).
    void setStrength(int elo);
    void setThreads(int n);
    int strength() const { return strengthElo; }
    // The Elo the computer plays a side at (0: full strength) and the
    // engine it plays it with.
    int strengthFor(bool white) const;
    chess::SearchMode engineFor(bool white) const;
    int threads() const { return threadCount; }
    // The computer's Polyglot book file (empty: the built-in book), from
    // its next search. False, with the reason in message, when the file
    // cannot be used: the book in use stays.
    bool setBookFile(const std::string& path, std::string& message);
    const std::string& bookFileName() const { return bookFile.path; }
    // The engine the computer and the hints search with (the strong one
    // plays at full strength only, with the neural evaluation).
    void setSearchMode(chess::SearchMode m);
    // The evaluation the engine of mode m uses: the built-in network for
    // the strong engine, null (the hand-written evaluation) otherwise.
    static std::shared_ptr<const chess::Network> networkFor(chess::SearchMode m);
    chess::SearchMode searchMode() const { return engineSearch; }

    std::string fenText() const;
    std::string moveListText() const;

    void setPromotionChooser(PromotionChooser chooser) { promotionChooser = std::move(chooser); }
    // How the search threads (the computer's and the hint's) are started;
    // when the system refuses one, the search runs on the event thread.
    void setThreadStarter(const chess::ThreadStarter& starter) {
        computerSearch.setThreadStarter(starter);
        hintSearch.setThreadStarter(starter);
    }
    // The picture chooser shown next to the promotion square by default.
    std::optional<int> askPromotionPiece();

    chess::Game& getGame() { return *game; }
    chess::ComputerPlayer& getComputerPlayer() { return *computerPlayer; }
    chess::ComputerPlayer& getHintPlayer() { return *hintPlayer; }
    SearchListener& getListener() { return listener; }
    const std::string& getThinkingPV() const { return thinkingPV; }
    // The thinking text of the computer's last completed move.
    const std::string& getLastThinking() const { return lastThinking; }
    // Its score and line, e.g. "+0.35 e5 Nf3 Nc6" (empty before a move).
    std::string lastScoreLine() const;

private:
    void computerMoveDone(const std::string& command);
    void playComputerMove(const std::string& command);
    void thinkingUpdate(const std::string& text, bool scored, int score, bool mate, uint64_t id);
    void hintDone(const std::string& command);
    void stopSearches();
    // Keeps the clocks in step after a change; moveMade: a move was just made.
    void syncClock(bool moveMade);
    void flagFell(bool white);
    void gameChanged();
    void syncNotes();
    // A board move where the game is only looked at: into the side line.
    bool sideLineMove(int from, int to);
    // The legal move of pos with these squares, the promotion piece asked;
    // none when there is none or the question was cancelled.
    std::optional<chess::Move> findMove(const chess::Position& pos, int from, int to);
    // The game's ply the position shown comes from (a side line's base).
    int shownPly() const;
    // The position shown, with the positions before it (oldest first) in
    // history when given.
    chess::Position walkToShown(std::vector<chess::Position>* history) const;
    void updateAnalysis();
    void analysisChanged();
    std::vector<std::optional<int>> knownScores() const;
    std::vector<std::pair<std::string, std::string>>
    withTagEdits(std::vector<std::pair<std::string, std::string>> tags) const;
    bool sideIsHuman(bool white) const;

    GameView& gui;
    std::shared_ptr<chess::HumanPlayer> humanPlayer;
    std::shared_ptr<chess::ComputerPlayer> computerPlayer;
    chess::ComputerPlayer::BookFile bookFile; // the computer's, from its next search
    std::shared_ptr<chess::ComputerPlayer> hintPlayer;
    std::unique_ptr<chess::Game> game;
    SearchListener listener;
    bool humanIsWhite = true;
    std::string thinkingPV;
    PromotionChooser promotionChooser;
    int promotionSquare = -1; // the target while the chooser is asked

    Setup currentSetup;
    std::optional<ExternalEnd> extEnd;
    bool endShown = false;
    // The tags of the record the game was read from, written back when it
    // is saved; none for a game started here.
    std::optional<std::vector<std::pair<std::string, std::string>>> recordTags;
    std::vector<std::pair<std::string, std::string>> tagEdits; // setTags, in order
    // Its comment before the moves and its annotated line, kept in step
    // with the game's moves (empty for a game started here).
    struct Notes {
        std::string comment;
        std::vector<chess::Pgn::Node> line;
    } notes;
    int viewedPly = -1;
    std::optional<SideLine> side;
    std::optional<std::string> savedText; // pgnText() when last read or saved
    GameClock gameClock;
    QTimer clockTimer;
    int strengthElo = 0;
    int threadCount = 1;
    chess::SearchMode engineSearch = chess::SearchMode::CLASSIC;

    std::string lastThinking;
    std::string lastPV;
    bool rootWhite = true; // the side the current search moves for
    uint64_t rootKey = 0;  // and the position it searches
    int lastScore = 0;     // from the searching side, as reported
    bool lastScoreMate = false;

    BackgroundSearch computerSearch;
    bool paused = false;
    int searchLimitMs = 0;     // the computer's time for its current search
    QElapsedTimer searchClock; // since that search started
    bool pacing = false;       // its move waits for the thinking time to pass
    uint64_t paceNumber = 0;   // raised when such a move is dropped

    BackgroundSearch hintSearch;

    Analyser analyser;
    bool analysisOn = false;
    int analysisLineCount = 3;
    uint64_t analysedKey = 0;                                      // the position the analysis runs on
    int analysedLines = 0;                                         // with that many lines
    chess::SearchMode analysedSearch = chess::SearchMode::CLASSIC; // and that engine
    std::map<uint64_t, int> scoreOf;                               // White's score by position, as searched
    std::optional<chess::Move> hint;
    uint64_t hintKey = 0; // the position the hint belongs to
};

} // namespace gui
