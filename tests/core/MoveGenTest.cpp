#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "chess/board/Bitboard.hpp"
#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "tests/support/ReferenceAttacks.hpp"
#include "tests/support/TestPositions.hpp"

using namespace chess;

namespace {

std::string coord(const Move& m) {
    std::string s = TextIO::squareToString(m.from) + "-" + TextIO::squareToString(m.to);
    if (m.promoteTo != Piece::EMPTY)
        s += TextIO::pieceToChar(m.promoteTo);
    return s;
}

std::vector<std::string> texts(const MoveList& l) {
    std::vector<std::string> r;
    for (const Move& m : l)
        r.push_back(coord(m));
    return r;
}

// Pseudo-legal moves in generation order, as from-to texts.
std::vector<std::string> pseudo(const char* fen) {
    Position pos = TextIO::readFEN(fen);
    MoveGen gen;
    const MoveGen::List l = gen.pseudoLegalMoves(pos);
    auto r = texts(*l);
    return r;
}

std::vector<std::string> legal(const char* fen) {
    Position pos = TextIO::readFEN(fen);
    return texts(MoveGen::legalMoves(pos));
}

bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

} // namespace

TEST(MoveGen, GenerationOrderFromStart) {
    const std::vector<std::string> expected = {"a2-a3", "a2-a4", "b1-c3", "b1-a3", "b2-b3", "b2-b4", "c2-c3",
                                               "c2-c4", "d2-d3", "d2-d4", "e2-e3", "e2-e4", "f2-f3", "f2-f4",
                                               "g1-h3", "g1-f3", "g2-g3", "g2-g4", "h2-h3", "h2-h4"};
    EXPECT_EQ(pseudo(TextIO::startPosFEN.c_str()), expected);
}

TEST(MoveGen, PieceBlockOrder) {
    // A queen runs rook lines first (E, N, W, S), then diagonals (NE, NW, SW, SE).
    const auto q = pseudo("1k6/8/8/8/8/8/8/Q6K w - - 0 1");
    ASSERT_GE(q.size(), 3u);
    EXPECT_EQ(q[0], "a1-b1");
    EXPECT_EQ(q[6], "a1-a2");
    EXPECT_EQ(q[13], "a1-b2");
    // Promotions come as queen, knight, rook, bishop.
    const auto p = pseudo("k7/4P3/8/8/8/8/8/7K w - - 0 1");
    EXPECT_EQ(std::vector<std::string>(p.begin(), p.begin() + 4),
              (std::vector<std::string>{"e7-e8Q", "e7-e8N", "e7-e8R", "e7-e8B"}));
}

TEST(MoveGen, Castling) {
    struct Case {
        const char* fen;
        bool kingSide, queenSide; // generated pseudo-legally
    };
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", false, false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1", true, false}, // each right on its own
        {"r3k2r/8/8/8/8/8/8/R3K2R w Qk - 0 1", false, true},
        {"r3k2r/8/8/8/4r3/8/8/R3K2R w KQkq - 0 1", false, false}, // in check
        {"r3k2r/8/8/8/5r2/8/8/R3K2R w KQkq - 0 1", false, true},  // f1 attacked
        {"r3k2r/8/8/8/3r4/8/8/R3K2R w KQkq - 0 1", true, false},  // d1 attacked
        {"r3k2r/8/8/8/1r6/8/8/R3K2R w KQkq - 0 1", true, true},   // b1 attacked is fine
        {"r3k2r/8/8/8/8/8/8/RN2K1NR w KQkq - 0 1", false, false}, // blocked
        {"r3k2r/8/8/8/8/8/8/4K3 w KQkq - 0 1", false, false},     // rights without rooks
    };
    for (const Case& c : cases) {
        const auto moves = pseudo(c.fen);
        EXPECT_EQ(has(moves, "e1-g1"), c.kingSide) << c.fen;
        EXPECT_EQ(has(moves, "e1-c1"), c.queenSide) << c.fen;
    }
    // Castling into check is generated, then removed by the legality filter.
    const char* intoCheck = "r3k2r/8/8/8/6r1/8/8/R3K2R w KQkq - 0 1";
    EXPECT_TRUE(has(pseudo(intoCheck), "e1-g1"));
    EXPECT_FALSE(has(legal(intoCheck), "e1-g1"));
}

