#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

#include "chess/board/Bitboard.hpp"
#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/eval/Evaluate.hpp"
#include "tests/support/ReferenceAttacks.hpp"
#include "tests/support/ReferencePawns.hpp"
#include "tests/support/TestPositions.hpp"

using namespace chess;

namespace {

int pieceFromChar(char c) {
    switch (c) {
    case 'K': return Piece::WKING;
    case 'Q': return Piece::WQUEEN;
    case 'R': return Piece::WROOK;
    case 'B': return Piece::WBISHOP;
    case 'N': return Piece::WKNIGHT;
    case 'P': return Piece::WPAWN;
    case 'k': return Piece::BKING;
    case 'q': return Piece::BQUEEN;
    case 'r': return Piece::BROOK;
    case 'b': return Piece::BBISHOP;
    case 'n': return Piece::BKNIGHT;
    case 'p': return Piece::BPAWN;
    }
    ADD_FAILURE() << "bad piece letter " << c;
    return Piece::EMPTY;
}

// Board from a list like "Ke1 Qd1 ke8": upper case White, lower case Black.
// Positions need not be legal: evaluation terms only read the board.
Position board(const std::string& pieces, bool whiteMove = true) {
    Position pos;
    std::istringstream in(pieces);
    std::string tok;
    while (in >> tok) {
        const int sq = TextIO::getSquare(tok.substr(1));
        EXPECT_GE(sq, 0) << tok;
        if (sq < 0)
            continue;
        EXPECT_EQ(pos.squares[sq], Piece::EMPTY) << "square used twice: " << tok;
        pos.setPiece(sq, pieceFromChar(tok[0]));
    }
    pos.setWhiteMove(whiteMove);
    return pos;
}

int sq(const char* name) { return TextIO::getSquare(name); }

// Runs the step every positional term depends on.
void prepare(Evaluate& ev, const Position& pos) { ev.computeMaterial(pos); }

int psq(const Position& pos) {
    Evaluate ev;
    ev.computeMaterial(pos);
    return ev.pieceSquareEval(pos);
}

// Colours swapped, board flipped top to bottom.
Position mirror(const Position& pos) {
    Position m;
    for (int s = 0; s < 64; s++)
        m.setPiece(s ^ 56, Piece::swapColor(pos.squares[s]));
    m.setWhiteMove(!pos.whiteMove);
    m.setCastleMask(0);
    m.setEpSquare(pos.epSquare < 0 ? -1 : pos.epSquare ^ 56);
    m.halfMoveClock = pos.halfMoveClock;
    return m;
}

} // namespace

TEST(Evaluate, StartPositionIsZeroForEitherSide) {
    Position pos = TextIO::readFEN(TextIO::startPosFEN);
    Evaluate ev;
    EXPECT_EQ(ev.evalPos(pos), 0);
    EXPECT_EQ(ev.pieceSquareEval(pos), 0);
    EXPECT_EQ(ev.tradeBonus(pos), 0);
    EXPECT_EQ(ev.castleBonus(pos), 0);
    EXPECT_EQ(ev.computePawnStructure(pos), 0);
    EXPECT_EQ(ev.rookBonus(pos), 0);
    EXPECT_EQ(ev.kingSafety(pos), 0);
    EXPECT_EQ(ev.bishopEval(pos, 0), 0);
    pos.setWhiteMove(false);
    EXPECT_EQ(ev.evalPos(pos), 0);
}

