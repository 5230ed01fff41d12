// SearchParams: the parameters of one "go" command, carried from the command
// parser to the engine control. A plain record: every number is a 32-bit
// value (nodes a 64-bit one) where 0 means "not given"; searchMoves empty
// means no restriction.
#pragma once

#include <cstdint>
#include <vector>

#include "chess/board/Move.hpp"

namespace uci {

struct SearchParams {
    std::vector<chess::Move> searchMoves; // root moves the search is restricted to
    int wTime = 0;                        // white's remaining clock time, ms
    int bTime = 0;                        // black's remaining clock time, ms
    int wInc = 0;                         // white's increment per move, ms
    int bInc = 0;                         // black's increment per move, ms
    int movesToGo = 0;                    // moves until the next time control
    int depth = 0;                        // depth limit, plies
    int64_t nodes = 0;                    // node limit
    int mate = 0;                         // look for a mate in this many moves
    int moveTime = 0;                     // time for this move, ms
    int perft = 0;                        // count the move tree to this depth instead of searching (0: search)
    bool infinite = false;
};

} // namespace uci
