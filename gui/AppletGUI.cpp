/*
 * Builds the main window and connects its controls to a ChessController, which is given this
 * window: clicks, keys, drops and menu actions call the controller, and the show and update
 * methods put its state on the board, notation, clocks and buttons. init() has to run first, as it
 * makes the controller, then the controls, then applies the stored settings. Actions that would
 * replace the game go through unlessUnsaved(), which may run them later, once a question is
 * answered. Files, pasted text and dropped text end in loadPgnData() or in the controller's
 * setPositionFromFen().
 */
#include "gui/AppletGUI.hpp"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>
#include <thread>

#include "chess/board/TextIO.hpp"
#include "chess/game/Annotator.hpp"
#include "chess/game/GameTree.hpp"
#include "chess/search/ThreadPool.hpp"
#include "gui/AnalysisLinesView.hpp"
#include "gui/AnnotateDialog.hpp"
#include "gui/AnnotationProgress.hpp"
#include "gui/AnnotationRun.hpp"
#include "gui/BoardArea.hpp"
#include "gui/BoardImage.hpp"
#include "gui/ChessBoardPainter.hpp"
#include "gui/ChessController.hpp"
#include "gui/CommentDialog.hpp"
#include "gui/ElidedLabel.hpp"
#include "gui/EvalBar.hpp"
#include "gui/GameHeaderBar.hpp"
#include "gui/GameListDialog.hpp"
#include "gui/GameText.hpp"
#include "gui/HeaderDialog.hpp"
#include "gui/MoveTable.hpp"
#include "gui/NewGameDialog.hpp"
#include "gui/NotationView.hpp"
#include "gui/PositionEditor.hpp"
#include "gui/PromotionPopup.hpp"
#include "gui/ScoreGraph.hpp"
#include "gui/StrengthList.hpp"

namespace gui {

namespace {

// Opened afresh by each caller: QSettings objects with the same names share one store within the
// process, so a value written through one is seen by the next.
QSettings settingsStore() { return QSettings(QStringLiteral("Quorvex"), QStringLiteral("Quorvex")); }

// A file that is no text: a NUL byte, or more than one byte in a hundred a
// control character no text file has (PGN files may be Latin-1, so bytes
// that are no UTF-8 do not count).
bool looksBinary(const QByteArray& data) {
    // Judged on the first 65536 bytes at the most, which bounds the work on a huge file.
    const qsizetype n = std::min<qsizetype>(data.size(), 65536);
    qsizetype control = 0;
    for (qsizetype i = 0; i < n; i++) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c == 0)
            return true;
        // As an unsigned char a Latin-1 byte such as 0xE9 is 233 and passes; as a signed char it
        // would be negative and count as below 0x20.
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') || c == 0x7f)
            control++;
    }
    // Multiplied instead of divided, so that integer rounding plays no part: in 250 bytes two
    // control characters pass (200 > 250 is false) and three do not (300 > 250). An empty file
    // gives 0 > 0 and counts as text.
    return control * 100 > n;
}

