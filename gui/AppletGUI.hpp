// AppletGUI: the main window of the graphical front end.
//
// In the middle the board area: the game's header (players, ratings, event,
// date; GameHeaderBar) over the board in a panel with a 1-pixel black border
// whose inside is 500 x 500 pixels at the natural size (62-pixel squares),
// kept square so the border hugs the board, the evaluation bar beside it and
// the game-over banner over it. Around it panes (dock widgets of a
// QMainWindow held inside the window) that the person moves, resizes and
// hides from the View menu:
//   - Notation: the move table and the record with its variations and comments;
//   - Engine lines: show thinking, Analyse and its number of lines, the
//     thinking text or the analysis in its place, the computer's last score
//     and line;
//   - Score graph (ScoreGraph), a click goes to the move;
//   - Game: the status line (whose move or the game's end, then what it
//     adds: check, the computer thinking, a hint, ...), the clocks of a
//     timed game, new game, the person's colour, flip board, the
//     thinking-time slider with its value and the threads, the strength list
//     (StrengthList) with the Engine menu in step, the move field, undo /
//     redo / hint, resign and the draw buttons, and copying the position
//     (FEN), the moves or the game (PGN).
// First the notation stands right of the board as tall as it, the game's
// controls beside it over the graph, and the engine lines under them all;
// Reset layout puts them back so. A menu bar has every action, with the
// shortcuts.
//
// The window owns the controller, forwards the board's mouse events to it
// while it is the person's turn, and remembers its settings (thinking time,
// show thinking, board orientation, strength, threads, analysis lines,
// animation, sound, geometry, the panes' places, sizes and visibility, the
// recent files) with QSettings. Every dialog is opened without blocking
// (open() or show(), never exec()), so tests reach it through the
// accessors. Event thread only.
//
// Files and text come in the same ways as through Open: the recent files,
// a paste (Ctrl+V: a FEN sets up the position, other text is read as PGN)
// and a file or text dropped on the window; each asks first when the game
// has unsaved changes. The board's picture goes to the clipboard or a PNG
// or SVG file (BoardImage).
//
// The arrows and squares drawn on the board belong to the node shown: the
// controller keeps them in the record (the root's for the start position),
// each drawing one step of its edit history, so that they are saved as
// [%cal] / [%csl] and come back whenever that node is shown. The clock
// labels show the [%clk] times of a game read at the position shown, unless
// a game on the clock is played.
//
// The engine lines (AnalysisLinesView): a click on a move plays its line up
// to it, the add link adds the whole line as a variation. Game > Annotate
// runs an AnnotationRun on a copy of the record with its progress window;
// the analysis is switched off for it and cannot be switched on while it
// runs, and a game the computer plays is not annotated until it is over.
// The annotation is written into the record as one step when it finishes,
// if the record is still the one it started on, and its summary is shown
// in a message that does not block.
#pragma once

#include <QWidget>

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "chess/game/GameTree.hpp"
#include "chess/game/Pgn.hpp"
#include "chess/search/SearchMode.hpp"
#include "gui/BoardMarks.hpp"
#include "gui/ElidedLabel.hpp"
#include "gui/GameView.hpp"
#include "gui/RecentFiles.hpp"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDockWidget;
class QFileDialog;
class QInputDialog;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QMenuBar;
class QMimeData;
class QMessageBox;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTextEdit;

namespace gui {

class AnalysisLinesView;
class AnnotateDialog;
class AnnotationProgress;
class AnnotationRun;
class BoardArea;
class ChessBoardPainter;
class ChessController;
class EvalBar;
class GameHeaderBar;
class HeaderDialog;
class GameListDialog;
class PositionEditor;
class ScoreGraph;
class StrengthList;
class MoveTable;
class CommentDialog;
class NotationView;
class NewGameDialog;
class PromotionPopup;

class AppletGUI : public QWidget, public GameView {
    Q_OBJECT

public:
    explicit AppletGUI(QWidget* parent = nullptr);
    ~AppletGUI() override;

    // Builds the window and starts the game; reports a failure on the error
    // output and returns false.
    bool init();
    void initComponents();

    // What the controller tells the window (GameView).
    void showStatus(const std::string& status, const std::string& extras) override;
    void showMoves(const std::vector<std::string>& san, int firstNumber, bool blackFirst, int played,
                   int shown) override;
    void showThinkingText(const std::string& text) override;
    void showTree(const chess::GameTree& tree) override;
    void showAnalysis(bool on, const std::vector<AnalysisLine>& lines) override;
    void showScores(const std::vector<std::optional<int>>& whiteScores, int shownPly) override;
    void showComputerLine(const std::string& line) override;
    void showPosition(const chess::Position& pos, const std::optional<chess::Move>& lastMove,
                      const std::optional<chess::Move>& hint) override;
    void setSelection(int square) override;
    void moveMade(const chess::Move& move, bool computer) override;
    void showEvaluation(int whiteScore, bool mate) override;
    void clearEvaluation() override;
    void showGameOver(const std::string& text, bool withMessage) override;
    void hideGameOver() override;
    void updateActions() override;
    void updateClocks() override;
    void setColourButtons(bool humanWhite) override;
    bool thinkingShown() const override;
    int thinkingTimeSeconds() const override;
    std::optional<int> choosePromotion(int square, bool white) override;
    std::optional<bool> askVariationOrTakeBack() override;
    bool soundEnabled() const;

