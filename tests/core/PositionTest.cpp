#include <gtest/gtest.h>

#include <random>
#include <set>

#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"

using namespace chess;

TEST(Position, KeyDerivationCheckValues) {
    // Each key is the SHA-1 digest of its number with the bytes sign-extended;
    // the search's node counts, and so the bench signature, rest on them.
    EXPECT_EQ(Position::getRandomHashVal(0), 0xD7F5BAE778359690ULL);
    EXPECT_EQ(Position::getRandomHashVal(832), 0xC98143A7869AA213ULL);
}

TEST(Position, HashKeysAreDistinctAndNonZero) {
    // Two equal keys, or a zero one, would make different positions hash
    // alike.
    std::set<uint64_t> keys;
    size_t n = 0;
    auto add = [&](uint64_t k) {
        EXPECT_NE(k, 0u) << "key " << n;
        keys.insert(k);
        n++;
    };
    for (int p = 0; p < Piece::nPieceTypes; p++)
        for (int sq = 0; sq < 64; sq++)
            add(Position::psHashKeys[p][sq]);
    add(Position::whiteHashKey);
    for (uint64_t k : Position::castleHashKeys)
        add(k);
    for (uint64_t k : Position::epHashKeys)
        add(k);
    for (uint64_t k : Position::moveCntKeys)
        add(k);
    for (uint64_t k : Position::castleRookKeys)
        add(k);
    EXPECT_EQ(keys.size(), n);
}

TEST(Position, HashTellsApartWhatTheRulesTellApart) {
    // Same pieces, and only the side to move, one castling right, the en
    // passant square or one piece differs.
    const char* differing[] = {
        "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1",  "r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R w KQq - 0 1",  "r3k2r/8/8/8/8/8/8/R3K2R w KQk - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1",    "r3k2r/8/8/8/8/8/8/R3K1R1 w Qkq - 0 1",
        "r3k2r/8/8/8/8/8/8/R3KR2 w Qkq - 0 1",  "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1",
        "4k3/8/8/8/3pP3/8/8/4K3 b - - 0 1",     "4k3/8/8/8/3pP3/8/8/3K4 b - - 0 1",
        "4k3/8/8/8/3pB3/8/8/4K3 b - - 0 1",     "4k3/8/8/8/3pN3/8/8/4K3 b - - 0 1",
    };
    std::set<uint64_t> hashes;
    for (const char* fen : differing) {
        const Position pos = TextIO::readFEN(fen);
        EXPECT_EQ(pos.zobristHash(), pos.computeZobristHash()) << fen;
        EXPECT_TRUE(hashes.insert(pos.zobristHash()).second) << "same hash as an earlier position: " << fen;
    }
    // The clocks are no part of the position.
    EXPECT_EQ(TextIO::readFEN("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 17 40").zobristHash(),
              TextIO::readFEN(differing[0]).zobristHash());

    // Two move orders to one position give one hash.
    auto play = [](const std::vector<std::string>& moves) {
        Position pos = TextIO::readFEN(TextIO::startPosFEN);
        UndoInfo ui;
        for (const std::string& t : moves) {
            const std::optional<Move> m = TextIO::stringToMove(pos, t);
            EXPECT_TRUE(m) << t;
            if (m)
                pos.makeMove(*m, ui);
        }
        return pos.zobristHash();
    };
    EXPECT_EQ(play({"Nf3", "Nf6", "Nc3", "Nc6"}), play({"Nc3", "Nc6", "Nf3", "Nf6"}));
    EXPECT_EQ(play({"e4", "e5", "d4"}), play({"d4", "e5", "e4"}));
    EXPECT_EQ(play({"e4", "e5"}), play({"e3", "e6", "e4", "e5"}));
    EXPECT_NE(play({"e4", "e5"}), play({"e3", "e5", "e4"})); // the side to move differs

    // An empty board: no kings, and its hash agrees with a recomputation.
    const Position empty;
    EXPECT_EQ(empty.getKingSq(true), -1);
    EXPECT_EQ(empty.getKingSq(false), -1);
    EXPECT_EQ(empty.zobristHash(), empty.computeZobristHash());
}

TEST(Position, SquareHelpers) {
    EXPECT_EQ(Position::getSquare(4, 0), 4);
    EXPECT_EQ(Position::getSquare(4, 7), 60);
    EXPECT_EQ(Position::getX(60), 4);
    EXPECT_EQ(Position::getY(60), 7);
    EXPECT_TRUE(Position::darkSquare(0, 0));
    EXPECT_FALSE(Position::darkSquare(7, 0));
    EXPECT_TRUE(Position::darkSquare(7, 7));
    EXPECT_TRUE(Piece::isWhite(Piece::EMPTY));
    EXPECT_FALSE(Piece::isWhite(Piece::BKING));
    EXPECT_FALSE(Piece::isWhite(Piece::BPAWN));
}

