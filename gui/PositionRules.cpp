/*
 * Decides whether a hand-made position can be played from and checks the piece placement of a
 * typed FEN, answering both with a message that is empty when nothing is wrong. The position
 * checks run in a fixed order and stop at the first problem: kings, pawns, check, castling rights,
 * en passant. The FEN check works on the text alone, counting squares without building a position,
 * so neither function needs the other to have run.
 */
#include "gui/PositionRules.hpp"

#include "chess/board/MoveGen.hpp"
#include "chess/board/Piece.hpp"
#include "chess/board/TextIO.hpp"

namespace gui {

using chess::Piece;
using chess::Position;

std::string PositionRules::problem(const Position& pos) {
    // Kings come first because the check and Chess960 castling tests further down rely on each
    // side having exactly one.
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
        // The side to move is flipped on a copy so that inCheck answers for the side that has just
        // moved. The en passant square is dropped because it belonged to the other side's turn.
        Position other(pos);
        other.setEpSquare(-1);
        other.setWhiteMove(!pos.isWhiteMove());
        if (chess::MoveGen::inCheck(other))
            return std::string(pos.isWhiteMove() ? "Black" : "White") + " is in check, but it is " +
                   (pos.isWhiteMove() ? "White" : "Black") + "'s move";
    }
    const auto castle = [&](int bit, int king, int kingSq, int rookSq, const char* what) -> std::string {
        if (!(pos.getCastleMask() & (1 << bit)))
            return "";
        const int rook = king == Piece::WKING ? Piece::WROOK : Piece::BROOK;
        if (pos.chess960) {
            // Any back-rank squares, the king between its two rooks.
            const int rank = kingSq / 8 * 8;
            // Here kingSq and rookSq give just the back rank and the wing: for Black's short
            // castling 60 / 8 * 8 is 56, and 63 % 8 is 7, the king side.
            const int k = pos.getKingSq(king == Piece::WKING);
            const int r = pos.castleRookSq[bit];
            const bool kingSide = rookSq % 8 == 7;
            if (k / 8 * 8 != rank || pos.getPiece(k) != king || r / 8 * 8 != rank || pos.getPiece(r) != rook ||
                (kingSide ? r < k : r > k))
                return std::string(what) + " needs the king and a rook on that side of it on the back rank";
            return "";
        }
        if (pos.getPiece(kingSq) != king || pos.getPiece(rookSq) != rook)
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
        // With White to move and ep 44 (e6), the black pawn must be on 36 (e5), with 44 and 52
        // (e7) empty. The rank test stands first so that ep plus or minus 8 stays on the board
        // when the squares are read.
        if (rank != (white ? 5 : 2) || pos.getPiece(pawnSq) != (white ? Piece::BPAWN : Piece::WPAWN) ||
            pos.getPiece(ep) != Piece::EMPTY || pos.getPiece(fromSq) != Piece::EMPTY)
            return "No pawn can be taken en passant on " + chess::TextIO::squareToString(ep);
    }
    return "";
}

std::string PositionRules::fenProblem(const std::string& fen) {
    const size_t begin = fen.find_first_not_of(' ');
    if (begin == std::string::npos)
        return "The FEN is empty";
    // Without a second space, find gives npos; the count is then still huge and substr stops at
    // the end of the text.
    const std::string placement = fen.substr(begin, fen.find(' ', begin) - begin);
    // Ranks are written from the 8th down to the 1st.
    int rank = 8, squares = 0;
    const auto rankDone = [&]() -> std::string {
        if (squares == 8)
            return "";
        return "Invalid FEN: rank " + std::to_string(rank) + " has " + std::to_string(squares) + " squares, not 8";
    };
    for (const char c : placement) {
        if (c == '/') {
            if (std::string why = rankDone(); !why.empty())
                return why;
            if (--rank < 1)
                return "Invalid FEN: more than 8 ranks";
            squares = 0;
        } else if (c >= '1' && c <= '8') {
            squares += c - '0';
        } else {
            // Any other character counts as one square, whatever it is: "ppp2ppp" gives 3 + 2 + 3
            // = 8.
            squares++;
        }
    }
    if (std::string why = rankDone(); !why.empty())
        return why;
    // Two slashes leave rank at 6, reported as 9 - 6 = 3 ranks.
    if (rank > 1)
        return "Invalid FEN: " + std::to_string(9 - rank) + " ranks, not 8";
    return "";
}

} // namespace gui
