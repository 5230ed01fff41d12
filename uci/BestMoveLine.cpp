/*
 * Builds the answer line in one reused string and picks a fallback move when no search supplied
 * one. writeFirstLegal passes what firstLegal finds to write, so both kinds of answer leave
 * through the same code.
 */
#include "uci/BestMoveLine.hpp"

#include <algorithm>

#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"

using chess::Move;
using chess::MoveGen;
using chess::MoveList;
using chess::Position;
using chess::TextIO;

namespace uci {

BestMoveLine::BestMoveLine() { text.reserve(ROOM); }

void BestMoveLine::write(LineWriter& out, const std::optional<Move>& best, const std::optional<Move>& ponder) {
    // Within the reserved room every append below keeps the buffer it has.
    text.assign("bestmove ");
    // A ponder move given without a best move is ignored.
    if (!best) {
        text.append("0000");
    } else {
        text.append(TextIO::moveToUCIString(*best));
        if (ponder) {
            text.append(" ponder ");
            text.append(TextIO::moveToUCIString(*ponder));
        }
    }
    out.writeLine(text);
}

std::optional<Move> BestMoveLine::firstLegal(Position pos, const std::vector<Move>& moves,
                                             const std::vector<Move>& only) {
    // Overwritten by each makeMove, since nothing is taken back: pos is this function's own copy.
    chess::UndoInfo ui;
    for (const Move& m : moves) {
        if (!MoveGen::legalMoves(pos).contains(m))
            break;
        pos.makeMove(m, ui);
    }
    for (const Move& m : MoveGen::legalMoves(pos))
        if (only.empty() || std::find(only.begin(), only.end(), m) != only.end())
            return m;
    // Mate, stalemate, or no legal move among only: write turns this into 0000.
    return std::nullopt;
}

void BestMoveLine::writeFirstLegal(LineWriter& out, Position pos, const std::vector<Move>& moves,
                                   const std::vector<Move>& only) {
    write(out, firstLegal(pos, moves, only));
}

} // namespace uci
