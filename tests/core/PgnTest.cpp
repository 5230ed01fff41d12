// PGN: writing (tags, standard algebraic notation, line length), reading
// (what is skipped, what is refused), round trips, and files checked by
// Debian's pgn-extract when it is installed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "chess/board/ChessParseError.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/game/Pgn.hpp"

using chess::ChessParseError;
using chess::Move;
using chess::Pgn;
using chess::Position;
using chess::TextIO;

namespace {

// A game from fen through the moves (any text TextIO reads).
Pgn::Record makeGame(const std::string& fen, const std::vector<std::string>& moves, const std::string& result) {
    // Only start, moves and result are filled here; the annotated line stays empty, so games built
    // this way reach Pgn::write as bare moves.
    Pgn::Record g;
    g.start = TextIO::readFEN(fen);
    // A second position walks through the game, so g.start still holds the position before the
    // first move when the record is returned.
    Position p(g.start);
    for (const std::string& t : moves) {
        // The text is resolved against the current position, so each move can be read only after
        // the ones before it have been made on p.
        const std::optional<Move> m = TextIO::stringToMove(p, t);
        EXPECT_TRUE(m) << t;
        // EXPECT_TRUE records a failure but carries on, so this check is what keeps the empty
        // optional from being dereferenced. ASSERT_TRUE is no choice here because it needs a
        // function returning void. The record keeps the moves read so far.
        if (!m)
            break;
        g.moves.push_back(*m);
        // The undo data is dropped, since the walk never goes back.
        chess::UndoInfo ui;
        p.makeMove(*m, ui);
    }
    g.result = result;
    return g;
}

// The move text of a written game: everything after the blank line, joined.
std::string movetext(const std::string& pgn) {
    // The first blank line ends the tags, and adding 2 steps over both newlines. Text without a
    // blank line gives an empty string, which then fails the comparison in the caller.
    const size_t at = pgn.find("\n\n");
    std::string s = at == std::string::npos ? "" : pgn.substr(at + 2);
    // Wrapped lines are joined by single spaces, so the expected strings do not depend on where
    // write breaks its lines.
    for (char& c : s)
        if (c == '\n')
            c = ' ';
    // The final newline has just become a space: "1. e4 *\n" ends up as "1. e4 *".
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// Turns the outcome of a read into a string that can be compared: the parser's message when the
// text is refused, "" when it is accepted. Any other exception type passes through and fails the
// test.
std::string refusal(const std::string& text) {
    try {
        Pgn::read(text);
    } catch (const ChessParseError& e) {
        return e.what();
    }
    return "";
}

// RoundTrips compares this text with TextIO::startPosFEN to decide whether a game needs SetUp and
// FEN tags, so the two have to agree character for character.
const char* const startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// One game in three forms: the start, the moves as typed, and the move text expected back. The
// typed moves may be looser than the written ones, as with axb8N, which comes back as axb8=N.
struct RoundTrip {
    const char* name;
    const char* fen;
    std::vector<std::string> moves;
    const char* result;
    const char* written; // the move text write must give
};

// Shared by RoundTrips and the pgn-extract test, so a new row has to satisfy both. In the
// disambiguation row the knights on b1, f1 and f3 all reach d2: f1 shares its rank with one and
// its file with the other, so file and rank are both needed, giving Nf1d2. In the black-to-move
// row the FEN's move number 40 makes the text begin with "40...".
const RoundTrip roundTrips[] = {
    {"fools mate", startFen, {"f3", "e5", "g4", "Qh4"}, "0-1", "1. f3 e5 2. g4 Qh4# 0-1"},
    {"castling both ways",
     "r3k2r/pppq1ppp/2npbn2/4p3/4P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 0 1",
     {"O-O", "O-O-O", "a3", "Kb8"},
     "*",
     "1. O-O O-O-O 2. a3 Kb8 *"},
    {"promotions with = and check",
     "1r2k3/P1P5/8/8/8/8/4Kp2/8 w - - 0 1",
     {"axb8N", "f1Q", "Kxf1", "Ke7", "c8R"},
     "*",
     "1. axb8=N f1=Q+ 2. Kxf1 Ke7 3. c8=R *"},
    {"black to move from a set-up position",
     "4k3/8/8/8/8/7p/8/R3K3 b Q - 3 40",
     {"Kd7", "O-O-O"},
     "1/2-1/2",
     "40... Kd7 41. O-O-O+ 1/2-1/2"},
    {"disambiguation and en passant",
     "4k3/8/8/3pP3/8/5N2/8/1N2KN2 w - d6 0 5",
     {"exd6", "Kd7", "Nf1d2", "Kxd6", "Nb3"},
     "*",
     "5. exd6 Kd7 6. Nf1d2 Kxd6 7. Nb3 *"},
    {"no moves", startFen, {}, "*", "*"},
};

} // namespace

TEST(Pgn, RoundTrips) {
    for (const RoundTrip& c : roundTrips) {
        const Pgn::Record g = makeGame(c.fen, c.moves, c.result);
        const std::string text = Pgn::write(g);
        EXPECT_EQ(movetext(text), c.written) << c.name;
        // Games from the usual initial position must be written without SetUp and FEN; games from
        // another position must have both, SetUp directly before FEN. Comparing the search result
        // with this flag checks both directions in one line.
        const bool setUp = std::string(c.fen) != TextIO::startPosFEN;
        EXPECT_EQ(text.find("[SetUp \"1\"]\n[FEN \"" + std::string(c.fen) + "\"]\n") != std::string::npos, setUp)
            << c.name;
        const Pgn::Record back = Pgn::read(text);
        EXPECT_TRUE(back.start.equals(g.start)) << c.name;
        // FEN text also carries the half-move clock and move number, such as "3 40" in the
        // black-to-move row, which the numbering of the moves depends on.
        EXPECT_EQ(TextIO::toFEN(back.start), TextIO::toFEN(g.start)) << c.name;
        EXPECT_EQ(back.moves, g.moves) << c.name;
        EXPECT_EQ(back.result, c.result) << c.name;
        // The result is kept in two places, the field and the Result tag, and both must agree
        // after reading.
        EXPECT_EQ(back.tag("Result"), c.result) << c.name;
    }
}

// A Chess960 game names its variant, so that its castling reads back; a
// Variant tag after the FEN, or in another program's spelling, does too.
TEST(Pgn, Chess960GamesNameTheirVariant) {
    Pgn::Record g;
    // The letters GBhb name the files of the castling rooks: g and b for White, h and b for Black.
    // They are the outermost rooks on each side of their king, so the expected output can use KQkq
    // for the same rights.
    g.start = TextIO::readFEN("1r4kr/6p1/8/8/8/8/6P1/1R3KR1 w GBhb - 0 1", true);
    Position p(g.start);
    // After O-O-O White's rook stands on d1, which is what makes Rd8 possible. Black's O-O leaves
    // the king on g8 and brings the rook from h8 to f8.
    for (const char* t : {"O-O-O", "O-O", "Rd8"}) {
        const std::optional<Move> m = TextIO::stringToMove(p, t);
        // The test body returns void, so ASSERT can stop it here before the optional is
        // dereferenced.
        ASSERT_TRUE(m) << t;
        g.moves.push_back(*m);
        chess::UndoInfo ui;
        p.makeMove(*m, ui);
    }
    g.result = "*";
    const std::string text = Pgn::write(g);
    EXPECT_NE(text.find("[Variant \"Chess960\"]\n[SetUp \"1\"]\n[FEN \"1r4kr/6p1/8/8/8/8/6P1/1R3KR1 w KQkq - 0 1\"]\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(movetext(text), "1. O-O-O O-O 2. Rd8 *");
    const Pgn::Record back = Pgn::read(text);
    EXPECT_TRUE(back.start.chess960);
    EXPECT_EQ(back.moves, g.moves);
    // The FEN comes before the tag that says how to treat it, so the start position cannot be
    // settled until the tags have all been seen.
    const Pgn::Record late = Pgn::read(
        "[FEN \"1r4kr/6p1/8/8/8/8/6P1/1R3KR1 w GBhb - 0 1\"]\n"
        "[Variant \"fischerandom\"]\n\n1. O-O-O O-O *\n");
    EXPECT_TRUE(late.start.chess960);
    EXPECT_EQ(late.moves.size(), 2u);
    // Without the tag the same text is standard chess: no such castling.
    EXPECT_THROW(Pgn::read("[FEN \"1r4kr/6p1/8/8/8/8/6P1/1R3KR1 w KQkq - 0 1\"]\n\n1. O-O-O *\n"), ChessParseError);
}

TEST(Pgn, SevenTagRosterFirstWithDefaultsThenOtherTags) {
    Pgn::Record g = makeGame(TextIO::startPosFEN, {"e4"}, "*");
    // Tags are set out of order on purpose: the expected text puts the roster in its fixed order,
    // fills gaps with "?", and places TimeControl after it. Result comes from g.result, as no
    // Result tag is set here.
    g.setTag("TimeControl", "300+3");
    g.setTag("White", "Ann \"The Rook\" \\ Lee");
    g.setTag("Date", "2026.12.23");
    g.setTag("White", "Ann \"The Rook\" \\ Lee"); // replaced, not added twice
    const std::string text = Pgn::write(g);
    EXPECT_EQ(text,
              "[Event \"?\"]\n"
              "[Site \"?\"]\n"
              "[Date \"2026.12.23\"]\n"
              "[Round \"?\"]\n"
              "[White \"Ann \\\"The Rook\\\" \\\\ Lee\"]\n"
              "[Black \"?\"]\n"
              "[Result \"*\"]\n"
              "[TimeControl \"300+3\"]\n"
              "\n"
              "1. e4 *\n");
    const Pgn::Record back = Pgn::read(text);
    // Quotes and backslashes gain a backslash when written and must lose it again when read, so
    // the value equals the one that was set.
    EXPECT_EQ(back.tag("White"), "Ann \"The Rook\" \\ Lee");
    EXPECT_EQ(back.tag("TimeControl"), "300+3");
    // Asking for a tag that is absent gives an empty string, not an error.
    EXPECT_EQ(back.tag("Nothing"), "");
}

TEST(Pgn, LongGamesWrapBelowEightyColumns) {
    std::vector<std::string> moves;
    // The knights go out and home again, so the same four moves are legal in each pass: 40 passes
    // give 160 half-moves, or 80 numbered moves.
    for (int i = 0; i < 40; i++)
        for (const char* m : {"Nf3", "Nf6", "Ng1", "Ng8"})
            moves.push_back(m);
    const Pgn::Record g = makeGame(TextIO::startPosFEN, moves, "*");
    const std::string text = Pgn::write(g);
    std::istringstream lines(text);
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) {
        EXPECT_LE(line.size(), 79u) << line;
        EXPECT_TRUE(line.empty() || line.back() != ' ') << line; // the blank line after the tags is empty
        n++;
    }
    // Seven tags and the blank line account for 8 lines, so a count above 20 shows that the move
    // text really was broken into many lines.
    EXPECT_GT(n, 20);
    EXPECT_EQ(Pgn::read(text).moves, g.moves);
}

TEST(Pgn, ReadingSkipsWhatIsNoMainLineMove) {
    // The traps: a '%' line, a bracket inside a comment that must open no variation, move numbers
    // stuck to moves, "Qf3" hidden behind ';', and a variation within a variation. The main line
    // left over is seven half-moves.
    const std::string text =
        "% a line for some other program\n"
        "[Event \"Club\"]\n"
        "[Result \"1-0\"]\n"
        "\n"
        "{A comment before the moves (with a bracket)} 1.e4 $1 e5!? 2. Qh5 ; rest of the line 2. Qf3\n"
        "2... Nc6 (2... g6 3. Qxe5+ (3. Qf3 {inner}) Qe7) 3.Bc4 Nf6?? 4.Qxf7# {mate} 1-0\n";
    const Pgn::Record g = Pgn::read(text);
    // The result passed to makeGame is empty because just the moves of that record are compared.
    EXPECT_EQ(g.moves, makeGame(TextIO::startPosFEN, {"e4", "e5", "Qh5", "Nc6", "Bc4", "Nf6", "Qxf7"}, "").moves);
    EXPECT_EQ(g.result, "1-0");
    EXPECT_EQ(g.tag("Event"), "Club");
    EXPECT_TRUE(g.start.equals(TextIO::readFEN(TextIO::startPosFEN)));
}

TEST(Pgn, ReadingTakesTheFirstGameAndOtherSpellings) {
    const Pgn::Record g = Pgn::read(
        "[White \"a\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. 0-0 Nf6 *\n\n"
        "[White \"b\"]\n\n1. d4 *\n");
    EXPECT_EQ(g.tag("White"), "a");
    // Eight half-moves mean that reading stopped at the first '*' and that 0-0, written with
    // zeros, was taken as castling.
    EXPECT_EQ(g.moves.size(), 8u);
    EXPECT_EQ(g.moves.back(),
              makeGame(TextIO::startPosFEN, {"e4", "e5", "Nf3", "Nc6", "Bc4", "Bc5", "O-O", "Nf6"}, "*").moves.back());
    // No termination marker: the Result tag counts; the next game's tags end this one.
    const Pgn::Record h = Pgn::read("[Result \"0-1\"]\n\n1. e4\n[Event \"next\"]\n1. d4 *\n");
    EXPECT_EQ(h.moves.size(), 1u);
    EXPECT_EQ(h.result, "0-1");
    // The Event tag belongs to the following game, so it must not leak into this one.
    EXPECT_EQ(h.tag("Event"), "");
    // No tags at all: the initial position.
    EXPECT_EQ(Pgn::read("1. e4 e5 *").moves.size(), 2u);
    // Promotion with and without '='.
    const char* fen = "4k3/1P5P/8/8/8/8/8/4K3 w - - 0 1";
    // The moves follow the FEN tag without a blank line, so the reader cannot rely on one to find
    // where the tags end.
    const Pgn::Record p = Pgn::read(std::string("[FEN \"") + fen + "\"]\n1. b8=Q+ Kd7 2. h8N *");
    EXPECT_EQ(p.moves, makeGame(fen, {"b8Q", "Kd7", "h8N"}, "*").moves);
}

// What files written by other programs start with or spell differently.
TEST(Pgn, ReadsAByteOrderMarkAndCastlingWithZeros) {
    const char* fen = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    // White castles long and Black short, so one game covers both spellings, 0-0-0 and 0-0.
    const std::vector<Move> castles = makeGame(fen, {"O-O-O", "O-O"}, "*").moves;
    struct Case {
        std::string text;
        std::vector<Move> moves;
    };
    // The second literal is split after the byte order mark because a hex escape takes in as many
    // hex digits as follow: joined up, "\xBF1" would be read as one escape. The last row adds "!"
    // and "!?", which must come off before the zeros are recognised as castling.
    const Case cases[] = {
        {"\xEF\xBB\xBF[Event \"bom\"]\n\n1. e4 e5 *\n", makeGame(startFen, {"e4", "e5"}, "*").moves},
        {"\xEF\xBB\xBF"
         "1. d4 *",
         makeGame(startFen, {"d4"}, "*").moves},
        {std::string("[FEN \"") + fen + "\"]\n\n1. 0-0-0 0-0 *", castles},
        {std::string("[FEN \"") + fen + "\"]\n\n1.0-0-0! 0-0!? *", castles},
    };
    for (const Case& c : cases) {
        // Declared outside the macro, because the statement given to ASSERT_NO_THROW runs in a
        // scope of its own and g is needed afterwards.
        Pgn::Record g;
        ASSERT_NO_THROW(g = Pgn::read(c.text)) << c.text;
        EXPECT_EQ(g.moves, c.moves) << c.text;
    }
    // The mark must not hide the first tag either.
    EXPECT_EQ(Pgn::read(cases[0].text).tag("Event"), "bom");
}

TEST(Pgn, MalformedTextIsRefusedWithAMessage) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "no PGN game found"},
        {"   \n ; only a comment\n", "no PGN game found"},
        {"1. e4 e5 2. Ke3 *", "PGN line 1: \"Ke3\" is no legal move for white at move 2"},
        {"[Event \"x\"]\n\n1. e4 Zz9 *", "PGN line 3: \"Zz9\" is no legal move for black at move 1"},
        {"1. e4 {never closed\n e5 *", "PGN line 1: comment '{' not closed"},
        {"1. e4\n (1. d4 d5\n 2. c4 *", "PGN line 2: variation '(' not closed"},
        {"1. e4 e5 ) *", "PGN line 1: ')' without a variation to close"},
        {"[FEN \"8/8/8/8 w - - 0 1\"]\n1. e4 *", "PGN line 1: bad FEN tag"},
        {"[Event \"x]\n1. e4 *", "PGN line 1: value of tag Event not closed"},
        {"[Event \"x\"\n1. e4 *", "PGN line 1: tag Event not closed with ']'"},
        {"[\"x\"]\n1. e4 *", "PGN line 1: tag without a name"},
        {"1. e4 -- 2. d4 *", "PGN line 1: null move \"--\" is not supported"},
        {"1. e4 $ e5 *", "PGN line 1: '$' without a number"},
        {"1. e4 } e5 *", "PGN line 1: unexpected '}'"},
        {"1. e4 (1. d4 (1. c4 *", "PGN line 1: variation '(' not closed"},
        {"1. e4 e5 (*", "PGN line 1: variation '(' not closed"},
    };
    for (const Case& c : cases) {
        const std::string got = refusal(c.text);
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        // Messages may go on with further detail, and an empty string, meaning the text was
        // accepted, fails.
        EXPECT_EQ(got.rfind(c.message, 0), 0u) << c.text << "\n -> " << got;
    }
    // Variations nested without end are refused before they are deep
    // enough to exhaust the stack of the code that writes and frees them.
    std::string deep = "1. e4 ";
    for (int i = 0; i < 100000; i++)
        deep += "(1. d4 ";
    // None of these variations is closed, yet the depth is what gets reported, so the limit has to
    // act on the way down and not at the end of the text.
    EXPECT_EQ(refusal(deep), "PGN line 1: variations nested more than 64 deep");
    std::string fine = "1. e4 ";
    // Exactly 64 levels are still accepted, which pins the limit from the other side.
    for (int i = 0; i < 64; i++)
        fine += "(1. d4 ";
    fine += std::string(64, ')') + " *";
    EXPECT_EQ(refusal(fine), "");
    // Writing and rereading at the full depth must work too. The main line holds just e4, hence
    // size 1; the rest hangs below it as variations.
    EXPECT_EQ(Pgn::read(Pgn::write(Pgn::read(fine))).line.size(), 1u);
}

