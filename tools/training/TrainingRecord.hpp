// TrainingRecord: one position of a self-play game with its labels, as the
// data generator writes it and the trainer reads it.
//
// Layout on disk: 32 bytes, little-endian, no padding:
//   0..7   occupied squares (bit n = square n, a1 = 0 ... h8 = 63)
//   8..23  the pieces on those squares in rising square order, one 4-bit
//          Piece code each, the first square in the low half of byte 8
//   24..25 the search score in centipawns from White's side (int16)
//   26     the game's result from White's side: 0 loss, 1 draw, 2 win
//   27     flags: bit 0 Black to move, bit 1 in check, bit 2 the best move
//          is a capture or a promotion (training skips those two), bit 3
//          the last record of its game
//   28..29 the game ply (uint16), 30..31 zero
// A legal position has at most 32 pieces, so 16 bytes hold them all. A
// file is a TrainingFile header and then records, game after game; the
// last-of-game flag lets a resumed run drop a game cut short by a kill.
#pragma once

#include <cstdint>
#include <cstring>

#include "chess/board/Piece.hpp"

namespace chess {

struct TrainingRecord {
    static constexpr int SIZE = 32;
    static constexpr uint8_t BLACK_TO_MOVE = 1, IN_CHECK = 2, NOISY_BEST = 4, LAST_OF_GAME = 8;
    static constexpr uint8_t KNOWN_FLAGS = 15;
    static constexpr uint8_t LOSS = 0, DRAW = 1, WIN = 2;

    uint64_t occupied = 0;
    uint8_t pieces[16] = {};
    int16_t score = 0;
    uint8_t result = DRAW;
    uint8_t flags = 0;
    uint16_t ply = 0;

    // board: 64 Piece codes, 0 for an empty square.
    static TrainingRecord fromBoard(const int* board, bool whiteToMove) {
        TrainingRecord r;
        int n = 0;
        for (int sq = 0; sq < 64; sq++) {
            if (board[sq] == 0)
                continue;
            if (n == 32)
                break; // no legal position gets here
            r.occupied |= uint64_t(1) << sq;
            r.pieces[n / 2] |= static_cast<uint8_t>((board[sq] & 15) << (4 * (n & 1)));
            n++;
        }
        if (!whiteToMove)
            r.flags |= BLACK_TO_MOVE;
        return r;
    }

    // Calls f(square, piece) for each piece in rising square order.
    template <typename F>
    void forEachPiece(F&& f) const {
        uint64_t occ = occupied;
        for (int n = 0; occ != 0 && n < 32; n++) {
            const int sq = __builtin_ctzll(occ);
            occ &= occ - 1;
            f(sq, (pieces[n / 2] >> (4 * (n & 1))) & 15);
        }
    }

    bool whiteToMove() const { return (flags & BLACK_TO_MOVE) == 0; }

    // Whether the record can be a position of a game: 2 to 32 men, Piece
    // codes only, one king of each colour, no pawn on the first or last
    // rank, a result and known flags. Bytes that no writer sets wrongly
    // are how damaged or foreign data shows.
    bool plausible() const {
        const int men = __builtin_popcountll(occupied);
        if (men < 2 || men > 32 || result > WIN || (flags & ~KNOWN_FLAGS) != 0)
            return false;
        for (int n = men; n < 32; n++)
            if ((pieces[n / 2] >> (4 * (n & 1))) & 15)
                return false;
        int whiteKings = 0, blackKings = 0;
        bool ok = true;
        forEachPiece([&](int sq, int piece) {
            if (piece < Piece::WKING || piece > Piece::BPAWN)
                ok = false;
            if ((piece == Piece::WPAWN || piece == Piece::BPAWN) && (sq < 8 || sq >= 56))
                ok = false;
            whiteKings += piece == Piece::WKING;
            blackKings += piece == Piece::BKING;
        });
        return ok && whiteKings == 1 && blackKings == 1;
    }

    void write(uint8_t* out) const {
        for (int i = 0; i < 8; i++)
            out[i] = static_cast<uint8_t>(occupied >> (8 * i));
        std::memcpy(out + 8, pieces, 16);
        const uint16_t s = static_cast<uint16_t>(score);
        out[24] = static_cast<uint8_t>(s);
        out[25] = static_cast<uint8_t>(s >> 8);
        out[26] = result;
        out[27] = flags;
        out[28] = static_cast<uint8_t>(ply);
        out[29] = static_cast<uint8_t>(ply >> 8);
        out[30] = out[31] = 0;
    }

    static TrainingRecord read(const uint8_t* in) {
        TrainingRecord r;
        for (int i = 0; i < 8; i++)
            r.occupied |= uint64_t(in[i]) << (8 * i);
        std::memcpy(r.pieces, in + 8, 16);
        r.score = static_cast<int16_t>(static_cast<uint16_t>(in[24] | (in[25] << 8)));
        r.result = in[26];
        r.flags = in[27];
        r.ply = static_cast<uint16_t>(in[28] | (in[29] << 8));
        return r;
    }
};

} // namespace chess