// A message that quotes the file shows its control characters as codes:
// raw they cut the text short or show nothing.
QString printable(const QString& text) {
    QString out;
    for (const QChar c : text) {
        // A NUL comes out as \x00 and a line feed as \x0a, being a control character too. The
        // replacement character, which Qt puts where bytes could not be decoded, becomes \xfffd:
        // the width of 2 is a minimum, not a limit.
        if (c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

const QString recentFilesKey = QStringLiteral("recentFiles");

// What a dropped or recent file may be: games, or a position.
bool openableSuffix(const QString& path) {
    // Only the part after the last dot counts, in lower case, so GAME.PGN and a.b.pgn both pass.
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == "pgn" || suffix == "fen" || suffix == "epd" || suffix == "txt";
}

// The most threads the Threads control offers: the machine's, within what
// a search can use.
int hardwareThreads() {
    // hardware_concurrency() may return 0 when the number is not known; the clamp turns that into
    // 1, which keeps the range of the Threads box valid.
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, chess::ThreadPool::MAX_THREADS);
}

// The height a text box needs to show lines whole lines of the analysis,
// measured on such lines: a document's lines are not the font's line
// spacing apart.
int textHeight(const QTextEdit& box, int lines) {
    // A throwaway document with the box's font and margin lays out the sample lines. Its height,
    // rounded up, plus the frame above and below is the outer height; no text width is set, so
    // nothing wraps.
    QTextDocument doc;
    doc.setDefaultFont(box.font());
    doc.setDocumentMargin(box.document()->documentMargin());
    QString html;
    for (int i = 0; i < lines; i++)
        html += QStringLiteral("<div><b>+0.00</b> d1 <a href=\"line:1\">1. e4</a></div>");
    doc.setHtml(html);
    return static_cast<int>(std::ceil(doc.size().height())) + 2 * box.frameWidth();
}

// The height of `lines` engine lines of a few moves each, unwrapped (the
// pane is as wide as the window).
int engineLinesHeight(const AnalysisLinesView& view, int lines) {
    // Laid out by a real AnalysisLinesView, so that the sample has the format setLines() gives to
    // live lines. Font and margin are copied because the sample has no parent to take them from.
    AnalysisLinesView sample;
    sample.setFont(view.font());
    sample.document()->setDocumentMargin(view.document()->documentMargin());
    std::vector<AnalysisLine> shown(static_cast<size_t>(lines));
    for (int i = 0; i < lines; i++) {
        shown[static_cast<size_t>(i)].number = i + 1;
        // A depth above 0 is needed: setLines() leaves out lines not searched yet, and the sample
        // would be measured empty.
        shown[static_cast<size_t>(i)].depth = 20;
        shown[static_cast<size_t>(i)].san = "1. e4 e5 2. Nf3";
    }
    sample.setLines(shown);
    // Wide enough that the short sample lines stay on one row each, whatever width the real view
    // has at the moment.
    sample.document()->setTextWidth(4000);
    return static_cast<int>(std::ceil(sample.document()->size().height())) + 2 * view.frameWidth();
}

QPushButton* button(const QString& text, const QString& tip, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setToolTip(tip);
    return b;
}

} // namespace

// Makes the bare widget and nothing more: the controller and the controls come from init(), whose
// return value tells whether that worked.
AppletGUI::AppletGUI(QWidget* parent) : QWidget(parent) {}

AppletGUI::~AppletGUI() {
    // Before the reset, since it reads the book, the engine and the controls through the
    // controller and the widgets.
    saveSettings();
    // The controller stops its threads before the controls go away.
    ctrl.reset();
}

// Returns false when a standard exception is thrown on the way, with its text on stderr. The order
// matters: the controls' slots call ctrl, loadSettings() writes to the controls and the
// controller, and initGame() then starts a game with those settings in force.
bool AppletGUI::init() {
    try {
        ctrl = std::make_unique<ChessController>(*this);
        initComponents();
        setWindowTitle(QStringLiteral("Quorvex"));
        loadSettings();
        ctrl->initGame();
        // The size of the last session, or the natural size (board at 500 x
        // 500, taken once the game fills the controls) even where the
        // platform would shrink a new window to a part of the screen.
        const QByteArray geometry = settingsStore().value(QStringLiteral("geometry")).toByteArray();
        // An empty value means that nothing was saved yet, and restoreGeometry() is false for data
        // it cannot use. Both lead to the natural size, which showEvent() corrects once, after the
        // panes have been laid out.
        if (geometry.isEmpty() || !restoreGeometry(geometry)) {
            resize(sizeHint());
            fitBoardOnShow = true;
        }
        // The panes as they were left, once the window has its size; a
        // state that does not fit this version keeps the default places.
        const QByteArray state = settingsStore().value(QStringLiteral("panes")).toByteArray();
        // restoreState() compares panesVersion with the number saved beside the state and refuses
        // another one. With nothing saved, the arrangement that initComponents() made stays as it
        // is.
        if (!state.isEmpty() && !panes->restoreState(state, panesVersion))
            resetLayout();
        return true;
    } catch (const std::exception& e) {
        std::cerr << "chess: cannot start the graphical front end: " << e.what() << std::endl;
        return false;
    }
}

EvalBar* AppletGUI::evalBar() const { return area->evalBar(); }

// Makes the controls, arranges them in panes around the board and connects them last, so that the
// starting values set here do not reach the controller through their signals. createMenus() comes
// after the panes because it lists their show and hide actions.
void AppletGUI::initComponents() {
    colorGroup = new QButtonGroup(this);

    area = new BoardArea(this);
    cbp = area->board();
    promotion = new PromotionPopup(*cbp);

    // The texts wrap inside the column and keep a fixed room of two lines
    // each: however long they get, the column neither widens (shrinking the
    // board) nor pushes the buttons below away from the pointer; what does
    // not fit ends in "…" and is in the tooltip.
    status = new ElidedLabel(2, this);
    QFont statusFont = status->font();
    statusFont.setBold(true);
    statusFont.setPointSizeF(statusFont.pointSizeF() * 1.15);
    status->setFont(statusFont);
    // Measured after the larger bold font is set: taken earlier, the two lines would get the room
    // of the smaller font and be clipped.
    status->setFixedHeight(status->fontMetrics().lineSpacing() * 2 + 2);
    statusExtras = new ElidedLabel(2, this);
    statusExtras->setStyleSheet(QStringLiteral("color: #8a3b12;"));
    auto* statusRow = new QVBoxLayout;
    statusRow->setSpacing(0);
    statusRow->addWidget(status);
    statusRow->addWidget(statusExtras);

    clockRow = new QWidget(this);
    auto* clocks = new QHBoxLayout(clockRow);
    clocks->setContentsMargins(0, 0, 0, 0);
    whiteClock = new QLabel(clockRow);
    blackClock = new QLabel(clockRow);
    for (QLabel* l : {whiteClock, blackClock}) {
        QFont f = l->font();
        f.setFamily(QStringLiteral("DejaVu Sans Mono"));
        // The hint lets another fixed-pitch font stand in where the named family is not installed,
        // so the digits keep one width while the time runs.
        f.setStyleHint(QFont::Monospace);
        f.setPointSizeF(f.pointSizeF() * 1.5);
        f.setBold(true);
        l->setFont(f);
        l->setAlignment(Qt::AlignCenter);
        l->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        l->setMinimumWidth(120);
        clocks->addWidget(l);
    }
    // Its room stays when it is hidden, for the same reason.
    QSizePolicy clockPolicy = clockRow->sizePolicy();
    clockPolicy.setRetainSizeWhenHidden(true);
    clockRow->setSizePolicy(clockPolicy);
    clockRow->hide();

    newGame =
        button(QStringLiteral("New game"),
               QStringLiteral("Start a new game as before (%1)").arg(QKeySequence(QKeySequence::New).toString()), this);
    newGameMore =
        button(QStringLiteral("New game…"), QStringLiteral("Choose the players and the time, then start"), this);
    auto* newRow = new QHBoxLayout;
    newRow->addWidget(newGame);
    newRow->addWidget(newGameMore);

    auto* colorRow = new QHBoxLayout;
    playWhite = new QRadioButton(QStringLiteral("White"), this);
    playBlack = new QRadioButton(QStringLiteral("Black"), this);
    playWhite->setChecked(true);
    playWhite->setToolTip(QStringLiteral("The colour you play; the computer plays the other"));
    playBlack->setToolTip(playWhite->toolTip());
    // A click on them leaves the keyboard with the window's keys (arrows step
    // through the game); Tab still reaches them.
    for (QWidget* c : std::initializer_list<QWidget*>{playWhite, playBlack})
        c->setFocusPolicy(Qt::TabFocus);
    colorGroup->addButton(playWhite);
    colorGroup->addButton(playBlack);
    colorRow->addWidget(new QLabel(QStringLiteral("You play:"), this));
    colorRow->addWidget(playWhite);
    colorRow->addWidget(playBlack);
    colorRow->addStretch(1);
    flipBoard = new QCheckBox(QStringLiteral("Flip board"), this);
    colorRow->addWidget(flipBoard);

    timeLabel = new QLabel(this);
    timeSlider = new QSlider(Qt::Horizontal, this);
    // No 0: the shortest search there is plays far below any level offered.
    timeSlider->setRange(minThinkingSeconds, 60);
    timeSlider->setValue(5);
    timeSlider->setPageStep(5);
    timeSlider->setToolTip(
        QStringLiteral("The computer's thinking time per move (a game with a clock uses the clock)"));

    levels = new StrengthList(this);
    strength = new QComboBox(this);
    // The same model is handed to the new-game dialog, so both offer the same levels in the same
    // rows.
    strength->setModel(levels);
    // The whole list at once, the strongest on top; its long texts widen
    // the open list, not the column.
    strength->setMaxVisibleItems(levels->rowCount());
    strength->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    strength->setMinimumContentsLength(16);
    // rowOf() turns an Elo into its row. The signal is not connected yet, so levelChosen() first
    // runs from loadSettings().
    strength->setCurrentIndex(levels->rowOf(StrengthList::defaultElo()));
    strength->setToolTip(
        QStringLiteral("How well the computer plays: the Elo on the scale of the UCI "
                       "engine's UCI_Elo, and the engine that plays it"));
    threads = new QSpinBox(this);
    threads->setRange(1, hardwareThreads());
    threads->setValue(1);
    threads->setToolTip(
        QStringLiteral("Search threads the computer may use (this machine has %1)").arg(hardwareThreads()));
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(timeLabel, 1);
    timeRow->addWidget(new QLabel(QStringLiteral("Threads:"), this));
    timeRow->addWidget(threads);
    auto* engineRow = new QHBoxLayout;
    auto* strengthLabel = new QLabel(QStringLiteral("&Strength:"), this);
    strengthLabel->setBuddy(strength); // Alt+S, then F4 or Alt+Down opens the list
    engineRow->addWidget(strengthLabel);
    engineRow->addWidget(strength, 1);

    showThinking = new QCheckBox(QStringLiteral("Show thinking"), this);

    moves = new MoveTable(this);
    moves->setMinimumWidth(200);
    moves->setMinimumHeight(80);
    thinking = new QTextEdit(this);
    thinking->setReadOnly(true);
    // Without focus a click on the text cannot take the arrow keys away from the window.
    thinking->setFocusPolicy(Qt::NoFocus);
    // In the analysis the lines take the thinking text's place, in a room
    // of the same size: five lines in the first layout, three whole ones
    // at the least.
    thinkingStack = new QStackedWidget(this);
    // Without the bottom margin: with more lines than room the fourth
    // would show its top there.
    thinkingStack->setMinimumHeight(textHeight(*thinking, 3) -
                                    static_cast<int>(thinking->document()->documentMargin()));
    analysisView = new AnalysisLinesView(this);
    analysisView->setFocusPolicy(Qt::NoFocus);
    analysisView->setToolTip(
        QStringLiteral("The engine's lines, scores from White's side; click a move to play the line up to "
                       "it, or add the whole line as a variation"));
    analysisView->setPlaceholderText(QStringLiteral("Analysing…"));
    thinkingStack->addWidget(thinking);
    thinkingStack->addWidget(analysisView);
    graph = new ScoreGraph(this);
    analyseBtn = button(QStringLiteral("Analyse"),
                        QStringLiteral("The engine analyses the position shown without end; you move for both "
                                       "sides (Ctrl+A)"),
                        this);
    // The checked state is the analysis being on or off. The View menu's entry toggles this same
    // button, so the click and the shortcut both take the path through its toggled signal.
    analyseBtn->setCheckable(true);
    analysisLines = new QSpinBox(this);
    analysisLines->setRange(1, 5);
    analysisLines->setValue(3);
    analysisLines->setToolTip(QStringLiteral("How many lines the analysis shows"));
    thinking->setPlaceholderText(QStringLiteral("The computer's thinking, with Show thinking ticked"));
    QPalette thinkPal = thinking->palette();
    thinkPal.setColor(QPalette::Text, QColor(30, 80, 160));
    thinking->setPalette(thinkPal);
    notationText = new NotationView(this);
    // The arrow keys stay the window's stepping keys; a click still reaches it.
    notationText->setFocusPolicy(Qt::ClickFocus);
    notationText->setToolTip(QStringLiteral("Click a move to show it; right-click to edit the record"));
    // As small as the notes box it replaces; it takes the room there is.
    notationText->setMinimumHeight(notationText->fontMetrics().lineSpacing() * 2 + 8);
    lastLine = new QLabel(this);
    // One line; the whole of a long one is in its tooltip.
    lastLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    lastLine->setFixedHeight(lastLine->fontMetrics().lineSpacing() + 2);
    lastLine->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lastLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lastLine->setToolTip(
        QStringLiteral("The computer's score (pawns, from its side) and expected line at its last move"));

    moveEntry = new QLineEdit(this);
    moveEntry->setPlaceholderText(QStringLiteral("Type a move: Nf3, exd5, O-O, g1f3 …"));
    moveEntry->setToolTip(
        QStringLiteral("Type a move in standard notation or as coordinates and press Enter; "
                       "typing anywhere in the window starts here, Escape leaves it"));
    moveEntry->setClearButtonEnabled(true);
    undo =
        button(QStringLiteral("Undo"),
               QStringLiteral("Take back your last move (%1)").arg(QKeySequence(QKeySequence::Undo).toString()), this);
    redo = button(QStringLiteral("Redo"), QStringLiteral("Play a taken-back move again (Ctrl+Y)"), this);
    hintBtn = button(QStringLiteral("Hint"), QStringLiteral("Show the computer's suggestion for you (Ctrl+H)"), this);
    pauseBtn = button(QStringLiteral("Pause"),
                      QStringLiteral("Stop the computers' game for a while, or go on (Ctrl+P)"), this);
    resignBtn = button(QStringLiteral("Resign"), QStringLiteral("Give up the game"), this);
    offerBtn = button(QStringLiteral("Offer draw"), QStringLiteral("Offer a draw with your next move"), this);
    claimBtn =
        button(QStringLiteral("Claim draw"),
               QStringLiteral("Claim a draw by threefold repetition or the 50-move rule, when the rules allow"), this);
    acceptBtn = button(QStringLiteral("Accept draw"), QStringLiteral("Accept the draw your opponent offered"), this);
    copyFen = button(QStringLiteral("Copy FEN"), QStringLiteral("Copy the position in FEN to the clipboard"), this);
    copyMoves =
        button(QStringLiteral("Copy moves"), QStringLiteral("Copy the moves of the game to the clipboard"), this);
    copyPgn = button(QStringLiteral("Copy PGN"), QStringLiteral("Copy the game in PGN to the clipboard"), this);

    // Layout: the board with the game's header over it in the middle, the
    // rest in panes around it that the person moves, resizes and hides.
    panes = new QMainWindow(this);
    // A QMainWindow is a top-level window by default even when it has a parent. The Widget flag
    // embeds it, which gives this plain QWidget the dock areas of a main window.
    panes->setWindowFlags(Qt::Widget);
    panes->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks);
    header = new GameHeaderBar(this);
    auto* centre = new QWidget(panes);
    auto* centreLayout = new QVBoxLayout(centre);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    centreLayout->setSpacing(2);
    centreLayout->addWidget(header);
    centreLayout->addWidget(area, 1);
    // A little wider than the board's least: at the window's least size
    // the column of panes beside it is taller than the least board, and
    // the room is better spent on the board than left empty under it.
    centre->setMinimumWidth(area->minimumSizeHint().width() + 40);
    panes->setCentralWidget(centre);

    auto* controls = new QWidget(this);
    auto* side = new QVBoxLayout(controls);
    side->setSpacing(5);
    side->setContentsMargins(4, 2, 4, 4);
    side->addLayout(statusRow);
    side->addWidget(clockRow);
    side->addLayout(newRow);
    side->addLayout(colorRow);
    side->addSpacing(4);
    side->addLayout(timeRow);
    side->addWidget(timeSlider);
    side->addLayout(engineRow);
    side->addWidget(moveEntry);
    auto* undoRow = new QHBoxLayout;
    undoRow->addWidget(undo);
    undoRow->addWidget(redo);
    undoRow->addWidget(hintBtn);
    undoRow->addWidget(pauseBtn);
    side->addLayout(undoRow);
    auto* drawRow = new QHBoxLayout;
    drawRow->addWidget(resignBtn);
    drawRow->addWidget(offerBtn);
    drawRow->addWidget(claimBtn);
    drawRow->addWidget(acceptBtn);
    side->addLayout(drawRow);
    auto* copyRow = new QHBoxLayout;
    copyRow->addWidget(copyFen);
    copyRow->addWidget(copyMoves);
    copyRow->addWidget(copyPgn);
    side->addLayout(copyRow);
    sidePanel = controls;
    // The controls' width is theirs, taken once: texts that come later
    // wrap in it instead of widening the pane. No taller than they are
    // either: the room below goes to the pane under them.
    controls->setMinimumWidth(std::max(sideWidth, controls->sizeHint().width()));
    controls->setMaximumHeight(controls->sizeHint().height());

    auto* notation = new QWidget(this);
    auto* notationLayout = new QVBoxLayout(notation);
    notationLayout->setContentsMargins(4, 2, 4, 4);
    // Height beyond what both need goes one part to the move table and two parts to the notation.
    notationLayout->addWidget(moves, 1);
    notationLayout->addWidget(notationText, 2);

    auto* engineLines = new QWidget(this);
    auto* linesLayout = new QVBoxLayout(engineLines);
    linesLayout->setContentsMargins(4, 2, 4, 4);
    linesLayout->setSpacing(3);
    auto* analysisRow = new QHBoxLayout;
    analysisRow->addWidget(showThinking);
    analysisRow->addStretch(1);
    analysisRow->addWidget(analyseBtn);
    analysisRow->addWidget(new QLabel(QStringLiteral("Lines:"), this));
    analysisRow->addWidget(analysisLines);
    linesLayout->addLayout(analysisRow);
    linesLayout->addWidget(thinkingStack, 1);
    linesLayout->addWidget(lastLine);

    // Wraps contents in a dock titled title. A pane the person closes is hidden, not destroyed,
    // and comes back through its entry in the View menu or through Reset layout.
    const auto pane = [this](const char* name, const QString& title, QWidget* contents) {
        auto* d = new QDockWidget(title, panes);
        d->setObjectName(QString::fromLatin1(name)); // the key of its place in the saved state
        // Docked only: a floating pane is a window of its own, where the
        // window's shortcuts and typed moves do not reach.
        d->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
        d->setAllowedAreas(Qt::AllDockWidgetAreas);
        d->setWidget(contents);
        return d;
    };
    notationPane = pane("notation", QStringLiteral("Notation"), notation);
    linesPane = pane("lines", QStringLiteral("Engine lines"), engineLines);
    graphPane = pane("graph", QStringLiteral("Score graph"), graph);
    controlsPane = pane("controls", QStringLiteral("Game"), controls);
    placePanes();

    createMenus();
    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(panes);
    // The window is a plain QWidget without a place for a menu bar, so the layout keeps the bar
    // above the panes and counts its height.
    mainLayout->setMenuBar(menus);

    // Mouse events for the board pass through eventFilter() first, which decides whether they may
    // become moves.
    cbp->installEventFilter(this);
    setAcceptDrops(true);
    connect(
        cbp, &ChessBoardPainter::marksChanged, this,
        [this](const std::vector<chess::GameTree::Mark>& arrows, const std::vector<chess::GameTree::Mark>& squares) {
            // Marks belong to the node under the cursor. Stored there, they come back through
            // marksShown() whenever showPosition() shows that node again.
            ctrl->setMarks(ctrl->gameTree().cursor(), arrows, squares);
        });

    connect(newGame, &QPushButton::clicked, this, [this] { unlessUnsaved([this] { ctrl->newGame(); }); });
    connect(newGameMore, &QPushButton::clicked, this, [this] { openNewGameDialog(); });
    connect(undo, &QPushButton::clicked, this, [this] { ctrl->undoMove(); });
    connect(redo, &QPushButton::clicked, this, [this] { ctrl->redoMove(); });
    connect(hintBtn, &QPushButton::clicked, this, [this] { ctrl->requestHint(); });
    connect(pauseBtn, &QPushButton::clicked, this, [this] { ctrl->setPaused(!ctrl->isPaused()); });
    connect(resignBtn, &QPushButton::clicked, this, [this] { askResign(); });
    connect(offerBtn, &QPushButton::clicked, this, [this] { ctrl->offerDraw(); });
    connect(claimBtn, &QPushButton::clicked, this, [this] { ctrl->claimDraw(); });
    connect(acceptBtn, &QPushButton::clicked, this, [this] { ctrl->acceptDraw(); });
    // Checking one of the two buttons unchecks the other, so playWhite emits toggled for a change
    // in either direction and this one connection is enough.
    connect(playWhite, &QRadioButton::toggled, this, [this](bool on) {
        ctrl->setHumanWhite(on);
        updateOrientation();
    });
    connect(flipBoard, &QCheckBox::toggled, this, [this] { updateOrientation(); });
    connect(timeSlider, &QSlider::valueChanged, this, [this] { updateTimeLabel(); });
    connect(strength, &QComboBox::currentIndexChanged, this, [this] { levelChosen(); });
    connect(threads, &QSpinBox::valueChanged, this, [this](int n) { ctrl->setThreads(n); });
    connect(showThinking, &QCheckBox::toggled, this, [this] { ctrl->setMoveList(); });
    connect(moves, &MoveTable::plyChosen, this, [this](int ply) { ctrl->showPly(ply); });
    connect(graph, &ScoreGraph::plyClicked, this, [this](int ply) { ctrl->showPly(ply); });
    connect(header, &GameHeaderBar::editRequested, this, [this] { openHeaderDialog(); });
    connect(moveEntry, &QLineEdit::returnPressed, this, [this] {
        // An empty answer means that the move was taken. A refused entry stays in the field,
        // selected, so that typing replaces it and a small slip can still be corrected.
        const std::string err = ctrl->typedMove(moveEntry->text().toStdString());
        if (err.empty()) {
            moveEntry->clear();
            setFocus(); // the arrow keys step through the game again
        } else {
            moveEntry->selectAll();
            statusExtras->setText(QString::fromStdString(err));
        }
    });
    // For Escape, which eventFilter() takes before the line edit sees it.
    moveEntry->installEventFilter(this);
    connect(analyseBtn, &QPushButton::toggled, this, [this](bool on) {
        // The annotation has the engine to itself.
        if (on && annotation && annotation->running()) {
            // Blocked while the button is popped up again: toggled(false) would enter this slot a
            // second time and call setAnalysis(false).
            const QSignalBlocker block(analyseBtn);
            analyseBtn->setChecked(false);
            statusExtras->setText(QStringLiteral("The game is being annotated: analyse it afterwards"));
            return;
        }
        ctrl->setAnalysis(on);
    });
    connect(analysisLines, &QSpinBox::valueChanged, this, [this](int n) { ctrl->setAnalysisLines(n); });
    connect(analysisView, &AnalysisLinesView::moveClicked, this,
            [this](int line, int move) { ctrl->playAnalysisLine(line, move); });
    connect(analysisView, &AnalysisLinesView::addLineRequested, this,
            [this](int line) { ctrl->addAnalysisLine(line); });
    connectNotation();
    connect(copyFen, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(QString::fromStdString(ctrl->fenText())); });
    connect(copyMoves, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(QString::fromStdString(ctrl->moveListText())); });
    connect(copyPgn, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(QString::fromStdString(ctrl->pgnText())); });
    // The slider got its value before its signal was connected, so the label is filled once by
    // hand.
    updateTimeLabel();
}