// Comments, glyphs and variations are kept where they stand and written
// back; what is read from the writing is the same game again.
TEST(Pgn, AnnotationsAndVariationsAreKeptAndWrittenBack) {
    const std::string text =
        "[Event \"Notes\"]\n\n"
        "{Before the first move} 1. e4 $1 {best by test} e5 "
        "(1... c5 {the Sicilian} 2. Nf3 (2. c3 d5) 2... d6) (1... e6?!) "
        "2. Nf3!? ; a line comment\n"
        "Nc6 3. Bb5 a6 $6 1-0\n";
    const Pgn::Record g = Pgn::read(text);
    // A comment ahead of the first move has no move to attach to, so it is kept on the record
    // itself.
    EXPECT_EQ(g.comment, "Before the first move");
    // The annotated line and the plain move list run in parallel, six entries each. ASSERT is used
    // where the lines below index into the container.
    ASSERT_EQ(g.line.size(), 6u);
    EXPECT_EQ(g.moves.size(), 6u);
    EXPECT_EQ(g.line[0].nags, std::vector<int>{1});
    EXPECT_EQ(g.line[0].after, "best by test");
    // A variation is stored with the move it replaces, so both alternatives to 1... e5 hang on
    // line[1], side by side.
    ASSERT_EQ(g.line[1].variations.size(), 2u);
    const auto& sicilian = g.line[1].variations[0];
    ASSERT_EQ(sicilian.size(), 3u);
    EXPECT_EQ(sicilian[0].after, "the Sicilian");
    // The same rule holds one level down: (2. c3 d5) replaces 2. Nf3, which is entry 1 of the
    // Sicilian line.
    ASSERT_EQ(sicilian[1].variations.size(), 1u);
    EXPECT_EQ(sicilian[1].variations[0].size(), 2u);
    EXPECT_EQ(g.line[1].variations[1][0].nags, std::vector<int>{6}); // "?!"
    EXPECT_EQ(g.line[2].nags, std::vector<int>{5});                  // "!?"
    // A ';' comment ends up in the same field as one in braces, and is later written with braces.
    EXPECT_EQ(g.line[2].after, "a line comment");
    EXPECT_EQ(g.line[5].nags, std::vector<int>{6});
    EXPECT_EQ(g.result, "1-0");

    const std::string written = Pgn::write(g);
    // The writing is a normal form: "?!" and "!?" become $6 and $5, and Black's move number is
    // repeated after a comment or variation has come between, as in "1... e5".
    EXPECT_EQ(movetext(written),
              "{Before the first move} 1. e4 $1 {best by test} 1... e5 (1... c5 {the Sicilian} 2. Nf3 (2. c3 d5) "
              "2... d6) (1... e6 $6) 2. Nf3 $5 {a line comment} 2... Nc6 3. Bb5 a6 $6 1-0")
        << written;
    // The lambda is called on the spot and returns the lines as a vector, which the range-for
    // keeps alive for the whole loop.
    for (const std::string& line : [&] {
             std::vector<std::string> lines;
             std::istringstream in(written);
             for (std::string l; std::getline(in, l);)
                 lines.push_back(l);
             return lines;
         }())
        EXPECT_LE(line.size(), 79u) << line;
    // Once in normal form the text must no longer change, however often it is read and written.
    EXPECT_EQ(Pgn::write(Pgn::read(written)), written);
    // Moves changed behind the annotations' back: the moves are written alone.
    Pgn::Record changed = g;
    // Now moves has five entries while line still has six. Write follows moves and drops glyphs,
    // variations and the comments on moves; the opening comment survives because it does not
    // belong to a move.
    changed.moves.pop_back();
    EXPECT_EQ(movetext(Pgn::write(changed)), "{Before the first move} 1. e4 e5 2. Nf3 Nc6 3. Bb5 1-0");
}

