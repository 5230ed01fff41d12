// Position: the board state and its 64-bit Zobrist hash.
//
// Data layout: one int per square (a1 = 0 ... h8 = 63, square = 8*rank + file)
// holding a Piece value, the side to move, the castle mask (CastleBits as bit
// 1 << index), the en passant square (-1 for none), both move clocks, the
// squares where each king was last placed, and hashKey. Beside the array,
// pieceBB holds for each piece code the set of squares holding it (bit n =
// square n; pieceBB[EMPTY] is the empty squares), so that attack tests and
// exchange evaluation find pieces without scanning the board. There are no
// piece lists or material counts.
//
// Castling: castleRookSq names, per right, the square its rook started on
// (a1, h1, a8, h8 in standard chess). With chess960 set, kings and rooks may
// start on any back-rank squares and a castling move is written as the king
// taking its own rook (Move from the king's square to that rook's); the
// king and rook still end on the g/f or c/d files. Without it castling is the
// king's two-square step, as in standard chess, and the rook squares are the
// corners.
//
// Invariants: after every public operation hashKey == computeZobristHash(),
// and pieceBB[p] has bit n set exactly when squares[n] == p. The setters and
// makeMove/unMakeMove keep both with XORs.
// Fields are public for reading; change them through the setters (FEN reading
// alone stores the two clocks directly).
#pragma once

#include <climits>
#include <cstdint>

#include "chess/board/Bitboard.hpp"
#include "chess/board/Move.hpp"
#include "chess/board/Piece.hpp"
#include "chess/board/UndoInfo.hpp"

namespace chess {

class Position {
public:
    enum CastleBits { A1_CASTLE, H1_CASTLE, A8_CASTLE, H8_CASTLE };

    int squares[64];
    bool whiteMove;
    int castleMask;
    int epSquare;
    int halfMoveClock;
    int fullMoveCounter;
    int wKingSq, bKingSq;
    uint64_t hashKey;
    uint64_t pieceBB[Piece::nPieceTypes];
    bool chess960 = false;
    int castleRookSq[4] = {0, 7, 56, 63}; // indexed by CastleBits

    // Zobrist keys, derived once from SHA-1 of their index numbers.
    static uint64_t psHashKeys[Piece::nPieceTypes][64];
    static uint64_t whiteHashKey;
    static uint64_t castleHashKeys[16];
    static uint64_t epHashKeys[9];
    static uint64_t moveCntKeys[101];
    // Per square, for a chess960 right whose rook started elsewhere than
    // its corner: two rooks on one side of the king make different rights.
    static uint64_t castleRookKeys[64];

    // Builds the key tables (idempotent). Called by the constructor; exits the
    // program with "SHA-1 not available" when no SHA-1 digest can be had.
    static void initTables();
    static uint64_t getRandomHashVal(int n);

    Position();
    Position(const Position&) = default;
    Position& operator=(const Position&) = default;

    bool equals(const Position& o) const;
    bool operator==(const Position& o) const { return equals(o); }
    int hashCode() const { return static_cast<int>(static_cast<uint32_t>(hashKey)); }
    bool drawRuleEquals(const Position& o) const;

    // Square helpers.
    static constexpr int getX(int square) { return square % 8; }
    static constexpr int getY(int square) { return square / 8; }
    static constexpr int getSquare(int x, int y) { return y * 8 + x; }
    static constexpr bool darkSquare(int x, int y) { return (x & 1) == (y & 1); }

    int getPiece(int square) const { return squares[square]; }
    void setPiece(int square, int piece) {
        hashKey ^= psHashKeys[squares[square]][square] ^ psHashKeys[piece][square];
        placePiece(square, piece);
    }
    int nPieces(int piece) const;
    int getKingSq(bool white) const { return white ? wKingSq : bKingSq; }
    uint64_t occupied() const { return ~pieceBB[Piece::EMPTY]; }

    bool isWhiteMove() const { return whiteMove; }
    void setWhiteMove(bool white) {
        if (white != whiteMove) {
            hashKey ^= whiteHashKey;
            whiteMove = white;
        }
    }

