// PositionEditor: a dialog to set up a position by hand.
//
// A board of its own and a palette of the twelve pieces and an eraser:
// choose a piece in the palette, then click or drag over squares to put it
// there (the eraser empties them); drag a piece on the board to move it,
// or off the board to take it away; a right click empties a square. The
// side to move, the four castling rights and the en passant file are set
// beside it, with the move number; Clear empties the board and Start
// position sets the initial one. A FEN field shows the position as edited;
// a FEN typed or pasted there and confirmed with Enter replaces it (or
// names what is wrong with it). A position from a Chess960 game keeps its
// castling rooks: a ticked right castles with the rook it had, or else the
// outermost rook on that side of the king. OK takes the position only when
// PositionRules finds no problem: otherwise the problem shows under the
// board and the dialog stays open.
// Opened without blocking; `accepted` comes with a position that can be
// played. Event thread only.
#pragma once

#include <QDialog>

#include <array>

#include "chess/board/Position.hpp"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QToolButton;

namespace gui {

class ChessBoardPainter;

class PositionEditor : public QDialog {
    Q_OBJECT

public:
    explicit PositionEditor(QWidget* parent = nullptr);

    // The position to start from; its move number becomes 1 (a position set
    // up starts a game of its own) unless keepNumber.
    void setPosition(const chess::Position& pos, bool keepNumber = false);
    // Reads a FEN into the editor; the problem with it, or empty.
    std::string setFen(const std::string& fen);
    // The position as edited (its side, castling and en passant from the controls).
    chess::Position position() const;

    // The palette's piece (Piece code; EMPTY: the eraser).
    void choosePiece(int piece);
    // What a click on a square does with the palette's piece.
    void clickSquare(int square);
    // A piece dragged from one square to another (to -1: off the board).
    void dragPiece(int from, int to);
    void clear();
    void startPosition();

    ChessBoardPainter* board() const { return cbp; }
    QLabel* problemLabel() const { return problem; }
    QRadioButton* whiteToMoveButton() const { return whiteToMove; }
    QRadioButton* blackToMoveButton() const { return blackToMove; }
    QCheckBox* castleBox(int bit) const { return castle[static_cast<size_t>(bit)]; }
    QComboBox* enPassantBox() const { return epFile; }
    QSpinBox* moveNumberBox() const { return moveNumber; }
    QLineEdit* fenField() const { return fen; }

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    ChessBoardPainter* cbp = nullptr;
    chess::Position pos;
    int palettePiece = 0;
    int dragFrom = -1;
    QButtonGroup* palette = nullptr;
    QRadioButton* whiteToMove = nullptr;
    QRadioButton* blackToMove = nullptr;
    std::array<QCheckBox*, 4> castle{}; // by Position::CastleBits
    QComboBox* epFile = nullptr;
    QSpinBox* moveNumber = nullptr;
    QLineEdit* fen = nullptr;
    QLabel* problem = nullptr;
};

} // namespace gui
