/*
 * Tests a position in a fixed order (kings, pawns, check, castling, en passant) and returns the
 * text of the first test that fails. The check test runs only once each side is known to have
 * exactly one king. Squares count from 0 at a1 to 63 at h8, so sq / 8 is the rank and a step of 8
 * is one rank.
 */
#include "gui/PositionRules.hpp"

#include "chess/board/MoveGen.hpp"
#include "chess/board/Piece.hpp"
#include "chess/board/TextIO.hpp"

namespace gui {

using chess::Piece;
using chess::Position;

std::string PositionRules::problem(const Position& pos) {
    for (const bool white : {true, false}) {
        const std::string side = white ? "White" : "Black";
        const int kings = pos.nPieces(white ? Piece::WKING : Piece::BKING);
        if (kings == 0)
            return side + " has no king";
        if (kings > 1)
            return side + " has more than one king";
    }
    for (int sq = 0; sq < 64; sq++) {
        const int p = pos.getPiece(sq);
        const int rank = sq / 8;
        if ((p == Piece::WPAWN || p == Piece::BPAWN) && (rank == 0 || rank == 7))
            return "A pawn cannot stand on the first or last rank (" + chess::TextIO::squareToString(sq) + ")";
    }
    {
        // The side to move is switched in a copy so that inCheck tests the player who has just
        // moved; the en passant square belongs to the real turn and is dropped.
        Position other(pos);
        other.setEpSquare(-1);
        other.setWhiteMove(!pos.isWhiteMove());
        if (chess::MoveGen::inCheck(other))
            return std::string(pos.isWhiteMove() ? "Black" : "White") + " is in check, but it is " +
                   (pos.isWhiteMove() ? "White" : "Black") + "'s move";
    }
    // A right that is not set passes at once. For a set one the king must stand on e1 (4) or e8
    // (60).
    const auto castle = [&](int bit, int king, int kingSq, int rookSq, const char* what) -> std::string {
        if (!(pos.getCastleMask() & (1 << bit)))
            return "";
        if (pos.getPiece(kingSq) != king ||
            pos.getPiece(rookSq) != (king == Piece::WKING ? Piece::WROOK : Piece::BROOK))
            return std::string(what) + " needs the king and the rook on their first squares";
        return "";
    };
    for (const std::string& s : {castle(Position::H1_CASTLE, Piece::WKING, 4, 7, "White's short castling"),
                                 castle(Position::A1_CASTLE, Piece::WKING, 4, 0, "White's long castling"),
                                 castle(Position::H8_CASTLE, Piece::BKING, 60, 63, "Black's short castling"),
                                 castle(Position::A8_CASTLE, Piece::BKING, 60, 56, "Black's long castling")})
        if (!s.empty())
            return s;
    const int ep = pos.getEpSquare();
    if (ep >= 0) {
        // The pawn that made the double step stands beyond the square, the
        // square and the one it came from are empty.
        const bool white = pos.isWhiteMove();
        const int rank = ep / 8;
        const int pawnSq = white ? ep - 8 : ep + 8;
        const int fromSq = white ? ep + 8 : ep - 8;
        // With White to move and ep 44 (e6), a black pawn must stand on 36 (e5) and 52 (e7) must
        // be empty. The rank comes first: ep 3 fails there, before square -5 is looked up.
        if (rank != (white ? 5 : 2) || pos.getPiece(pawnSq) != (white ? Piece::BPAWN : Piece::WPAWN) ||
            pos.getPiece(ep) != Piece::EMPTY || pos.getPiece(fromSq) != Piece::EMPTY)
            return "No pawn can be taken en passant on " + chess::TextIO::squareToString(ep);
    }
    return "";
}

} // namespace gui
