/*
 * Checks chess positions and move generation against slower, independent answers, aborting through
 * FUZZ_CHECK at the first mismatch. checkPosition tests one position by itself. checkedLegalMoves
 * plays and takes back each pseudo-legal move, using samePosition to prove that nothing was left
 * changed, and compares the legality it finds with the filtered list.
 */
#include "fuzz/FuzzCheck.hpp"

namespace fuzz {

bool samePosition(const chess::Position& a, const chess::Position& b) {
    for (int i = 0; i < 64; i++)
        if (a.squares[i] != b.squares[i])
            return false;
    return a.whiteMove == b.whiteMove && a.castleMask == b.castleMask && a.epSquare == b.epSquare &&
           a.halfMoveClock == b.halfMoveClock && a.fullMoveCounter == b.fullMoveCounter && a.wKingSq == b.wKingSq &&
           a.bKingSq == b.bKingSq && a.hashKey == b.hashKey;
}

void checkPosition(const chess::Position& pos, const std::string& ctx) {
    using chess::Piece;
    using chess::Position;
    FUZZ_CHECK(pos.hashKey == pos.computeZobristHash(), ctx);
    FUZZ_CHECK(pos.nPieces(Piece::WKING) == 1 && pos.nPieces(Piece::BKING) == 1, ctx);
    // The range tests come first so that a bad king square fails the check instead of indexing
    // outside the board.
    FUZZ_CHECK(pos.wKingSq >= 0 && pos.wKingSq < 64 && pos.squares[pos.wKingSq] == Piece::WKING, ctx);
    FUZZ_CHECK(pos.bKingSq >= 0 && pos.bKingSq < 64 && pos.squares[pos.bKingSq] == Piece::BKING, ctx);
    for (int x = 0; x < 8; x++)
        for (int y : {0, 7}) {
            const int p = pos.squares[Position::getSquare(x, y)];
            FUZZ_CHECK(p != Piece::WPAWN && p != Piece::BPAWN, ctx);
        }
    FUZZ_CHECK(pos.castleMask >= 0 && pos.castleMask < 16, ctx);
    if (pos.epSquare != -1) {
        FUZZ_CHECK(pos.epSquare >= 0 && pos.epSquare < 64, ctx);
        const int y = Position::getY(pos.epSquare);
        // The square lies behind a pawn that has just advanced two: with White to move it is on y
        // 5, and the black pawn stands 8 squares lower, on y 4.
        FUZZ_CHECK(pos.whiteMove ? y == 5 : y == 2, ctx);
        FUZZ_CHECK(
            pos.squares[pos.epSquare + (pos.whiteMove ? -8 : 8)] == (pos.whiteMove ? Piece::BPAWN : Piece::WPAWN), ctx);
    }
    // pos is const, so canTakeKing gets a copy. It asks whether the side to move could capture the
    // king, which would mean the other side had left it in check.
    chess::Position tmp(pos);
    FUZZ_CHECK(!chess::MoveGen::canTakeKing(tmp), ctx);
}

chess::MoveList checkedLegalMoves(chess::MoveGen& gen, chess::Position& pos, const std::string& ctx) {
    const chess::MoveGen::List pseudo = gen.pseudoLegalMoves(pos);
    const chess::MoveList legal = chess::MoveGen::removeIllegal(pos, *pseudo);
    const chess::Position before(pos);
    int nLegal = 0;
    for (const chess::Move& m : *pseudo) {
        FUZZ_CHECK(m.from >= 0 && m.from < 64 && m.to >= 0 && m.to < 64 && m.from != m.to, ctx);
        const int p = pos.squares[m.from];
        FUZZ_CHECK(p != chess::Piece::EMPTY && chess::Piece::isWhite(p) == pos.whiteMove, ctx);
        const int c = pos.squares[m.to];
        FUZZ_CHECK(c == chess::Piece::EMPTY || chess::Piece::isWhite(c) != pos.whiteMove, ctx);
        FUZZ_CHECK(c != chess::Piece::WKING && c != chess::Piece::BKING, ctx);
        chess::UndoInfo ui;
        pos.makeMove(m, ui);
        FUZZ_CHECK(pos.hashKey == pos.computeZobristHash(),
                   ctx + " after " + chess::TextIO::squareToString(m.from) + chess::TextIO::squareToString(m.to));
        // Must be asked before the move is taken back: the opponent is now to move, so a king that
        // can be taken is the mover's own.
        const bool illegal = chess::MoveGen::canTakeKing(pos);
        pos.unMakeMove(m, ui);
        FUZZ_CHECK(samePosition(pos, before),
                   ctx + " unmake " + chess::TextIO::squareToString(m.from) + chess::TextIO::squareToString(m.to));
        // Fails both ways, for an illegal move that was kept and for a legal one that was dropped.
        FUZZ_CHECK(legal.contains(m) == !illegal,
                   ctx + " legality of " + chess::TextIO::squareToString(m.from) + chess::TextIO::squareToString(m.to));
        if (!illegal)
            nLegal++;
    }
    // The loop only looks up pseudo-legal moves; the count also catches a legal list holding a
    // duplicate or a move that was never generated.
    FUZZ_CHECK(nLegal == legal.size, ctx);
    FUZZ_CHECK(samePosition(pos, before), ctx);
    return legal;
}

} // namespace fuzz
