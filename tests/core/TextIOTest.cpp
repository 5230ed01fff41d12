/*
 * Checks the text side of the chess board: positions read from and written as FEN, squares and
 * boards printed, and moves turned into notation and back. Most tests are tables of literal cases
 * run through one loop, so a new case is usually one more row. Each row's position comes from
 * TextIO::readFEN, so a fault there shows up in the move tests too. Where a test makes moves or
 * hands a position to a move conversion, it compares the position with a copy taken beforehand to
 * prove nothing was left changed.
 */
#include <gtest/gtest.h>

#include "chess/board/ChessParseError.hpp"
#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/util/NumberFormatError.hpp"

using namespace chess;

namespace {

// Turns the outcome of reading into text that a table can hold: the message of the
// ChessParseError, or "" when the FEN is accepted. Only that exception type is caught here;
// another type would pass through to the calling test.
std::string fenError(const std::string& fen) {
    try {
        TextIO::readFEN(fen);
    } catch (const ChessParseError& e) {
        return e.what();
    }
    return "";
}

// Builds the move from square names alone, with no position to check it against, so legality is up
// to the caller. A promotion piece must be given with its colour, such as Piece::WQUEEN.
Move mv(const std::string& from, const std::string& to, int promo = Piece::EMPTY) {
    return Move(TextIO::getSquare(from), TextIO::getSquare(to), promo);
}

} // namespace