    // The dialogs, opened without blocking.
    void openNewGameDialog();
    // Asks before the person resigns.
    void askResign();
    QMessageBox* resignQuestion() const { return resignBox; }
    QLineEdit* moveField() const { return moveEntry; }
    void openPasteFenDialog();
    void openPositionEditor();
    PositionEditor* positionEditor() const { return editor; }
    // Open asks first when the game has unsaved changes, as New and Quit do.
    void openLoadPgnDialog();
    void openSavePgnDialog();
    // Runs then at once when the game has no unsaved changes; otherwise
    // asks (Save, Discard, Cancel) without blocking and runs it after the
    // game was saved or the changes discarded.
    void unlessUnsaved(const std::function<void()>& then);
    QMessageBox* unsavedQuestion() const { return unsavedBox; }
    // The computer's opening book: a Polyglot file chosen in a file dialog
    // (remembered in the settings), or the built-in book for an empty path.
    // useBookFile returns the reason a file cannot be used, or empty.
    void openBookFileDialog();
    QString useBookFile(const QString& path);
    // Saving and loading a file; the error text, or empty.
    QString savePgnTo(const QString& path);
    QString loadPgnFrom(const QString& path);
    // The file's game to play through (an index into its games read).
    void loadGameOfFile(int index);
    GameListDialog* gameListDialog() const { return gameList; }
    // The header of the game (players, event, ...), edited in a dialog
    // and given to the controller on OK.
    void openHeaderDialog();
    HeaderDialog* headerDialog() const { return headerDlg; }
    GameHeaderBar* headerBar() const { return header; }

    // The panes around the board, each shown or hidden from the View menu;
    // resetLayout puts them back in their first places and sizes.
    QMainWindow* paneHost() const { return panes; }
    QDockWidget* notationPaneDock() const { return notationPane; }
    QDockWidget* linesPaneDock() const { return linesPane; }
    QDockWidget* graphPaneDock() const { return graphPane; }
    QDockWidget* controlsPaneDock() const { return controlsPane; }
    void resetLayout();
    // The list of the file read last again, its game being looked at chosen.
    void openGameList();

    // A file as Open reads it: ".pgn" as PGN, any other by what it holds
    // (a FEN or EPD line, else PGN); the error text, or empty. openFile
    // asks first about unsaved changes and shows the error.
    QString openPath(const QString& path);
    void openFile(const QString& path);
    RecentFiles& recentFiles() { return recent; }
    QMenu* recentFilesMenu() const { return recentMenu; }
    // A text as a paste reads it (GameText); the error text, or empty.
    // pasteFromClipboard asks first about unsaved changes and shows the error.
    QString pasteText(const QString& text);
    void pasteFromClipboard();
    // What a drop on the window would open (files: the first .pgn, .fen,
    // .epd or .txt one; else text), and the drop itself.
    bool canDrop(const QMimeData* data) const;
    void dropData(const QMimeData* data);
    // The board's picture; the error text, or empty.
    QString saveBoardImage(const QString& path);
    void openSaveImageDialog();
    void copyBoardImage();
    // The marks the board shows for the position shown.
    BoardMarks marksShown() const;

    void saveSettings() const;

