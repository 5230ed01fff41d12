// MoveTable: the moves of the game as a two-column table, one numbered row
// per full move (White, Black), for reading the game and for stepping
// through its positions.
//
// It holds the moves' texts (standard algebraic notation), the number of the
// first move and whether Black made it, how many of the moves are played
// (the rest could be redone after an undo and are shown greyed) and the ply
// being looked at, whose cell is highlighted. Plies count positions: ply 0
// is the start position, ply k the position after the k-th move. A click on
// a move asks for the position after it (plyChosen); the table never changes
// the game itself. Event thread only.
#pragma once

#include <QTableWidget>

#include <string>
#include <vector>

namespace gui {

class MoveTable : public QTableWidget {
    Q_OBJECT

public:
    explicit MoveTable(QWidget* parent = nullptr);

    // Shows moves (texts of all moves, played and redoable) and marks `shown`.
    void setMoves(const std::vector<std::string>& moves, int firstMoveNumber, bool blackStarts, int played, int shown);

    // The table cell of the move that leads to ply (ply >= 1), row and column.
    std::pair<int, int> cellOfPly(int ply) const;
    // The ply after the move in a cell, or -1 for an empty cell.
    int plyOfCell(int row, int column) const;
    int shownPly() const { return shown; }
    int playedMoves() const { return played; }
    int moveCount() const { return static_cast<int>(moves.size()); }

signals:
    void plyChosen(int ply);

private:
    std::vector<std::string> moves;
    int firstNumber = 1;
    bool blackFirst = false;
    int played = 0;
    int shown = 0;
    int minNumberWidth = 0; // the number column's width up to move 888
};

} // namespace gui