void AppletGUI::placePanes() {
    // Right of the board the notation, as tall as the board, and beside it
    // the game's controls over the score graph; under them all, as wide as
    // the window, the engine lines.
    panes->setCorner(Qt::BottomLeftCorner, Qt::BottomDockWidgetArea);
    panes->setCorner(Qt::BottomRightCorner, Qt::BottomDockWidgetArea);
    // The order matters, since splitDockWidget() divides the room of a dock that is already
    // placed: the notation goes first, the controls beside it, then the graph below the controls.
    panes->addDockWidget(Qt::RightDockWidgetArea, notationPane);
    panes->splitDockWidget(notationPane, controlsPane, Qt::Horizontal);
    panes->splitDockWidget(controlsPane, graphPane, Qt::Vertical);
    panes->addDockWidget(Qt::BottomDockWidgetArea, linesPane);
    // removeDockWidget() in resetLayout() hides the panes, and the person may have closed one
    // before; both kinds become visible again here.
    for (QDockWidget* d : {notationPane, controlsPane, graphPane, linesPane})
        d->show();
    // Five whole lines of the analysis, the controls' own height and the
    // graph's.
    const int title = linesPane->fontMetrics().height() + 8;
    // The 12 covers the pane's own gaps: margins of 2 above and 4 below, and a spacing of 3 twice
    // between its three rows.
    const int linesHeight =
        analyseBtn->sizeHint().height() + engineLinesHeight(*analysisView, 5) + lastLine->height() + 12 + title;
    // These sizes are wishes: Qt fits them to the room the window has and to the minimum and
    // maximum sizes of the panes.
    panes->resizeDocks({linesPane}, {linesHeight}, Qt::Vertical);
    panes->resizeDocks({controlsPane, graphPane}, {sidePanel->sizeHint().height() + title, graphHeight + title},
                       Qt::Vertical);
    panes->resizeDocks({notationPane, controlsPane}, {notationWidth, sidePanel->minimumWidth()}, Qt::Horizontal);
}

// The panes are taken out first, so that placePanes() builds the arrangement from nothing and not
// around the places they were dragged to.
void AppletGUI::resetLayout() {
    for (QDockWidget* d : {notationPane, controlsPane, graphPane, linesPane})
        panes->removeDockWidget(d);
    placePanes();
}

void AppletGUI::openHeaderDialog() {
    // Made at the first use and kept, so the signal is connected once; the tags are filled in
    // afresh before each opening.
    if (!headerDlg) {
        headerDlg = new HeaderDialog(this);
        connect(headerDlg, &HeaderDialog::tagsChosen, this,
                [this](const HeaderDialog::Tags& tags) { ctrl->setTags(tags); });
    }
    HeaderDialog::Tags tags = ctrl->tags();
    const std::string result = ctrl->resultText();
    // The result is asked of the controller apart from the tags. An empty one is shown as *, PGN's
    // sign for a game without a result.
    tags.emplace_back("Result", result.empty() ? "*" : result);
    headerDlg->setTags(tags);
    headerDlg->open();
}

void AppletGUI::updateHeader() {
    if (ctrl && header)
        header->setTags(ctrl->tags());
}

void AppletGUI::createMenus() {
    menus = new QMenuBar(this);
    // Makes a menu entry and registers it with the window as well. The slot may take the checked
    // flag of triggered, as Animate moves does, or no argument, as Undo does; connect() accepts
    // both.
    const auto add = [this](QMenu* menu, const QString& text, auto slot, const QList<QKeySequence>& keys = {}) {
        QAction* a = menu->addAction(text);
        a->setShortcuts(keys);
        // Shortcuts also work while the menu bar is hidden or the board has the focus.
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu* gameMenu = menus->addMenu(QStringLiteral("&Game"));
    add(gameMenu, QStringLiteral("&New game"), [this] { unlessUnsaved([this] { ctrl->newGame(); }); },
        {QKeySequence::New});
    add(gameMenu, QStringLiteral("New game &settings…"), [this] { openNewGameDialog(); },
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)});
    gameMenu->addSeparator();
    add(gameMenu, QStringLiteral("&Open PGN…"), [this] { openLoadPgnDialog(); }, {QKeySequence::Open});
    add(gameMenu, QStringLiteral("&Save PGN…"), [this] { openSavePgnDialog(); }, {QKeySequence::Save});
    recentMenu = gameMenu->addMenu(QStringLiteral("&Recent files"));
    // Rebuilt at each opening, because a listed file may have vanished or come back since the last
    // time.
    connect(recentMenu, &QMenu::aboutToShow, this, [this] { rebuildRecentMenu(); });
    gameListAct = add(gameMenu, QStringLiteral("Games in the &file…"), [this] { openGameList(); },
                      {QKeySequence(Qt::CTRL | Qt::Key_L)});
    add(gameMenu, QStringLiteral("Save board &image…"), [this] { openSaveImageDialog(); });
    add(gameMenu, QStringLiteral("Set up a position from &FEN…"), [this] { openPasteFenDialog(); },
        {QKeySequence(Qt::CTRL | Qt::Key_E)});
    add(gameMenu, QStringLiteral("Set up a position on the &board…"), [this] { openPositionEditor(); },
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)});
    add(gameMenu, QStringLiteral("&Annotate…"), [this] { openAnnotateDialog(); },
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)});
    add(gameMenu, QStringLiteral("Opening &book file…"), [this] { openBookFileDialog(); });
    // The empty path is how useBookFile() is asked for the built-in book, and that choice is saved
    // like any other.
    add(gameMenu, QStringLiteral("Built-in opening book"), [this] { useBookFile({}); });
    gameMenu->addSeparator();
    // The entry presses the button instead of repeating its work, so the copying is written once.
    // The same holds for the two entries below.
    add(gameMenu, QStringLiteral("Copy F&EN"), [this] { copyFen->click(); });
    add(gameMenu, QStringLiteral("Copy &moves"), [this] { copyMoves->click(); });
    add(gameMenu, QStringLiteral("Copy &PGN"), [this] { copyPgn->click(); });
    gameMenu->addSeparator();
    add(gameMenu, QStringLiteral("&Quit"), [this] { close(); }, {QKeySequence::Quit});

    QMenu* editMenu = menus->addMenu(QStringLiteral("&Edit"));
    add(editMenu, QStringLiteral("&Paste game or position"), [this] { pasteFromClipboard(); }, {QKeySequence::Paste});
    add(editMenu, QStringLiteral("Copy board &image"), [this] { copyBoardImage(); },
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)});
    add(editMenu, QStringLiteral("Clear the &marks of the position"), [this] {
        // Cleared in two places: on the board, for what is seen now, and in the record, from where
        // showPosition() would otherwise bring the marks back.
        cbp->setMarks({});
        ctrl->setMarks(ctrl->gameTree().cursor(), {}, {});
    });

    QMenu* moveMenu = menus->addMenu(QStringLiteral("&Move"));
    undoAct = add(moveMenu, QStringLiteral("&Undo"), [this] { ctrl->undoMove(); }, {QKeySequence::Undo});
    redoAct = add(moveMenu, QStringLiteral("&Redo"), [this] { ctrl->redoMove(); },
                  {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    // Moves and edits have separate histories: the pair above takes back and replays moves of the
    // game, this pair undoes changes to the record such as comments and variations.
    undoEditAct = add(moveMenu, QStringLiteral("Undo &edit"), [this] { ctrl->undoEdit(); },
                      {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z)});
    redoEditAct = add(moveMenu, QStringLiteral("Redo e&dit"), [this] { ctrl->redoEdit(); },
                      {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Y)});
    hintAct =
        add(moveMenu, QStringLiteral("&Hint"), [this] { ctrl->requestHint(); }, {QKeySequence(Qt::CTRL | Qt::Key_H)});
    pauseAct = add(moveMenu, QStringLiteral("&Pause"), [this] { ctrl->setPaused(!ctrl->isPaused()); },
                   {QKeySequence(Qt::CTRL | Qt::Key_P)});
    moveMenu->addSeparator();
    resignAct = add(moveMenu, QStringLiteral("Re&sign…"), [this] { askResign(); });
    offerAct = add(moveMenu, QStringLiteral("&Offer draw"), [this] { ctrl->offerDraw(); });
    claimAct = add(moveMenu, QStringLiteral("&Claim draw"), [this] { ctrl->claimDraw(); });
    acceptAct = add(moveMenu, QStringLiteral("&Accept draw"), [this] { ctrl->acceptDraw(); });
    moveMenu->addSeparator();
    firstAct = add(moveMenu, QStringLiteral("Show the start position"), [this] { ctrl->viewFirst(); },
                   {QKeySequence(Qt::Key_Home)});
    backAct = add(moveMenu, QStringLiteral("Show the move before"), [this] { ctrl->stepView(-1); },
                  {QKeySequence(Qt::Key_Left)});
    forwardAct = add(moveMenu, QStringLiteral("Show the move after"), [this] { ctrl->stepView(1); },
                     {QKeySequence(Qt::Key_Right)});
    lastAct =
        add(moveMenu, QStringLiteral("Back to the game"), [this] { ctrl->viewLive(); }, {QKeySequence(Qt::Key_End)});
    add(moveMenu, QStringLiteral("Follow the first &variation"), [this] { ctrl->followVariation(); },
        {QKeySequence(Qt::CTRL | Qt::Key_Down)});

    add(gameMenu, QStringLiteral("Edit game &header…"), [this] { openHeaderDialog(); });

    // The notation's edits at the move shown, for the keyboard as the
    // notation's right-click menu offers them for any move.
    QMenu* lineMenu = menus->addMenu(QStringLiteral("&Variation"));
    // Evaluated when an action is triggered and not when the menu is built, so it gives the node
    // shown at that moment. The actions capture it by copy, since this local is gone by then.
    const auto atCursor = [this] { return ctrl->gameTree().cursor(); };
    promoteAct = add(lineMenu, QStringLiteral("&Promote line"), [this, atCursor] { ctrl->promoteLine(atCursor()); },
                     {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Up)});
    mainLineAct = add(lineMenu, QStringLiteral("Make &main line"), [this, atCursor] { ctrl->makeMainLine(atCursor()); },
                      {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M)});
    deleteLineAct = add(lineMenu, QStringLiteral("&Delete line"), [this, atCursor] { ctrl->deleteLine(atCursor()); },
                        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete)});
    deleteFromAct = add(lineMenu, QStringLiteral("Delete &from here"),
                        [this, atCursor] { ctrl->deleteFrom(atCursor()); }, {QKeySequence(Qt::CTRL | Qt::Key_Delete)});
    // Always enabled: its shortcut would otherwise reach the focused control
    // when no analysis runs; then it does nothing.
    add(lineMenu, QStringLiteral("Add the engine's best &line as a variation"),
        [this] {
            if (ctrl->analysing())
                ctrl->addAnalysisLine(1);
        },
        {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L)});
    lineMenu->addSeparator();
    commentBeforeAct =
        add(lineMenu, QStringLiteral("Comment &before the move…"),
            [this, atCursor] { openCommentDialog(atCursor(), true); }, {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B)});
    add(lineMenu, QStringLiteral("&Comment after the move…"),
        [this, atCursor] { openCommentDialog(atCursor(), false); }, {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C)});
    QMenu* viewMenu = menus->addMenu(QStringLiteral("&View"));
    add(viewMenu, QStringLiteral("&Analyse"), [this] { analyseBtn->toggle(); }, {QKeySequence(Qt::CTRL | Qt::Key_A)});
    add(viewMenu, QStringLiteral("&Flip board"), [this] { flipBoard->toggle(); }, {QKeySequence(Qt::CTRL | Qt::Key_F)});
    add(viewMenu, QStringLiteral("Show &thinking"), [this] { showThinking->toggle(); },
        {QKeySequence(Qt::CTRL | Qt::Key_T)});
    // The flag is the new checked state. setChecked(), used below and in loadSettings(), does not
    // emit triggered, which is why loadSettings() passes the state on to the board itself.
    animateAct = add(viewMenu, QStringLiteral("&Animate moves"), [this](bool on) { cbp->setAnimationEnabled(on); });
    animateAct->setCheckable(true);
    animateAct->setChecked(true);
    // The slot has nothing to do: soundEnabled() reads the checked state at the moment a move is
    // made.
    soundAct = add(viewMenu, QStringLiteral("Move &sound"), [](bool) {});
    soundAct->setCheckable(true);
    soundAct->setToolTip(QStringLiteral("A beep when the computer moves"));
    viewMenu->addSeparator();
    for (QDockWidget* d : {notationPane, linesPane, graphPane, controlsPane}) {
        // The dock's own action: its tick follows the pane, also when the pane is closed by the
        // button in its title bar.
        QAction* a = d->toggleViewAction();
        a->setText(QStringLiteral("%1 pane").arg(d->windowTitle()));
        viewMenu->addAction(a);
    }
    add(viewMenu, QStringLiteral("&Reset layout"), [this] { resetLayout(); });

    QMenu* engineMenu = menus->addMenu(QStringLiteral("&Engine"));
    // An action group is exclusive by default, so checking one engine unticks the other;
    // levelChosen() relies on that and checks just the one it needs.
    auto* engines = new QActionGroup(this);
    classicAct = add(engineMenu, QStringLiteral("&Classic"), [this] { engineChosen(chess::SearchMode::CLASSIC); });
    strongAct = add(engineMenu, QStringLiteral("&Strong"), [this] { engineChosen(chess::SearchMode::STRONG); });
    // The strength list shows which engine a level plays; choosing an
    // engine here moves the list to one of its levels.
    classicAct->setToolTip(QStringLiteral("The classic search and evaluation (the Strength list's classic levels)"));
    strongAct->setToolTip(
        QStringLiteral("The strong search with the neural evaluation (the Strength list's "
                       "strong levels)"));
    for (QAction* a : {classicAct, strongAct}) {
        a->setCheckable(true);
        engines->addAction(a);
    }
    classicAct->setChecked(true);
}