    int getCastleMask() const { return castleMask; }
    void setCastleMask(int mask) {
        hashKey ^= castleKey(castleMask) ^ castleKey(mask);
        castleMask = mask;
    }
    // The key of the rights in mask: the rook squares count only where
    // they are not the corners, so standard chess has the mask's key alone.
    uint64_t castleKey(int mask) const {
        uint64_t k = castleHashKeys[mask];
        if (chess960) {
            for (int b = 0; b < 4; b++)
                if ((mask >> b) & 1 && castleRookSq[b] != CORNERS[b])
                    k ^= castleRookKeys[castleRookSq[b]];
        }
        return k;
    }
    static constexpr int CORNERS[4] = {0, 7, 56, 63}; // the rook squares of standard chess, by CastleBits
    bool a1Castle() const { return castleMask & (1 << A1_CASTLE); }
    bool h1Castle() const { return castleMask & (1 << H1_CASTLE); }
    bool a8Castle() const { return castleMask & (1 << A8_CASTLE); }
    bool h8Castle() const { return castleMask & (1 << H8_CASTLE); }
    void removeCastleRights(int square) {
        if (square == 0)
            setCastleMask(castleMask & ~(1 << A1_CASTLE));
        else if (square == 7)
            setCastleMask(castleMask & ~(1 << H1_CASTLE));
        else if (square == 56)
            setCastleMask(castleMask & ~(1 << A8_CASTLE));
        else if (square == 63)
            setCastleMask(castleMask & ~(1 << H8_CASTLE));
    }

    // A castling move of a chess960 position: the king onto its own rook.
    bool isCastle960(const Move& m) const {
        return chess960 && squares[m.to] == (whiteMove ? Piece::WROOK : Piece::BROOK) &&
               squares[m.from] == (whiteMove ? Piece::WKING : Piece::BKING);
    }
    // Where the king and the rook of a castling to the side of square `rookFrom`
    // end: g1/f1 towards the h-file, c1/d1 towards the a-file (8th rank for black).
    static constexpr int castleKingTo(bool white, bool kingSide) { return (white ? 0 : 56) + (kingSide ? 6 : 2); }
    static constexpr int castleRookTo(bool white, bool kingSide) { return (white ? 0 : 56) + (kingSide ? 5 : 3); }

    // Whether m, a move of the side to move, captures en passant.
    bool isEnPassant(const Move& m) const {
        const int mover = squares[m.from];
        return m.to == epSquare && (mover == Piece::WPAWN || mover == Piece::BPAWN);
    }
    // The piece m captures: the one on its target square (not the side to
    // move's own rook, which a Chess960 castling "takes"), the pawn taken en
    // passant, or Piece::EMPTY.
    int capturedPiece(const Move& m) const {
        const int victim = squares[m.to];
        if (victim != Piece::EMPTY)
            return Piece::isWhite(victim) == whiteMove ? Piece::EMPTY : victim;
        if (isEnPassant(m))
            return squares[m.from] == Piece::WPAWN ? Piece::BPAWN : Piece::WPAWN;
        return Piece::EMPTY;
    }

    int getEpSquare() const { return epSquare; }
    void setEpSquare(int square) {
        if (square != epSquare) {
            hashKey ^= epHashKeys[epIndex(epSquare)] ^ epHashKeys[epIndex(square)];
            epSquare = square;
        }
    }

    uint64_t zobristHash() const { return hashKey; }
    uint64_t computeZobristHash() const;
    uint64_t historyHash() const {
        if (halfMoveClock < 80)
            return hashKey;
        return hashKey ^ moveCntKeys[halfMoveClock < 100 ? halfMoveClock : 100];
    }

    inline void makeMove(const Move& move, UndoInfo& ui);
    inline void unMakeMove(const Move& move, UndoInfo& ui);

private:
    // The chess960 parts of makeMove/unMakeMove, out of the standard path.
    void makeCastle960(int kingFrom, int rookFrom);
    void unMakeCastle960(int kingFrom, int rookFrom, const UndoInfo& ui);
    void dropCastleRights960(bool kingMoved, int from, int to);

