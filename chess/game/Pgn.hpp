// Pgn: games in Portable Game Notation, written for other chess programs to
// read and read back from what they write.
//
// A Record is one game: its tag pairs in file order, the start position, the
// moves of the main line from there and the result text ("1-0", "0-1",
// "1/2-1/2" or "*"). Beside the bare moves it keeps what a reader annotated
// them with: `line` holds the main line again, each Node a move with the
// comment before it (the first move of a line, or a move after the
// variations of the one before: a comment there is read as one before the
// move that follows), the numeric annotation glyphs and the comment after
// it, and the variations played instead of it, each a line of Nodes of its
// own; `comment` is the text before the first move. A Record built from moves alone has an empty line.
//
// write puts the Seven Tag Roster first ("?" for a missing value), then SetUp
// and FEN when the game does not start from the initial position, then the
// other tags, then the moves in standard algebraic notation ("=" before a
// promotion piece, "+" / "#" for check and mate) with their comments, glyphs
// ($n) and variations, on lines of at most 79 characters. read takes the
// first game of a text; readAll every game, a game it cannot read reported
// by its number and line while the others are read on. Move suffixes such
// as "!?" become their glyphs. Text that cannot be read is refused with a
// ChessParseError saying where and why.
//
// All operations are static and keep no state: any thread may call them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "chess/board/Move.hpp"
#include "chess/board/Position.hpp"

namespace chess {

class Pgn {
public:
    struct Node {
        Move move;
        std::string before; // a comment before the move, at the start of a line
        std::vector<int> nags;
        std::string after; // the comment after the move
        std::vector<std::vector<Node>> variations;
    };

    struct Record {
        std::vector<std::pair<std::string, std::string>> tags;
        Position start;
        std::vector<Move> moves;
        std::string result = "*";
        std::string comment;    // before the first move
        std::vector<Node> line; // the main line annotated; empty: moves alone

        // The value of a tag, or the empty text when it is missing.
        std::string tag(const std::string& name) const;
        // Replaces the tag's value, or appends the tag.
        void setTag(const std::string& name, const std::string& value);
    };

    // The names of the Seven Tag Roster, in the order they are written.
    static const std::vector<std::string> sevenTagRoster;

    // A game of a file that could not be read: its number (1 the first),
    // the line where it starts and what is wrong with it.
    struct Failure {
        int game = 0;
        int line = 0;
        std::string message;
        std::string text; // the game as it stands in the file
    };
    struct File {
        std::vector<Record> games;
        std::vector<Failure> failures;
    };

    static std::string write(const Record& game);
    static Record read(const std::string& text);
    static File readAll(const std::string& text);

    // The move in standard algebraic notation; pos is left as it was.
    static std::string toSan(Position& pos, const Move& move);
};

} // namespace chess
