// Hostile FEN and move texts, the kind the fuzz targets under fuzz/ produce:
// each must be refused with the documented error or give a sound position on
// which every move can be made and taken back exactly. Run under
// AddressSanitizer + UndefinedBehaviorSanitizer by scripts/test.sh, which
// turns the signed overflows these once caused into failures.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "chess/board/ChessParseError.hpp"
#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/util/NumberFormatError.hpp"

using namespace chess;

namespace {

// Makes and takes back every legal move two plies deep, checking the hash
// and the exact restoration of every field; returns the number of leaves.
int playAllTwoPlies(Position& pos) {
    int leaves = 0;
    const Position root(pos);
    for (const Move& m : MoveGen::legalMoves(pos)) {
        UndoInfo ui;
        pos.makeMove(m, ui);
        EXPECT_EQ(pos.hashKey, pos.computeZobristHash());
        const Position mid(pos);
        for (const Move& r : MoveGen::legalMoves(pos)) {
            UndoInfo ui2;
            pos.makeMove(r, ui2);
            EXPECT_EQ(pos.hashKey, pos.computeZobristHash());
            // Whatever the clocks did, the position still writes and reads.
            EXPECT_NO_THROW(TextIO::readFEN(TextIO::toFEN(pos))) << TextIO::toFEN(pos);
            pos.unMakeMove(r, ui2);
            leaves++;
        }
        EXPECT_TRUE(pos.equals(mid));
        pos.unMakeMove(m, ui);
        EXPECT_TRUE(pos.equals(root));
        EXPECT_EQ(pos.halfMoveClock, root.halfMoveClock);
        EXPECT_EQ(pos.fullMoveCounter, root.fullMoveCounter);
    }
    return leaves;
}

} // namespace

TEST(AdversarialFen, ExtremeClocksSurviveMakeAndUnmake) {
    const char* fens[] = {
        "7k/8/8/8/8/8/1R6/K7 b - - 2147483647 2147483647",
        "7k/8/8/8/8/8/1R6/K7 w - - 2147483647 2147483647",
        "7k/8/8/8/8/8/1R6/K7 b - - -2147483648 -2147483648",
        "7k/8/8/8/8/8/1R6/K7 w - - -1 0",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        Position pos = TextIO::readFEN(fen);
        EXPECT_GT(playAllTwoPlies(pos), 0);
    }
    // A quiet move at the largest clock leaves it there instead of wrapping
    // to a negative count that would hide the 50-move rule.
    Position pos = TextIO::readFEN(fens[1]);
    UndoInfo ui;
    pos.makeMove(Move(9, 17, Piece::EMPTY), ui);
    EXPECT_EQ(pos.halfMoveClock, INT_MAX);
    pos.unMakeMove(Move(9, 17, Piece::EMPTY), ui);
    EXPECT_EQ(pos.halfMoveClock, INT_MAX);
}

TEST(AdversarialFen, OddButValidPositionsAreSound) {
    struct Case {
        const char* fen;
        int legalMoves;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", 5},  // rights without rooks: no castling
        {"4k3/8/8/8/8/8/8/R3K2R w kq - 0 1", 24}, // rooks without rights: no castling
        {"7k/8/8/8/8/8/8/K7 w - e6 0 1", 3},      // bogus en passant square dropped
        {"7k/8/8/8/8/8/8/K7 b - a1 0 1", 3},
        {"QQQQQQQQ/Q7/8/8/8/8/8/K6k b - - 0 1", 0}, // nine queens: black is mated
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 these are extra words", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        Position pos = TextIO::readFEN(c.fen);
        EXPECT_EQ(pos.getEpSquare(), -1);
        EXPECT_EQ(MoveGen::legalMoves(pos).size, c.legalMoves);
        playAllTwoPlies(pos);
    }
}

TEST(AdversarialFen, GarbageIsRefusedWithTheDocumentedErrors) {
    const std::string big(100000, '8');
    std::string binary = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    binary[10] = '\0';
    binary[30] = '\xff';
    const std::string texts[] = {
        big,
        big + " w",
        "4k3/8/8/8/8/8/8/4K3 w - - 99999999999 1",
        "4k3/8/8/8/8/8/8/4K3 w - - 1 -99999999999",
        "4k3/8/8/8/8/8/8/4K3 w - - 1x 1",
        binary,
        std::string("\x00\x01\x02 \x03", 5),
        "8/8/8/8/8/8/8/8 w - - 0 1",
        "K7/8/8/8/8/8/8/8 w",
    };
    for (const std::string& t : texts) {
        SCOPED_TRACE(t.substr(0, 80));
        try {
            TextIO::readFEN(t);
            ADD_FAILURE() << "accepted";
        } catch (const ChessParseError&) {
        } catch (const NumberFormatError&) {
        }
    }
}

TEST(AdversarialMoveText, JunkGivesNoMoveAndLeavesThePosition) {
    Position pos = TextIO::readFEN("r3k2r/1P6/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1");
    const Position before(pos);
    std::string binary(
        "e\x00"
        "4",
        3);
    const std::string texts[] = {
        "",
        "=",
        "==",
        "+",
        "#",
        "++",
        "x",
        "-",
        "O-",
        "O-O-O-O",
        "0-0",
        "e9",
        "i2",
        "Kxe1",
        "e4#",
        "exd6+",
        "b8",
        "b8=",
        "bxa8=K",
        "b8=P",
        "Nf3",
        binary,
        std::string(100000, 'e'),
        "\xff\xfe",
        "e5\td6",
    };
    for (const std::string& t : texts) {
        SCOPED_TRACE(t.substr(0, 40));
        EXPECT_FALSE(TextIO::stringToMove(pos, t).has_value());
        EXPECT_TRUE(pos.equals(before));
    }
    // Junk around real moves does not stop them from reading.
    EXPECT_EQ(TextIO::stringToMove(pos, "=b=8=Q="), Move(49, 57, Piece::WQUEEN));
    EXPECT_EQ(TextIO::stringToMove(pos, "exd6"), Move(36, 43, Piece::EMPTY));
    EXPECT_EQ(TextIO::stringToMove(pos, "o-o-o"), Move(4, 2, Piece::EMPTY));
}
