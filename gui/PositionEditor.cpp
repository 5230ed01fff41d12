/*
 * Edits a chess position through a board, a palette of pieces and a few controls. The state is
 * split: pos holds the pieces, the Chess960 flag and the castling rooks, while side to move,
 * rights, en passant file and move number live in their widgets, and position() joins the two.
 * Each edit ends in refresh(), which redraws the board, the FEN and the problem text from that
 * joined position. Loading goes the other way, through setPosition(), which fills pos and the
 * widgets before a single refresh().
 */
#include "gui/PositionEditor.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "chess/board/ChessParseError.hpp"
#include "chess/board/Piece.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/util/NumberFormatError.hpp"
#include "gui/ChessBoardPainter.hpp"
#include "gui/PositionRules.hpp"

namespace gui {

using chess::Piece;
using chess::Position;

PositionEditor::PositionEditor(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Set up a position"));
    // Created before the palette, whose icons it draws. The event filter brings the board's mouse
    // events to this dialog.
    cbp = new ChessBoardPainter(this);
    cbp->setMinimumSize(8 * 44 + 4, 8 * 44 + 4);
    cbp->setAnimationEnabled(false);
    cbp->installEventFilter(this);

    palette = new QButtonGroup(this);
    auto* paletteGrid = new QGridLayout;
    const int pieces[2][6] = {
        {Piece::WKING, Piece::WQUEEN, Piece::WROOK, Piece::WBISHOP, Piece::WKNIGHT, Piece::WPAWN},
        {Piece::BKING, Piece::BQUEEN, Piece::BROOK, Piece::BBISHOP, Piece::BKNIGHT, Piece::BPAWN}};
    for (int row = 0; row < 2; row++)
        for (int col = 0; col < 6; col++) {
            auto* b = new QToolButton(this);
            b->setCheckable(true);
            b->setIcon(QIcon(cbp->piecePixmap(pieces[row][col], 36)));
            b->setIconSize(QSize(36, 36));
            // The piece code doubles as the button's id, so idClicked delivers the piece to place
            // and choosePiece() can find the button again. The eraser fits in as Piece::EMPTY.
            palette->addButton(b, pieces[row][col]);
            paletteGrid->addWidget(b, row, col);
        }
    auto* eraser = new QToolButton(this);
    eraser->setText(QStringLiteral("Empty"));
    eraser->setCheckable(true);
    eraser->setToolTip(QStringLiteral("Clicked squares are emptied"));
    palette->addButton(eraser, Piece::EMPTY);
    paletteGrid->addWidget(eraser, 0, 6, 2, 1);
    palette->button(Piece::WPAWN)->setChecked(true);
    palettePiece = Piece::WPAWN;
    connect(palette, &QButtonGroup::idClicked, this, [this](int id) { palettePiece = id; });

    whiteToMove = new QRadioButton(QStringLiteral("White to move"), this);
    blackToMove = new QRadioButton(QStringLiteral("Black to move"), this);
    whiteToMove->setChecked(true);
    const char* const castleNames[4] = {"White O-O-O", "White O-O", "Black O-O-O", "Black O-O"};
    // The index is also the bit number in the castle mask, which setPosition() and position() rely
    // on. Only the layout further down uses another order, with O-O above O-O-O.
    for (int i = 0; i < 4; i++)
        castle[static_cast<size_t>(i)] = new QCheckBox(QString::fromLatin1(castleNames[i]), this);
    epFile = new QComboBox(this);
    // Row 0 stands for no file, so file f sits in row f + 1 and carries f as its data.
    epFile->addItem(QStringLiteral("none"), -1);
    for (int f = 0; f < 8; f++)
        epFile->addItem(QString(QChar('a' + f)), f);
    moveNumber = new QSpinBox(this);
    moveNumber->setRange(1, 9999);
    moveNumber->setToolTip(QStringLiteral("The number of the move to be played first"));
    fen = new QLineEdit(this);
    fen->setToolTip(QStringLiteral("The position in FEN; type or paste one and press Enter to set it up"));
    auto* clearBtn = new QPushButton(QStringLiteral("Clear"), this);
    auto* startBtn = new QPushButton(QStringLiteral("Start position"), this);
    problem = new QLabel(this);
    problem->setStyleSheet(QStringLiteral("color: #b3261e; font-weight: bold;"));
    problem->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* sideCol = new QVBoxLayout;
    sideCol->addWidget(whiteToMove);
    sideCol->addWidget(blackToMove);
    sideCol->addSpacing(8);
    sideCol->addWidget(new QLabel(QStringLiteral("Castling:"), this));
    for (QCheckBox* c : {castle[1], castle[0], castle[3], castle[2]})
        sideCol->addWidget(c);
    sideCol->addSpacing(8);
    auto* epRow = new QHBoxLayout;
    epRow->addWidget(new QLabel(QStringLiteral("En passant file:"), this));
    epRow->addWidget(epFile);
    sideCol->addLayout(epRow);
    auto* numberRow = new QHBoxLayout;
    numberRow->addWidget(new QLabel(QStringLiteral("Move number:"), this));
    numberRow->addWidget(moveNumber);
    sideCol->addLayout(numberRow);
    sideCol->addSpacing(8);
    sideCol->addWidget(clearBtn);
    sideCol->addWidget(startBtn);
    sideCol->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(cbp, 1);
    top->addLayout(sideCol);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(paletteGrid);
    layout->addLayout(top, 1);
    auto* fenRow = new QHBoxLayout;
    fenRow->addWidget(new QLabel(QStringLiteral("FEN:"), this));
    fenRow->addWidget(fen, 1);
    layout->addLayout(fenRow);
    layout->addWidget(problem);
    layout->addWidget(buttons);

    // Connected only after all the widgets exist and have their first values: refresh() reads
    // these controls and writes to the FEN and problem fields.
    for (QRadioButton* r : {whiteToMove, blackToMove})
        connect(r, &QRadioButton::toggled, this, [this] { refresh(); });
    for (QCheckBox* c : castle)
        connect(c, &QCheckBox::toggled, this, [this] { refresh(); });
    connect(epFile, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(moveNumber, &QSpinBox::valueChanged, this, [this] { refresh(); });
    // returnPressed comes from the keyboard only, so the text that refresh() puts into the field
    // does not start another parse. On success refresh() has already set the problem text; on
    // failure it has not run, and the reason is written here.
    connect(fen, &QLineEdit::returnPressed, this, [this] {
        const std::string why = setFen(fen->text().trimmed().toStdString());
        if (!why.empty())
            problem->setText(QString::fromStdString(why));
    });
    connect(clearBtn, &QPushButton::clicked, this, [this] { clear(); });
    connect(startBtn, &QPushButton::clicked, this, [this] { startPosition(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &PositionEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Without keepNumber the count starts again at 1; with it, a counter below 1 is raised to 1.
void PositionEditor::setPosition(const Position& p, bool keepNumber) {
    pos = p;
    {
        // Each of these controls calls refresh() when it changes. Unblocked, the first would show
        // a mix of the new pieces and the old settings, so their signals are held until all are
        // set.
        const QSignalBlocker a(whiteToMove), b(blackToMove), e(epFile), n(moveNumber);
        moveNumber->setValue(keepNumber ? std::max(1, p.fullMoveCounter) : 1);
        (p.isWhiteMove() ? whiteToMove : blackToMove)->setChecked(true);
        // Only the file is kept: e3 is square 20, 20 % 8 = 4, so row 5 is chosen. position() finds
        // the rank again from the side to move.
        epFile->setCurrentIndex(p.getEpSquare() < 0 ? 0 : p.getEpSquare() % 8 + 1);
        for (int i = 0; i < 4; i++) {
            const QSignalBlocker c(castle[static_cast<size_t>(i)]);
            castle[static_cast<size_t>(i)]->setChecked(p.getCastleMask() & (1 << i));
        }
    }
    refresh();
}

// Returns the reason for a refusal, or an empty string. The text is parsed before setPosition() is
// entered, so a refused FEN leaves the editor's position as it was. The Chess960 flag of the
// present position decides how the text is read.
std::string PositionEditor::setFen(const std::string& text) {
    const std::string placement = PositionRules::fenProblem(text);
    if (!placement.empty())
        return placement;
    try {
        setPosition(chess::TextIO::readFEN(text, pos.chess960), true);
    } catch (const chess::ChessParseError& e) {
        return "Invalid FEN: " + std::string(e.what());
    } catch (const chess::NumberFormatError& e) {
        return "Invalid FEN: " + std::string(e.what());
    }
    return "";
}

// Builds a fresh position on each call and leaves pos alone, so it can be asked at any time, also
// for a position that breaks the rules.
Position PositionEditor::position() const {
    Position p(pos);
    const bool white = whiteToMove->isChecked();
    p.setWhiteMove(white);
    int mask = 0;
    for (int i = 0; i < 4; i++)
        if (castle[static_cast<size_t>(i)]->isChecked())
            mask |= 1 << i;
    // The rights are taken off while the rook squares may still change and are put back once those
    // are settled.
    p.setCastleMask(0);
    if (p.chess960) {
        // Each right castles with a rook of its side of the king: the one
        // it had while that rook is still there, else the outermost.
        for (int b = 0; b < 4; b++) {
            if (!(mask & (1 << b)))
                continue;
            const bool whiteRight = b == Position::A1_CASTLE || b == Position::H1_CASTLE;
            const bool kingSide = b == Position::H1_CASTLE || b == Position::H8_CASTLE;
            const int rank = whiteRight ? 0 : 56;
            const int rook = whiteRight ? Piece::WROOK : Piece::BROOK;
            const int king = p.getKingSq(whiteRight);
            // Without its king on the back rank a right has no side to search, so its rook square
            // stays untouched. The range test runs first, so getPiece() is asked only about a
            // square of that rank.
            if (king < rank || king > rank + 7 || p.getPiece(king) != (whiteRight ? Piece::WKING : Piece::BKING))
                continue;
            const auto onSide = [&](int sq) { return kingSide ? sq > king : sq < king; };
            // The remembered rook matters when two stand on one side: with the king on e1 and
            // rooks on f1 and h1, a right that belonged to f1 keeps it, where the search below
            // would pick h1.
            const int had = p.castleRookSq[b];
            if (had >= rank && had <= rank + 7 && onSide(had) && p.getPiece(had) == rook)
                continue;
            // Walks from the corner towards the king and on across the rank; squares beyond the
            // king fail onSide(), so the first match is the outermost rook.
            for (int x = kingSide ? 7 : 0; x >= 0 && x <= 7; x += kingSide ? -1 : 1)
                if (onSide(rank + x) && p.getPiece(rank + x) == rook) {
                    p.castleRookSq[b] = rank + x;
                    break;
                }
        }
    }
    p.setCastleMask(mask);
    p.fullMoveCounter = moveNumber->value();
    const int file = epFile->currentData().toInt();
    // The target square lies behind the pawn that has just moved two squares: for file 4 with
    // White to move it is 5 * 8 + 4 = 44 (e6), with Black to move 2 * 8 + 4 = 20 (e3).
    p.setEpSquare(file < 0 ? -1 : (white ? 5 : 2) * 8 + file);
    p.halfMoveClock = 0;
    return p;
}

// Checking a button in code does not emit idClicked, so palettePiece is set by hand.
void PositionEditor::choosePiece(int piece) {
    if (QAbstractButton* b = palette->button(piece))
        b->setChecked(true);
    palettePiece = piece;
}

void PositionEditor::clickSquare(int square) {
    if (square < 0 || square > 63)
        return;
    // The same piece again takes it away: a second click undoes the first.
    pos.setPiece(square, pos.getPiece(square) == palettePiece ? Piece::EMPTY : palettePiece);
    refresh();
}

// A target off the board removes the piece; on an occupied square it replaces what stood there.
void PositionEditor::dragPiece(int from, int to) {
    if (from < 0 || from > 63 || from == to)
        return;
    const int piece = pos.getPiece(from);
    pos.setPiece(from, Piece::EMPTY);
    if (to >= 0 && to <= 63)
        pos.setPiece(to, piece);
    refresh();
}

// Side to move and move number stay as they are. The last refresh() is needed because boxes that
// were already off and a file already at "none" emit nothing.
void PositionEditor::clear() {
    for (int sq = 0; sq < 64; sq++)
        pos.setPiece(sq, Piece::EMPTY);
    for (QCheckBox* c : castle)
        c->setChecked(false);
    epFile->setCurrentIndex(0);
    refresh();
}

// Goes through setPosition(), so side, rights and en passant file are replaced along with the
// pieces.
void PositionEditor::startPosition() { setPosition(chess::TextIO::readFEN(chess::TextIO::startPosFEN)); }

// Overwrites the FEN field as well, including text typed there but not yet entered.
void PositionEditor::refresh() {
    const Position p = position();
    cbp->setPosition(p);
    fen->setText(QString::fromStdString(chess::TextIO::toFEN(p)));
    problem->setText(QString::fromStdString(PositionRules::problem(p)));
}

// Checks the position anew instead of trusting the label, which may hold the message of a refused
// FEN. While a problem remains the dialog stays open and shows it.
void PositionEditor::accept() {
    const std::string why = PositionRules::problem(position());
    problem->setText(QString::fromStdString(why));
    if (why.empty())
        QDialog::accept();
}

// Handles press, release and move on the board and returns true for them, so the painter does not
// see them itself; other events take the normal way.
bool PositionEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched != cbp)
        return QDialog::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
        return QDialog::eventFilter(watched, event);
    auto* me = static_cast<QMouseEvent*>(event);
    const QPoint pt = me->position().toPoint();
    const int square = cbp->eventToSquare(pt.x(), pt.y());
    if (type == QEvent::MouseButtonPress) {
        if (me->button() == Qt::RightButton) {
            if (square >= 0) {
                pos.setPiece(square, Piece::EMPTY);
                refresh();
            }
        } else if (me->button() == Qt::LeftButton) {
            // On a piece: it may be dragged away; elsewhere the palette's piece goes there.
            dragFrom = square >= 0 && pos.getPiece(square) != Piece::EMPTY && pos.getPiece(square) != palettePiece
                           ? square
                           : -1;
            if (dragFrom < 0)
                clickSquare(square);
        }
    } else if (type == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton) {
        // A release off the board gives a negative square, differs from dragFrom and so takes the
        // piece away through dragPiece().
        if (dragFrom >= 0) {
            if (square != dragFrom)
                dragPiece(dragFrom, square);
            else
                clickSquare(square); // a click on another piece puts the palette's there
        }
        dragFrom = -1;
    }
    return true;
}

} // namespace gui
