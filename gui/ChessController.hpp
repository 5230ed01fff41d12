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
// The game record is a chess::GameTree, the one place where the moves, the
// notes, the tags and the result of the record are kept. Its cursor is the
// position the board shows; moving it (stepping, a click on a move) never
// changes the tree. The chess::Game beside it is what plays: the rules, the
// game's states, the draws, the computer's positions. It holds the game's
// line: the moves from the root to the live node (`live`, where the game
// stands) and those taken back that can be replayed; every node of that
// line is a node of the tree.
//
// Where a move goes: in a game being played (not analysed, going on, not
// read from a record) a move at the live node is the game's, and its line
// becomes the tree's main line (the line it leaves stays as a variation); a
// move made while an earlier position is shown asks the view whether to
// start a variation there (the game is then analysed) or to take back to
// there. In an analysis, a game read or a finished game a move is made at
// the cursor: it follows the child with the same move or adds a new line
// there; only at the live node of a game going on does it move the game on.
// Nothing is ever cut off. The edits of the notation (promote, main line,
// delete, comments, glyphs) are steps of the tree's own edit history,
// undone and redone apart from the game's Undo and Redo of moves.
//
// Beyond the game it keeps what the window adds around it: who plays
// (Mode), the clocks of a game with a time control and the loss on time
// they can end it with, a result read from a record that the rules cannot
// derive (both an ExternalEnd, outside Game's states), and the computer's
// last thinking and score, kept after it has moved. A game read from a
// record is reviewed, not played: the person moves for both sides and the
// computer plays no move in it.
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
#include "chess/game/GameTree.hpp"
#include "chess/game/Pgn.hpp"
#include "chess/search/Search.hpp"
#include "chess/search/ThreadStarter.hpp"
#include "gui/Analyser.hpp"
#include "gui/BackgroundSearch.hpp"
#include "gui/GameClock.hpp"
#include "gui/GameView.hpp"

namespace gui {

class AnnotationRun;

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
    // A move made now on the board or typed goes into the tree at the
    // cursor, not into the game: the person looks away from the live node
    // while analysing or reviewing a game read, or the game is over.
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
    // Analysis line `number` (1 the best): at the game's live node of a game
    // that goes on, its first move is played; anywhere else (an earlier
    // position, a variation, the end of a finished game) its moves are added
    // at the cursor (following the lines there) and the cursor goes to its
    // first move, the game untouched.
    void playAnalysisLine(int number);
    // Moves 0..upToMove of analysis line `number`, one step of the tree's
    // history: at the game's live node of a game that goes on they are the
    // game's moves (with upToMove 0 as playAnalysisLine(number)); anywhere
    // else they are followed or added at the cursor and the cursor goes to
    // the last of them, the game untouched.
    void playAnalysisLine(int number, int upToMove);
    // The whole of analysis line `number` added at the cursor as a
    // variation (one step); the cursor stays.
    void addAnalysisLine(int number);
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

    // The game's line in the move table: viewPly is -1 for the live node,
    // else the ply of the game's line shown (for a cursor off the line, the
    // ply it branches off at).
    void showPly(int ply);
    void stepView(int delta);
    void viewFirst() { showPly(0); }
    void viewLive() { showPly(-1); }
    int viewPly() const;
    chess::Position positionAtPly(int ply) const;
    // Every move of the game's line (played and redoable) in standard
    // notation.
    std::vector<std::string> sanMoves() const;
    // The move leading to ply (>= 1) as the table numbers it, e.g.
    // "move 65. Rf6+" or "move 12… Nf6".
    std::string moveLabel(int ply) const;

    // Sets up a position; the error text for a bad FEN (game unchanged).
    std::string setPositionFromFen(const std::string& fen);
    // The record in PGN (every line of the tree), and reading one; the error
    // text, or empty when it was read.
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
    // A game read already (one of a file's): its tree with every comment,
    // glyph and variation, the game at the end of its main line.
    void loadRecord(const chess::Pgn::Record& record);
    // The game is one read from a record (and not a new one since): it is
    // reviewed, both sides moved by the person.
    bool fromRecord() const { return loaded; }
    // The record differs from what was last read or saved. A game started
    // here and never saved counts only once it has more than the game's own
    // moves: a variation, an edit of the notation; a plain game against the
    // computer has nothing to lose.
    bool hasUnsavedChanges() const;
    // The game as it is now is the one in its file.
    void markSaved();
    // Goes to variation `index` of the move leading to ply (the index-th
    // line beside it), at its first move.
    void enterVariation(int ply, int index);
    // Goes to the first line beside the move shown (false: there is none).
    bool followVariation();