// Hands the chosen level to the controller. Engine and strength both follow from the row's Elo, so
// the list is the one source for the two, and the Engine menu is brought into line with it.
// setChecked() does not emit triggered, so engineChosen() is not called in return.
void AppletGUI::levelChosen() {
    const int elo = strength->currentData(StrengthList::EloRole).toInt();
    const chess::SearchMode engine = StrengthList::engineOf(elo);
    (engine == chess::SearchMode::STRONG ? strongAct : classicAct)->setChecked(true);
    ctrl->setSearchMode(engine);
    ctrl->setStrength(StrengthList::playedElo(elo));
    updateHeader(); // the computer is named by its level
}

// Goes through the strength list instead of setting the engine directly: keptFor() gives a level
// for the engine asked for, starting from the present one, and moving to its row sets engine and
// strength together. When the row stays the same no signal comes and nothing changes.
void AppletGUI::engineChosen(chess::SearchMode engine) {
    const int elo = levels->keptFor(engine, strength->currentData(StrengthList::EloRole).toInt());
    strength->setCurrentIndex(levels->rowOf(elo)); // levelChosen() when it moves
}

// Puts the stored choices on the controls and into the controller; a value that is not stored
// falls back to a default. settingsLoaded is set last, because until then saveSettings() writes
// nothing, so a start that fails half-way leaves the stored choices alone.
void AppletGUI::loadSettings() {
    QSettings s = settingsStore();
    timeSlider->setValue(s.value(QStringLiteral("thinkingTime"), timeSlider->value()).toInt());
    showThinking->setChecked(s.value(QStringLiteral("showThinking"), false).toBool());
    flipBoard->setChecked(s.value(QStringLiteral("flipBoard"), false).toBool());
    // The level remembered, which brings its engine. Windows before the
    // list named engines saved 0 for full strength on the engine saved
    // beside it; that, and a level the list lacks, is that engine's full
    // strength.
    const bool strongEngine = s.value(QStringLiteral("engine"), QStringLiteral("classic")).toString() == "strong";
    const int row = levels->rowOf(s.value(QStringLiteral("strength"), StrengthList::defaultElo()).toInt());
    strength->setCurrentIndex(row >= 0 ? row
                                       : levels->rowOf(StrengthList::fullStrengthElo(
                                             strongEngine ? chess::SearchMode::STRONG : chess::SearchMode::CLASSIC)));
    // Called directly as well: setting the row that is current already emits no signal, and the
    // controller would not learn the level.
    levelChosen();
    threads->setValue(std::clamp(s.value(QStringLiteral("threads"), 1).toInt(), 1, hardwareThreads()));
    animateAct->setChecked(s.value(QStringLiteral("animate"), true).toBool());
    cbp->setAnimationEnabled(animateAct->isChecked());
    soundAct->setChecked(s.value(QStringLiteral("sound"), false).toBool());
    analysisLines->setValue(std::clamp(s.value(QStringLiteral("analysisLines"), 3).toInt(), 1, 5));
    // For the same reason: a stored count equal to the box's present one emits no valueChanged.
    ctrl->setThreads(threads->value());
    // A remembered book that cannot be read now (a removed disk) leaves the
    // built-in book in use without a word; the setting stays for next time.
    std::string ignored;
    ctrl->setBookFile(s.value(QStringLiteral("bookFile")).toString().toStdString(), ignored);
    // Without a stored base no clock was ever chosen, and clockChoice stays empty, so the new-game
    // dialog shows the controller's own setup. The base is held within 1 second and 10 hours, the
    // increment within 0 and 10 minutes.
    if (s.contains(QStringLiteral("clockBase")))
        clockChoice = ClockChoice{s.value(QStringLiteral("clock"), false).toBool(),
                                  std::clamp(s.value(QStringLiteral("clockBase"), 300).toInt(), 1, 36000),
                                  std::clamp(s.value(QStringLiteral("clockIncrement"), 3).toInt(), 0, 600)};
    recent.load(s, recentFilesKey);
    rebuildRecentMenu();
    settingsLoaded = true;
}

void AppletGUI::saveSettings() const {
    // The destructor calls this too, perhaps after an init() that failed before the controls
    // existed; the flag keeps the lines below from using null pointers.
    if (!settingsLoaded)
        return;
    QSettings s = settingsStore();
    s.setValue(QStringLiteral("thinkingTime"), timeSlider->value());
    s.setValue(QStringLiteral("showThinking"), showThinking->isChecked());
    s.setValue(QStringLiteral("flipBoard"), flipBoard->isChecked());
    s.setValue(QStringLiteral("strength"), strength->currentData().toInt());
    s.setValue(QStringLiteral("threads"), threads->value());
    s.setValue(QStringLiteral("animate"), animateAct->isChecked());
    s.setValue(QStringLiteral("sound"), soundAct->isChecked());
    s.setValue(QStringLiteral("analysisLines"), analysisLines->value());
    s.setValue(QStringLiteral("bookFile"), QString::fromStdString(ctrl->bookFileName()));
    // Written beside the level for loadSettings(), which falls back on this engine's full strength
    // when the list does not have the stored level.
    s.setValue(QStringLiteral("engine"), QString::fromLatin1(chess::searchModeName(ctrl->searchMode())));
    s.setValue(QStringLiteral("geometry"), saveGeometry());
    s.setValue(QStringLiteral("panes"), panes->saveState(panesVersion));
    // Written only after a choice was made, so that loadSettings() can tell no choice yet from a
    // clock that was switched off.
    if (clockChoice) {
        s.setValue(QStringLiteral("clock"), clockChoice->on);
        s.setValue(QStringLiteral("clockBase"), clockChoice->base);
        s.setValue(QStringLiteral("clockIncrement"), clockChoice->increment);
    }
}

void AppletGUI::keyPressEvent(QKeyEvent* event) {
    // Typing a move anywhere in the window goes to the move field.
    const QString t = event->text();
    // The length is tested first, because arrows and function keys bring no text and t[0] would be
    // out of range. Shift is let through, as the capital piece letters need it; with Ctrl or Alt
    // held the key is left to its ordinary handling.
    if (t.size() == 1 && QStringLiteral("abcdefghKQRBNOo0x12345678").contains(t[0]) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        moveEntry->setFocus();
        // Moving the focus does not deliver this key press again, so its character is put into the
        // field by hand.
        moveEntry->insert(t);
        return;
    }
    QWidget::keyPressEvent(event);
}

void AppletGUI::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!fitBoardOnShow)
        return;
    // Cleared before the resize, so the correction is made once and a later showing of the window
    // leaves the size the person gave it.
    fitBoardOnShow = false;
    // The panes share the room in ways the size hint cannot foresee; once
    // laid out, the window takes the difference so that the board has its
    // natural size and the panes keep theirs.
    const QSize missing = area->sizeHint() - area->size();
    if (!missing.isNull())
        resize(size() + missing);
}