TEST(Evaluate, QueenEndingByHand) {
    // Material 1200, piece-square 24 (Ke1) + 17 (Qd1 mobility) - 21 (ke8),
    // king safety (1200 - 1000) * -150 / 3000 = -10, then +300 for K+Q v K.
    Position pos = TextIO::readFEN("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
    Evaluate ev;
    EXPECT_EQ(ev.evalPos(pos), 1510);
    EXPECT_EQ(ev.wMtrl - ev.bMtrl, 1200);
    EXPECT_EQ(ev.pieceSquareEval(pos), 20);
    EXPECT_EQ(ev.tradeBonus(pos), 0);
    EXPECT_EQ(ev.kingSafety(pos), -10);
    EXPECT_EQ(ev.endGameEval(pos, 1210), 1510);
    pos.setWhiteMove(false);
    EXPECT_EQ(ev.evalPos(pos), -1510);
}

TEST(Evaluate, TradeBonus) {
    // White 700 ahead with two pawns: trading pawns costs, -210 + 200 * 210 / 600;
    // trading pieces pays, 210 - 100 * 210 / 4000 (truncated).
    Evaluate ev;
    Position pos = board("Ke1 ke8 Ra1 Pa2 Pb2 pa7");
    ev.computeMaterial(pos);
    EXPECT_EQ(ev.tradeBonus(pos), -140 + 205);
    pos = board("Ke1 ke8 ra8 pa7 pb7 Pa2");
    ev.computeMaterial(pos);
    EXPECT_EQ(ev.tradeBonus(pos), 140 - 205);
    // Leader with six pawns and a trailer with 4000: both parts vanish.
    pos = board("Ke1 ke8 Qd1 Ra1 Rh1 Bc1 Bf1 Nb1 Ng1 Pa2 Pb2 Pc2 Pd2 Pe2 Pf2 qd8 ra8 rh8 bc8 bf8 nb8 ng8");
    ev.computeMaterial(pos);
    EXPECT_EQ(ev.tradeBonus(pos), 0);
}

TEST(Evaluate, CastleBonus) {
    struct Case {
        const char* fen;
        int expected;
    };
    // Black's pieces decide the value for both sides: 3200 gives 14 + 5 = 19,
    // divided by 2 plus the occupied squares between king and rook.
    const Case cases[] = {
        {"r1bqkb1r/8/8/8/8/8/8/R3K2R w KQ - 0 1", 19 / 2},
        {"r1bqkb1r/8/8/8/8/8/8/R3K2R w Q - 0 1", 19 / 2},
        {"r1bqkb1r/8/8/8/8/8/8/RN2K1NR w KQ - 0 1", 19 / 3},
        {"r1bqkb1r/8/8/8/8/8/8/RN2K1NR w - - 0 1", 0},
        {"rn1qk2r/bb6/8/8/8/8/8/4K3 w kq - 0 1", -(19 / 2)},
        // Little black material makes castling worthless for White ...
        {"4k3/8/8/8/8/8/8/R2QK2R w KQ - 0 1", 0},
        // ... and, the value being shared, for Black too.
        {"r3k2r/8/8/8/8/8/8/R2QK2R w kq - 0 1", 0},
    };
    for (const Case& c : cases) {
        const Position pos = TextIO::readFEN(c.fen);
        Evaluate ev;
        ev.computeMaterial(pos);
        EXPECT_EQ(ev.castleBonus(pos), c.expected) << c.fen;
    }
}

TEST(Evaluate, Interpolate) {
    EXPECT_EQ(Evaluate::interpolate(599, 600, 8, 3200, 24), 8);
    EXPECT_EQ(Evaluate::interpolate(600, 600, 8, 3200, 24), 8);
    EXPECT_EQ(Evaluate::interpolate(1900, 600, 8, 3200, 24), 16);
    EXPECT_EQ(Evaluate::interpolate(3200, 600, 8, 3200, 24), 24);
    EXPECT_EQ(Evaluate::interpolate(5000, 600, 8, 3200, 24), 24);
    // Truncation toward zero, not down: -19600 / 2600 is -7.
    EXPECT_EQ(Evaluate::interpolate(2000, 600, 24, 3200, 10), 17);
    EXPECT_EQ(Evaluate::interpolate(1, 0, 0, 3, -2), 0);
}

TEST(Evaluate, TablesAsPrinted) {
    for (int i = 0; i < 64; i++) {
        const int x = i % 8, y = 7 - i / 8; // diagram order: rank 8 first
        const int toA8 = x + (7 - y), toH1 = (7 - x) + y;
        EXPECT_EQ(Evaluate::distToH1A8[i], std::min(toA8, toH1)) << i;
    }
}

TEST(Evaluate, EachColourReadsItsOwnSideOfTheTables) {
    // The rook table's rank 1 row (b1: 3) differs from its rank 8 row (b8:
    // 1): a black rook reads the square mirrored top to bottom, so b8 is its
    // back rank. Compared with a rook on a square worth 0 (a6 for White, a3
    // for Black), six enemy pawns giving the full value.
    struct Case {
        const char* rook;
        const char* off;
        int expected;
    };
    const Case cases[] = {{"Rb1", "Ra6", 3}, {"Rb8", "Ra6", 1}, {"rb8", "ra3", -3}, {"rb1", "ra3", -1}};
    const std::string rest = "Kh1 kh8 Pa2 Pb2 Pc2 Pd2 Pe2 Pf2 pa7 pb7 pc7 pd7 pe7 pf7 ";
    for (const Case& c : cases)
        EXPECT_EQ(psq(board(rest + c.rook)) - psq(board(rest + c.off)), c.expected) << c.rook;
}

TEST(Evaluate, PawnValueHalvedTowardZero) {
    struct Case {
        const char* others;
        const char* pawn;
        int expected;
    };
    // Removing the pawn leaves every other contribution unchanged: the rooks
    // stand on squares worth 0 and no queen or knight is on the board.
    const Case cases[] = {
        // Black has 3200 in pieces: pt1 a2 = -12 counts -6.
        {"Kh1 kh8 ra8 rb8 rd5 re5 ba7 bh7", "Pa2", -6},
        // 1800: c3 interpolates 6 -> 4 to 5, which counts 2.
        {"Kh1 kh8 ra8 rd5 re5", "Pc3", 2},
        // 2600: a5 interpolates 10 -> -10 to -5, which counts -2 (not -3).
        {"Kh1 kh8 ra8 rd5 re5 ba7 bh7", "Pa5", -2},
        // The same for Black on a4, subtracted.
        {"Kh1 kh8 Ra1 Rd4 Re4 Ba2 Bh2", "pa4", 2},
        // No pieces against it: pt2 a2 = -40 counts -20.
        {"Kh1 kh8", "Pa2", -20},
    };
    for (const Case& c : cases) {
        const Position without = board(c.others);
        const Position with = board(std::string(c.others) + " " + c.pawn);
        EXPECT_EQ(psq(with) - psq(without), c.expected) << c.others << " + " << c.pawn;
    }
}

TEST(Evaluate, KingTableFollowsEnemyPieces) {
    // White king e1: kt2 24, kt1 10. Black king e8 reads kt2 (White has no
    // pieces) = 24; black rooks count 0 without white pawns, bishops on the
    // a/h files 0.
    struct Case {
        const char* black;
        int king;
    };
    const Case cases[] = {
        {"", 24},
        {"ra8", 24},                     // 600: kt2
        {"ra8 ba7", 22},                 // 1000
        {"ra8 rb8 ba7 bh7", 17},         // 2000: -7.5 truncates to -7
        {"ra8 rb8 rc8 rd8 ba7 bh7", 10}, // 3200: kt1
        {"ra8 rb8 rc8 rd8 rf8 ba7", 10}, // 3400
    };
    for (const Case& c : cases) {
        const Position pos = board(std::string("Ke1 ke8 ") + c.black);
        EXPECT_EQ(psq(pos), c.king - 24) << c.black;
    }
}

TEST(Evaluate, RookTableScaledByEnemyPawns) {
    struct Case {
        const char* rookSq; // compared with the same rook on a6 (worth 0)
        int enemyPawns;
        int expected;
    };
    const char* blackPawns[] = {"pc7", "pd7", "pe7", "pf7", "pg7", "ph7", "pc6", "pd6"};
    const Case cases[] = {
        {"b7", 8, 15}, {"b7", 6, 15}, {"b7", 3, 7}, {"b7", 0, 0}, {"a2", 5, -2}, {"c1", 1, 0}, {"d1", 6, 5},
    };
    for (const Case& c : cases) {
        std::string pawns;
        for (int i = 0; i < c.enemyPawns; i++)
            pawns += std::string(" ") + blackPawns[i];
        const Position on = board(std::string("Kh1 kh8 R") + c.rookSq + pawns);
        const Position off = board("Kh1 kh8 Ra6" + pawns);
        EXPECT_EQ(psq(on) - psq(off), c.expected) << c.rookSq << " " << c.enemyPawns;
    }
    // A black rook on e2 reads e7 (15), against three white pawns: 7.
    const Position on = board("Kh1 kh8 re2 Pa2 Pb2 Pc2");
    const Position off = board("Kh1 kh8 ra3 Pa2 Pb2 Pc2");
    EXPECT_EQ(psq(on) - psq(off), -7);
}

TEST(Evaluate, Mobility) {
    // The reference counts, on squares counted by hand.
    struct Case {
        const char* pieces;
        const char* square;
        bool white;
        int rook, bishop;
    };
    const Case cases[] = {
        {"Qd1 Nc1 Be1 Pc2 Pd2 Pe2", "d1", true, 0, 0},
        {"Qd1 Nc1 Be1 Pc2 nd2 Pe2", "d1", true, 1, 0}, // capture on d2 counts
        {"Qd4", "d4", true, 14, 13},
        {"bh8 Pe5", "h8", false, 14, 3},
        {"bh8 pe5", "h8", false, 14, 2},
        {"ra1 Ra4 rc1", "a1", false, 4, 7},
    };
    for (const Case& c : cases) {
        const Position pos = board(c.pieces);
        const int s = sq(c.square);
        EXPECT_EQ(ReferenceAttacks::rookMobility(pos, c.white, s % 8, s / 8), c.rook) << c.pieces;
        EXPECT_EQ(ReferenceAttacks::bishopMobility(pos, c.white, s % 8, s / 8), c.bishop) << c.pieces;
    }
    const Position pos = board("Qd1 nd2");
    EXPECT_EQ(ReferenceAttacks::dirMobility(pos, true, 3, 0, 0, -1), 0);
    EXPECT_EQ(ReferenceAttacks::dirMobility(pos, true, 3, 0, 0, 1), 1);
    EXPECT_EQ(ReferenceAttacks::dirMobility(pos, false, 3, 0, 0, 1), 0);
    EXPECT_EQ(ReferenceAttacks::dirMobility(pos, true, 3, 0, -1, 0), 3);
    // In the piece-square term a queen adds its unweighted mobility: qt1 6
    // plus 14 + 13 (h8 holds an enemy king); the black king h8 now reads
    // 600 * 24 / 2600 = 5 of kt1.
    EXPECT_EQ(psq(board("Kh1 kh8 Qd4")), 6 + 27 - 5);
}

// The mobility the terms count comes from Bitboard's slider sets; the
// reference walks each line. Every square, either colour, many boards.
TEST(Evaluate, SliderMobilityMatchesLineWalks) {
    std::vector<Position> positions = TestPositions::fromGames(21, 4, 100);
    const std::vector<Position> crowded = TestPositions::crowded(22, 600);
    positions.insert(positions.end(), crowded.begin(), crowded.end());
    for (const Position& pos : positions) {
        const uint64_t occ = pos.occupied();
        for (int white = 0; white < 2; white++) {
            uint64_t own = 0;
            for (int p = Piece::WKING; p <= Piece::WPAWN; p++)
                own |= pos.pieceBB[white ? p : p + Piece::BKING - Piece::WKING];
            for (int sq = 0; sq < 64; sq++) {
                const int x = sq % 8, y = sq / 8;
                const uint64_t rook = Bitboard::rookAttacks(sq, occ) & ~own;
                const uint64_t bishop = Bitboard::bishopAttacks(sq, occ) & ~own;
                ASSERT_EQ(Bitboard::popCount(rook), ReferenceAttacks::rookMobility(pos, white, x, y))
                    << TextIO::toFEN(pos) << " " << sq;
                ASSERT_EQ(Bitboard::popCount(bishop), ReferenceAttacks::bishopMobility(pos, white, x, y))
                    << TextIO::toFEN(pos) << " " << sq;
                for (int d = 0; d < 8; d++)
                    ASSERT_EQ(Bitboard::popCount((rook | bishop) & Bitboard::rayMask(sq, d)),
                              ReferenceAttacks::dirMobility(pos, white, x, y, Bitboard::dx[d], Bitboard::dy[d]))
                        << TextIO::toFEN(pos) << " " << sq << " " << d;
            }
        }
    }
}

TEST(Evaluate, PawnSummaries) {
    // The reference's file summaries, on a board counted by hand.
    const ReferencePawns ref(board("Ke1 ke8 Pc2 Pc4 Pe5 pd7 pd3 ph6"));
    const int wCount[8] = {0, 0, 2, 0, 1, 0, 0, 0}, bCount[8] = {0, 0, 0, 2, 0, 0, 0, 1};
    const int wFirst[8] = {7, 7, 1, 7, 4, 7, 7, 7}, bFirst[8] = {0, 0, 0, 6, 0, 0, 0, 5};
    for (int x = 0; x < 8; x++) {
        EXPECT_EQ(ref.nPawns[0][x], wCount[x]) << x;
        EXPECT_EQ(ref.nPawns[1][x], bCount[x]) << x;
        EXPECT_EQ(ref.firstPawn[0][x], wFirst[x]) << x;
        EXPECT_EQ(ref.firstPawn[1][x], bFirst[x]) << x;
    }
}

// The pawn terms are worked out for whole formations at once and kept per
// formation; the reference works them out file by file. One evaluator over
// all positions, so cached formations (and slots reused by others) are read
// as well as fresh ones. The rook term's open files come from the same file
// summaries, its mobility from the line walks.
TEST(Evaluate, PawnAndRookTermsMatchFileByFileReference) {
    std::vector<Position> positions = TestPositions::fromGames(31, 8, 120);
    const std::vector<Position> crowded = TestPositions::crowded(32, 2000);
    positions.insert(positions.end(), crowded.begin(), crowded.end());
    Evaluate ev;
    int nonZero = 0;
    for (const Position& pos : positions) {
        prepare(ev, pos);
        const ReferencePawns ref(pos);
        const int structure = ref.structure();
        ASSERT_EQ(ev.computePawnStructure(pos), structure) << TextIO::toFEN(pos);
        int rooks = 0;
        for (int sq = 0; sq < 64; sq++) {
            const int p = pos.squares[sq];
            if (p != Piece::WROOK && p != Piece::BROOK)
                continue;
            const int side = p == Piece::WROOK ? 0 : 1, x = sq % 8;
            int bonus = ReferenceAttacks::rookMobility(pos, side == 0, x, sq / 8) / 2;
            if (ref.nPawns[side][x] == 0)
                bonus += ref.nPawns[1 - side][x] == 0 ? 25 : 12;
            rooks += side == 0 ? bonus : -bonus;
        }
        ASSERT_EQ(ev.rookBonus(pos), rooks) << TextIO::toFEN(pos);
        nonZero += structure != 0;
    }
    // Most boards have doubled pawns, islands or passed pawns to count.
    EXPECT_GT(nonZero, static_cast<int>(positions.size()) / 2);
}

TEST(Evaluate, PawnStructure) {
    struct Case {
        const char* pieces;
        int expected;
    };
    const Case cases[] = {
        // e5 blocked by d6 on the next file; two white islands against one.
        {"Ke1 ke8 Pc2 Pe5 pd6", -15},
        // With the black pawn on d4 instead, e5 is passed: 20 + 4 * 4.
        {"Ke1 ke8 Pc2 Pe5 pd4", -15 + 36},
        // e5 guarded by d4: 35 + 16; d4 passed 20 + 12; black h7 passed 48 - 24.
        {"Ke1 ke8 Pd4 Pe5 ph7", 51 + 32 - 24},
        // A black pawn on the same rank of the next file does not stop it.
        {"Ke1 ke8 Pe5 pd5 pa7", 36 - 15 * (1 - 2) - 32 - 24},
        // Black passed pawn d3 guarded from e4: 63 - 8; e4: 48 - 12; h2: 20 + 4.
        {"Ke1 ke8 pd3 pe4 Ph2", 24 - 55 - 36},
        // Passed totals double at 1800 in pieces for the owner ...
        {"Ke1 ke8 Qa1 Rb1 Pe5 pa7", 2 * 36 - 24},
        {"Ke1 ke8 Qa1 Bb1 Pe5 pa7", 36 - 24},
        {"Ke1 ke8 qa8 rb8 Pe5 pa7", 36 - 2 * 24},
        // Doubled pawns (a, and e twice) and islands, nothing passed.
        {"Ke1 ke8 Pa2 Pa3 Pc2 Pe2 Pe3 Pe4 pb7 pd7 pf7", -20 * 3},
        {"Ke1 ke8 Pa2 Pb3 Pd2 Pf2 Pg2 pa7 pb7 pc7 pd7 pe7 pf7 pg7 ph7", -15 * (3 - 1)},
    };
    for (const Case& c : cases) {
        Evaluate ev;
        const Position pos = board(c.pieces);
        prepare(ev, pos);
        EXPECT_EQ(ev.computePawnStructure(pos), c.expected) << c.pieces;
    }
}

TEST(Evaluate, KingShelter) {
    // Black pawns on every file's seventh rank close all files; White has
    // 4000 in pieces, where the shelter counts in full.
    const std::string full = "ke8 Qd5 Rd4 Re4 Bc5 Bf5 Ng5 Nh5 ";
    const std::string closed = " pa7 pb7 pc7 pd7 pe7 pf7 pg7 ph7";
    struct Case {
        std::string pieces;
        int expected;
    };
    const Case cases[] = {
        {full + "Kb1 Pa2 Pb2 Pc2" + closed, 0},
        {full + "Kb1 Pa2 Pb2" + closed, -30},
        {full + "Kb1 Pa2 Pb3 Pc2" + closed, -15},
        {full + "Kb1 Pa2 Pb2 Pc2 Pa3" + closed, 0},   // capped at 6
        {full + "Kb1 Pa2 Pc2 pb3" + closed, -60},     // enemy pawn on the third rank
        {full + "Kb1 Pa2 Pb2 Pc2 pc4" + closed, -15}, // ... and on the fourth
        {full + "Kh1 Pg2 Ph2" + closed, -30},         // only files g and h
        {full + "Kb2 Pa2 Pb3 Pc2" + closed, -15},
        {full + "Kb3 Pa2 Pb2 Pc2" + closed, -90},            // king off the back ranks
        {full + "Kb1 Pa2 Pb2 Pc2 pd7 pe7 pf7 pg7 ph7", -60}, // a, b, c open
        {"ke8 Qd5 Rd4 Bc5 Kb1 Pa2 Pb2" + closed, -12},       // 2200: 1200 * -30 / 3000
        {"ke8 Rd4 Bc5 Kb1" + closed, 0},                     // 1000: nothing
        {"Ke1 kg8 qd4 rd5 re5 bc4 bf4 nc5 nf5 pf7 pg7 ph7 Pa2 Pb2 Pc2 Pd2 Pe2 Pf2 Pg2 Ph2", 0},
        {"Ke1 kg8 qd4 rd5 re5 bc4 bf4 nc5 nf5 pg7 ph7 Pa2 Pb2 Pc2 Pd2 Pe2 Pf2 Pg2 Ph2", 30},
    };
    for (const Case& c : cases) {
        Evaluate ev;
        const Position pos = board(c.pieces);
        prepare(ev, pos);
        EXPECT_EQ(ev.kingSafety(pos), c.expected) << c.pieces;
    }
}

TEST(Evaluate, RookOpenFilesAndMobility) {
    struct Case {
        const char* pieces;
        int expected;
    };
    // Rook a1: a2..a8 and b1..g1 are 13 moves when nothing stands in the way.
    const Case cases[] = {
        {"Kh1 kh8 Ra1 Pb2 pb7", 25 + 13 / 2}, // open file
        {"Kh1 kh8 Ra1 Pb2 pa7", 12 + 12 / 2}, // half open, a7 capturable
        {"Kh1 kh8 Ra1 Pa2 pa7", 6 / 2},       // own pawn on the file
        {"Kh1 kh8 ra8 Pa2 pb7", -(12 + 12 / 2)},
    };
    for (const Case& c : cases) {
        Evaluate ev;
        const Position pos = board(c.pieces);
        prepare(ev, pos);
        EXPECT_EQ(ev.rookBonus(pos), c.expected) << c.pieces;
    }
}

TEST(Evaluate, BishopPairAndOppositeColours) {
    auto mob = [](const Position& pos, const char* square, bool white) {
        const int s = sq(square);
        return 2 * ReferenceAttacks::bishopMobility(pos, white, s % 8, s / 8);
    };
    {
        // Bishops on c1 (dark) and f1 (light) with two pawns: 36 - 4.
        const Position pos = board("Ke1 ke8 Bc1 Bf1 Pa2 Ph2 pa7");
        Evaluate ev;
        prepare(ev, pos);
        EXPECT_EQ(ev.bishopEval(pos, 0), mob(pos, "c1", true) + mob(pos, "f1", true) + 32);
    }
    {
        // Black pair, no pawns: 36 subtracted.
        const Position pos = board("Ke1 ke8 bc8 bf8 Pa2");
        Evaluate ev;
        prepare(ev, pos);
        EXPECT_EQ(ev.bishopEval(pos, 0), -mob(pos, "c8", false) - mob(pos, "f8", false) - 36);
    }
    struct Case {
        const char* pieces;
        int score;
        int pair;    // bishop pair bonus, White minus Black
        int nonPawn; // both sides' pieces, when the colours are opposite; 0 otherwise
    };
    const Case cases[] = {
        {"Ke1 ke8 Bc1 bc8", 301, 0, 800}, // dark against light: halved
        {"Ke1 ke8 Bc1 bc8", -301, 0, 800},
        {"Ke1 ke8 Bc1 Be3 bc8", 501, 0, 1200}, // same-coloured pair: no bonus, reduced
        {"Ke1 ke8 Bc1 bf8", 301, 0, 0},        // both dark
        {"Ke1 ke8 Bc1 Bf1 bc8", 301, 36, 0},   // White has both colours
    };
    for (const Case& c : cases) {
        const Position pos = board(c.pieces);
        Evaluate ev;
        prepare(ev, pos);
        int sum = c.pair;
        for (int s = 0; s < 64; s++) {
            if (pos.squares[s] == Piece::WBISHOP)
                sum += mob(pos, TextIO::squareToString(s).c_str(), true);
            else if (pos.squares[s] == Piece::BBISHOP)
                sum -= mob(pos, TextIO::squareToString(s).c_str(), false);
        }
        int expected = c.score + sum;
        if (c.nonPawn > 0)
            expected -= Evaluate::interpolate(c.nonPawn, 800, (c.score + sum) / 2, 4400, 0);
        EXPECT_EQ(c.score + ev.bishopEval(pos, c.score), expected) << c.pieces << " " << c.score;
    }
    {
        // With the bishops alone the reduction is exactly a half, truncated.
        const Position pos = board("Ke1 ke8 Bc1 bc8");
        Evaluate ev;
        prepare(ev, pos);
        EXPECT_EQ(301 + ev.bishopEval(pos, 301), 151);
        EXPECT_EQ(-301 + ev.bishopEval(pos, -301), -151);
    }
    {
        // Enough heavy pieces (4400 in all) switch the reduction off.
        const Position pos = board("Ke1 ke8 Bc1 bc8 Qa4 Rh4 qa5 rh5");
        Evaluate ev;
        prepare(ev, pos);
        EXPECT_EQ(ev.bishopEval(pos, 300), mob(pos, "c1", true) - mob(pos, "c8", false));
    }
}

TEST(Evaluate, EndGameRules) {
    struct Case {
        const char* pieces;
        int score;
        int expected;
    };
    const Case cases[] = {
        {"Ke1 ke8 Rd1", 100, 400}, // K+R v K
        {"Ke1 ke8 Rd1", -100, 200},
        {"Ke1 ke8 rd8", -100, -400},
        {"Ke1 ke8 rd8", 100, 12},       // a pawnless leader first meets the / 8 rule
        {"Ke1 ke8 Qd1 Pa2", 900, 1200}, // rule holds with own pawns
        {"Ke1 ke8 Qd1 rd8", 500, 800},  // 600 ahead in pieces
        {"Ke1 ke8 Bd1 Bc1", 500, 800},
        {"Ke1 ke8 Bd1", 1000, 20}, // lone minor pieces: / 50
        {"Ke1 ke8 Nd1", 1000, 20},
        {"Ke1 ke8 Bd1 nd8", 777, 15},
        {"Ke1 ke8", -99, -1},
        {"Ke1 ke8 Nd1 Ne2", 1000, 20}, // two knights
        {"Ke1 ke8 nd8 ne7", -1000, -20},
        // K+B+N v K: dark bishop c1 drives to a1/h8, light bishop f1 to a8/h1.
        {"Ke1 ka1 Bc1 Nd1", 500, 50 + 1170},
        {"Ke1 kh8 Bc1 Nd1", 500, 50 + 1170},
        {"Ke1 ka8 Bc1 Nd1", 500, 50 + 1170 - 70},
        {"Ke1 kd5 Bc1 Nd1", 500, 50 + 1170 - 70},
        {"Kc3 ka8 Bf1 Nd1", 500, 50 + 1170},
        {"Kc3 ka1 Bf1 Nd1", 500, 50 + 1170 - 70},
        {"Kc3 ke4 Bf1 Nd1", 505, 50 + 1170 - 60},
        {"ke8 Ka1 bf8 nd8", -500, -50 - 1170},
        {"ke8 Ka8 bf8 nd8", -500, -50 - 1170 + 70},
        // Ahead without pawns by at most a bishop in pieces: / 8.
        {"Ke1 ke8 Rd1 bd8", 100, 12},
        {"Ke1 ke8 Rd1 bd8", -15, -1},
        {"Ke1 ke8 Rd1 rd8 pa7", 100, 12},
        {"Ke1 ke8 Pa2", -10, -1},
        {"Ke1 ke8 Bd1 pa7", 100, 12}, // exactly a bishop ahead
        {"Ke1 ke8 bd8 Pa2", -100, -12},
        // Pawns keep the score.
        {"Ke1 ke8 Rd1 Pa2 rd8", 100, 100},
        {"Ke1 ke8 Pa2", 100, 100},
        {"Ke1 ke8 Rd1 rd8 pa7", -100, -100},
        {"Ke1 ke8 pa7", -50, -50},
    };
    for (const Case& c : cases) {
        const Position pos = board(c.pieces);
        Evaluate ev;
        prepare(ev, pos);
        EXPECT_EQ(ev.endGameEval(pos, c.score), c.expected) << c.pieces << " " << c.score;
    }
}

TEST(Evaluate, ColourMirrorGivesSameScore) {
    const char* starts[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w - - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w - - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w - - 1 8",
        "4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 b - - 0 1",
        "2b1kb2/p6p/8/8/8/8/P6P/2B1KB2 w - - 0 1",
        "r1bq1rk1/pp2nppp/2n1p3/3pP3/2pP4/P1P2N2/2P2PPP/R1BQKB1R w - - 0 9",
    };
    std::mt19937 rng(20240611);
    MoveGen gen;
    Evaluate ev;
    int checked = 0;
    for (const char* fen : starts) {
        for (int game = 0; game < 60; game++) {
            Position pos = TextIO::readFEN(fen);
            for (int ply = 0; ply < 120; ply++) {
                if (pos.castleMask == 0 && pos.nPieces(Piece::WPAWN) > 0 && pos.nPieces(Piece::BPAWN) > 0) {
                    const Position m = mirror(pos);
                    const int a = ev.evalPos(pos);
                    const int b = ev.evalPos(m);
                    ASSERT_EQ(a, b) << TextIO::toFEN(pos) << " vs " << TextIO::toFEN(m);
                    if (checked % 97 == 0) {
                        // No result may depend on the object's previous call.
                        ASSERT_EQ(Evaluate().evalPos(pos), a) << TextIO::toFEN(pos);
                    }
                    checked++;
                }
                const MoveList moves = MoveGen::removeIllegal(pos, *gen.pseudoLegalMoves(pos));
                if (moves.empty())
                    break;
                UndoInfo ui;
                pos.makeMove(moves[static_cast<int>(rng() % moves.size)], ui);
            }
        }
    }
    EXPECT_GT(checked, 10000);
}