TEST(MoveGen, KingCaptureShortcut) {
    // Black to move can take the white king: the list is that one capture.
    Position pos = TextIO::readFEN("4k3/8/8/8/8/8/8/r3K3 w - - 0 1");
    pos.setWhiteMove(false);
    MoveGen gen;
    const MoveGen::List l = gen.pseudoLegalMoves(pos);
    ASSERT_EQ(l->size, 1);
    EXPECT_EQ(pos.getPiece((*l)[0].to), Piece::WKING);
    EXPECT_TRUE(MoveGen::canTakeKing(pos));
    // A pawn capture of a king on the last rank is a plain capture, no promotion.
    Position p2 = TextIO::readFEN("3k4/4P3/8/8/8/8/8/4K3 b - - 0 1");
    p2.setWhiteMove(true);
    const MoveGen::List l2 = gen.pseudoLegalMoves(p2);
    ASSERT_EQ(l2->size, 1);
    EXPECT_EQ((*l2)[0].promoteTo, Piece::EMPTY);
}

TEST(MoveGen, AttackTests) {
    Position pos;
    pos.setPiece(27, Piece::WKING);
    EXPECT_FALSE(MoveGen::inCheck(pos));
    pos.setWhiteMove(false);
    EXPECT_FALSE(MoveGen::inCheck(pos)); // black has no king
    // No enemy king recorded: no king attack.
    pos.setWhiteMove(true);
    EXPECT_FALSE(MoveGen::sqAttacked(pos, 28));

    // Lines: the first piece met decides; a blocker ends the line.
    Position r = TextIO::readFEN("4k3/8/8/8/8/8/8/r2NK2q w - - 0 1");
    EXPECT_TRUE(MoveGen::sqAttacked(r, 5));
    EXPECT_TRUE(MoveGen::inCheck(r));
    EXPECT_TRUE(MoveGen::sqAttacked(r, 3)); // the blocker's own square
    EXPECT_FALSE(MoveGen::sqAttacked(r, 9));
    r.setPiece(5, Piece::WBISHOP);
    EXPECT_FALSE(MoveGen::inCheck(r));
}

// The attack test reads lines, jumps and pawn origins from Bitboard's
// tables; the reference walks the board square by square. They must agree
// on every square of many positions, for either side.
TEST(MoveGen, AttackTestMatchesSquareWalks) {
    // First the reference itself, on squares counted by hand.
    const Position p = TextIO::readFEN("4k3/8/8/3n4/8/2N1N3/8/4K3 w - - 0 1");
    EXPECT_EQ(ReferenceAttacks::numKnightAttacks(p, 28, true), 1);
    EXPECT_EQ(ReferenceAttacks::numKnightAttacks(p, 35, true), 2);
    EXPECT_EQ(ReferenceAttacks::numKnightAttacks(p, 18, false), 1);
    EXPECT_EQ(ReferenceAttacks::numKnightAttacks(p, 0, true), 0);
    EXPECT_TRUE(ReferenceAttacks::checkDirection(p, 2, 2, 1, 2, Piece::BKNIGHT, Piece::BKNIGHT, false));
    EXPECT_FALSE(ReferenceAttacks::checkDirection(p, 4, 0, 0, 1, Piece::BKING, Piece::BQUEEN, false));
    const Position r = TextIO::readFEN("4k3/8/8/8/8/8/8/r2NK2q w - - 0 1");
    EXPECT_TRUE(ReferenceAttacks::checkDirection(r, 4, 0, 1, 0, Piece::BROOK, Piece::BQUEEN, true));
    EXPECT_FALSE(ReferenceAttacks::checkDirection(r, 4, 0, -1, 0, Piece::BROOK, Piece::BQUEEN, true));
    EXPECT_TRUE(ReferenceAttacks::attacked(r, 5, false));
    EXPECT_TRUE(ReferenceAttacks::attacked(r, 2, false));
    EXPECT_FALSE(ReferenceAttacks::attacked(r, 9, false));

    std::vector<Position> positions = TestPositions::fromGames(11, 8, 100);
    const std::vector<Position> crowded = TestPositions::crowded(12, 1500);
    positions.insert(positions.end(), crowded.begin(), crowded.end());
    int attackedSquares = 0;
    for (Position pos : positions) {
        for (int side = 0; side < 2; side++) {
            pos.setWhiteMove(!pos.whiteMove);
            const bool byWhite = !pos.whiteMove;
            // A king also counts as attacking the square it stands on.
            const int king = pos.getKingSq(byWhite);
            for (int sq = 0; sq < 64; sq++) {
                const bool expected = ReferenceAttacks::attacked(pos, sq, byWhite) || sq == king;
                ASSERT_EQ(MoveGen::sqAttacked(pos, sq), expected) << TextIO::toFEN(pos) << " square " << sq;
                attackedSquares += expected;
                // How the exchange evaluation counts knights.
                const uint64_t knights = pos.pieceBB[byWhite ? Piece::WKNIGHT : Piece::BKNIGHT];
                ASSERT_EQ(Bitboard::popCount(Bitboard::knightMask(sq) & knights),
                          ReferenceAttacks::numKnightAttacks(pos, sq, byWhite))
                    << TextIO::toFEN(pos) << " square " << sq;
            }
        }
    }
    EXPECT_GT(attackedSquares, static_cast<int>(positions.size()) * 20);
}