    ChessBoardPainter* board() const { return cbp; }
    BoardArea* boardArea() const { return area; }
    EvalBar* evalBar() const;
    ElidedLabel* statusLine() const { return status; }
    ElidedLabel* statusExtrasLabel() const { return statusExtras; }
    MoveTable* moveTable() const { return moves; }
    QTextEdit* thinkingArea() const { return thinking; }
    NotationView* notationView() const { return notationText; }
    // The comment being edited (null when none); open() does not block.
    CommentDialog* commentDialog() const { return commentBox; }
    // The comment before or after a move (the root: the game's comment), in
    // a dialog opened without blocking.
    void openCommentDialog(chess::GameTree::NodeId id, bool before);
    AnalysisLinesView* analysisArea() const { return analysisView; }
    // Game > Annotate: its dialog (null until first opened), the run and its
    // progress window (null until the first run), the last run's summary.
    void openAnnotateDialog();
    AnnotateDialog* annotateDialog() const { return annotateDlg; }
    AnnotationRun* annotationRun() const { return annotation; }
    AnnotationProgress* annotationProgress() const { return annotationWindow; }
    QMessageBox* annotationMessage() const { return annotationBox; }
    QPushButton* analyseButton() const { return analyseBtn; }
    QSpinBox* analysisLinesBox() const { return analysisLines; }
    ScoreGraph* scoreGraph() const { return graph; }
    QLabel* lastThinkingLabel() const { return lastLine; }
    QCheckBox* showThinkingBox() const { return showThinking; }
    QCheckBox* flipBoardBox() const { return flipBoard; }
    QSlider* thinkingTimeSlider() const { return timeSlider; }
    QLabel* thinkingTimeLabel() const { return timeLabel; }
    QComboBox* strengthBox() const { return strength; }
    // The levels the strength box and the new-game dialog show.
    StrengthList* strengthList() const { return levels; }
    QSpinBox* threadsBox() const { return threads; }
    QRadioButton* whiteButton() const { return playWhite; }
    QRadioButton* blackButton() const { return playBlack; }
    QPushButton* newGameButton() const { return newGame; }
    QPushButton* newGameSettingsButton() const { return newGameMore; }
    QPushButton* undoButton() const { return undo; }
    QPushButton* redoButton() const { return redo; }
    QPushButton* hintButton() const { return hintBtn; }
    QPushButton* resignButton() const { return resignBtn; }
    QPushButton* pauseButton() const { return pauseBtn; }
    QPushButton* offerDrawButton() const { return offerBtn; }
    QPushButton* claimDrawButton() const { return claimBtn; }
    QPushButton* acceptDrawButton() const { return acceptBtn; }
    QPushButton* copyFenButton() const { return copyFen; }
    QPushButton* copyMovesButton() const { return copyMoves; }
    QPushButton* copyPgnButton() const { return copyPgn; }
    QLabel* whiteClockLabel() const { return whiteClock; }
    QLabel* blackClockLabel() const { return blackClock; }
    QMenuBar* menuBar() const { return menus; }
    PromotionPopup* promotionPopup() const { return promotion; }
    NewGameDialog* newGameDialog() const { return newGameDlg; }
    QInputDialog* fenDialog() const { return fenDlg; }
    QFileDialog* pgnFileDialog() const { return fileDlg; }
    QMessageBox* gameOverMessage() const { return gameOverBox; }
    QMessageBox* errorMessage() const { return errorBox; }
    QAction* undoAction() const { return undoAct; }
    QAction* redoAction() const { return redoAct; }
    QAction* undoEditAction() const { return undoEditAct; }
    QAction* redoEditAction() const { return redoEditAct; }
    QAction* claimDrawAction() const { return claimAct; }
    QAction* animateAction() const { return animateAct; }
    QAction* soundAction() const { return soundAct; }
    QAction* classicEngineAction() const { return classicAct; }
    QAction* strongEngineAction() const { return strongAct; }
    ChessController& controller() const { return *ctrl; }

    static constexpr int boardSize = 500;
    // The shortest thinking time the slider offers, seconds.
    static constexpr int minThinkingSeconds = 1;
    // The narrowest the column of controls beside the board is.
    static constexpr int sideWidth = 340;
    // The score graph's height and the notation's width in the first layout.
    static constexpr int graphHeight = 120;
    static constexpr int notationWidth = 280;

protected:
    // The board's mouse listeners.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Clicks, steps and the edits of the notation panel reach the controller.
    void connectNotation();
    void createMenus();
    void placePanes();
    void updateHeader();
    void loadSettings();
    // The strength list and the Engine menu, kept in step: a level chosen
    // checks its engine, an engine chosen moves the list to a level of it.
    void levelChosen();
    void engineChosen(chess::SearchMode engine);
    void updateTimeLabel();
    void updateOrientation();
    void showError(const QString& title, const QString& text);
    void openPgnDialog(bool save);