TEST(Move, EqualityAndHashIgnoreScore) {
    Move a(12, 28, Piece::EMPTY), b(12, 28, Piece::EMPTY);
    a.score = 5;
    EXPECT_TRUE(a.equals(b));
    EXPECT_EQ(a.hashCode(), b.hashCode());
    Move q(52, 60, Piece::WQUEEN), n(52, 60, Piece::WKNIGHT);
    EXPECT_FALSE(q.equals(n));
    // The search tells killer moves apart by this code: distinct moves must
    // have distinct codes, none of them the -1 of "no killer".
    std::set<int> codes;
    for (int from = 0; from < 64; from++)
        for (int to = 0; to < 64; to++)
            for (int promo = 0; promo < Piece::nPieceTypes; promo++)
                codes.insert(Move(from, to, promo).hashCode());
    EXPECT_EQ(codes.size(), size_t(64 * 64 * Piece::nPieceTypes));
    EXPECT_EQ(codes.count(-1), 0u);
}

namespace {

struct Snapshot {
    Position pos;
    int wk, bk;
    explicit Snapshot(const Position& p) : pos(p), wk(p.wKingSq), bk(p.bKingSq) {}
    void expectSame(const Position& p) const {
        EXPECT_TRUE(p.equals(pos)) << TextIO::toFEN(p) << " vs " << TextIO::toFEN(pos);
        EXPECT_EQ(p.wKingSq, wk);
        EXPECT_EQ(p.bKingSq, bk);
    }
};

// True when every piece mask holds exactly the squares of that piece.
bool masksMatchBoard(const Position& pos) {
    for (int p = 0; p < Piece::nPieceTypes; p++) {
        uint64_t expected = 0;
        for (int sq = 0; sq < 64; sq++)
            if (pos.squares[sq] == p)
                expected |= uint64_t(1) << sq;
        if (pos.pieceBB[p] != expected)
            return false;
    }
    return true;
}

} // namespace