void AppletGUI::closeEvent(QCloseEvent* event) {
    // With unsaved changes this close is refused and the question asked. Its answer calls close()
    // again with closeConfirmed set, because after Discard the game still counts as changed and
    // the question would come back without end.
    if (!closeConfirmed && ctrl && ctrl->hasUnsavedChanges()) {
        event->ignore();
        unlessUnsaved([this] {
            closeConfirmed = true;
            close();
        });
        return;
    }
    saveSettings();
    QWidget::closeEvent(event);
}

void AppletGUI::updateTimeLabel() {
    timeLabel->setText(QStringLiteral("Thinking time: %1 s").arg(timeSlider->value()));
}

void AppletGUI::updateOrientation() {
    // Seen from the person's side unless the person asked otherwise.
    const bool fromBlack = ctrl->mode() == ChessController::Mode::HumanComputer && !ctrl->isHumanWhite();
    // Unequal means exactly one of the two: Black is at the bottom when the person plays Black
    // against the computer or when Flip board is ticked, but with both White is at the bottom
    // again. The evaluation bar has to follow, or it would stand upside down beside the board.
    cbp->setFlipped(flipBoard->isChecked() != fromBlack);
    area->evalBar()->setFlipped(cbp->isFlipped());
}

void AppletGUI::setColourButtons(bool humanWhite) {
    // For a change that comes from the program and not from a click: blocked, the buttons do not
    // hand the colour to the controller again. The slot that is skipped would also have turned the
    // board, so that is done here.
    const QSignalBlocker a(playWhite), b(playBlack);
    (humanWhite ? playWhite : playBlack)->setChecked(true);
    updateOrientation();
}

bool AppletGUI::soundEnabled() const { return soundAct && soundAct->isChecked(); }

void AppletGUI::setSelection(int square) { cbp->setSelection(square); }

void AppletGUI::showStatus(const std::string& text, const std::string& extras) {
    status->setText(QString::fromStdString(text));
    statusExtras->setText(QString::fromStdString(extras));
}

void AppletGUI::showMoves(const std::vector<std::string>& san, int firstNumber, bool blackFirst, int played,
                          int shown) {
    moves->setMoves(san, firstNumber, blackFirst, played, shown);
}

void AppletGUI::showThinkingText(const std::string& text) {
    if (text.empty())
        thinking->clear();
    else
        thinking->setPlainText(QString::fromStdString(text));
}

void AppletGUI::showTree(const chess::GameTree& tree) {
    // The view holds a pointer to the tree and not a copy, so after edits in the same tree a
    // refresh is enough; setTree() is for another object.
    if (notationText->tree() != &tree)
        notationText->setTree(&tree);
    else
        notationText->refresh();
    notationText->showCursor(tree.cursor());
}

// The editing requests carry the node they are about, which need not be the one shown, since the
// person can right-click any move. Only the steps start from the cursor.
void AppletGUI::connectNotation() {
    using Id = chess::GameTree::NodeId;
    connect(notationText, &NotationView::nodeClicked, this, [this](Id id) { ctrl->goToNode(id); });
    connect(notationText, &NotationView::stepRequested, this, [this](NotationView::Step step) {
        const chess::GameTree& t = ctrl->gameTree();
        const Id at = t.cursor();
        Id to = at;
        // The current move and its alternatives, in the parent's order. The root has no parent and
        // gets an empty list, so it is not found in it and the two line steps stay where they are.
        const std::vector<Id> lines = at == chess::GameTree::ROOT ? std::vector<Id>{} : t.children(t.node(at).parent);
        const auto it = std::find(lines.begin(), lines.end(), at);
        // With the alternatives e4, d4, c4 and the cursor on d4, PREVIOUS_LINE leads to e4 and
        // NEXT_LINE to c4. A step that has nowhere to go leaves to at the current node.
        switch (step) {
        case NotationView::Step::BACK: to = at == chess::GameTree::ROOT ? at : t.node(at).parent; break;
        case NotationView::Step::FORWARD: to = t.mainChild(at) == chess::GameTree::NONE ? at : t.mainChild(at); break;
        case NotationView::Step::PREVIOUS_LINE: to = it != lines.end() && it != lines.begin() ? *(it - 1) : at; break;
        case NotationView::Step::NEXT_LINE: to = it != lines.end() && it + 1 != lines.end() ? *(it + 1) : at; break;
        case NotationView::Step::START: to = chess::GameTree::ROOT; break;
        case NotationView::Step::END:
            // Starts from the current node and takes the main child each time, so inside a
            // variation it stops at the end of that variation, not at the end of the game.
            while (t.mainChild(to) != chess::GameTree::NONE)
                to = t.mainChild(to);
            break;
        }
        ctrl->goToNode(to);
    });
    connect(notationText, &NotationView::promoteLineRequested, this, [this](Id id) { ctrl->promoteLine(id); });
    connect(notationText, &NotationView::makeMainLineRequested, this, [this](Id id) { ctrl->makeMainLine(id); });
    connect(notationText, &NotationView::deleteLineRequested, this, [this](Id id) { ctrl->deleteLine(id); });
    connect(notationText, &NotationView::deleteFromRequested, this, [this](Id id) { ctrl->deleteFrom(id); });
    connect(notationText, &NotationView::nagToggled, this, [this](Id id, int nag) { ctrl->toggleNag(id, nag); });
    connect(notationText, &NotationView::commentRequested, this,
            [this](Id id, bool before) { openCommentDialog(id, before); });
}

void AppletGUI::openCommentDialog(chess::GameTree::NodeId id, bool before) {
    using Id = chess::GameTree::NodeId;
    const chess::GameTree::Notes& notes = ctrl->gameTree().node(id).notes;
    // One comment box at a time: one that is still there gives way to the new one, and its text is
    // not taken over.
    if (commentBox)
        commentBox->deleteLater();
    commentBox = new CommentDialog(id, before, QString::fromStdString(before ? notes.before : notes.after), this);
    // Closing deletes the box, so the pointer has to be cleared when that happens, or the next
    // call would use a dead object.
    commentBox->setAttribute(Qt::WA_DeleteOnClose);
    // A replaced box is destroyed after commentBox already points to its successor, so the pointer
    // is cleared only if it still holds the box that died. The captured address serves for this
    // comparison alone.
    connect(commentBox, &QObject::destroyed, this, [this, box = commentBox] {
        if (commentBox == box)
            commentBox = nullptr;
    });
    // The node and the place come with the signal and not from the cursor, which may have moved
    // since the box was opened.
    connect(commentBox, &CommentDialog::commentChosen, this, [this](Id node, bool isBefore, const QString& text) {
        if (isBefore)
            ctrl->setCommentBefore(node, text.toStdString());
        else
            ctrl->setCommentAfter(node, text.toStdString());
    });
    commentBox->open();
}

void AppletGUI::showAnalysis(bool on, const std::vector<AnalysisLine>& lines) {
    {
        // The button only mirrors the state here; unblocked, its slot would call setAnalysis()
        // once more.
        const QSignalBlocker block(analyseBtn);
        analyseBtn->setChecked(on);
    }
    thinkingStack->setCurrentWidget(on ? static_cast<QWidget*>(analysisView) : thinking);
    analysisView->setLines(lines);
}

void AppletGUI::showScores(const std::vector<std::optional<int>>& whiteScores, int shownPly) {
    graph->setScores(whiteScores, shownPly);
}

void AppletGUI::showComputerLine(const std::string& line) {
    const QString text = QString::fromStdString(line);
    lastLine->setText(text);
    lastLine->setToolTip(text.isEmpty() ? QStringLiteral("The computer's score (pawns, from its side) and expected "
                                                         "line at its last move")
                                        : text);
}

void AppletGUI::showPosition(const chess::Position& pos, const std::optional<chess::Move>& lastMove,
                             const std::optional<chess::Move>& hint) {
    cbp->setPosition(pos);
    cbp->setLastMove(lastMove);
    cbp->setHint(hint);
    cbp->setMarks(marksShown());
    // While a clock is in play updateClocks() owns the two labels. Otherwise they show the times
    // the record holds for this position, which change with every step through the game.
    if (ctrl && !ctrl->clockOn())
        showRecordedClocks();
}

void AppletGUI::moveMade(const chess::Move& move, bool computer) {
    cbp->animateMove(move);
    // Only a move of the computer sounds: the person's own move comes from their own hand.
    if (computer && soundEnabled())
        QApplication::beep();
}

void AppletGUI::showEvaluation(int whiteScore, bool mate) { area->evalBar()->setScore(whiteScore, mate); }

void AppletGUI::clearEvaluation() { area->evalBar()->clear(); }

bool AppletGUI::thinkingShown() const { return showThinking->isChecked(); }

int AppletGUI::thinkingTimeSeconds() const { return timeSlider->value(); }

std::optional<int> AppletGUI::choosePromotion(int square, bool white) { return promotion->choose(square, white); }

