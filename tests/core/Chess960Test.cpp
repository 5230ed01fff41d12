// Chess960: the numbered start positions, FEN with Shredder and X-FEN
// castling letters, castling with the king and rook anywhere on the back
// rank (on each other's squares too), its notation, and perft counts that
// another engine's Chess960 generator agrees with (tools/chess960-perft.py
// checks many more against Stockfish).
#include <gtest/gtest.h>

#include <set>

#include "chess/board/Chess960.hpp"
#include "chess/board/ChessParseError.hpp"
#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"

using namespace chess;

namespace {

// Counts the legal move tree, checking at every node that make/unmake keep
// the hash key and the piece sets exact and restore the position.
uint64_t perft(MoveGen& gen, Position& pos, int depth) {
    const MoveList moves = MoveGen::removeIllegal(pos, *gen.pseudoLegalMoves(pos));
    if (depth == 1)
        return moves.size;
    uint64_t n = 0;
    UndoInfo ui;
    for (const Move& m : moves) {
        const Position before(pos);
        pos.makeMove(m, ui);
        EXPECT_EQ(pos.zobristHash(), pos.computeZobristHash()) << TextIO::toFEN(before) << " " << m.from << "-" << m.to;
        n += perft(gen, pos, depth - 1);
        pos.unMakeMove(m, ui);
        EXPECT_TRUE(pos.equals(before)) << TextIO::toFEN(before);
    }
    return n;
}

struct PerftCase {
    const char* fen;
    int depth;
    uint64_t nodes;
};

// Counts from Stockfish's "go perft" with UCI_Chess960 on.
const PerftCase perftCases[] = {
    // Numbered start positions 0, 1, 105, 226, 343, 518 (standard), 627,
    // 734, 851 and 959.
    {"bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1", 4, 201143ULL},
    {"bqnbnrkr/pppppppp/8/8/8/8/PPPPPPPP/BQNBNRKR w KQkq - 0 1", 4, 198393ULL},
    {"qnrbbnkr/pppppppp/8/8/8/8/PPPPPPPP/QNRBBNKR w KQkq - 0 1", 4, 200999ULL},
    {"bnrqkbnr/pppppppp/8/8/8/8/PPPPPPPP/BNRQKBNR w KQkq - 0 1", 4, 195322ULL},
    {"nrbkqrnb/pppppppp/8/8/8/8/PPPPPPPP/NRBKQRNB w KQkq - 0 1", 4, 163313ULL},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 4, 197281ULL},
    {"brnkqrnb/pppppppp/8/8/8/8/PPPPPPPP/BRNKQRNB w KQkq - 0 1", 4, 199701ULL},
    {"rknqnbbr/pppppppp/8/8/8/8/PPPPPPPP/RKNQNBBR w KQkq - 0 1", 4, 202572ULL},
    {"brknrnqb/pppppppp/8/8/8/8/PPPPPPPP/BRKNRNQB w KQkq - 0 1", 4, 202349ULL},
    {"rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w KQkq - 0 1", 4, 201143ULL},
    // Castling corner cases: king and rook on each other's squares
    // (f1/g1, d1/c1), a king that stays (g1) or a rook that stays (f1), an
    // inner rook (g1 beside h1), a rook that shields the king's square
    // until it moves (b1 against a1), a destination attacked through the
    // rook's path (h1), a king that must cross an attacked square (d1).
    {"1r4kr/6p1/8/8/8/8/6P1/1R3KR1 w GBhb - 0 1", 4, 193467ULL},
    {"2rk4/2p5/8/8/8/8/2P5/2RK4 w Cc - 0 1", 4, 8805ULL},
    {"4k3/8/8/8/8/8/8/rRK5 w B - 0 1", 4, 12489ULL},
    {"4k3/8/8/8/8/8/8/RK5r w A - 0 1", 4, 12852ULL},
    {"4k3/8/8/8/8/8/8/6KR w H - 0 1", 4, 5571ULL},
    {"4k3/8/8/8/8/8/8/4KR2 w F - 0 1", 4, 4432ULL},
    {"4k3/8/8/8/8/8/8/4K1RR w G - 0 1", 4, 12409ULL},
    {"1k5r/8/8/8/b7/8/8/R4K1R w HA - 0 1", 4, 190565ULL},
    {"r3k1rr/8/8/8/8/8/8/R3K1RR w AGag - 0 1", 4, 693197ULL},
    // Reached by random play from random start positions.
    {"q1rb1kbr/B1pN4/4ppP1/pp1p2np/1P4PP/n2P1N1R/P1P1P3/1QRB1K2 b h - 1 20", 3, 3191ULL},
    {"nq1b1rr1/ppk5/bnpp4/6pp/3B4/3pNpP1/PP1Q2BP/1K2R1R1 w - - 0 26", 3, 44927ULL},
    {"nr2b2k/4p1p1/3p2n1/pp3r1p/R2pPp2/1P5P/2PB1PP1/N2B1K2 b - - 1 24", 3, 24430ULL},
    {"qr2k2n/2b3p1/4Bp2/P6p/3RpP1P/P1P1P1P1/2K5/6BN b - - 1 29", 3, 24994ULL},
    {"q7/1kp2r2/1ppr2P1/4bPp1/1PbP4/2P1B2P/P2Q4/1n2K3 b - - 3 29", 3, 61350ULL},
    {"1r6/k4n2/pp1pp3/2p3p1/1P1Qq1PP/P1P2N2/3B4/1RKN1R1B w F - 0 24", 3, 57896ULL},
    {"nn2bkrb/2r1p1pp/1ppq4/p2p4/N4p2/P1P1P1PP/1P1P1PR1/NR1QBK1B b g - 0 9", 3, 30565ULL},
    {"1nkrrqb1/p1pp1pbp/1n4p1/1p2p3/1P3P2/P2PP3/2P3PP/NNKRRQ1B b - - 0 8", 3, 19674ULL},
    {"rbn1bqkr/pppppp1p/2n3p1/3N4/8/4P3/PPPP1PPP/RBN1BQKR b HAha - 0 3", 3, 14974ULL},
    {"rn1r1b1n/k2pp3/5p2/p4Ppp/RPq4P/3PP3/1KRB1NP1/1N3B2 w - - 2 27", 3, 27923ULL},
    {"nrkbb1rq/1pppp1p1/5p1p/p4B2/1P2P3/P4P2/2PPn1PP/NR1KBNRQ b gb - 1 8", 3, 14628ULL},
    {"rnbq1krb/pp1ppp1p/2p5/6pn/8/2PN4/PPNPPPPP/R1BQ1KRB w GAga - 4 5", 3, 23397ULL},
    {"3rn3/3k1pp1/2p1p2r/pp3b1p/nP2PP1B/3B3P/PPKP2P1/QRN1NR2 b - - 3 21", 3, 20165ULL},
    {"1rknq1br/p1p1b1pp/4p3/1P1p2NB/PP6/3Q1n1P/3P1P1R/RKN3B1 w A - 6 20", 3, 54523ULL},
    {"n1bnqrkr/1ppppppp/8/p7/P2b4/1N6/1PP1PPPP/1BBNQRKR b HFhf - 0 4", 3, 16083ULL},
    {"r1bn2nq/2k1b3/3pr1p1/pp3pPp/P2N1P2/3N1B2/2Pp3P/RK2R1Q1 b - - 1 21", 3, 66008ULL},
};