// Random games from varied starts: the incremental hash and piece masks must
// match a full recomputation after every move, and unwinding must restore
// every field.
TEST(Position, HashInvariantAndRoundTripOnRandomGames) {
    const char* starts[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    std::mt19937 rng(12345);
    for (const char* fen : starts) {
        for (int game = 0; game < 25; game++) {
            Position pos = TextIO::readFEN(fen);
            const Snapshot start(pos);
            std::vector<Move> made;
            std::vector<UndoInfo> undo;
            std::vector<Snapshot> before;
            for (int ply = 0; ply < 120; ply++) {
                MoveList moves = MoveGen::legalMoves(pos);
                if (moves.empty())
                    break;
                const Move m = moves[static_cast<int>(rng() % moves.size)];
                before.emplace_back(pos);
                undo.emplace_back();
                pos.makeMove(m, undo.back());
                made.push_back(m);
                ASSERT_EQ(pos.zobristHash(), pos.computeZobristHash()) << TextIO::toFEN(pos);
                ASSERT_TRUE(masksMatchBoard(pos)) << TextIO::toFEN(pos);
                ASSERT_EQ(pos.squares[pos.wKingSq], Piece::WKING);
                ASSERT_EQ(pos.squares[pos.bKingSq], Piece::BKING);
            }
            while (!made.empty()) {
                pos.unMakeMove(made.back(), undo.back());
                before.back().expectSame(pos);
                ASSERT_EQ(pos.zobristHash(), pos.computeZobristHash());
                ASSERT_TRUE(masksMatchBoard(pos));
                made.pop_back();
                undo.pop_back();
                before.pop_back();
            }
            start.expectSame(pos);
        }
    }
}

TEST(Position, SpecialMoves) {
    struct Case {
        const char* fen;
        Move move;
        const char* after; // FEN after the move
        int captured;
    };
    const Case cases[] = {
        // Double step without a neighbouring enemy pawn sets no en passant square.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", Move(12, 28, Piece::EMPTY),
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", Piece::EMPTY},
        // With a black pawn on d4 it does.
        {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", Move(12, 28, Piece::EMPTY), "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1",
         Piece::EMPTY},
        // a-file double step looks only at the b-file; h-file only at g.
        {"4k3/8/8/8/1p5p/8/P7/4K3 w - - 0 1", Move(8, 24, Piece::EMPTY), "4k3/8/8/8/Pp5p/8/8/4K3 b - a3 0 1",
         Piece::EMPTY},
        {"4k3/8/8/8/8/7p/P7/4K3 w - - 0 1", Move(8, 24, Piece::EMPTY), "4k3/8/8/8/P7/7p/8/4K3 b - - 0 1", Piece::EMPTY},
        {"4k3/8/8/8/6p1/8/7P/4K3 w - - 0 1", Move(15, 31, Piece::EMPTY), "4k3/8/8/8/6pP/8/8/4K3 b - h3 0 1",
         Piece::EMPTY},
        // En passant capture removes the pawn behind the destination.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", Move(36, 43, Piece::EMPTY), "4k3/8/3P4/8/8/8/8/4K3 b - - 0 1",
         Piece::EMPTY},
        // Castling moves the rook and clears both rights of the side.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", Move(4, 6, Piece::EMPTY), "r3k2r/8/8/8/8/8/8/R4RK1 b kq - 1 1",
         Piece::EMPTY},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", Move(60, 58, Piece::EMPTY), "2kr3r/8/8/8/8/8/8/R3K2R w KQ - 1 2",
         Piece::EMPTY},
        // A plain king move clears both rights too.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", Move(4, 12, Piece::EMPTY), "r3k2r/8/8/8/8/8/4K3/R6R b kq - 1 1",
         Piece::EMPTY},
        // Moving the h1 rook clears H1 only; capturing the a8 rook clears A8.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", Move(7, 15, Piece::EMPTY), "r3k2r/8/8/8/8/8/7R/R3K3 b Qkq - 1 1",
         Piece::EMPTY},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", Move(0, 56, Piece::EMPTY), "R3k2r/8/8/8/8/8/8/4K2R b Kk - 0 1",
         Piece::BROOK},
        // Promotion.
        {"8/4P2k/8/8/8/8/8/4K3 w - - 0 1", Move(52, 60, Piece::WQUEEN), "4Q3/7k/8/8/8/8/8/4K3 b - - 0 1", Piece::EMPTY},
    };
    for (const Case& c : cases) {
        Position pos = TextIO::readFEN(c.fen);
        const Snapshot before(pos);
        UndoInfo ui;
        pos.makeMove(c.move, ui);
        EXPECT_EQ(TextIO::toFEN(pos), c.after) << c.fen;
        EXPECT_EQ(ui.capturedPiece, c.captured) << c.fen;
        EXPECT_EQ(pos.zobristHash(), pos.computeZobristHash());
        pos.unMakeMove(c.move, ui);
        before.expectSame(pos);
    }
}

TEST(Position, HistoryHashAndSetters) {
    Position pos = TextIO::readFEN(TextIO::startPosFEN);
    const uint64_t h = pos.zobristHash();
    for (int clock : {0, 79}) {
        pos.halfMoveClock = clock;
        EXPECT_EQ(pos.historyHash(), h);
    }
    // Near the 50-move rule each clock value keys differently (a score found
    // with 3 moves left is not one for 1 move left), up to the rule's limit.
    std::set<uint64_t> keys{h};
    for (int clock = 80; clock <= 100; clock++) {
        pos.halfMoveClock = clock;
        EXPECT_TRUE(keys.insert(pos.historyHash()).second) << clock;
    }
    const uint64_t h100 = pos.historyHash();
    pos.halfMoveClock = 250;
    EXPECT_EQ(pos.historyHash(), h100);

    pos.setEpSquare(-1);
    pos.setWhiteMove(true);
    EXPECT_EQ(pos.zobristHash(), h);

    pos.setPiece(4, Piece::EMPTY);
    EXPECT_EQ(pos.getKingSq(true), 4);
    EXPECT_EQ(pos.zobristHash(), pos.computeZobristHash());
}

TEST(Position, CopyIsIndependentAndComparisons) {
    Position a = TextIO::readFEN(TextIO::startPosFEN);
    Position b(a);
    b.setPiece(12, Piece::EMPTY);
    EXPECT_EQ(a.getPiece(12), Piece::WPAWN);
    EXPECT_FALSE(a.equals(b));
    Position c(a);
    c.halfMoveClock = 7;
    EXPECT_FALSE(a.equals(c));
    EXPECT_TRUE(a.drawRuleEquals(c));
    EXPECT_EQ(Position(a).hashCode(), a.hashCode());
    EXPECT_EQ(c.hashCode(), a.hashCode()); // the clock is no part of it
    EXPECT_NE(b.hashCode(), a.hashCode());
}