// A comment written after a move's variations belongs to the move that
// follows; with no move after it, in a variation or at the game's end, it
// is the comment after the line's last move. Written back, each stays
// where it was.
TEST(Pgn, CommentsAfterVariationsBelongToTheNextMove) {
    const std::string text =
        "[Event \"Notes\"]\n\n"
        "1. e4 (1. d4 d5 (1... Nf6) {in the variation}) {before e5} 1... e5 "
        "(1... c5) {at the end} 1-0\n";
    const Pgn::Record g = Pgn::read(text);
    ASSERT_EQ(g.line.size(), 2u);
    EXPECT_EQ(g.line[0].after, "");
    EXPECT_EQ(g.line[1].before, "before e5");
    EXPECT_EQ(g.line[1].after, "at the end");
    ASSERT_EQ(g.line[0].variations.size(), 1u);
    EXPECT_EQ(g.line[0].variations[0][1].after, "in the variation");
    const std::string written = Pgn::write(g);
    EXPECT_EQ(movetext(written),
              "1. e4 (1. d4 d5 {in the variation} (1... Nf6)) {before e5} 1... e5 {at the end} "
              "(1... c5) 1-0")
        << written;
    EXPECT_EQ(Pgn::write(Pgn::read(written)), written);
}

// A file of many games: each is read on its own; one that cannot be read
// is reported with its number and the line it starts on, and the others
// are read all the same.
TEST(Pgn, AFileOfGamesIsReadGameByGame) {
    const std::string text =
        "\xEF\xBB\xBF[Event \"one\"]\n\n1. e4 e5 1-0\n\n"
        "[Event \"two\"]\n\n1. e4 e5 2. Ke3 *\n\n"
        "[Event \"three\"]\n[Result \"0-1\"]\n\n1. d4 {a comment\nover two lines} d5\n\n"
        "[Event \"four\"]\n\n1. c4 (1. Nf3 (1. g3\n\n"
        "[Event \"five\"]\n\n1. f4 1/2-1/2\n";
    const Pgn::File f = Pgn::readAll(text);
    // A failed game leaves no gap in games, so games[1] is the third game of the file. The numbers
    // in failures count all games, from 1.
    ASSERT_EQ(f.games.size(), 3u);
    EXPECT_EQ(f.games[0].tag("Event"), "one");
    EXPECT_EQ(f.games[0].result, "1-0");
    EXPECT_EQ(f.games[1].tag("Event"), "three");
    // This game has no termination marker, so the result comes from its tag.
    EXPECT_EQ(f.games[1].result, "0-1");
    // A line break inside a comment is read as a space.
    EXPECT_EQ(f.games[1].line[0].after, "a comment over two lines");
    EXPECT_EQ(f.games[2].tag("Event"), "five");
    ASSERT_EQ(f.failures.size(), 2u);
    EXPECT_EQ(f.failures[0].game, 2);
    EXPECT_EQ(f.failures[0].line, 5);
    EXPECT_EQ(f.failures[0].message, "PGN line 7: \"Ke3\" is no legal move for white at move 2");
    EXPECT_EQ(f.failures[1].game, 4);
    EXPECT_EQ(f.failures[1].line, 15);
    // The open variations must end where the next game's tags begin, or game five would be
    // swallowed with them.
    EXPECT_NE(f.failures[1].message.find("variation '(' not closed"), std::string::npos) << f.failures[1].message;
    // Text without a game is an empty list here, whereas Pgn::read refuses it with an exception.
    EXPECT_TRUE(Pgn::readAll("  \n{only a comment}\n").games.empty());
}

