/*
 * Zeroes the statistics and fills counter with a1-a1 placeholder moves, so no lookup reads an
 * uninitialised value.
 */
#include "chess/search/HistoryTables.hpp"

#include <cstring>

namespace chess {

HistoryTables::HistoryTables() {
    std::memset(butterfly, 0, sizeof butterfly);
    std::memset(capture, 0, sizeof capture);
    std::memset(continuation, 0, sizeof continuation);
    for (auto& row : counter)
        for (Move& m : row)
            m = Move(0, 0, Piece::EMPTY);
}

} // namespace chess
