#include "AppletGUI.hpp"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTextEdit>
#include <QVBoxLayout>

#include <exception>
#include <iostream>

#include "ChessBoardPainter.hpp"
#include "ChessController.hpp"

namespace gui {

AppletGUI::AppletGUI(QWidget* parent) : QWidget(parent) {}

AppletGUI::~AppletGUI() = default;

bool AppletGUI::init() {
    try {
        ctrl = std::make_unique<ChessController>(*this);
        initComponents();
        setWindowTitle(QStringLiteral("Quorvex"));
        // The natural size, board at 500 x 500, even where the platform
        // would shrink a new window to a part of the screen.
        resize(sizeHint());
        ctrl->initGame();
        return true;
    } catch (const std::exception& e) {
        std::cerr << "chess: cannot start the graphical front end: " << e.what() << std::endl;
        return false;
    }
}

void AppletGUI::initComponents() {
    colorGroup = new QButtonGroup(this);
    auto* mainLayout = new QHBoxLayout(this);
    auto* side = new QVBoxLayout;

    boardPanel = new QFrame(this);
    boardPanel->setFrameStyle(QFrame::Box | QFrame::Plain);
    boardPanel->setLineWidth(1);
    QPalette pal = boardPanel->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    boardPanel->setPalette(pal);
    auto* boardLayout = new QVBoxLayout(boardPanel);
    boardLayout->setContentsMargins(0, 0, 0, 0); // inside the frame line
    cbp = new ChessBoardPainter(boardPanel);
    cbp->setPreferredSize(QSize(boardSize, boardSize));
    boardLayout->addWidget(cbp);

    newGame = new QPushButton(QStringLiteral("New game"), this);
    newGame->setShortcut(QKeySequence::New);
    newGame->setToolTip(QStringLiteral("Start a new game (%1)").arg(QKeySequence(QKeySequence::New).toString()));

    auto* colorRow = new QHBoxLayout;
    playWhite = new QRadioButton(QStringLiteral("White"), this);
    playBlack = new QRadioButton(QStringLiteral("Black"), this);
    playWhite->setChecked(true);
    playWhite->setToolTip(QStringLiteral("The colour you play; the computer plays the other"));
    playBlack->setToolTip(playWhite->toolTip());
    colorGroup->addButton(playWhite);
    colorGroup->addButton(playBlack);
    colorRow->addWidget(new QLabel(QStringLiteral("You play:"), this));
    colorRow->addWidget(playWhite);
    colorRow->addWidget(playBlack);
    colorRow->addStretch(1);

    timeLabel = new QLabel(this);
    timeSlider = new QSlider(Qt::Horizontal, this);
    timeSlider->setRange(0, 60);
    timeSlider->setValue(5);
    timeSlider->setPageStep(5);
    timeSlider->setToolTip(QStringLiteral("The computer's thinking time per move"));
    showThinking = new QCheckBox(QStringLiteral("Show thinking"), this);
    flipBoard = new QCheckBox(QStringLiteral("Flip board"), this);

    moveList = new QTextEdit(this);
    moveList->setReadOnly(true);
    moveList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    moveList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    moveList->setMinimumWidth(260);
    status = new QLineEdit(this);
    status->setReadOnly(true);
    status->setFocusPolicy(Qt::NoFocus);
    QFont statusFont = status->font();
    statusFont.setBold(true);
    status->setFont(statusFont);

    undo = new QPushButton(QStringLiteral("Undo"), this);
    undo->setShortcut(QKeySequence::Undo);
    undo->setToolTip(QStringLiteral("Take back your last move (%1)").arg(QKeySequence(QKeySequence::Undo).toString()));
    redo = new QPushButton(QStringLiteral("Redo"), this);
    redo->setShortcut(QKeySequence::Redo);
    redo->setToolTip(
        QStringLiteral("Play a taken-back move again (%1)").arg(QKeySequence(QKeySequence::Redo).toString()));
    copyFen = new QPushButton(QStringLiteral("Copy FEN"), this);
    copyFen->setToolTip(QStringLiteral("Copy the position in FEN to the clipboard"));
    copyMoves = new QPushButton(QStringLiteral("Copy moves"), this);
    copyMoves->setToolTip(QStringLiteral("Copy the moves of the game to the clipboard"));

    // Layout: the board left, the controls in a column on the right.
    side->addWidget(status);
    side->addWidget(newGame);
    side->addLayout(colorRow);
    side->addWidget(flipBoard);
    side->addSpacing(6);
    side->addWidget(timeLabel);
    side->addWidget(timeSlider);
    side->addWidget(showThinking);
    side->addWidget(moveList, 1);
    auto* undoRow = new QHBoxLayout;
    undoRow->addWidget(undo);
    undoRow->addWidget(redo);
    side->addLayout(undoRow);
    auto* copyRow = new QHBoxLayout;
    copyRow->addWidget(copyFen);
    copyRow->addWidget(copyMoves);
    side->addLayout(copyRow);
    mainLayout->addWidget(boardPanel, 1);
    mainLayout->addLayout(side);

    cbp->installEventFilter(this);

    connect(newGame, &QPushButton::clicked, this, [this] { ctrl->newGame(); });
    connect(undo, &QPushButton::clicked, this, [this] { ctrl->undoMove(); });
    connect(redo, &QPushButton::clicked, this, [this] { ctrl->redoMove(); });
    connect(playWhite, &QRadioButton::toggled, this, [this](bool on) {
        ctrl->setHumanWhite(on);
        // Seen from the person's side unless the person asked otherwise.
        cbp->setFlipped(flipBoard->isChecked() != !on);
    });
    connect(flipBoard, &QCheckBox::toggled, this, [this](bool on) { cbp->setFlipped(on != !playWhite->isChecked()); });
    connect(timeSlider, &QSlider::valueChanged, this, [this] { updateTimeLabel(); });
    connect(showThinking, &QCheckBox::toggled, this, [this] { ctrl->setMoveList(); });
    connect(copyFen, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(QString::fromStdString(ctrl->fenText())); });
    connect(copyMoves, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(QString::fromStdString(ctrl->moveListText())); });
    updateTimeLabel();
}

void AppletGUI::updateTimeLabel() {
    timeLabel->setText(QStringLiteral("Thinking time: %1 s").arg(timeSlider->value()));
}

void AppletGUI::setSelection(int square) { cbp->setSelection(square); }

bool AppletGUI::eventFilter(QObject* watched, QEvent* event) {
    if (watched != cbp || !ctrl)
        return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonDblClick)
        return QWidget::eventFilter(watched, event);
    auto* me = static_cast<QMouseEvent*>(event);
    const QPoint p = me->position().toPoint();
    if (!ctrl->humansTurn())
        return true;
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: // a quick second click is a click too
        if (me->button() == Qt::LeftButton) {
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
        if (me->buttons() & Qt::LeftButton)
            cbp->mouseDragged(p.x(), p.y());
        break;
    }
    return true;
}

} // namespace gui
