// GameText: what a text pasted or dropped on the window holds, a position
// or games.
//
// A text whose first non-empty line starts with a FEN board (eight ranks
// of pieces and digits between seven slashes) is a position, whether or not
// the rest of the line is right: it is reported as a FEN error, not as a
// PGN one. An EPD line (the board, side, castling and en passant, then
// operations such as "bm e4;") counts too and becomes a FEN with the move
// counters 0 1. Anything else that is not blank is read as PGN. Stateless.
#pragma once

#include <QString>

namespace gui {

class GameText {
public:
    enum class Kind { Empty, Fen, Pgn };

    static Kind kindOf(const QString& text);
    // The FEN of a text of Kind::Fen: its first non-empty line, an EPD
    // line's four fields with the counters added; anything after a FEN's
    // counters dropped.
    static QString fenOf(const QString& text);
};

} // namespace gui
