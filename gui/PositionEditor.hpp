// PositionEditor: a dialog to set up a position by hand.
//
// A board of its own and a palette of the twelve pieces and an eraser:
// choose a piece in the palette, then click or drag over squares to put it
// there (the eraser empties them); drag a piece on the board to move it,
// or off the board to take it away; a right click empties a square. The
// side to move, the four castling rights and the en passant file are set
// beside it; Clear empties the board and Start position sets the initial
// one. OK takes the position only when PositionRules finds no problem:
// otherwise the problem shows under the board and the dialog stays open.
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
class QRadioButton;
class QToolButton;

namespace gui {

class ChessBoardPainter;

class PositionEditor : public QDialog {
    Q_OBJECT

public:
    explicit PositionEditor(QWidget* parent = nullptr);

    void setPosition(const chess::Position& pos);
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
    QLabel* problem = nullptr;
};

} // namespace gui