TEST(MoveGen, RemoveIllegalKeepsPositionAndHandlesPinsAndEnPassant) {
    struct Case {
        const char* fen;
        const char* mustHave;
        const char* mustNotHave;
    };
    const Case cases[] = {
        // Pinned bishop may not leave the file... it cannot move at all.
        {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "e1-d1", "e2-d3"},
        // A pinned rook moves along the pin line, capture of the pinner included.
        {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "e2-e7", "e2-d2"},
        // En passant that would expose the king along the rank is illegal.
        {"8/8/8/KPp4r/8/8/8/7k w - c6 0 1", "a5-b6", "b5-c6"},
        // A pinned pawn captures the pinner diagonally.
        {"4k3/8/8/8/7b/6P1/8/4K3 w - - 0 1", "g3-h4", "g3-g4"},
        // In check: only evasions.
        {"4k3/8/8/8/8/8/3P1P2/r3K3 w - - 0 1", "e1-e2", "d2-d3"},
    };
    for (const Case& c : cases) {
        Position pos = TextIO::readFEN(c.fen);
        const Position before(pos);
        const int wk = pos.wKingSq, bk = pos.bKingSq;
        const auto l = texts(MoveGen::legalMoves(pos));
        EXPECT_TRUE(has(l, c.mustHave)) << c.fen;
        EXPECT_FALSE(has(l, c.mustNotHave)) << c.fen;
        EXPECT_TRUE(pos.equals(before));
        EXPECT_EQ(pos.wKingSq, wk);
        EXPECT_EQ(pos.bKingSq, bk);
    }
}

TEST(MoveGen, ListPoolRecyclesInStackOrder) {
    Position pos = TextIO::readFEN(TextIO::startPosFEN);
    MoveGen gen;
    const MoveList* first = nullptr;
    const MoveList* second = nullptr;
    {
        const MoveGen::List a = gen.pseudoLegalMoves(pos);
        for (Move& m : *a)
            m.score = 99;
        const MoveGen::List b = gen.pseudoLegalMoves(pos);
        first = a.get();
        second = b.get();
        EXPECT_NE(first, second);
        EXPECT_EQ(gen.listPool().spareLists(), 0);
    } // b goes back first, then a
    EXPECT_EQ(gen.listPool().spareLists(), 2);
    const MoveGen::List c = gen.pseudoLegalMoves(pos);
    EXPECT_EQ(c.get(), first); // last given back, first lent again
    const MoveGen::List d = gen.pseudoLegalMoves(pos);
    EXPECT_EQ(d.get(), second);
    for (const Move& m : *c)
        EXPECT_EQ(m.score, 0);
}

