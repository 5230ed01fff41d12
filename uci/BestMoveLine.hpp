// BestMoveLine: the "bestmove" line that answers a "go", built without
// allocating.
//
// An interface that gets no "bestmove" waits for ever, and the moment the
// heap runs out is also the moment an answer is most likely to be lost. So
// the line is written into a string whose room is taken when this object is
// made, through LineWriter, which adds nothing of its own; the moves of a
// position that could not be searched come from MoveGen::legalMoves, a list
// on the stack. Move texts are at most five characters and live inside
// std::string's own small buffer. One thread at a time uses an object.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "chess/board/Move.hpp"
#include "chess/board/Position.hpp"
#include "uci/LineWriter.hpp"

namespace uci {

class BestMoveLine {
public:
    BestMoveLine(); // may throw std::bad_alloc: made while there is memory
    BestMoveLine(const BestMoveLine&) = delete;
    BestMoveLine& operator=(const BestMoveLine&) = delete;

    // "bestmove B ponder P", "bestmove B" without a ponder move, or
    // "bestmove 0000" without a move.
    void write(LineWriter& out, const std::optional<chess::Move>& best,
               const std::optional<chess::Move>& ponder = std::nullopt);

    // The answer of a "go" that could not be searched: the first legal move
    // of pos after moves (played while each is legal, as a search would set
    // them up), among `only` when that is not empty.
    void writeFirstLegal(LineWriter& out, chess::Position pos, const std::vector<chess::Move>& moves,
                         const std::vector<chess::Move>& only);
    static std::optional<chess::Move> firstLegal(chess::Position pos, const std::vector<chess::Move>& moves,
                                                 const std::vector<chess::Move>& only);

private:
    static constexpr size_t ROOM = 64; // "bestmove e7e8q ponder d1d8q" and more
    std::string text;
};

} // namespace uci
