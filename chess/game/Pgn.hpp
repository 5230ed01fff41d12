// Pgn: games in Portable Game Notation, written for other chess programs to
// read and read back from what they write.
//
// A Record is one game: its tag pairs in file order, the start position, the
// moves of the main line from there and the result text ("1-0", "0-1",
// "1/2-1/2" or "*"). write puts the Seven Tag Roster first ("?" for a missing
// value), then SetUp and FEN when the game does not start from the initial
// position, then the other tags, then the moves in standard algebraic
// notation ("=" before a promotion piece, "+" / "#" for check and mate) on
// lines of at most 79 characters. read takes the first game of a text and
// skips what belongs to no main line: comments, variations, numeric
// annotation glyphs, move numbers and move suffixes such as "!?". Text it
// cannot read is refused with a ChessParseError saying where and why.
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
    struct Record {
        std::vector<std::pair<std::string, std::string>> tags;
        Position start;
        std::vector<Move> moves;
        std::string result = "*";

        // The value of a tag, or the empty text when it is missing.
        std::string tag(const std::string& name) const;
        // Replaces the tag's value, or appends the tag.
        void setTag(const std::string& name, const std::string& value);
    };

    // The names of the Seven Tag Roster, in the order they are written.
    static const std::vector<std::string> sevenTagRoster;

    static std::string write(const Record& game);
    static Record read(const std::string& text);

    // The move in standard algebraic notation; pos is left as it was.
    static std::string toSan(Position& pos, const Move& move);
};

} // namespace chess