// Returns true for a variation, false for a take-back and nothing for Cancel, which Escape gives
// too. Unlike unlessUnsaved(), which opens its box and returns, this waits in exec(), because the
// answer is the return value.
std::optional<bool> AppletGUI::askVariationOrTakeBack() {
    QMessageBox box(QMessageBox::Question, QStringLiteral("A move in an earlier position"),
                    QStringLiteral("The board shows an earlier position of the game."), QMessageBox::NoButton, this);
    box.setInformativeText(
        QStringLiteral("Start a variation here and analyse the game, or take the game back to "
                       "here and play the move?"));
    QPushButton* variation = box.addButton(QStringLiteral("Variation"), QMessageBox::AcceptRole);
    QPushButton* takeBack = box.addButton(QStringLiteral("Take back"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(variation);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == variation)
        return true;
    if (box.clickedButton() == takeBack)
        return false;
    return std::nullopt;
}

void AppletGUI::updateActions() {
    // Does nothing while the window is still being built; undoAct stands for the whole set of
    // actions that createMenus() makes.
    if (!ctrl || !undoAct)
        return;
    const ChessController& c = *ctrl;
    updateHeader();
    // Button and menu entry are switched together: a disabled action also turns its shortcut off,
    // so the key cannot do what the greyed button refuses.
    const auto set = [](QPushButton* b, QAction* a, bool on) {
        b->setEnabled(on);
        a->setEnabled(on);
    };
    set(undo, undoAct, c.canUndo());
    set(redo, redoAct, c.canRedo());
    undoEditAct->setEnabled(c.canUndoEdit());
    redoEditAct->setEnabled(c.canRedoEdit());
    {
        const chess::GameTree& t = c.gameTree();
        // Promoting and deleting a line need a variation, so they are off on the main line. Delete
        // from here works on either, except at the root, which has no move to delete or to comment
        // before.
        const bool inVariation = !t.onMainLine(t.cursor());
        promoteAct->setEnabled(inVariation);
        mainLineAct->setEnabled(inVariation);
        deleteLineAct->setEnabled(inVariation);
        deleteFromAct->setEnabled(t.cursor() != chess::GameTree::ROOT);
        commentBeforeAct->setEnabled(t.cursor() != chess::GameTree::ROOT);
    }
    set(hintBtn, hintAct, c.humansTurn() && !c.isGameOver() && !c.hintRunning());
    set(resignBtn, resignAct, c.canResign());
    set(pauseBtn, pauseAct, c.mode() == ChessController::Mode::ComputerComputer && !c.isGameOver());
    pauseBtn->setText(c.isPaused() ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    pauseAct->setText(c.isPaused() ? QStringLiteral("Res&ume") : QStringLiteral("&Pause"));
    set(offerBtn, offerAct, c.canOfferDraw());
    set(claimBtn, claimAct, c.canClaimDraw());
    set(acceptBtn, acceptAct, c.canAcceptDraw());
    const bool vsComputer = c.mode() == ChessController::Mode::HumanComputer;
    playWhite->setEnabled(vsComputer);
    playBlack->setEnabled(vsComputer);
    // viewPly() is negative while no earlier position is being viewed; the game's current move
    // then takes its place for the two tooltips below.
    const int view = c.viewPly() < 0 ? ctrl->getGame().currentMove : c.viewPly();
    const int n = static_cast<int>(ctrl->getGame().moveList.size());
    // The stepping keys stay enabled at the ends of the game and do nothing
    // there: a disabled shortcut would hand its key to the focused control,
    // and an arrow on the colour buttons changes the side the person plays.
    firstAct->setEnabled(true);
    backAct->setEnabled(true);
    forwardAct->setEnabled(true);
    lastAct->setEnabled(true);
    firstAct->setToolTip(view > 0 ? QString() : QStringLiteral("At the start already"));
    forwardAct->setToolTip(view < n ? QString() : QStringLiteral("At the last move already"));
    // Out of the way while the board shows anything but the game's end, and
    // during an analysis, where the top rank matters as much as the rest.
    area->holdBanner(c.viewPly() >= 0 || c.sideLine() || c.analysing());
    // A list is worth opening only with two or more games that could be read; openGameList() makes
    // the same test.
    gameListAct->setEnabled(opened && opened->file.games.size() > 1);
    // A game on the clock takes its time from the clock.
    timeSlider->setEnabled(!c.clockOn());
    timeLabel->setEnabled(!c.clockOn());
    // The mode or the person's colour may have changed with the game, and both decide which side
    // is at the bottom.
    updateOrientation();
}

void AppletGUI::updateClocks() {
    if (!ctrl)
        return;
    ChessController& c = *ctrl;
    clockRow->setVisible(c.clockOn());
    // Without a clock in play the row is left to showRecordedClocks(), which makes it visible
    // again if the record holds times.
    if (!c.clockOn()) {
        showRecordedClocks();
        return;
    }
    const GameClock& clock = c.clock();
    const auto show = [&](QLabel* l, bool white) {
        // A fallen flag reads 0:00: the time past it is no one's.
        const int64_t ms = std::max<int64_t>(0, clock.remaining(white));
        l->setText(QStringLiteral("%1  %2")
                       .arg(white ? QStringLiteral("White") : QStringLiteral("Black"))
                       .arg(QString::fromStdString(GameClock::format(ms))));
        const bool running = clock.runningFor(white);
        // Below ten seconds the running clock turns from green to red. A clock that stands keeps
        // its plain look, however little is left on it.
        const bool low = ms < 10000;
        l->setStyleSheet(running ? (low ? QStringLiteral("background: #b3261e; color: white;")
                                        : QStringLiteral("background: #2e6b30; color: white;"))
                                 : QString());
    };
    show(whiteClock, true);
    show(blackClock, false);
}

void AppletGUI::showGameOver(const std::string& utf8, bool withMessage) {
    const QString text = QString::fromStdString(utf8);
    area->setBanner(text);
    if (!withMessage)
        return;
    // Made once and reused, so the New game button is connected a single time. Not being modal,
    // the box leaves the window behind it usable.
    if (!gameOverBox) {
        gameOverBox = new QMessageBox(QMessageBox::Information, QStringLiteral("Game over"), QString(),
                                      QMessageBox::NoButton, this);
        gameOverBox->setModal(false);
        QPushButton* again = gameOverBox->addButton(QStringLiteral("New game"), QMessageBox::AcceptRole);
        gameOverBox->addButton(QStringLiteral("Close"), QMessageBox::RejectRole);
        connect(again, &QPushButton::clicked, this, [this] { unlessUnsaved([this] { ctrl->newGame(); }); });
    }
    gameOverBox->setText(text);
    const int plies = ctrl->getGame().currentMove;
    // moveLabel() is asked only when there is a move to name; a game that is over in its start
    // position has none.
    const QString length =
        plies == 0 ? QStringLiteral("No move was played.")
                   : QStringLiteral("The game ended with %1.").arg(QString::fromStdString(ctrl->moveLabel(plies)));
    gameOverBox->setInformativeText(length +
                                    QStringLiteral(" Close this to look back through the game, or start a new one."));
    gameOverBox->show();
    gameOverBox->raise();
}

void AppletGUI::hideGameOver() {
    area->setBanner(QString());
    if (gameOverBox)
        gameOverBox->hide();
}

// One box serves all errors: a second error replaces the text of the first instead of opening
// another window over it.
void AppletGUI::showError(const QString& title, const QString& text) {
    if (!errorBox) {
        errorBox = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
        errorBox->setModal(false);
    }
    errorBox->setWindowTitle(title);
    errorBox->setText(text);
    errorBox->show();
    errorBox->raise();
}

void AppletGUI::askResign() {
    if (!ctrl->canResign())
        return;
    if (!resignBox) {
        resignBox = new QMessageBox(QMessageBox::Question, QStringLiteral("Resign"),
                                    QStringLiteral("Do you want to resign this game?"), QMessageBox::NoButton, this);
        QPushButton* yes = resignBox->addButton(QStringLiteral("Resign"), QMessageBox::AcceptRole);
        resignBox->addButton(QStringLiteral("Play on"), QMessageBox::RejectRole);
        resignBox->setDefaultButton(qobject_cast<QPushButton*>(resignBox->buttons().last()));
        connect(yes, &QPushButton::clicked, this, [this] { ctrl->resign(); });
        // Whichever way the box is closed, the focus goes back to the window, so that the arrow
        // keys step through the game again.
        connect(resignBox, &QDialog::finished, this, [this] { setFocus(); });
    }
    resignBox->open();
}

void AppletGUI::openNewGameDialog() {
    if (!newGameDlg) {
        newGameDlg = new NewGameDialog(levels, this);
        connect(newGameDlg, &QDialog::accepted, this, [this] {
            const ChessController::Setup s = newGameDlg->setup();
            // Remembered before the question about unsaved changes, so the time control chosen is
            // offered again next time even if this game is not started after all.
            clockChoice = ClockChoice{s.clock, s.baseSeconds, s.incrementSeconds};
            // The setup is captured by copy, because the action may run later, when the dialog has
            // been filled anew.
            unlessUnsaved([this, s] {
                ctrl->newGame(s);
                updateOrientation();
            });
        });
        connect(newGameDlg, &QDialog::finished, this, [this] { setFocus(); });
    }
    // Filled in at each opening from the present setup, so entries that were cancelled last time
    // do not linger.
    ChessController::Setup s = ctrl->setup();
    if (clockChoice) {
        // The time control chosen last, in this session or an earlier one.
        s.clock = clockChoice->on;
        s.baseSeconds = clockChoice->base;
        s.incrementSeconds = clockChoice->increment;
    }
    newGameDlg->setSetup(s);
    newGameDlg->open();
}

void AppletGUI::openPositionEditor() {
    if (!editor) {
        editor = new PositionEditor(this);
        connect(editor, &QDialog::accepted, this, [this] {
            // The edited position takes the same way in as a typed FEN, so the controller judges
            // both alike: an empty answer is acceptance, any other text the reason for refusing.
            const std::string err = ctrl->setPositionFromFen(chess::TextIO::toFEN(editor->position()));
            if (!err.empty())
                showError(QStringLiteral("Invalid position"), QString::fromStdString(err));
        });
        connect(editor, &QDialog::finished, this, [this] { setFocus(); });
    }
    editor->setPosition(ctrl->shownPosition());
    editor->open();
}

void AppletGUI::openPasteFenDialog() {
    if (!fenDlg) {
        fenDlg = new QInputDialog(this);
        fenDlg->setWindowTitle(QStringLiteral("Set up a position"));
        fenDlg->setLabelText(QStringLiteral("Position in FEN (from the clipboard when it holds text):"));
        fenDlg->resize(560, fenDlg->sizeHint().height());
        connect(fenDlg, &QDialog::finished, this, [this] { setFocus(); });
        connect(fenDlg, &QInputDialog::textValueSelected, this, [this](const QString& fen) {
            const std::string err = ctrl->setPositionFromFen(fen.trimmed().toStdString());
            if (!err.empty())
                showError(QStringLiteral("Invalid FEN"), QString::fromStdString(err));
        });
    }
    const QString clip = QApplication::clipboard()->text().trimmed();
    // The clipboard is offered only when it holds a single line, as a FEN is one. Otherwise the
    // present position's FEN stands there to be edited. What is offered is not checked until the
    // dialog is accepted.
    fenDlg->setTextValue(clip.isEmpty() || clip.contains('\n') ? QString::fromStdString(ctrl->fenText()) : clip);
    fenDlg->open();
}

// Serves both opening and saving; save picks the texts, the mode and the function that is run on
// the chosen path. The work is done in the slots, after this method has returned.
void AppletGUI::openPgnDialog(bool save) {
    // A fresh dialog each time: its file name field starts empty, and the
    // last one's connections go with it.
    if (fileDlg)
        fileDlg->deleteLater();
    fileDlg = new QFileDialog(this);
    fileDlg->setNameFilters({QStringLiteral("PGN files (*.pgn)"), QStringLiteral("All files (*)")});
    fileDlg->setDefaultSuffix(QStringLiteral("pgn"));
    // The folder of the last file used. While it is empty the dialog starts where Qt chooses.
    if (!pgnDirectory.isEmpty())
        fileDlg->setDirectory(pgnDirectory);
    fileDlg->setWindowTitle(save ? QStringLiteral("Save the game") : QStringLiteral("Open a game"));
    fileDlg->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    fileDlg->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    connect(fileDlg, &QFileDialog::fileSelected, this, [this, save](const QString& path) {
        pgnDirectory = QFileInfo(path).absolutePath();
        const QString err = save ? savePgnTo(path) : loadPgnFrom(path);
        if (!err.isEmpty())
            showError(save ? QStringLiteral("Cannot save the game") : QStringLiteral("Cannot open the game"), err);
        else if (save && afterSave)
            afterSave(); // what the unsaved-changes question held back
        // Cleared after a failure as well as after a success, so an action held back for this save
        // cannot run after some later, unrelated one.
        afterSave = nullptr;
    });
    // Opening starts with nothing waiting, since only a save may release an action.
    if (!save)
        afterSave = nullptr;
    // Cancelled: what waited for the save is not done, now or later.
    connect(fileDlg, &QDialog::rejected, this, [this] { afterSave = nullptr; });
    // The file name's completion list can outlive the dialog when Enter
    // accepts a completed name; left open it would take every key and click.
    connect(fileDlg, &QDialog::finished, this, [this] {
        // A loop, since closing one popup can leave another one active.
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        // When a file with several games has brought up the game list, the focus stays there for
        // choosing one.
        if (!gameList || !gameList->isVisible())
            setFocus(); // the window's keys, not a button's
    });
    fileDlg->open();
}

void AppletGUI::openBookFileDialog() {
    if (fileDlg)
        fileDlg->deleteLater();
    fileDlg = new QFileDialog(this);
    fileDlg->setNameFilters({QStringLiteral("Polyglot books (*.bin)"), QStringLiteral("All files (*)")});
    const QString current = QString::fromStdString(ctrl->bookFileName());
    // Starts in the folder of the book in use; without a book file there is no name to take a
    // folder from.
    if (!current.isEmpty())
        fileDlg->setDirectory(QFileInfo(current).absolutePath());
    fileDlg->setWindowTitle(QStringLiteral("Opening book file"));
    fileDlg->setAcceptMode(QFileDialog::AcceptOpen);
    fileDlg->setFileMode(QFileDialog::ExistingFile);
    connect(fileDlg, &QFileDialog::fileSelected, this, [this](const QString& path) {
        const QString err = useBookFile(path);
        if (!err.isEmpty())
            showError(QStringLiteral("Cannot use the book file"), err);
    });
    fileDlg->open();
}

QString AppletGUI::useBookFile(const QString& path) {
    std::string message;
    // Refused, the path is not saved, and the controller's message goes back to the caller, who
    // decides whether to show it. An empty return is success.
    if (!ctrl->setBookFile(path.toStdString(), message))
        return QString::fromStdString(message);
    // Saved at once, so the choice of book does not depend on how the session ends.
    saveSettings();
    return {};
}

void AppletGUI::openLoadPgnDialog() {
    // The question comes before the dialog; loadPgnFrom() does not ask again and replaces the game
    // as soon as a file is chosen.
    unlessUnsaved([this] { openPgnDialog(false); });
}

// Runs then at once when nothing is unsaved. Otherwise it asks, and runs then after Discard or
// after a save that worked, but not after Cancel. It returns before the answer is given, so
// whatever depends on the answer belongs inside then, with its own copies of the data it needs.
void AppletGUI::unlessUnsaved(const std::function<void()>& then) {
    if (!ctrl->hasUnsavedChanges()) {
        then();
        return;
    }
    // A question still open is dropped together with the action it held; the latest request
    // counts.
    if (unsavedBox)
        unsavedBox->deleteLater();
    unsavedBox =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Unsaved changes"),
                        QStringLiteral("The game has changes that are not saved."), QMessageBox::NoButton, this);
    unsavedBox->setInformativeText(QStringLiteral("Save them first, or discard them?"));
    QPushButton* save = unsavedBox->addButton(QStringLiteral("Save"), QMessageBox::AcceptRole);
    QPushButton* discard = unsavedBox->addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    QPushButton* cancel = unsavedBox->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    unsavedBox->setDefaultButton(save);
    unsavedBox->setEscapeButton(cancel);
    // After the box has gone: the action may open a dialog or close the window.
    const auto later = [this, then] { QTimer::singleShot(0, this, then); };
    connect(save, &QPushButton::clicked, this, [this, later] {
        // Saving straight back needs four things: a file was opened, one of its games was chosen
        // (the index is -1 until then), the game still comes from that record, and there is a
        // path, which pasted text does not have.
        if (opened && opened->index >= 0 && ctrl->fromRecord() && !opened->path.isEmpty()) {
            // Back into the file it came from, its other games kept.
            const QString err = savePgnTo(opened->path);
            if (err.isEmpty())
                later();
            else
                showError(QStringLiteral("Cannot save the game"), err);
        } else {
            // The file dialog's slot runs this once the save has worked, and forgets it when the
            // dialog is cancelled or the save fails.
            afterSave = later;
            openSavePgnDialog();
        }
    });
    connect(discard, &QPushButton::clicked, this, later);
    connect(unsavedBox, &QDialog::finished, this, [this] { setFocus(); });
    unsavedBox->open();
}

void AppletGUI::openSavePgnDialog() { openPgnDialog(true); }

// Writes the game to path and returns an empty string, or the path with the reason for the
// failure. Text mode turns line feeds into the platform's line ends, and loadPgnFrom() turns them
// back.
QString AppletGUI::savePgnTo(const QString& path) {
    // Written beside the target and renamed over it only once every byte is
    // on disk: a full disk or a failing write leaves the old file as it was.
    // Unbuffered, so that a short write shows in write's count: through
    // the buffer a write cut short by a full disk would pass unnoticed and
    // the commit would put the fragment in place of the old file.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered))
        return QStringLiteral("%1: %2").arg(path, f.errorString());
    // More than the present game when path is the file it was read from; see fileWithGame().
    const QByteArray data = fileWithGame(path);
    if (f.write(data) != data.size()) {
        // Taken before cancelWriting(), which may set an error text of its own. Where Qt reports
        // no error but the count is short, a message is made up here.
        const QString err = f.error() != QFileDevice::NoError
                                ? f.errorString()
                                : QStringLiteral("only part of the game could be written (is the disk full?)");
        f.cancelWriting();
        return QStringLiteral("%1: %2").arg(path, err);
    }
    if (!f.commit())
        return QStringLiteral("%1: %2").arg(path, f.errorString());
    // Only after the commit: marked earlier, a save that failed would make the game look saved,
    // and unlessUnsaved() would let it go without a question.
    ctrl->markSaved();
    rememberFile(path);
    return {};
}

QString AppletGUI::loadPgnFrom(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("%1: %2").arg(path, f.errorString());
    const QByteArray data = f.readAll();
    if (looksBinary(data))
        return QStringLiteral("%1: not a PGN file (it holds binary data, not text)").arg(path);
    // The path is kept in absolute form, so that fileWithGame() can recognise the same file when
    // the game is saved again.
    const QString err = loadPgnData(data, QFileInfo(path).fileName(), QFileInfo(path).absoluteFilePath());
    if (!err.isEmpty())
        return QStringLiteral("%1: %2").arg(path, err);
    // Reached only when at least one game could be read, so a file that failed does not enter the
    // list of recent files.
    rememberFile(path);
    return {};
}

// Takes in games from a file, the clipboard or a drop; path is empty for text that has no file.
// Returns an error text, or an empty string on success, which for several games means only that
// the list is open: the game on the board changes when one is chosen.
QString AppletGUI::loadPgnData(const QByteArray& data, const QString& name, const QString& path) {
    chess::Pgn::File file = chess::Pgn::readAll(data.toStdString());
    if (file.games.empty()) {
        // Nothing could be read, so the first failure's message is given as the reason. Messages
        // may quote the text, hence printable().
        const std::string err = file.failures.empty() ? "no PGN game found" : file.failures.front().message;
        return printable(QString::fromStdString(err));
    }
    // -1: no game of this file is chosen yet. The file opened before is replaced only here, once
    // the new text is known to hold a game, so a failed attempt leaves it in use.
    opened = OpenedFile{path, std::move(file), -1};
    // A single game with nothing unreadable beside it is loaded without asking. One game and one
    // failure open the list instead.
    if (opened->file.games.size() == 1 && opened->file.failures.empty()) {
        loadGameOfFile(0);
        return {};
    }
    if (!gameList) {
        gameList = new GameListDialog(this);
        connect(gameList, &GameListDialog::gameChosen, this, [this](int index) { loadGameOfFile(index); });
    }
    gameList->setFile(name, opened->file);
    gameList->open();
    return {};
}

void AppletGUI::openGameList() {
    if (!gameList || !opened || opened->file.games.size() < 2)
        return;
    // Marks the game on the board, provided it is still the one that came from this file.
    if (opened->index >= 0 && ctrl->fromRecord())
        gameList->selectGame(opened->index);
    gameList->open();
}

void AppletGUI::loadGameOfFile(int index) {
    // The index comes from outside, so it is checked against the file that is open now before
    // anything changes.
    if (!opened || index < 0 || index >= static_cast<int>(opened->file.games.size()))
        return;
    // Noted for fileWithGame(), which puts the edited game back in this place among the others.
    opened->index = index;
    ctrl->loadRecord(opened->file.games[static_cast<size_t>(index)]);
    activateWindow();
    setFocus(); // the keys step through the game read
}

QByteArray AppletGUI::fileWithGame(const QString& path) const {
    const QByteArray game = QByteArray::fromStdString(ctrl->pgnText());
    // The game alone is written unless it was chosen from an opened file, still belongs to that
    // record, goes back to the same path and has other games or unreadable parts beside it.
    // Without this test a save elsewhere would carry the whole old file along.
    if (!opened || opened->index < 0 || !ctrl->fromRecord() || opened->path != QFileInfo(path).absoluteFilePath() ||
        opened->file.games.size() + opened->file.failures.size() <= 1)
        return game;
    // Saved over the file it came from: the file's other games stay, the
    // ones that could not be read as they stood.
    QByteArray out;
    size_t g = 0, f = 0;
    const size_t total = opened->file.games.size() + opened->file.failures.size();
    // Restores the file's order: n numbers all its games from 1, as the failures' own numbers do,
    // while g and f run through the readable and the unreadable ones. With games A and C and a
    // failure numbered 2, the result is A, the failure's text, C.
    for (size_t n = 1; n <= total; n++) {
        if (f < opened->file.failures.size() && opened->file.failures[f].game == static_cast<int>(n)) {
            // Trimmed and then closed with an empty line, so that the tags of the next game start
            // apart from it however the text ended.
            QByteArray raw = QByteArray::fromStdString(opened->file.failures[f++].text).trimmed();
            out += raw + "\n\n";
            continue;
        }
        // The chosen game is taken as it stands now, edits included; the others are written anew
        // from what was read.
        out += (static_cast<int>(g) == opened->index
                    ? game
                    : QByteArray::fromStdString(chess::Pgn::write(opened->file.games[g])));
        out += "\n";
        g++;
    }
    return out;
}

// Sees the events of the move field and of the board before they do. Returning true uses an event
// up, false lets the widget have it.
bool AppletGUI::eventFilter(QObject* watched, QEvent* event) {
    if (watched == moveEntry && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        moveEntry->clear();
        setFocus();
        return true;
    }
    if (watched != cbp || !ctrl)
        return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonDblClick)
        return QWidget::eventFilter(watched, event);
    auto* me = static_cast<QMouseEvent*>(event);
    // The right button draws marks on the board, whoever's turn it is.
    if (me->button() == Qt::RightButton ||
        (type == QEvent::MouseMove && (me->buttons() & Qt::RightButton) && !(me->buttons() & Qt::LeftButton)))
        return false;
    const QPoint p = me->position().toPoint();
    // Looking away from the game while analysing or reviewing, or after its
    // end, a move goes into the record at the position shown; the game stays
    // as it is. In a game being played the controller asks first.
    const bool aside = ctrl->movesGoAside();
    // Used up, so that while it is not the person's turn the board can neither select nor drag a
    // piece.
    if (!aside && !ctrl->humansTurn())
        return true;
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: // a quick second click is a click too
        if (me->button() == Qt::LeftButton) {
            // A press and a release can each complete a move; the board returns nothing when the
            // event was only a step towards one. The square is worked out from the pixel by the
            // board, which knows its size and orientation.
            if (const auto m = cbp->mousePressed(cbp->eventToSquare(p.x(), p.y())))
                ctrl->humanMove(*m);
        }
        break;
    case QEvent::MouseButtonRelease:
        if (me->button() == Qt::LeftButton) {
            if (const auto m = cbp->mouseReleased(cbp->eventToSquare(p.x(), p.y())))
                ctrl->humanMove(*m);
        }
        break;
    default:
        // A move event has no button of its own, button() is empty in it, so the buttons held down
        // are asked.
        if (me->buttons() & Qt::LeftButton)
            cbp->mouseDragged(p.x(), p.y());
        break;
    }
    // Used up whether or not a move came of it: the calls above stand in for the board's own
    // handling.
    return true;
}