// Texts made to be large in one respect each: every one is read in one pass,
// so that a crafted file cannot hold the reader (and the window that opens
// it) for hours. Sizes are chosen so that a reader doing work in proportion
// to the square of the size would not finish within the test's time limit,
// while the whole test takes about a second; what is read is checked too.
TEST(Pgn, LargeTextsAreReadInOnePass) {
    // A million tags of names the same length (each comparison of two names
    // costs the most), with three of them read again.
    {
        constexpr int tags = 1000000;
        std::string text;
        text.reserve(static_cast<size_t>(tags) * 16 + 100);
        for (int i = 0; i < tags; i++) {
            // Appended piece by piece: g++ 12 warns wrongly on "literal" + text.
            const std::string digits = std::to_string(i);
            text += "[T";
            text.append(7 - digits.size(), '0');
            text += digits;
            text += " \"";
            text += std::to_string(i % 1000);
            text += "\"]\n";
        }
        text += "[T0000000 \"first again\"]\n[T0500000 \"middle again\"]\n[T0999999 \"last again\"]\n";
        text += "[Result \"0-1\"]\n\n1. e4 e5\n";
        const Pgn::Record g = Pgn::read(text);
        ASSERT_EQ(g.tags.size(), static_cast<size_t>(tags) + 1);
        EXPECT_EQ(g.tags[0], std::make_pair(std::string("T0000000"), std::string("first again")));
        EXPECT_EQ(g.tags[1], std::make_pair(std::string("T0000001"), std::string("1")));
        EXPECT_EQ(g.tags[500000].second, "middle again");
        EXPECT_EQ(g.tags[999998], std::make_pair(std::string("T0999998"), std::string("998")));
        EXPECT_EQ(g.tags[999999].second, "last again");
        EXPECT_EQ(g.tags.back().first, "Result");
        EXPECT_EQ(g.result, "0-1"); // no termination marker: the Result tag's
        EXPECT_EQ(g.moves.size(), 2u);
    }
    // One line comment behind sixteen million spaces, and a move with as many
    // suffix marks: each is taken apart in one step.
    {
        const size_t n = 16000000;
        const Pgn::Record padded = Pgn::read("1. e4 ;" + std::string(n, ' ') + "the note \n*\n");
        ASSERT_EQ(padded.line.size(), 1u);
        EXPECT_EQ(padded.line[0].after, "the note");
        const Pgn::Record marked = Pgn::read("1. e4" + std::string(n, '!') + " e5!? *\n");
        ASSERT_EQ(marked.line.size(), 2u);
        EXPECT_TRUE(marked.line[0].nags.empty()) << "no glyph is that many marks";
        EXPECT_EQ(marked.line[1].nags, std::vector<int>{5});
    }
    // A hundred thousand games that cannot be read, each with line breaks
    // that a search for the next game stops at, and a good one at the end:
    // the search for the next game goes on from where the last one stopped.
    {
        constexpr int bad = 100000;
        const std::string game = "[Event \"bad\"]\n{" + std::string(100, '\n') + "}\n1. e4 e5 2. Ke3 *\n\n";
        std::string text;
        text.reserve(game.size() * bad + 100);
        for (int i = 0; i < bad; i++)
            text += game;
        text += "[Event \"good\"]\n\n1. d4 1-0\n";
        const Pgn::File f = Pgn::readAll(text);
        ASSERT_EQ(f.games.size(), 1u);
        EXPECT_EQ(f.games[0].tag("Event"), "good");
        ASSERT_EQ(f.failures.size(), static_cast<size_t>(bad));
        EXPECT_EQ(f.failures.back().game, bad);
        EXPECT_EQ(f.failures.back().line, 1 + (bad - 1) * 104);
        EXPECT_EQ(f.failures.back().text, game.substr(0, game.size() - 1));
    }
}