Move castleOf(Position& pos, const std::string& san) {
    const std::optional<Move> m = TextIO::stringToMove(pos, san);
    EXPECT_TRUE(m.has_value()) << san << " in " << TextIO::toFEN(pos);
    return m.value_or(Move());
}

} // namespace

TEST(Chess960, NumberedStartPositions) {
    EXPECT_EQ(Chess960::backRank(Chess960::STANDARD), "RNBQKBNR");
    EXPECT_EQ(Chess960::backRank(0), "BBQNNRKR");
    EXPECT_EQ(Chess960::backRank(1), "BQNBNRKR");
    EXPECT_EQ(Chess960::backRank(959), "RKRNNQBB");
    EXPECT_EQ(Chess960::startFEN(Chess960::STANDARD), TextIO::startPosFEN);
    std::set<std::string> seen;
    for (int n = 0; n < Chess960::POSITIONS; n++) {
        const std::string r = Chess960::backRank(n);
        SCOPED_TRACE(r);
        seen.insert(r);
        const size_t b1 = r.find('B'), b2 = r.rfind('B');
        EXPECT_NE(b1 % 2, b2 % 2); // bishops on opposite colours
        const size_t k = r.find('K');
        EXPECT_LT(r.find('R'), k);
        EXPECT_GT(r.rfind('R'), k);
        EXPECT_EQ(std::multiset<char>(r.begin(), r.end()),
                  std::multiset<char>({'R', 'N', 'B', 'Q', 'K', 'B', 'N', 'R'}));
        const Position pos = TextIO::readFEN(Chess960::startFEN(n), true);
        EXPECT_EQ(pos.castleMask, 15);
        EXPECT_EQ(TextIO::toFEN(pos), Chess960::startFEN(n));
    }
    EXPECT_EQ(seen.size(), 960u);
    EXPECT_THROW(Chess960::backRank(960), std::out_of_range);
    EXPECT_THROW(Chess960::backRank(-1), std::out_of_range);
}