TEST(MoveGen, ListHandlesGiveTheirListBackExactlyOnce) {
    Position pos = TextIO::readFEN(TextIO::startPosFEN);
    MoveGen gen;
    MoveListPool& pool = gen.listPool();

    // The pool keeps at most CAPACITY lists; surplus lists are released.
    {
        std::vector<MoveGen::List> lists;
        for (int i = 0; i < MoveListPool::CAPACITY + 10; i++)
            lists.push_back(gen.pseudoLegalCaptures(pos));
        EXPECT_EQ(pool.spareLists(), 0);
    }
    EXPECT_EQ(pool.spareLists(), MoveListPool::CAPACITY);

    // A moved handle carries the list; the one moved from gives nothing back.
    const int spare = pool.spareLists();
    {
        MoveGen::List a = gen.pseudoLegalMoves(pos);
        const MoveList* list = a.get();
        MoveGen::List b = std::move(a);
        EXPECT_EQ(a.get(), nullptr);
        EXPECT_EQ(b.get(), list);
        EXPECT_EQ(b->size, 20);
        // Assigning over a handle gives its old list back at once.
        b = gen.pseudoLegalCaptures(pos);
        EXPECT_EQ(pool.spareLists(), spare - 1);
        EXPECT_TRUE(b->empty());
    }
    EXPECT_EQ(pool.spareLists(), spare);

    // An exception leaving the scope gives the list back too, as a stopped
    // search's nodes do.
    try {
        const MoveGen::List l = gen.pseudoLegalMoves(pos);
        EXPECT_EQ(pool.spareLists(), spare - 1);
        throw std::runtime_error("unwind");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(pool.spareLists(), spare);
}

TEST(MoveGen, CrowdedBoardsFitInList) {
    // Boards with far more pieces than a game can have (built square by
    // square, no FEN checks): generation must stay within the list.
    std::mt19937 rng(7);
    MoveGen gen;
    int most = 0;
    for (int n = 0; n < 3000; n++) {
        Position pos;
        const int count = 10 + static_cast<int>(rng() % 50);
        for (int i = 0; i < count; i++) {
            const int sq = static_cast<int>(rng() % 64);
            const int y = sq / 8;
            int p = 1 + static_cast<int>(rng() % 12);
            if ((p == Piece::WPAWN || p == Piece::BPAWN) && (y == 0 || y == 7))
                p = Piece::WQUEEN;
            pos.setPiece(sq, p);
        }
        pos.setWhiteMove(rng() % 2 == 0);
        pos.setEpSquare(static_cast<int>(rng() % 64));
        const MoveGen::List l = gen.pseudoLegalMoves(pos);
        ASSERT_LE(l->size, MoveList::MAX_MOVES);
        most = std::max(most, l->size);
    }
    EXPECT_GT(most, 60);
}

TEST(MoveGen, EnPassantOnlyOntoTheOpponentsPassedSquare) {
    // After 1.e4 with a black pawn on d4 the square e3 is black's to use. If
    // white were to move again (a null move), its d2 pawn must not "capture"
    // onto e3: unMakeMove would then put a black pawn back on e4's square.
    Position pos = TextIO::readFEN("4k3/8/8/8/3p4/8/3PP3/4K3 w - - 0 1");
    UndoInfo ui;
    pos.makeMove(Move(12, 28, Piece::EMPTY), ui);
    ASSERT_EQ(pos.getEpSquare(), 20);
    pos.setWhiteMove(true);
    const auto moves = texts(MoveGen::legalMoves(pos));
    EXPECT_FALSE(has(moves, "d2-e3"));
    pos.setWhiteMove(false);
    EXPECT_TRUE(has(texts(MoveGen::legalMoves(pos)), "d4-e3"));
}

// The captures generator must give exactly the captures and promotions of the
// full list, in its order (en passant left out), and the lone king capture
// where the side to move can take the king. The captures-and-checks
// generator must keep the full list's order and every capture, promotion
// and checking move of it (it may keep a few quiet moves that do not check).
// Random games, sometimes with a move that leaves the king attacked.
TEST(MoveGen, CapturesAreTheFullListsCaptures) {
    const char* starts[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    std::mt19937 rng(5);
    MoveGen gen;
    for (const char* fen : starts) {
        for (int game = 0; game < 20; game++) {
            Position pos = TextIO::readFEN(fen);
            for (int ply = 0; ply < 80; ply++) {
                const MoveGen::List all = gen.pseudoLegalMoves(pos);
                const MoveGen::List caps = gen.pseudoLegalCaptures(pos);
                MoveList expected;
                for (const Move& m : *all)
                    if (pos.squares[m.to] != Piece::EMPTY || m.promoteTo != Piece::EMPTY)
                        expected.add(m);
                ASSERT_EQ(texts(*caps), texts(expected)) << TextIO::toFEN(pos);

                const MoveGen::List checks = gen.pseudoLegalCapturesAndChecks(pos);
                auto mustKeep = [&pos](const Move& m) {
                    if (pos.squares[m.to] != Piece::EMPTY || m.promoteTo != Piece::EMPTY)
                        return true;
                    Position after = pos;
                    UndoInfo u;
                    after.makeMove(m, u);
                    return MoveGen::inCheck(after);
                };
                MoveList keptFromAll, keptFromChecks;
                for (const Move& m : *all)
                    if (mustKeep(m))
                        keptFromAll.add(m);
                int k = 0;
                for (const Move& m : *checks) {
                    while (k < all->size && !((*all)[k] == m))
                        k++;
                    ASSERT_LT(k, all->size) << "not in the full list's order: " << TextIO::toFEN(pos);
                    k++;
                    if (mustKeep(m))
                        keptFromChecks.add(m);
                }
                ASSERT_EQ(texts(keptFromChecks), texts(keptFromAll)) << TextIO::toFEN(pos);
                const bool kingTaken = all->size == 1 && (pos.squares[(*all)[0].to] == Piece::WKING ||
                                                          pos.squares[(*all)[0].to] == Piece::BKING);
                const Move pseudo = all->empty() ? Move() : (*all)[static_cast<int>(rng() % all->size)];
                if (kingTaken)
                    break;
                MoveList legal = MoveGen::legalMoves(pos);
                if (legal.empty())
                    break;
                UndoInfo ui;
                // Now and then a move that may leave the own king attacked.
                pos.makeMove(rng() % 8 == 0 ? pseudo : legal[static_cast<int>(rng() % legal.size)], ui);
            }
        }
    }
}
