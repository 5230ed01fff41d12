// ReferenceExchange: the static exchange evaluation the slow, obvious way,
// as an oracle for chess/StaticExchange.
//
// It plays the move on a copy of the position and walks the eight lines
// from the destination square by square (east, north-east, north, ...,
// south-east: the order that breaks ties between equal attackers), finding
// each line's next attacker behind the one just used, and counts the
// knights a jump away; no bit masks, no shortcuts. Test code only.
#pragma once

#include <algorithm>

#include "chess/board/Move.hpp"
#include "chess/board/Piece.hpp"
#include "chess/board/Position.hpp"
#include "chess/board/UndoInfo.hpp"
#include "chess/eval/Evaluate.hpp"

class ReferenceExchange {
public:
    static constexpr int dirDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    static constexpr int dirDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    static constexpr int KING_VALUE = 9900;

    static int value(int piece) {
        using chess::Piece;
        return piece == Piece::WKING || piece == Piece::BKING ? KING_VALUE : chess::Evaluate::pieceValue[piece];
    }

    // Distance in steps from square to the next attacker along dir beyond
    // distance, or -1: kings and pawns attack from the adjacent square only
    // (a white pawn from diagonally below), queens on every line, rooks on
    // even and bishops on odd directions; any other piece ends the line.
    static int nextAttacker(const chess::Position& pos, int square, int dir, int distance) {
        using chess::Piece;
        const int dx = dirDx[dir], dy = dirDy[dir];
        int x = square % 8 + dx * distance, y = square / 8 + dy * distance;
        for (int k = distance + 1;; k++) {
            x += dx;
            y += dy;
            if (x < 0 || x > 7 || y < 0 || y > 7)
                return -1;
            const int p = pos.squares[y * 8 + x];
            if (p == Piece::EMPTY)
                continue;
            const bool adjacent = k == 1;
            if (adjacent && (p == Piece::WKING || p == Piece::BKING))
                return k;
            if (adjacent && p == Piece::WPAWN && dy == -1 && dx != 0)
                return k;
            if (adjacent && p == Piece::BPAWN && dy == 1 && dx != 0)
                return k;
            if (p == Piece::WQUEEN || p == Piece::BQUEEN)
                return k;
            if ((p == Piece::WROOK || p == Piece::BROOK) && dir % 2 == 0)
                return k;
            if ((p == Piece::WBISHOP || p == Piece::BBISHOP) && dir % 2 == 1)
                return k;
            return -1;
        }
    }

    // What m wins for its mover when both sides recapture on its destination
    // with their least valuable attacker and may stop when that would lose.
    static int see(chess::Position pos, const chess::Move& m) {
        using chess::Piece;
        const int sq = m.to;
        int captures[64];
        captures[0] = sq == pos.epSquare ? value(Piece::WPAWN) : value(pos.squares[sq]);
        if (captures[0] == KING_VALUE)
            return KING_VALUE;
        chess::UndoInfo ui;
        pos.makeMove(m, ui);
        bool white = pos.whiteMove;
        int onSquare = value(pos.squares[sq]);
        int dist[8];
        for (int d = 0; d < 8; d++)
            dist[d] = nextAttacker(pos, sq, d, 0);
        int knights[2] = {0, 0};
        static constexpr int kdx[8] = {2, 1, -1, -2, -2, -1, 1, 2};
        static constexpr int kdy[8] = {1, 2, 2, 1, -1, -2, -2, -1};
        for (int k = 0; k < 8; k++) {
            const int x = sq % 8 + kdx[k], y = sq / 8 + kdy[k];
            if (x < 0 || x > 7 || y < 0 || y > 7)
                continue;
            const int p = pos.squares[y * 8 + x];
            if (p == Piece::WKNIGHT)
                knights[0]++;
            else if (p == Piece::BKNIGHT)
                knights[1]++;
        }
        const int knightValue = value(Piece::WKNIGHT);
        int i = 1;
        for (;;) {
            int best = -1, bestValue = 0;
            for (int d = 0; d < 8; d++) {
                if (dist[d] <= 0)
                    continue;
                const int p = pos.squares[sq + dist[d] * (dirDx[d] + 8 * dirDy[d])];
                if (Piece::isWhite(p) != white)
                    continue;
                if (best < 0 || value(p) < bestValue) {
                    best = d;
                    bestValue = value(p);
                }
            }
            const int side = white ? 0 : 1;
            const bool knight = knights[side] > 0 && (best < 0 || knightValue < bestValue);
            if (!knight && best < 0)
                break;
            captures[i++] = onSquare;
            if (onSquare == KING_VALUE)
                break;
            if (knight) {
                knights[side]--;
                bestValue = knightValue;
            } else {
                dist[best] = nextAttacker(pos, sq, best, dist[best]);
            }
            onSquare = bestValue;
            white = !white;
        }
        int s = 0;
        for (int j = i - 1; j > 0; j--)
            s = std::max(0, captures[j] - s);
        return captures[0] - s;
    }
};
