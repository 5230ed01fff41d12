/*
 * Answers attack and mobility questions by stepping from a square one board square at a time and
 * reading only pos.squares. The attack test looks outward from the target, so a piece found along
 * a line is one that attacks back along it. Mobility runs the same kind of walk from the piece,
 * but counts squares instead of matching pieces.
 */
#include "tests/support/ReferenceAttacks.hpp"

namespace chess {

// The start square is never read. At least one of dx and dy must be nonzero, or a multi-step walk
// from an empty square would not end.
bool ReferenceAttacks::checkDirection(const Position& pos, int x, int y, int dx, int dy, int piece1, int piece2,
                                      bool multiStep) {
    for (;;) {
        x += dx;
        y += dy;
        if (x < 0 || x > 7 || y < 0 || y > 7)
            return false;
        const int p = pos.squares[y * 8 + x];
        if (p == piece1)
            return true;
        // A single step ends here, so piece2 counts only for sliding walks.
        if (!multiStep)
            return false;
        if (p == piece2)
            return true;
        if (p != Piece::EMPTY)
            return false;
    }
}

int ReferenceAttacks::numKnightAttacks(const Position& pos, int square, bool white) {
    const int knight = white ? Piece::WKNIGHT : Piece::BKNIGHT;
    const int x = square % 8, y = square / 8;
    int n = 0;
    for (int dx = -2; dx <= 2; dx++)
        for (int dy = -2; dy <= 2; dy++)
            if (dx * dx + dy * dy == 5 && checkDirection(pos, x, y, dx, dy, knight, knight, false))
                n++;
    return n;
}

bool ReferenceAttacks::attacked(const Position& pos, int square, bool byWhite) {
    const int x = square % 8, y = square / 8;
    const int king = byWhite ? Piece::WKING : Piece::BKING;
    const int queen = byWhite ? Piece::WQUEEN : Piece::BQUEEN;
    const int rook = byWhite ? Piece::WROOK : Piece::BROOK;
    const int bishop = byWhite ? Piece::WBISHOP : Piece::BBISHOP;
    const int pawn = byWhite ? Piece::WPAWN : Piece::BPAWN;
    if (numKnightAttacks(pos, square, byWhite) > 0)
        return true;
    // A pawn attacks diagonally forward, so it stands diagonally behind.
    const int behind = byWhite ? -1 : 1;
    // For square 28 (x 4, y 3), white pawns are sought on squares 19 and 21.
    if (checkDirection(pos, x, y, -1, behind, pawn, pawn, false) ||
        checkDirection(pos, x, y, 1, behind, pawn, pawn, false))
        return true;
    for (int dx = -1; dx <= 1; dx++) {
        for (int dy = -1; dy <= 1; dy++) {
            if (dx == 0 && dy == 0)
                continue;
            const int slider = (dx == 0 || dy == 0) ? rook : bishop;
            // The king gets one step, while the slider walk also finds an adjacent queen.
            if (checkDirection(pos, x, y, dx, dy, king, king, false) ||
                checkDirection(pos, x, y, dx, dy, slider, queen, true))
                return true;
        }
    }
    return false;
}

int ReferenceAttacks::dirMobility(const Position& pos, bool white, int x, int y, int dx, int dy) {
    int cnt = 0;
    while (true) {
        x += dx;
        y += dy;
        if (x < 0 || x > 7 || y < 0 || y > 7)
            return cnt;
        const int p = pos.squares[Position::getSquare(x, y)];
        // With two empty squares before the blocker, an enemy there gives 3 and a friend 2.
        if (p != Piece::EMPTY)
            return cnt + (Piece::isWhite(p) != white ? 1 : 0);
        cnt++;
    }
}

int ReferenceAttacks::rookMobility(const Position& pos, bool white, int x, int y) {
    return dirMobility(pos, white, x, y, 0, 1) + dirMobility(pos, white, x, y, 1, 0) +
           dirMobility(pos, white, x, y, 0, -1) + dirMobility(pos, white, x, y, -1, 0);
}

int ReferenceAttacks::bishopMobility(const Position& pos, bool white, int x, int y) {
    return dirMobility(pos, white, x, y, 1, 1) + dirMobility(pos, white, x, y, -1, 1) +
           dirMobility(pos, white, x, y, 1, -1) + dirMobility(pos, white, x, y, -1, -1);
}

} // namespace chess
