// SquaresMove: a move played on the board squares alone, for attack tests
// that look only at the board.
//
// It places the pieces exactly as makeMove does (en passant victim removed,
// castling rook moved) and takes the move back when it goes out of scope.
// Only the squares and the piece masks change; no hash, rights, clocks or
// king squares.
#pragma once

#include <cstdint>

#include "chess/board/Bitboard.hpp"
#include "chess/board/Move.hpp"
#include "chess/board/Piece.hpp"
#include "chess/board/Position.hpp"

namespace chess {

class SquaresMove {
public:
    SquaresMove(Position& pos, const Move& m) : sqs(pos.squares), bb(pos.pieceBB), from(m.from), to(m.to) {
        mover = sqs[from];
        capturedHere = sqs[to];
        if ((mover == Piece::WPAWN || mover == Piece::BPAWN) && to == pos.epSquare) {
            epSq = mover == Piece::WPAWN ? to - 8 : to + 8;
            epPiece = sqs[epSq];
            put(epSq, Piece::EMPTY);
        } else if ((mover == Piece::WKING && from == 4) || (mover == Piece::BKING && from == 60)) {
            if (to == from + 2) {
                rookFrom = from + 3;
                rookTo = from + 1;
            } else if (to == from - 2) {
                rookFrom = from - 4;
                rookTo = from - 1;
            }
            if (rookFrom >= 0) {
                rookFromPiece = sqs[rookFrom];
                rookToPiece = sqs[rookTo];
                put(rookTo, rookFromPiece);
                put(rookFrom, Piece::EMPTY);
            }
        }
        put(to, m.promoteTo != Piece::EMPTY ? m.promoteTo : mover);
        put(from, Piece::EMPTY);
    }
    ~SquaresMove() {
        put(from, mover);
        put(to, capturedHere);
        if (rookFrom >= 0) {
            put(rookFrom, rookFromPiece);
            put(rookTo, rookToPiece);
        }
        if (epSq >= 0)
            put(epSq, epPiece);
    }
    SquaresMove(const SquaresMove&) = delete;
    SquaresMove& operator=(const SquaresMove&) = delete;

    // The occupied-square mask after the move, from the one before it.
    uint64_t occupancy(uint64_t occ) const {
        occ = (occ & ~Bitboard::bit(from)) | Bitboard::bit(to);
        if (epSq >= 0)
            occ &= ~Bitboard::bit(epSq);
        if (rookFrom >= 0) {
            occ &= ~Bitboard::bit(rookFrom);
            if (rookFromPiece != Piece::EMPTY)
                occ |= Bitboard::bit(rookTo);
        }
        return occ;
    }
    int movingPiece() const { return mover; }

private:
    void put(int sq, int piece) {
        const uint64_t b = Bitboard::bit(sq);
        bb[sqs[sq]] ^= b;
        bb[piece] ^= b;
        sqs[sq] = piece;
    }

    int* const sqs;
    uint64_t* const bb;
    const int from, to;
    int mover, capturedHere;
    int epSq = -1, epPiece = Piece::EMPTY;
    int rookFrom = -1, rookTo = -1, rookFromPiece = Piece::EMPTY, rookToPiece = Piece::EMPTY;
};

} // namespace chess
