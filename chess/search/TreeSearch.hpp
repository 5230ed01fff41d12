// TreeSearch: the search below the root, as the root (Search) sees it.
//
// The root plays each root move on the shared SearchContext and asks the
// tree search for the score below it; the classic search (ClassicSearch)
// and the strong one (StrongSearch) answer it each with their own tables
// and frames. A tree search raises SearchContext::StopSearch when the
// search has to end, and leaves the position and the path as it found
// them otherwise.
#pragma once

#include "chess/board/Move.hpp"

namespace chess {

class TreeSearch {
public:
    virtual ~TreeSearch() = default;

    // The score of the context's position, ply plies from the root and
    // reached by lastMove (the empty move: by none the search knows of),
    // from its side to move, within (alpha, beta), depth plies deep. A root
    // move's search is searchNode(move, alpha, beta, 1, depth).
    virtual int searchNode(const Move& lastMove, int alpha, int beta, int ply, int depth) = 0;

    // Whether an iteration of depth d has seen every mate within d plies:
    // true of a full-width search, whose iterations can then end at the
    // first mate they find. A search that prunes says no.
    virtual bool seesEveryMateWithinDepth() const = 0;
};

} // namespace chess