// A FEN can break several rules at once, and the first check that fails decides the message. An
// empty board lacks both kings but reports White's, and the row 4K3P reports its ninth column
// (4+1+3 fill eight), not its pawn on the first rank.
TEST(TextIO, FenErrorsInCheckOrder) {
    struct Case {
        const char* fen;
        // "" means the FEN must be accepted.
        const char* msg;
    };
    // Several rows sit just either side of a limit. One trailing slash is accepted, but a piece
    // after it is a ninth row. Two spaces in a row make the side an empty word, which is refused.
    // A rook facing the enemy king is an error only when the rook's side is to move; otherwise it
    // is an ordinary check. The board of 32 queens shows that piece counts are not limited, apart
    // from the kings.
    const Case cases[] = {
        {"", "Too few spaces"},
        {"4k3/8/8/8/8/8/8/4K3", "Too few spaces"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 extra words", ""},
        {"4k3/8/8/8/8/8/8/4K3 w", ""},
        {"4k3/8/8/8/8/8/8/4K3 x", ""},
        {"4k3/8/8/8/8/8/8/4K3  w", "Invalid side"},
        {"4k3/8/8/8/0/8/8/4K3 w", "Invalid piece"},
        {"4k3/8/8/8/9/8/8/4K3 w", "Invalid piece"},
        {"4k3/8/8/8/8/8/8/4K3/K w", "Too many rows"},
        {"4k3/8/8/8/8/8/8/4K3/ w", ""},
        {"4k3/8/8/8/8/8/8/4K2RR w", "Too many columns"},
        {"4k3/8/8/8/8/8/8/4K3P w", "Too many columns"},
        {"4k2P/8/8/8/8/8/8/4K3 w", "Pawn on first/last rank"},
        {"4k3/8/8/8/8/8/8/p3K3 w", "Pawn on first/last rank"},
        {"4k3/8/8/8/8/8/8/4K3 w KQkX", "Invalid castling flags"},
        {"4k3/8/8/8/8/8/8/4K3 w - e", "Invalid en passant square"},
        {"4k3/8/8/8/8/8/8/4K3 w - z9", ""},
        {"8/8/8/8/8/8/8/8 w", "White must have exactly one king"},
        {"8/8/8/8/8/8/8/4K3 w", "Black must have exactly one king"},
        {"4k3/8/8/8/8/8/8/3KK3 w", "White must have exactly one king"},
        {"4k3/4k3/8/8/8/8/8/4K3 w", "Black must have exactly one king"},
        {"4k3/8/8/8/8/8/8/4R1K1 w", "King capture possible"},
        {"4k3/8/8/8/8/8/8/4R1K1 b", ""},
        {"QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/8/8/8/k6K b", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fenError(c.fen), c.msg) << '"' << c.fen << '"';
}

// Clock words raise their own error type, not the one fenError catches. 99999999999 is all digits
// but does not fit in 32 bits, so it must be refused and not wrapped. Negative numbers do parse
// and are stored as given.
TEST(TextIO, ClockWordsMustBeNumbers) {
    EXPECT_THROW(TextIO::readFEN("4k3/8/8/8/8/8/8/4K3 w - - x 1"), NumberFormatError);
    EXPECT_THROW(TextIO::readFEN("4k3/8/8/8/8/8/8/4K3 w - - 0 99999999999"), NumberFormatError);
    const Position p = TextIO::readFEN("4k3/8/8/8/8/8/8/4K3 w - - -5 -3");
    EXPECT_EQ(p.halfMoveClock, -5);
    EXPECT_EQ(p.fullMoveCounter, -3);
}

// Text equality only works for FENs already in the form the writer uses: all six fields present,
// and an en passant square only where a capture is possible. The last case leaves out three fields
// and gets "- 0 1" for them; it also keeps all four castling rights on a board without rooks.
TEST(TextIO, FenRoundTrips) {
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "4k3/8/8/3pP3/8/8/8/4K3 w - d6 12 345",
        "8/8/8/8/8/8/8/K1k5 b - - 100 60",
    };
    for (const char* f : fens)
        EXPECT_EQ(TextIO::toFEN(TextIO::readFEN(f)), f);
    // Rights are written in the order K, Q, k, q however they were read.
    EXPECT_EQ(TextIO::toFEN(TextIO::readFEN("4k3/8/8/8/8/8/8/4K3 w qkQK")), "4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1");
}

TEST(TextIO, EnPassantSquareKeptOnlyWhenCapturable) {
    struct Case {
        const char* fen;
        // Square index counted from a1 = 0 along the ranks, so e3 is 2*8+4 = 20 and d6 is 5*8+3 =
        // 43; -1 when the square is dropped.
        int ep;
    };
    // In the dropped case with the king on a4, d4xe3 would lift both pawns off the fourth rank at
    // once and open it from the rook on h4 to the king.
    const Case cases[] = {
        // After 1.e4 no black pawn can take.
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", -1},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", 20},
        // The capture would leave the black king in check: dropped.
        {"8/8/8/8/k2pP2R/8/8/4K3 b - e3 0 1", -1},
        // Squares a double step cannot have passed over are dropped, even
        // when a pawn capture could end there.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - e5 0 1", -1},
        {"4k3/8/8/8/8/8/3p4/K7 b - e1 0 1", -1},
        {"4k3/8/8/8/8/3pN3/8/K7 b - e2 0 1", -1},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d4 0 1", -1},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", 43},
        // Right rank but no pawn in front of the square.
        {"4k3/8/8/4P3/8/8/8/4K3 w - d6 0 1", -1},
        // The square itself taken: a capture onto it is an ordinary one,
        // which must not take the pawn in front of it as well.
        {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 1", -1},
        {"4k3/8/8/8/3pP3/4N3/8/4K3 b - e3 0 1", -1},
        // The square the pawn came from taken: it made no double step.
        {"4k3/3n4/8/3pP3/8/8/8/4K3 w - d6 0 1", -1},
        {"4k3/8/8/8/3pP3/8/4B3/4K3 b - e3 0 1", -1},
    };
    for (const Case& c : cases) {
        Position p = TextIO::readFEN(c.fen);
        EXPECT_EQ(p.getEpSquare(), c.ep) << c.fen;
        // The hash carried by the position must equal one computed from scratch, also after the
        // reader has dropped the square.
        EXPECT_EQ(p.zobristHash(), p.computeZobristHash());
        // Whatever was dropped, the position stays playable to the end.
        MoveGen gen;
        MoveList moves = MoveGen::legalMoves(p);
        // Counts occupied squares of both colours. A quiet move or plain promotion keeps the
        // number and a capture lowers it by one, so a drop of two means a move removed an extra
        // piece.
        const auto pieces = [](const Position& q) {
            int n = 0;
            for (int sq = 0; sq < 64; sq++)
                n += q.getPiece(sq) != Piece::EMPTY;
            return n;
        };
        for (const Move& m : moves) {
            UndoInfo ui;
            // Taken anew for each move, as the reference for both the piece count and the undo
            // check below.
            const Position before(p);
            p.makeMove(m, ui);
            EXPECT_EQ(p.nPieces(Piece::WKING), 1);
            EXPECT_EQ(p.nPieces(Piece::BKING), 1);
            EXPECT_GE(pieces(p), pieces(before) - 1) << c.fen << ": a move takes one piece at most";
            // Needs the same move and the UndoInfo that makeMove filled. The loop goes on with the
            // same position, so an incomplete undo would also spoil the moves after it.
            p.unMakeMove(m, ui);
            EXPECT_TRUE(p.equals(before));
        }
    }
}