// pgn-extract reads what is written without a complaint and writes the same
// moves back (skipped where it is not installed).
TEST(Pgn, PgnExtractReadsAndRewritesWrittenGames) {
    std::string tool;
    for (const char* p : {"/usr/games/pgn-extract", "/usr/bin/pgn-extract", "/usr/local/bin/pgn-extract"})
        if (std::filesystem::exists(p))
            tool = p;
    if (tool.empty())
        GTEST_SKIP() << "pgn-extract is not installed";
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("quorvex-pgn-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
    std::filesystem::create_directories(dir);
    std::vector<Pgn::Record> games;
    for (const RoundTrip& c : roundTrips)
        games.push_back(makeGame(c.fen, c.moves, c.result));
    std::vector<std::string> moves;
    for (int i = 0; i < 30; i++)
        for (const char* m : {"Nf3", "Nf6", "Ng1", "Ng8"})
            moves.push_back(m);
    games.push_back(makeGame(TextIO::startPosFEN, moves, "1/2-1/2"));
    for (size_t i = 0; i < games.size(); i++) {
        const std::filesystem::path in = dir / "in.pgn", out = dir / "out.pgn", err = dir / "err.txt";
        games[i].setTag("Event", "Test " + std::to_string(i));
        {
            std::ofstream f(in);
            f << Pgn::write(games[i]);
        }
        const std::string cmd = tool + " -s -o " + out.string() + " " + in.string() + " 2> " + err.string();
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::ifstream e(err), o(out);
        const std::string complaints((std::istreambuf_iterator<char>(e)), std::istreambuf_iterator<char>());
        const std::string rewritten((std::istreambuf_iterator<char>(o)), std::istreambuf_iterator<char>());
        EXPECT_EQ(complaints, "") << roundTrips[std::min(i, std::size(roundTrips) - 1)].name;
        const Pgn::Record back = Pgn::read(rewritten);
        EXPECT_EQ(back.moves, games[i].moves) << i;
        EXPECT_EQ(back.result, games[i].result) << i;
        EXPECT_EQ(TextIO::toFEN(back.start), TextIO::toFEN(games[i].start)) << i;
    }
    // A file of annotated games with variations comes back with its
    // comments, glyphs and variations where they were.
    {
        const std::string annotated =
            "[Event \"A\"]\n\n{Opening notes} 1. e4 $1 {best by test} e5 (1... c5 {the Sicilian} 2. Nf3 "
            "(2. c3 d5) 2... d6) (1... e6?!) 2. Nf3!? Nc6 3. Bb5 {The Spanish, a long comment that has to be broken "
            "over more than one line of the file because it is longer than the line} a6 $6 1-0\n\n"
            "[Event \"B\"]\n[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 30\"]\n\n"
            "30... Kd7 (30... Ke7 31. e4 {and White wins}) 31. e4 Kd6 *\n";
        const Pgn::File mine = Pgn::readAll(annotated);
        ASSERT_EQ(mine.games.size(), 2u);
        ASSERT_TRUE(mine.failures.empty());
        const std::filesystem::path in = dir / "notes.pgn", out = dir / "notes-out.pgn", err = dir / "notes.txt";
        {
            std::ofstream f(in);
            for (const Pgn::Record& g : mine.games)
                f << Pgn::write(g) << "\n";
        }
        const std::string cmd = tool + " -s -o " + out.string() + " " + in.string() + " 2> " + err.string();
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::ifstream e(err), o(out);
        const std::string complaints((std::istreambuf_iterator<char>(e)), std::istreambuf_iterator<char>());
        const std::string rewritten((std::istreambuf_iterator<char>(o)), std::istreambuf_iterator<char>());
        EXPECT_EQ(complaints, "");
        const Pgn::File back = Pgn::readAll(rewritten);
        ASSERT_EQ(back.games.size(), 2u) << rewritten;
        EXPECT_TRUE(back.failures.empty());
        for (size_t i = 0; i < 2; i++)
            EXPECT_EQ(movetext(Pgn::write(back.games[i])), movetext(Pgn::write(mine.games[i]))) << rewritten;
    }
    // The harness sees complaints: a file with an illegal move gets one.
    {
        std::ofstream f(dir / "bad.pgn");
        f << "1. e4 e5 2. Ke3 *\n";
    }
    const std::string bad = tool + " -s -o " + (dir / "badout.pgn").string() + " " + (dir / "bad.pgn").string() +
                            " 2> " + (dir / "baderr.txt").string();
    EXPECT_EQ(std::system(bad.c_str()), 0);
    EXPECT_GT(std::filesystem::file_size(dir / "baderr.txt"), 0u);
    std::filesystem::remove_all(dir);
}