    static constexpr int epIndex(int square) { return square < 0 ? 0 : (square & 7) + 1; }
    // setPiece without the key: unMakeMove restores the key itself.
    void placePiece(int square, int piece) {
        const uint64_t b = Bitboard::bit(square);
        pieceBB[squares[square]] ^= b;
        pieceBB[piece] ^= b;
        squares[square] = piece;
        if (piece == Piece::WKING)
            wKingSq = square;
        else if (piece == Piece::BKING)
            bKingSq = square;
    }
};

inline void Position::makeMove(const Move& move, UndoInfo& ui) {
    const int from = move.from, to = move.to;
    const int p = squares[from];
    const int captured = squares[to];
    ui.capturedPiece = captured;
    ui.castleMask = castleMask;
    ui.epSquare = epSquare;
    ui.halfMoveClock = halfMoveClock;
    ui.hashKey = hashKey;

    const bool wtm = whiteMove;
    if (chess960 && captured == (wtm ? Piece::WROOK : Piece::BROOK) && p == (wtm ? Piece::WKING : Piece::BKING)) {
        makeCastle960(from, to);
        return;
    }
    const int pawn = wtm ? Piece::WPAWN : Piece::BPAWN;
    // FEN text may set either clock to any 32-bit value. The half-move clock
    // saturates (unMakeMove restores it from ui); the move counter wraps, so
    // that unMakeMove's decrement undoes it exactly, in unsigned arithmetic
    // where overflow is defined.
    if (captured != Piece::EMPTY || p == pawn)
        halfMoveClock = 0;
    else if (halfMoveClock != INT_MAX)
        halfMoveClock++;
    if (!wtm)
        fullMoveCounter = static_cast<int>(static_cast<unsigned>(fullMoveCounter) + 1u);

    const int king = wtm ? Piece::WKING : Piece::BKING;
    const int k0 = wtm ? 4 : 60;
    if (chess960) {
        if (castleMask)
            dropCastleRights960(p == king, from, to);
    } else if (from == k0 && p == king) {
        if (to == k0 + 2) {
            setPiece(k0 + 1, squares[k0 + 3]);
            setPiece(k0 + 3, Piece::EMPTY);
        } else if (to == k0 - 2) {
            setPiece(k0 - 1, squares[k0 - 4]);
            setPiece(k0 - 4, Piece::EMPTY);
        }
        if (wtm)
            setCastleMask(castleMask & ~(1 << A1_CASTLE) & ~(1 << H1_CASTLE));
        else
            setCastleMask(castleMask & ~(1 << A8_CASTLE) & ~(1 << H8_CASTLE));
    }
    if (castleMask && !chess960) {
        const int rook = wtm ? Piece::WROOK : Piece::BROOK;
        const int oRook = wtm ? Piece::BROOK : Piece::WROOK;
        if (p == rook)
            removeCastleRights(from);
        if (captured == oRook)
            removeCastleRights(to);
    }

    const int prevEp = epSquare;
    if (prevEp != -1)
        setEpSquare(-1);

    if (p == pawn) {
        if (wtm) {
            if (to - from == 16) {
                const int x = to & 7;
                if ((x > 0 && squares[to - 1] == Piece::BPAWN) || (x < 7 && squares[to + 1] == Piece::BPAWN))
                    setEpSquare(from + 8);
            } else if (to == prevEp) {
                setPiece(to - 8, Piece::EMPTY);
            }
        } else {
            if (from - to == 16) {
                const int x = to & 7;
                if ((x > 0 && squares[to - 1] == Piece::WPAWN) || (x < 7 && squares[to + 1] == Piece::WPAWN))
                    setEpSquare(from - 8);
            } else if (to == prevEp) {
                setPiece(to + 8, Piece::EMPTY);
            }
        }
    }

    setPiece(to, p);
    setPiece(from, Piece::EMPTY);
    if (move.promoteTo != Piece::EMPTY)
        setPiece(to, move.promoteTo);
    setWhiteMove(!wtm);
}

inline void Position::unMakeMove(const Move& move, UndoInfo& ui) {
    // The board changes back piece by piece; the key comes back whole.
    whiteMove = !whiteMove;
    const bool wtm = whiteMove;
    const int from = move.from, to = move.to;
    // No other move lands on a piece of the mover's own.
    if (chess960 && ui.capturedPiece == (wtm ? Piece::WROOK : Piece::BROOK)) {
        unMakeCastle960(from, to, ui);
        return;
    }
    placePiece(from, squares[to]);
    placePiece(to, ui.capturedPiece);
    castleMask = ui.castleMask;
    epSquare = ui.epSquare;
    halfMoveClock = ui.halfMoveClock;
    if (move.promoteTo != Piece::EMPTY)
        placePiece(from, wtm ? Piece::WPAWN : Piece::BPAWN);
    if (!wtm)
        fullMoveCounter = static_cast<int>(static_cast<unsigned>(fullMoveCounter) - 1u);

    const int k0 = wtm ? 4 : 60;
    const int p = squares[from];
    if (from == k0 && p == (wtm ? Piece::WKING : Piece::BKING)) {
        if (to == k0 + 2) {
            placePiece(k0 + 3, squares[k0 + 1]);
            placePiece(k0 + 1, Piece::EMPTY);
        } else if (to == k0 - 2) {
            placePiece(k0 - 4, squares[k0 - 1]);
            placePiece(k0 - 1, Piece::EMPTY);
        }
    }
    if (to == epSquare) {
        if (p == Piece::WPAWN)
            placePiece(to - 8, Piece::BPAWN);
        else if (p == Piece::BPAWN)
            placePiece(to + 8, Piece::WPAWN);
    }
    hashKey = ui.hashKey;
}

} // namespace chess