    // --- The tree. The cursor is what the board shows.
    using NodeId = chess::GameTree::NodeId;
    const chess::GameTree& gameTree() const { return tree; }
    // Raised by every new record (a new game, a position set up, a game
    // read): work on a copy of the tree (an annotation) belongs to the
    // record of the number it started with.
    uint64_t recordNumber() const { return treeNumber; }
    NodeId liveNode() const { return live; }
    // Moves the cursor; false for no node of the tree.
    bool goToNode(NodeId id);
    // The edits of the notation, each one step of the edit history; false
    // when it changes nothing.
    bool promoteLine(NodeId id);
    bool makeMainLine(NodeId id);
    bool deleteLine(NodeId id);
    bool deleteFrom(NodeId id);
    bool setCommentBefore(NodeId id, const std::string& text);
    bool setCommentAfter(NodeId id, const std::string& text);
    // A glyph set, or removed when set again (GameTree::toggleNag).
    bool toggleNag(NodeId id, int nag);
    // The arrows and squares drawn on the position after id (the root: the
    // start position), written as [%cal] / [%csl] with it.
    bool setMarks(NodeId id, const std::vector<chess::GameTree::Mark>& arrows,
                  const std::vector<chess::GameTree::Mark>& squares);
    // A finished annotation (AnnotationRun::applyTo) written into the
    // record as one step; false when there was none to write.
    bool applyAnnotation(const AnnotationRun& run);
    // A game the computer plays a side of is going on: its searches would
    // share the machine, and its moves the record, with an annotation.
    bool computerPlaysOn() const;
    bool canUndoEdit() const { return tree.canUndo(); }
    bool canRedoEdit() const { return tree.canRedo(); }
    void undoEdit();
    void redoEdit();
    // Asks, for a move made while an earlier position of a game being
    // played is shown, whether to start a variation (true) or take back to
    // there (false); none cancels the move. By default the view asks.
    using VariationQuestion = std::function<std::optional<bool>()>;
    void setVariationQuestion(VariationQuestion q) { variationQuestion = std::move(q); }

    // A line looked at beside the game's line: from the game's position at
    // basePly, the moves from there down to the cursor and on along its
    // main continuation, `shown` of them played on the board.
    struct SideLine {
        int basePly = 0;
        std::vector<chess::Move> moves;
        int shown = 1;
        // The comment after each move.
        std::vector<std::string> comments;
    };
    // The cursor's line when it is off the game's line.
    std::optional<SideLine> sideLine() const;
    // The position on the board: the cursor's.
    chess::Position shownPosition() const { return tree.position(); }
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
    // Undo edit (forward false) or Redo edit: one step of the tree's history.
    void stepEdits(bool forward);
    // An edit of the lines at id. One that cuts (a deletion) can take the
    // game's own moves away: the searches stop first and start again on
    // what is left.
    bool editLines(NodeId id, bool (chess::GameTree::*edit)(chess::GameTree::NodeId), bool cuts);
    // An edit of a node's notes; edit() makes it and says whether it did.
    bool editNotes(NodeId id, const std::function<bool()>& edit);
    void computerMoveDone(const std::string& command);
    void playComputerMove(const std::string& command);
    void thinkingUpdate(const std::string& text, bool scored, int score, bool mate, uint64_t id);
    void hintDone(const std::string& command);
    void stopSearches();
    // Keeps the clocks in step after a change; moveMade: a move was just made.
    void syncClock(bool moveMade);
    void flagFell(bool white);
    void gameChanged();
    // A move into the tree at the cursor, the game untouched.
    void treeMove(const chess::Move& m);
    // A move of the game at the live node; false when the game refuses it.
    bool liveMove(const chess::Move& m);
    // The node of the game's line at ply (0: the root).
    NodeId lineNode(int ply) const;
    // The ply of id on the game's line, or -1 when it is off it.
    int plyOnLine(NodeId id) const;
    // Rebuilds the game's line after the tree changed under it: the live
    // node (moved up to the tree when its line was deleted) and its path.
    void treeChanged();
    // The game set to the path to node (and the main line beyond it).
    void setGameTo(NodeId node);
    // A new record from start, the game at its root.
    void startTree(const chess::Position& start, bool chess960);
    bool chess960Game() const { return tree.startPosition().chess960; }
    // The legal move of pos with these squares, the promotion piece asked;
    // none when there is none or the question was cancelled.
    std::optional<chess::Move> findMove(const chess::Position& pos, int from, int to);
    // The game's ply the position shown comes from (a side line's base).
    int shownPly() const;
    bool playing() const { return !analysisOn && !loaded && !isGameOver(); }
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
    chess::GameTree tree;
    uint64_t treeNumber = 0;
    NodeId live = chess::GameTree::ROOT;
    std::vector<NodeId> lineNodes; // the nodes of game->moveList
    bool loaded = false;           // read from a record: its tags are written back
    bool savedOnce = false;        // saved since it was started here
    bool editedAside = false;      // the tree has more than the game's own moves
    VariationQuestion variationQuestion;
    std::vector<std::pair<std::string, std::string>> tagEdits; // setTags, in order
    bool tagsChanged = false;                                  // setTags since the last read or save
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
