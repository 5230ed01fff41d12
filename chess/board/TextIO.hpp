// TextIO: text conversions of positions, squares and moves.
//
// FEN reading validates and raises ChessParseError (or NumberFormatError for a
// clock word that is not a number). Move text comes in a short algebraic form
// (Nf3, exd5, e8Q, O-O, with + or #) and a long form that names the origin
// (Ng1-f3, e5xd6). stringToMove accepts either form in any letter case, with
// or without '=' and check marks, and any unambiguous prefix. All operations
// are static; those that take a non-const Position make a move on it and take
// it back, so the caller's position is unchanged afterwards.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "chess/board/Move.hpp"
#include "chess/board/Position.hpp"

namespace chess {

class TextIO {
public:
    static const std::string startPosFEN;

    static Position readFEN(const std::string& fen);
    // With chess960, the position is a Chess960 one (Position::chess960):
    // its castling word may also name the rook's file (Shredder-FEN "HAha",
    // or a mix with X-FEN's KQkq, which mean the outermost rook on that side
    // of the king). A right whose king is off its back rank, or whose rook
    // is missing, is dropped.
    static Position readFEN(const std::string& fen, bool chess960);
    // For a chess960 position the rights are written X-FEN style: K Q k q
    // for the outermost rook on its side of the king, its file letter for
    // any other rook.
    static std::string toFEN(const Position& pos);
    static std::string asciiBoard(const Position& pos);

    static std::string squareToString(int square);
    // Square named by the first two characters of text, or -1.
    static int getSquare(const std::string& text);

    static std::string pieceToChar(int piece);
    static bool isCapture(const Position& pos, const Move& move);
    static std::string moveToString(Position& pos, const Move& move, bool longForm);
    // The legal move the text denotes, or nothing when it denotes no move or
    // is ambiguous.
    static std::optional<Move> stringToMove(Position& pos, const std::string& text);
    static std::string normalizeMoveString(const std::string& text);

    // Coordinate notation, the UCI wire form: origin, destination and a
    // lower-case promotion letter (e2e4, e7e8q).
    static std::string moveToUCIString(const Move& move);
    // Coordinate text to a move, not checked against any position: four or
    // five characters, a promotion only onto the first or last rank (its
    // colour taken from that rank; a fifth character ' ' means none).
    static std::optional<Move> uciStringToMove(const std::string& text);

    // Splits at every single space (two spaces give an empty word between
    // them); empty words at the end are dropped.
    static std::vector<std::string> splitWords(const std::string& text);

private:
    // The castling word of a chess960 FEN, into pos's mask and rook squares.
    static void readCastling960(Position& pos, const std::string& word);
    static void safeSetPiece(Position& pos, int col, int row, int piece);
};

} // namespace chess