// The index is rank*8+file from zero, so e4 is 3*8+4 = 28. File i and rank 9 lie off the board and
// give -1.
TEST(TextIO, SquaresAndBoard) {
    EXPECT_EQ(TextIO::getSquare("e4"), 28);
    EXPECT_EQ(TextIO::getSquare("i1"), -1);
    EXPECT_EQ(TextIO::getSquare("a9"), -1);
    EXPECT_EQ(TextIO::squareToString(0), "a1");
    EXPECT_EQ(TextIO::squareToString(63), "h8");
    // Rank 8 comes first, black pieces carry a star, and empty dark squares show two dots. The
    // last border line ends with a newline too.
    const std::string expected =
        "    +----+----+----+----+----+----+----+----+\n"
        "    | *R | *N | *B | *Q | *K | *B | *N | *R |\n"
        "    +----+----+----+----+----+----+----+----+\n"
        "    | *P | *P | *P | *P | *P | *P | *P | *P |\n"
        "    +----+----+----+----+----+----+----+----+\n"
        "    |    | .. |    | .. |    | .. |    | .. |\n"
        "    +----+----+----+----+----+----+----+----+\n"
        "    | .. |    | .. |    | .. |    | .. |    |\n"
        "    +----+----+----+----+----+----+----+----+\n"
        "    |    | .. |    | .. |    | .. |    | .. |\n"
        "    +----+----+----+----+----+----+----+----+\n"
        "    | .. |    | .. |    | .. |    | .. |    |\n"
        "    +----+----+----+----+----+----+----+----+\n"
        "    |  P |  P |  P |  P |  P |  P |  P |  P |\n"
        "    +----+----+----+----+----+----+----+----+\n"
        "    |  R |  N |  B |  Q |  K |  B |  N |  R |\n"
        "    +----+----+----+----+----+----+----+----+\n";
    EXPECT_EQ(TextIO::asciiBoard(TextIO::readFEN(TextIO::startPosFEN)), expected);
}

TEST(TextIO, MoveToString) {
    struct Case {
        const char* fen;
        Move move;
        const char* shortForm;
        const char* longForm;
    };
    // Three queens reach b2 in the disambiguation rows. The one on a1 is alone on its file, so the
    // file is enough; c3 shares its file with c1, so it gives its rank; c1 shares its file with c3
    // and its rank with a1, so it needs both. Castling is passed as the king's two-square move and
    // reads the same in both forms.
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", mv("g1", "f3"), "Nf3", "Ng1-f3"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", mv("e2", "e4"), "e4", "e2-e4"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", mv("b1", "a3"), "Na3", "Nb1-a3"},
        // Disambiguation by file, by rank, by both.
        {"4k3/8/8/8/8/2Q5/8/Q1Q1K3 w - - 0 1", mv("a1", "b2"), "Qab2", "Qa1-b2"},
        {"4k3/8/8/8/8/2Q5/8/Q1Q1K3 w - - 0 1", mv("c1", "b2"), "Qc1b2", "Qc1-b2"},
        {"4k3/8/8/8/8/2Q5/8/Q1Q1K3 w - - 0 1", mv("c3", "b2"), "Q3b2", "Qc3-b2"},
        {"4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", mv("b1", "d2"), "Nbd2", "Nb1-d2"},
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", mv("a1", "a3"), "R1a3", "Ra1-a3"},
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", mv("a5", "a3"), "R5a3", "Ra5-a3"},
        // En passant.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", mv("e5", "d6"), "exd6", "e5xd6"},
        // Promotions with check marks.
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", mv("b7", "b8", Piece::WQUEEN), "b8Q+", "b7-b8Q+"},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", mv("b7", "b8", Piece::WKNIGHT), "b8N", "b7-b8N"},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", mv("b7", "b8", Piece::WROOK), "b8R+", "b7-b8R+"},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", mv("b7", "b8", Piece::WBISHOP), "b8B", "b7-b8B"},
        // Mate and castling with check.
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", mv("a1", "a8"), "Ra8#", "Ra1-a8#"},
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", mv("e1", "g1"), "O-O+", "O-O+"},
        {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", mv("e8", "c8"), "O-O-O", "O-O-O"},
    };
    for (const Case& c : cases) {
        Position p = TextIO::readFEN(c.fen);
        // The same position serves both calls, so a conversion that left it altered could falsify
        // the second result.
        const Position before(p);
        EXPECT_EQ(TextIO::moveToString(p, c.move, false), c.shortForm) << c.fen;
        EXPECT_EQ(TextIO::moveToString(p, c.move, true), c.longForm) << c.fen;
        EXPECT_TRUE(p.equals(before));
    }
}