// Called after a load or a save that worked. The list is stored at once and not only when the
// window closes.
void AppletGUI::rememberFile(const QString& path) {
    recent.add(path);
    QSettings s = settingsStore();
    recent.save(s, recentFilesKey);
    rebuildRecentMenu();
}

void AppletGUI::rebuildRecentMenu() {
    // The menu does not exist before createMenus() has run.
    if (!recentMenu)
        return;
    recentMenu->clear();
    int n = 0;
    for (const QString& path : recent.paths()) {
        const QFileInfo info(path);
        const bool there = info.isFile();
        // The number counts from 1, and the & before it makes its first digit the key that picks
        // the entry in the open menu.
        QString text = QStringLiteral("&%1 %2").arg(++n).arg(info.fileName());
        if (!there)
            text += QStringLiteral(" (not found)");
        QAction* a = recentMenu->addAction(text);
        a->setData(path);
        a->setToolTip(path);
        a->setStatusTip(path);
        // Greyed, not dropped: a disk or share that is away now may be back.
        a->setEnabled(there);
        // The path is captured by copy: the slot outlives this loop, and the list may have changed
        // by the time it runs.
        connect(a, &QAction::triggered, this, [this, path] { openFile(path); });
    }
    if (n > 0)
        recentMenu->addSeparator();
    QAction* clearAct = recentMenu->addAction(QStringLiteral("&Clear list"));
    clearAct->setEnabled(n > 0);
    connect(clearAct, &QAction::triggered, this, [this] {
        recent.clear();
        QSettings s = settingsStore();
        recent.save(s, recentFilesKey);
        // Not now: the menu that holds this action is still showing it.
        QTimer::singleShot(0, this, [this] { rebuildRecentMenu(); });
    });
}