TEST(Chess960, PerftAgreesWithAnotherGenerator) {
    MoveGen gen;
    for (const PerftCase& c : perftCases) {
        Position pos = TextIO::readFEN(c.fen, true);
        EXPECT_EQ(perft(gen, pos, c.depth), c.nodes) << c.fen << " depth " << c.depth;
    }
}

// The castling word: Shredder letters name the rook's file, X-FEN's KQkq the
// outermost rook; writing gives KQkq where that is enough.
TEST(Chess960, CastlingLettersReadAndWritten) {
    struct Case {
        const char* fen;
        int mask;
        int rookSq[4]; // A1, H1, A8, H8 rights' rooks
        const char* written;
    };
    const Case cases[] = {
        {"rk2r3/8/8/8/8/8/8/RK2R3 w EAea - 0 1", 15, {0, 4, 56, 60}, "rk2r3/8/8/8/8/8/8/RK2R3 w KQkq - 0 1"},
        {"rk2r3/8/8/8/8/8/8/RK2R3 w KQkq - 0 1", 15, {0, 4, 56, 60}, "rk2r3/8/8/8/8/8/8/RK2R3 w KQkq - 0 1"},
        // An inner rook keeps its file letter; mixed letters are fine.
        {"4k3/8/8/8/8/8/8/4K1RR w G - 0 1", 2, {0, 6, 56, 63}, "4k3/8/8/8/8/8/8/4K1RR w G - 0 1"},
        {"r3k1rr/8/8/8/8/8/8/R3K1RR w AGqg - 0 1", 15, {0, 6, 56, 62}, "r3k1rr/8/8/8/8/8/8/R3K1RR w GQgq - 0 1"},
        // Rights without their rook, or with the king off the back rank, go.
        {"4k3/8/8/8/8/8/8/R3K3 w KQkq - 0 1", 1, {0, 7, 56, 63}, "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1"},
        {"4k3/8/8/8/8/8/4K3/R6R w HA - 0 1", 0, {0, 7, 56, 63}, "4k3/8/8/8/8/8/4K3/R6R w - - 0 1"},
        {"4k3/8/8/8/8/8/8/R3K2R w - - 0 1", 0, {0, 7, 56, 63}, "4k3/8/8/8/8/8/8/R3K2R w - - 0 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        const Position pos = TextIO::readFEN(c.fen, true);
        EXPECT_EQ(pos.castleMask, c.mask);
        for (int b = 0; b < 4; b++) {
            if ((c.mask >> b) & 1) {
                EXPECT_EQ(pos.castleRookSq[b], c.rookSq[b]) << b;
            }
        }
        EXPECT_EQ(TextIO::toFEN(pos), c.written);
        EXPECT_EQ(pos.zobristHash(), pos.computeZobristHash());
    }
    // Outside Chess960 the letters stay as they were: KQkq only, unchecked.
    EXPECT_THROW(TextIO::readFEN("4k3/8/8/8/8/8/8/4K1RR w G - 0 1"), ChessParseError);
    EXPECT_EQ(TextIO::readFEN("4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1").castleMask, 15);
    EXPECT_THROW(TextIO::readFEN("4k3/8/8/8/8/8/8/4K1RR w X - 0 1", true), ChessParseError);
}

// The key tells rights with different rooks apart, and is the standard
// key where the rooks are on their corners.
TEST(Chess960, HashKeysOfRights) {
    const Position inner = TextIO::readFEN("4k3/8/8/8/8/8/8/4K1RR w G - 0 1", true);
    const Position outer = TextIO::readFEN("4k3/8/8/8/8/8/8/4K1RR w H - 0 1", true);
    EXPECT_NE(inner.zobristHash(), outer.zobristHash());
    EXPECT_FALSE(inner.drawRuleEquals(outer));
    EXPECT_EQ(TextIO::readFEN(TextIO::startPosFEN, true).zobristHash(),
              TextIO::readFEN(TextIO::startPosFEN).zobristHash());
    // Made moves keep the key exact when a right with a moved rook goes.
    Position pos = TextIO::readFEN("4k3/8/8/8/8/8/8/4K1RR w G - 0 1", true);
    UndoInfo ui;
    pos.makeMove(*TextIO::stringToMove(pos, "Rg2"), ui);
    EXPECT_EQ(pos.castleMask, 0);
    EXPECT_EQ(pos.zobristHash(), pos.computeZobristHash());
}

// Castling is written O-O / O-O-O whatever the squares, moves both pieces to
// their files, and is taken back exactly.
TEST(Chess960, CastlingMovesKingAndRookToTheirFiles) {
    struct Case {
        const char* fen;
        const char* san;
        const char* uci; // king takes rook
        const char* after;
    };
    const Case cases[] = {
        {"1r4kr/6p1/8/8/8/8/6P1/1R3KR1 w GBhb - 0 1", "O-O", "f1g1", "1r4kr/6p1/8/8/8/8/6P1/1R3RK1 b kq - 1 1"},
        {"1r4kr/6p1/8/8/8/8/6P1/1R3KR1 w GBhb - 0 1", "O-O-O", "f1b1", "1r4kr/6p1/8/8/8/8/6P1/2KR2R1 b kq - 1 1"},
        {"1r4kr/6p1/8/8/8/8/6P1/1RK3R1 b hb - 0 1", "O-O", "g8h8", "1r3rk1/6p1/8/8/8/8/6P1/1RK3R1 w - - 1 2"},
        {"2rk4/2p5/8/8/8/8/2P5/2RK4 w Cc - 0 1", "O-O-O+", "d1c1", "2rk4/2p5/8/8/8/8/2P5/2KR4 b q - 1 1"},
        {"4k3/8/8/8/8/8/8/4KR2 w F - 0 1", "O-O", "e1f1", "4k3/8/8/8/8/8/8/5RK1 b - - 1 1"},
        {"4k3/8/8/8/8/8/8/4K1RR w G - 0 1", "O-O", "e1g1", "4k3/8/8/8/8/8/8/5RKR b - - 1 1"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", "O-O-O", "e1a1",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/2KR3R b kq - 1 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.san);
        Position pos = TextIO::readFEN(c.fen, true);
        const Position before(pos);
        const Move m = castleOf(pos, c.san);
        EXPECT_EQ(TextIO::moveToUCIString(m), c.uci);
        EXPECT_EQ(TextIO::moveToString(pos, m, false), c.san);
        EXPECT_EQ(TextIO::moveToString(pos, m, true), c.san);
        EXPECT_FALSE(TextIO::isCapture(pos, m));
        UndoInfo ui;
        pos.makeMove(m, ui);
        EXPECT_EQ(TextIO::toFEN(pos), c.after);
        EXPECT_EQ(pos.zobristHash(), pos.computeZobristHash());
        EXPECT_EQ(pos.squares[pos.getKingSq(before.whiteMove)], before.whiteMove ? Piece::WKING : Piece::BKING);
        pos.unMakeMove(m, ui);
        EXPECT_TRUE(pos.equals(before));
        EXPECT_EQ(pos.getKingSq(before.whiteMove), before.getKingSq(before.whiteMove));
    }
}

// What castling may not do: through or into check, out of check, over a
// piece, or into a check that only the moving rook was holding off.
TEST(Chess960, CastlingRules) {
    struct Case {
        const char* fen;
        const char* castle; // king takes rook
        bool legal;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/rRK5 w B - 0 1", "c1b1", false},     // b1 rook shields c1 from a1
        {"4k3/8/8/8/8/8/8/RK5r w A - 0 1", "b1a1", false},     // c1 attacked along the rank
        {"r3k3/8/8/8/8/8/8/RK6 w A - 0 1", "b1a1", true},      // the rook may be attacked
        {"1k5r/8/8/8/b7/8/8/R4K1R w HA - 0 1", "f1a1", false}, // d1 attacked on the way
        {"1k5r/8/8/8/b7/8/8/R4K1R w HA - 0 1", "f1h1", true},
        {"1k6/8/8/8/8/8/8/RN3K1R w HA - 0 1", "f1a1", false},  // b1 knight in the rook's way
        {"1k6/8/8/8/8/8/8/R2N1K1R w HA - 0 1", "f1a1", false}, // d1 knight in the king's way
        {"1k6/8/8/8/8/8/8/R4K1R w HA - 0 1", "f1a1", true},
        {"1k6/8/8/8/8/8/5r2/R4K1R w HA - 0 1", "f1h1", false}, // in check
        {"1k6/8/8/8/8/8/6r1/R4K1R w HA - 0 1", "f1h1", false}, // destination attacked
        {"1k6/8/8/8/8/8/7r/R4K1R w HA - 0 1", "f1h1", true},   // only the rook's square attacked
        {"1k6/8/8/8/8/8/8/R4K1R w A - 0 1", "f1h1", false},    // no right
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.castle);
        Position pos = TextIO::readFEN(c.fen, true);
        EXPECT_EQ(MoveGen::legalMoves(pos).contains(*TextIO::uciStringToMove(c.castle)), c.legal);
    }
}

// Outside Chess960 nothing changes: the king's two-square step castles, and
// king-takes-rook is no move.
TEST(Chess960, StandardPositionsKeepTheirCastling) {
    Position pos = TextIO::readFEN("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    const MoveList legal = MoveGen::legalMoves(pos);
    EXPECT_TRUE(legal.contains(Move(4, 6, Piece::EMPTY)));
    EXPECT_TRUE(legal.contains(Move(4, 2, Piece::EMPTY)));
    EXPECT_FALSE(legal.contains(Move(4, 7, Piece::EMPTY)));
    Position p960 = TextIO::readFEN("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true);
    const MoveList legal960 = MoveGen::legalMoves(p960);
    EXPECT_TRUE(legal960.contains(Move(4, 7, Piece::EMPTY)));
    EXPECT_FALSE(legal960.contains(Move(4, 6, Piece::EMPTY)));
    EXPECT_EQ(legal.size, legal960.size);
}