// Text may be a beginning of a move as long as it fits just one: "Na" finds Na3, while "N" fits
// four knight moves and "b8" four promotions, so they find none. A missing check sign is forgiven,
// but a wrong one is not: "b8Q" is found, "Nf3+" is not, nor is "Ra8+" for a move that mates.
TEST(TextIO, StringToMove) {
    struct Case {
        const char* fen;
        const char* text;
        const char* expected; // long form of the move found, "" for none
    };
    const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const char* prom = "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1";
    // Pawn b2 and bishop d2 can both take on c3, so here the case of the letter b decides,
    // although "nf3" is accepted for a knight elsewhere.
    const char* bishopOrPawn = "4k3/8/8/8/8/2n5/1P1B4/4K3 w - - 0 1";
    // clang-format off
    const Case cases[] = {
        {start, "e4", "e2-e4"},     {start, "e2-e4", "e2-e4"}, {start, "E2-E4", "e2-e4"},
        {start, "Nf3", "Ng1-f3"},   {start, "nf3", "Ng1-f3"},  {start, "Ng1-f3", "Ng1-f3"},
        {start, "Nf", "Ng1-f3"},    {start, "Na", "Nb1-a3"},   {start, "e2e4", ""},
        {start, "g1-f3", ""},       {start, "N", ""},          {start, "e", ""},
        {start, "", ""},            {start, "=", ""},          {start, "Nf3#", ""},
        {start, "Nf3+", ""},        {prom, "b8=Q", "b7-b8Q+"}, {prom, "b8Q", "b7-b8Q+"},
        {prom, "b8q", "b7-b8Q+"},   {prom, "b7-b8=N", "b7-b8N"}, {prom, "b7-b8n", "b7-b8N"},
        {prom, "b8", ""},           {prom, "b8Q+", "b7-b8Q+"}, {prom, "b8N+", ""},
        {bishopOrPawn, "bxc3", "b2xc3"}, {bishopOrPawn, "Bxc3", "Bd2xc3"},
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "Ra8#", "Ra1-a8#"},
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "Ra8+", ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        Position p = TextIO::readFEN(c.fen);
        const Position before(p);
        const auto m = TextIO::stringToMove(p, c.text);
        EXPECT_TRUE(p.equals(before));
        if (*c.expected == 0) {
            EXPECT_FALSE(m.has_value()) << c.fen << " '" << c.text << "'";
        } else {
            // Must be an ASSERT, since the next line dereferences the result.
            ASSERT_TRUE(m.has_value()) << c.fen << " '" << c.text << "'";
            // The long form names both squares and any promotion piece, so it tells apart moves
            // that the short input might confuse.
            EXPECT_EQ(TextIO::moveToString(p, *m, true), c.expected) << c.text;
        }
    }
    // At most one trailing sign is removed: "e4++" keeps its first plus.
    EXPECT_EQ(TextIO::normalizeMoveString("Ra8#"), "Ra8");
    EXPECT_EQ(TextIO::normalizeMoveString("e4++"), "e4+");
    EXPECT_EQ(TextIO::normalizeMoveString("e4"), "e4");
    // The letter carries no colour, and a pawn has none at all.
    EXPECT_EQ(TextIO::pieceToChar(Piece::BKNIGHT), "N");
    EXPECT_EQ(TextIO::pieceToChar(Piece::WPAWN), "");
}