// Opens a file of either kind and returns an error text or an empty string. It replaces the game
// without asking, so openFile() wraps it in the question about unsaved changes.
QString AppletGUI::openPath(const QString& path) {
    pgnDirectory = QFileInfo(path).absolutePath();
    // The pgn ending settles the kind. Under any other name the contents decide, so a txt file may
    // hold games or a position.
    if (QFileInfo(path).suffix().compare(QStringLiteral("pgn"), Qt::CaseInsensitive) == 0)
        return loadPgnFrom(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("%1: %2").arg(path, f.errorString());
    const QByteArray data = f.readAll();
    if (looksBinary(data))
        return QStringLiteral("%1: not a game or position file (it holds binary data, not text)").arg(path);
    const QString text = QString::fromUtf8(data);
    switch (GameText::kindOf(text)) {
    case GameText::Kind::Empty: return QStringLiteral("%1: the file is empty").arg(path);
    case GameText::Kind::Fen:
        if (const std::string err = ctrl->setPositionFromFen(GameText::fenOf(text).toStdString()); !err.empty())
            return QStringLiteral("%1: %2").arg(path, printable(QString::fromStdString(err)));
        // A position set up from a FEN belongs to no game file. With the opened file forgotten,
        // its game list is switched off and a later save cannot put this position among its games.
        opened.reset();
        rememberFile(path);
        return {};
    case GameText::Kind::Pgn: break;
    }
    const QString err = loadPgnData(data, QFileInfo(path).fileName(), QFileInfo(path).absoluteFilePath());
    if (!err.isEmpty())
        return QStringLiteral("%1: %2").arg(path, err);
    rememberFile(path);
    return {};
}

void AppletGUI::openFile(const QString& path) {
    unlessUnsaved([this, path] {
        const QString err = openPath(path);
        if (err.isEmpty())
            return;
        // A file that is gone leaves the recent list, so it is not offered again; one that exists
        // but cannot be read stays, as it may be put right.
        if (!QFileInfo(path).isFile()) {
            recent.remove(path);
            QSettings s = settingsStore();
            recent.save(s, recentFilesKey);
            rebuildRecentMenu();
        }
        showError(QStringLiteral("Cannot open the game"), err);
    });
}

// The counterpart of openPath() for text: the same three kinds, but nothing enters the recent
// files. Returns an error text or an empty string.
QString AppletGUI::pasteText(const QString& text) {
    switch (GameText::kindOf(text)) {
    case GameText::Kind::Empty: return QStringLiteral("There is no text to read a game or a position from.");
    case GameText::Kind::Fen:
        if (const std::string err = ctrl->setPositionFromFen(GameText::fenOf(text).toStdString()); !err.empty())
            return printable(QString::fromStdString(err));
        opened.reset();
        return {};
    case GameText::Kind::Pgn: break;
    }
    // The empty path marks the games as having no file, so saving one asks for a name instead of
    // writing back.
    return loadPgnData(text.toUtf8(), QStringLiteral("the pasted text"), QString());
}

void AppletGUI::pasteFromClipboard() {
    // Taken now: the clipboard may change while the question is open.
    const QString text = QApplication::clipboard()->text();
    // Checked before the question about unsaved changes, so that no one is asked to give up a game
    // for a clipboard without text.
    if (GameText::kindOf(text) == GameText::Kind::Empty) {
        showError(QStringLiteral("Cannot paste"), QStringLiteral("The clipboard holds no game or position."));
        return;
    }
    unlessUnsaved([this, text] {
        const QString err = pasteText(text);
        if (!err.isEmpty())
            showError(QStringLiteral("Cannot paste"), err);
    });
}

namespace {

// The first local file of a drop that the window can open, or empty.
QString droppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && openableSuffix(url.toLocalFile()))
            return url.toLocalFile();
    return {};
}

} // namespace

bool AppletGUI::canDrop(const QMimeData* data) const {
    if (!data)
        return false;
    // Once there are URLs only a local file counts: a dragged web link may bring its address as
    // text too, and that is not to be read as a game.
    if (data->hasUrls())
        return !droppedFile(data).isEmpty();
    return data->hasText() && GameText::kindOf(data->text()) != GameText::Kind::Empty;
}

void AppletGUI::dropData(const QMimeData* data) {
    if (!canDrop(data))
        return;
    if (const QString path = droppedFile(data); !path.isEmpty()) {
        // openFile() asks about unsaved changes itself, so the question is asked here only for
        // text.
        openFile(path);
        return;
    }
    const QString text = data->text();
    unlessUnsaved([this, text] {
        const QString err = pasteText(text);
        if (!err.isEmpty())
            showError(QStringLiteral("Cannot read the dropped text"), err);
    });
}

void AppletGUI::dragEnterEvent(QDragEnterEvent* event) {
    // Accepting the drag here is what makes Qt deliver its later moves and the drop; a refused one
    // shows the forbidden pointer.
    if (canDrop(event->mimeData()))
        event->acceptProposedAction();
}

void AppletGUI::dragMoveEvent(QDragMoveEvent* event) {
    if (canDrop(event->mimeData()))
        event->acceptProposedAction();
}

void AppletGUI::dropEvent(QDropEvent* event) {
    if (!canDrop(event->mimeData()))
        return;
    event->acceptProposedAction();
    // dropData takes the path or the text out at once: the drag's data goes
    // with the event, before a question about unsaved changes is answered.
    dropData(event->mimeData());
}

QString AppletGUI::saveBoardImage(const QString& path) { return BoardImage::save(*cbp, path); }

void AppletGUI::copyBoardImage() {
    if (!BoardImage::copy(*cbp))
        showError(QStringLiteral("Cannot copy the board"), QStringLiteral("The board is not shown."));
}

void AppletGUI::openSaveImageDialog() {
    if (fileDlg)
        fileDlg->deleteLater();
    fileDlg = new QFileDialog(this);
    fileDlg->setNameFilters({QStringLiteral("PNG image (*.png)"), QStringLiteral("SVG image (*.svg)")});
    fileDlg->setDefaultSuffix(QStringLiteral("png"));
    // Starts in the folder used for games but leaves it unchanged, so saving a picture elsewhere
    // does not move the next PGN dialog.
    if (!pgnDirectory.isEmpty())
        fileDlg->setDirectory(pgnDirectory);
    fileDlg->setWindowTitle(QStringLiteral("Save the board as a picture"));
    fileDlg->setAcceptMode(QFileDialog::AcceptSave);
    fileDlg->setFileMode(QFileDialog::AnyFile);
    // A name typed without an ending takes the kind chosen in the list.
    connect(fileDlg, &QFileDialog::filterSelected, this, [this](const QString& filter) {
        fileDlg->setDefaultSuffix(filter.contains(QStringLiteral("svg")) ? QStringLiteral("svg")
                                                                         : QStringLiteral("png"));
    });
    connect(fileDlg, &QFileDialog::fileSelected, this, [this](const QString& path) {
        const QString err = saveBoardImage(path);
        if (!err.isEmpty())
            showError(QStringLiteral("Cannot save the picture"), err);
    });
    connect(fileDlg, &QDialog::finished, this, [this] { setFocus(); });
    fileDlg->open();
}

// The marks are part of the notes of the node under the cursor, so each position has its own, the
// start position included.
BoardMarks AppletGUI::marksShown() const {
    if (!ctrl)
        return {};
    const chess::GameTree& tree = ctrl->gameTree();
    const chess::GameTree::Notes& notes = tree.node(tree.cursor()).notes;
    return BoardMarks{notes.arrows, notes.squares};
}

void AppletGUI::openAnnotateDialog() {
    // One run at a time: asked again, the window of the run in progress is brought to the front
    // instead of the choices.
    if (annotation && annotation->running()) {
        annotationWindow->show();
        annotationWindow->raise();
        return;
    }
    if (ctrl->computerPlaysOn()) {
        showError(QStringLiteral("Cannot annotate the game"),
                  QStringLiteral("The computer is playing this game: annotate it when it is over."));
        return;
    }
    // Without a first move there is no position for the engine to judge a move in.
    if (ctrl->gameTree().mainChild(chess::GameTree::ROOT) == chess::GameTree::NONE) {
        showError(QStringLiteral("Cannot annotate the game"), QStringLiteral("The game has no moves yet."));
        return;
    }
    if (!annotateDlg) {
        annotateDlg = new AnnotateDialog(this);
        connect(annotateDlg, &QDialog::accepted, this, [this] { startAnnotation(); });
    }
    // Starts from the engine and threads in use. The dialog has no box for the threads, but
    // carries them through to the settings that startAnnotation() takes from it.
    chess::Annotator::Settings settings;
    settings.mode = ctrl->searchMode();
    settings.network = ChessController::networkFor(settings.mode);
    settings.threads = ctrl->threads();
    annotateDlg->setSettings(settings);
    annotateDlg->open();
}

void AppletGUI::startAnnotation() {
    // Tested again, as openAnnotateDialog() did: the dialog opens without blocking, so things may
    // have changed by the time it is accepted.
    if (annotation && annotation->running())
        return;
    if (ctrl->computerPlaysOn())
        return;
    // Nothing else searches meanwhile: the annotation has the engine (and
    // the machine's threads) to itself.
    ctrl->setAnalysis(false);
    ctrl->stopHint();
    // The run comes first, since the progress window holds a reference to it, and both are reused
    // for later runs. The window connects to finished before annotationFinished() does, and Qt
    // calls slots in the order of connection, so it closes before the result is shown.
    if (!annotation) {
        annotation = new AnnotationRun(this);
        annotationWindow = new AnnotationProgress(*annotation, this);
        connect(annotation, &AnnotationRun::finished, this, [this] { annotationFinished(); });
    }
    // Noted before the start, for annotationFinished() to tell whether the game in the window is
    // still the one that was copied.
    annotatedRecord = ctrl->recordNumber();
    if (!annotation->start(ctrl->gameTree(), annotateDlg->settings()))
        return;
    annotationWindow->show();
    annotationWindow->raise();
}

void AppletGUI::annotationFinished() {
    if (!ctrl)
        return;
    if (!annotationBox) {
        annotationBox =
            new QMessageBox(QMessageBox::Information, QStringLiteral("Annotation"), QString(), QMessageBox::Ok, this);
        annotationBox->setModal(false);
    }
    QString text;
    // A game started or read meanwhile is another record: the run's nodes
    // would match its moves by chance only.
    if (ctrl->recordNumber() != annotatedRecord) {
        text = QStringLiteral("Another game was started or opened while the annotation ran: it was not written.");
    } else {
        // A cancelled run is applied like a complete one, so the verdicts reached by then are not
        // lost; only the text below differs.
        ctrl->applyAnnotation(*annotation);
        const chess::Annotator::Summary& summary = annotation->summary();
        text = QString::fromStdString(chess::Annotator::sideText("White", summary.white) + "\n" +
                                      chess::Annotator::sideText("Black", summary.black));
        if (!summary.complete)
            text = QStringLiteral("Cancelled: the moves judged until then are annotated.\n") + text;
    }
    annotationBox->setText(text);
    annotationBox->show();
}

// Shows in the clock labels the times that a game read from a record holds for the position shown.
// Used while no clock is in play; a game without such times leaves the row hidden.
void AppletGUI::showRecordedClocks() {
    if (!ctrl || !clockRow)
        return;
    int64_t times[2] = {-1, -1}; // White's, Black's: after each side's last move up to the position shown
    if (ctrl->fromRecord()) {
        // Back from the move shown along its line in the record.
        const chess::GameTree& tree = ctrl->gameTree();
        const bool whiteFirst = tree.startPosition().isWhiteMove();
        int ply = tree.ply(tree.cursor());
        // Ends as soon as both times are found. A move with a negative time leaves its side open,
        // and the search goes on to that side's earlier moves.
        for (chess::GameTree::NodeId id = tree.cursor(); id != chess::GameTree::ROOT && (times[0] < 0 || times[1] < 0);
             id = tree.node(id).parent, ply--) {
            // Odd plies belong to the side that began. With White to start, ply 5 gives true ==
            // true and is White's; with Black to start, ply 1 gives true == false and is Black's.
            const bool white = (ply % 2 == 1) == whiteFirst;
            if (times[white ? 0 : 1] < 0)
                times[white ? 0 : 1] = tree.node(id).notes.clockMillis;
        }
    }
    // One known time is enough to show the row; the other side then gets a dash.
    if (times[0] < 0 && times[1] < 0) {
        clockRow->hide();
        return;
    }
    const auto show = [](QLabel* l, const char* side, int64_t ms) {
        l->setText(QStringLiteral("%1  %2").arg(
            QLatin1String(side), ms < 0 ? QStringLiteral("–") : QString::fromStdString(GameClock::format(ms))));
        // Takes away the green or red that updateClocks() may have left on the label from a
        // running clock.
        l->setStyleSheet(QString());
    };
    show(whiteClock, "White", times[0]);
    show(blackClock, "Black", times[1]);
    clockRow->show();
}

} // namespace gui