    std::unique_ptr<ChessController> ctrl;
    QButtonGroup* colorGroup = nullptr;
    BoardArea* area = nullptr;
    ChessBoardPainter* cbp = nullptr;
    QMenuBar* menus = nullptr;
    QWidget* sidePanel = nullptr; // the game's controls
    QMainWindow* panes = nullptr;
    QDockWidget* notationPane = nullptr;
    QDockWidget* linesPane = nullptr;
    QDockWidget* graphPane = nullptr;
    QDockWidget* controlsPane = nullptr;
    GameHeaderBar* header = nullptr;
    HeaderDialog* headerDlg = nullptr;
    // The saved state of the panes is read by this version only: panes
    // added or renamed later start from their default places.
    static constexpr int panesVersion = 1;
    QPushButton* newGame = nullptr;
    QPushButton* newGameMore = nullptr;
    QRadioButton* playWhite = nullptr;
    QRadioButton* playBlack = nullptr;
    QLabel* timeLabel = nullptr;
    QSlider* timeSlider = nullptr;
    QComboBox* strength = nullptr;
    StrengthList* levels = nullptr;
    QSpinBox* threads = nullptr;
    QCheckBox* showThinking = nullptr;
    QCheckBox* flipBoard = nullptr;
    MoveTable* moves = nullptr;
    QTextEdit* thinking = nullptr;
    NotationView* notationText = nullptr; // the record with its variations and comments
    CommentDialog* commentBox = nullptr;
    AnalysisLinesView* analysisView = nullptr;
    AnnotateDialog* annotateDlg = nullptr;
    AnnotationRun* annotation = nullptr;
    AnnotationProgress* annotationWindow = nullptr;
    QMessageBox* annotationBox = nullptr;
    uint64_t annotatedRecord = 0; // the controller's recordNumber() the run started on
    void startAnnotation();
    void annotationFinished();
    QStackedWidget* thinkingStack = nullptr;
    QPushButton* analyseBtn = nullptr;
    QSpinBox* analysisLines = nullptr;
    ScoreGraph* graph = nullptr;
    QLabel* lastLine = nullptr;
    ElidedLabel* status = nullptr;
    ElidedLabel* statusExtras = nullptr;
    QWidget* clockRow = nullptr;
    QLabel* whiteClock = nullptr;
    QLabel* blackClock = nullptr;
    QPushButton* undo = nullptr;
    QPushButton* redo = nullptr;
    QPushButton* hintBtn = nullptr;
    QPushButton* resignBtn = nullptr;
    QPushButton* pauseBtn = nullptr;
    QPushButton* offerBtn = nullptr;
    QPushButton* claimBtn = nullptr;
    QPushButton* acceptBtn = nullptr;
    QPushButton* copyFen = nullptr;
    QPushButton* copyMoves = nullptr;
    QPushButton* copyPgn = nullptr;
    PromotionPopup* promotion = nullptr;
    NewGameDialog* newGameDlg = nullptr;
    QInputDialog* fenDlg = nullptr;
    QFileDialog* fileDlg = nullptr;
    QMessageBox* gameOverBox = nullptr;
    QMessageBox* errorBox = nullptr;
    QMessageBox* resignBox = nullptr;
    QMessageBox* unsavedBox = nullptr;
    std::function<void()> afterSave; // held back until the save dialog has saved
    bool closeConfirmed = false;     // the unsaved changes were saved or discarded
    QLineEdit* moveEntry = nullptr;
    // The time control chosen last in the new-game dialog.
    struct ClockChoice {
        bool on = false;
        int base = 300;
        int increment = 3;
    };
    std::optional<ClockChoice> clockChoice;

    QAction* undoAct = nullptr;
    QAction* redoAct = nullptr;
    QAction* undoEditAct = nullptr; // the edits of the notation, apart from the moves
    // The Variation menu's edits at the move shown.
    QAction* promoteAct = nullptr;
    QAction* mainLineAct = nullptr;
    QAction* deleteLineAct = nullptr;
    QAction* deleteFromAct = nullptr;
    QAction* commentBeforeAct = nullptr;
    QAction* redoEditAct = nullptr;
    QAction* hintAct = nullptr;
    QAction* resignAct = nullptr;
    QAction* pauseAct = nullptr;
    QAction* offerAct = nullptr;
    QAction* claimAct = nullptr;
    QAction* acceptAct = nullptr;
    QAction* animateAct = nullptr;
    QAction* soundAct = nullptr;
    QAction* classicAct = nullptr; // Engine menu: one of the two is checked
    QAction* strongAct = nullptr;
    QAction* backAct = nullptr;
    QAction* forwardAct = nullptr;
    QAction* firstAct = nullptr;
    QAction* lastAct = nullptr;
    bool settingsLoaded = false;
    bool fitBoardOnShow = false; // a first run: the size is fitted to the board once shown
    QString pgnDirectory;        // where the last game was opened or saved
    // The file the game was read from, with all its games, so that saving
    // over it keeps the others.
    struct OpenedFile {
        QString path;
        chess::Pgn::File file;
        int index = -1; // the game being played through
    };
    std::optional<OpenedFile> opened;
    GameListDialog* gameList = nullptr;
    PositionEditor* editor = nullptr;
    QByteArray fileWithGame(const QString& path) const;
    // PGN text read as a file of games: one game loaded, several listed.
    // path is the file to save back into (empty for a paste).
    QString loadPgnData(const QByteArray& data, const QString& name, const QString& path);
    void rememberFile(const QString& path);
    void rebuildRecentMenu();
    void showRecordedClocks();

    RecentFiles recent;
    QMenu* recentMenu = nullptr;
    QAction* gameListAct = nullptr;
};

} // namespace gui
