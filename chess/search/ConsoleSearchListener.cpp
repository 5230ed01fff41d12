#include "chess/search/ConsoleSearchListener.hpp"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "chess/board/TextIO.hpp"

namespace chess {

void ConsoleSearchListener::notifyRootMove(const Position& root, const Move& m, int score, int64_t nodes,
                                           int64_t qNodes, RootResult kind, bool raisedAlpha, bool hasPV) {
    // A copy, because root is const and the move is made on the board below.
    Position pos(root);
    // Must come before makeMove, since the text is formed from the position in which the move is
    // played.
    const std::string moveStr = TextIO::moveToString(pos, m, false);
    if (kind != RootResult::FINAL) {
        std::printf("%-6s %6d %6" PRId64 " %6" PRId64 " %s\n", moveStr.c_str(), score, nodes, qNodes,
                    kind == RootResult::FAIL_HIGH ? ">=" : "<=");
        return;
    }
    std::string pvStr;
    if (hasPV) {
        UndoInfo ui;
        pos.makeMove(m, ui);
        // The table is followed from the position after m, so the move itself is put in front.
        pvStr = moveStr + " " + tt.extractPV(pos);
    }
    std::printf("%-6s %6d %6" PRId64 " %6" PRId64 "%s %s\n", moveStr.c_str(), score, nodes, qNodes,
                raisedAlpha ? " *" : "", pvStr.c_str());
}

void ConsoleSearchListener::notifyIteration(int depth, const int64_t* nodesPerPly, const int64_t* nodesPerDepth,
                                            int64_t timeMillis, int64_t totalNodes) {
    for (int k = 0; k < 20; k++)
        std::printf("%2d %7" PRId64 " %7" PRId64 "\n", k, nodesPerPly[k], nodesPerDepth[k]);
    const double secs = static_cast<double>(timeMillis) * 0.001;
    // A search faster than the clock's millisecond has no measured speed:
    // 0, as in the info lines, rather than a number that looks like one.
    // 64 bits: nodes over a short time can exceed an int.
    const int64_t nps = timeMillis > 0 ? static_cast<int64_t>(static_cast<double>(totalNodes) / secs) : 0;
    std::printf("Time: %.3f depth:%d nps:%" PRId64 "\n", secs, depth, nps);
}

} // namespace chess
