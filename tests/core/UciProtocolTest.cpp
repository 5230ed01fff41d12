// The UCI command parser: tokens, move text, "go", "setoption", "position"
// and the replies that need no search.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "chess/board/TextIO.hpp"
#include "chess/nnue/EmbeddedNetwork.hpp"
#include "chess/nnue/Network.hpp"
#include "chess/nnue/NetworkFile.hpp"
#include "uci/UCIProtocol.hpp"

using chess::Move;
using chess::Piece;
using chess::TextIO;
using uci::SearchParams;
using uci::UCIProtocol;

namespace {

// Splits as std::getline does: an empty line in the middle is kept, but the newline that ends the
// text adds no empty line after it. So "a\nreadyok\n" gives two lines and back() is the last reply
// itself. An empty text gives an empty vector, which is why callers assert on that before they use
// back().
std::vector<std::string> splitLines(const std::string& s) {
    std::vector<std::string> lines;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

int sq(const char* name) { return TextIO::getSquare(name); }

} // namespace

TEST(UciTokenize, SplitsAtRunsOfWhiteSpace) {
    using V = std::vector<std::string>;
    // A blank or empty line still gives one token, the empty string, rather than an empty vector,
    // so token 0 exists for every input here. A "\r" counts as white space, so a line ended by
    // CRLF yields "1000" and not "1000\r". The expected lists with commas stand in parentheses
    // because the macro would otherwise split them into several arguments.
    EXPECT_EQ(UCIProtocol::tokenize("   isready  "), V{"isready"});
    EXPECT_EQ(UCIProtocol::tokenize("go\t wtime  1000\r"), (V{"go", "wtime", "1000"}));
    EXPECT_EQ(UCIProtocol::tokenize(""), V{""});
    EXPECT_EQ(UCIProtocol::tokenize(" \t "), V{""});
}

TEST(UciStringToMove, CoordinateText) {
    // For a refused text, from, to and promo are placeholders and are not looked at.
    struct Case {
        const char* text;
        bool ok;
        const char* from;
        const char* to;
        int promo;
    };
    // The colour of the promoted piece follows from the target rank alone: "e7e8q" ends on rank 8
    // and gives a white queen, "b2b1r" ends on rank 1 and gives a black rook. No position is
    // consulted, so "e7e8" without a letter is accepted with an empty promotion, whatever piece
    // may stand on e7. One trailing space does no harm, but further text such as "e5" does.
    const Case cases[] = {
        {"e2e4", true, "e2", "e4", Piece::EMPTY},
        {"e7e8q", true, "e7", "e8", Piece::WQUEEN},
        {"a7a8n", true, "a7", "a8", Piece::WKNIGHT},
        {"b2b1r", true, "b2", "b1", Piece::BROOK},
        {"e2e1n", true, "e2", "e1", Piece::BKNIGHT},
        {"h2h1b", true, "h2", "h1", Piece::BBISHOP},
        {"e7e8 ", true, "e7", "e8", Piece::EMPTY},
        {"e7e8Q", false, "", "", 0}, // promotion letters are lower case
        {"e2e4q", false, "", "", 0}, // promotion only onto the first or last rank
        {"e7e8k", false, "", "", 0},
        {"E2e4", false, "", "", 0},
        {"i2e4", false, "", "", 0},
        {"e0e4", false, "", "", 0},
        {"e2e9", false, "", "", 0},
        {"e2e", false, "", "", 0},
        {"e2e4e5", false, "", "", 0},
        {"", false, "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<Move> m = chess::TextIO::uciStringToMove(c.text);
        // Must be an ASSERT: it leaves the test on a mismatch, so the lines below never
        // dereference an empty optional.
        ASSERT_EQ(m.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(m->from, sq(c.from));
            EXPECT_EQ(m->to, sq(c.to));
            EXPECT_EQ(m->promoteTo, c.promo);
        }
    }
}

TEST(UciParseGo, SubCommands) {
    // Starts as true so that the check below proves parseGo writes false when the word "ponder" is
    // absent, instead of leaving the variable alone.
    bool ponder = true;
    auto p = UCIProtocol::parseGo(UCIProtocol::tokenize("go wtime 60000 btime 50000 winc 1000 binc 900 movestogo 7 "
                                                        "depth 6 nodes 7500 mate 2 movetime 500 infinite"),
                                  ponder);
    ASSERT_TRUE(p);
    EXPECT_FALSE(ponder);
    EXPECT_EQ(p->wTime, 60000);
    EXPECT_EQ(p->bTime, 50000);
    EXPECT_EQ(p->wInc, 1000);
    EXPECT_EQ(p->bInc, 900);
    EXPECT_EQ(p->movesToGo, 7);
    EXPECT_EQ(p->depth, 6);
    EXPECT_EQ(p->nodes, 7500);
    EXPECT_EQ(p->mate, 2);
    EXPECT_EQ(p->moveTime, 500);
    EXPECT_TRUE(p->infinite);
    EXPECT_TRUE(p->searchMoves.empty());

    // The second result replaces the first one whole, so the "infinite" of the earlier command
    // must not show up in it.
    p = UCIProtocol::parseGo(UCIProtocol::tokenize("go ponder foo depth 3 depth -4"), ponder);
    ASSERT_TRUE(p);
    EXPECT_TRUE(ponder);
    EXPECT_EQ(p->depth, -4); // a repeated sub-command overwrites; unknown words are skipped
    EXPECT_FALSE(p->infinite);
}

TEST(UciParseGo, SearchMovesEndAtFirstTextThatIsNoMove) {
    bool ponder;
    // "wtime" is no move, so it ends the first list and is then read as a sub-command in its own
    // right, which is how 1000 reaches wTime. The second "searchmoves" appends to the list instead
    // of starting it anew, hence 2 + 1 = 3 moves; a repeated number such as "depth" overwrites.
    auto p =
        UCIProtocol::parseGo(UCIProtocol::tokenize("go searchmoves e2e4 d2d4 wtime 1000 searchmoves g1f3"), ponder);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->searchMoves.size(), 3u);
    EXPECT_EQ(p->searchMoves[0], Move(sq("e2"), sq("e4"), Piece::EMPTY));
    EXPECT_EQ(p->searchMoves[1], Move(sq("d2"), sq("d4"), Piece::EMPTY));
    EXPECT_EQ(p->searchMoves[2], Move(sq("g1"), sq("f3"), Piece::EMPTY));
    EXPECT_EQ(p->wTime, 1000);

    // The text that ends the list is skipped like any unknown word: the command stays valid and
    // keeps the one move before it.
    p = UCIProtocol::parseGo(UCIProtocol::tokenize("go searchmoves e2e4 zz"), ponder);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->searchMoves.size(), 1u);
}

TEST(UciParseGo, MalformedNumbersAbandonTheCommand) {
    // A missing number, a sign without digits and trailing characters each void the whole command,
    // including a good "wtime 1000" read before. Being out of range does not excuse bad syntax:
    // the long "nodes" value ending in x is refused, not clamped.
    for (const char* line : {"go wtime 1000 btime", "go wtime abc", "go movetime 1.5", "go nodes", "go depth 1e9",
                             "go nodes 99999999999999999999x", "go wtime -", "go btime +", "go mate --3"}) {
        bool ponder;
        EXPECT_FALSE(UCIProtocol::parseGo(UCIProtocol::tokenize(line), ponder)) << line;
    }
    bool ponder;
    // INT_MIN itself still fits its field, and an explicit plus sign is allowed.
    auto p = UCIProtocol::parseGo(UCIProtocol::tokenize("go wtime -2147483648 btime +5"), ponder);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->wTime, INT_MIN);
    EXPECT_EQ(p->bTime, 5);
}

// A number too large (or too small) for its field is the field's limit: a
// 30-day clock is still a clock, and its "go" is searched.
TEST(UciParseGo, NumbersBeyondTheirFieldTakeItsLimit) {
    struct Case {
        const char* line;
        // A pointer to member lets one loop check any of the int fields. nodes needs the special
        // case because it is 64 bits wide and has a different type.
        int SearchParams::*field; // null: nodes
        long long want;
    };
    using uci::SearchParams;
    // The rows sit at and just past the limits. 4294967296 is 2^32, which would wrap to 0 in 32
    // bits, yet must give INT_MAX; -2147483649 is one below INT_MIN. The row with many leading
    // zeros gives 12, so it is the value that counts and not the number of digits.
    const Case cases[] = {
        {"go wtime 2592000000 btime 1", &SearchParams::wTime, INT_MAX},
        {"go btime 2592000000", &SearchParams::bTime, INT_MAX},
        {"go winc 4294967296", &SearchParams::wInc, INT_MAX},
        {"go binc -4294967296", &SearchParams::bInc, INT_MIN},
        {"go movestogo 99999999999999999999999999", &SearchParams::movesToGo, INT_MAX},
        {"go movetime 2147483648", &SearchParams::moveTime, INT_MAX},
        {"go movetime +2147483647", &SearchParams::moveTime, INT_MAX},
        {"go depth 99999999999", &SearchParams::depth, INT_MAX},
        {"go depth -99999999999", &SearchParams::depth, INT_MIN},
        {"go depth -2147483649", &SearchParams::depth, INT_MIN},
        {"go mate 9223372036854775808", &SearchParams::mate, INT_MAX},
        {"go perft 99999999999", &SearchParams::perft, INT_MAX},
        {"go nodes 5000000000", nullptr, 5000000000LL},
        {"go nodes 9223372036854775807", nullptr, INT64_MAX},
        {"go nodes 9223372036854775808", nullptr, INT64_MAX},
        {"go nodes 000000000000000000000000000000000000012", nullptr, 12},
        {"go nodes -9223372036854775808", nullptr, INT64_MIN},
        {"go nodes -99999999999999999999999", nullptr, INT64_MIN},
    };
    for (const Case& c : cases) {
        bool ponder;
        const auto p = UCIProtocol::parseGo(UCIProtocol::tokenize(c.line), ponder);
        ASSERT_TRUE(p) << c.line;
        EXPECT_EQ(c.field ? (*p).*c.field : p->nodes, c.want) << c.line;
    }
    // The other sub-commands are read as before around such a number.
    bool ponder;
    // Clamping must use up the whole number, or the words after it would be read out of step.
    const auto p = UCIProtocol::parseGo(UCIProtocol::tokenize("go wtime 2592000000 btime 2592000000 winc 5"), ponder);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->bTime, INT_MAX);
    EXPECT_EQ(p->wInc, 5);
}

TEST(UciParseGo, PerftWithoutADepthIsNoPerft) {
    struct Case {
        const char* line;
        int perft;
        int moveTime;
    };
    // A bad perft depth is milder than other bad numbers: perft stays 0 and the command is still
    // accepted. The word after "perft" is not swallowed either, so "go perft movetime 70" goes on
    // to set moveTime to 70. A depth of 0 or below counts as none.
    const Case cases[] = {
        {"go perft 5", 5, 0},     {"go perft", 0, 0},
        {"go perft 0", 0, 0},     {"go perft -1", 0, 0},
        {"go perft abc", 0, 0},   {"go perft movetime 70", 0, 70},
        {"go perft 500", 500, 0}, {"go perft 3 movetime 9", 3, 9},
    };
    for (const Case& c : cases) {
        bool ponder;
        const auto p = UCIProtocol::parseGo(UCIProtocol::tokenize(c.line), ponder);
        ASSERT_TRUE(p) << c.line;
        EXPECT_EQ(p->perft, c.perft) << c.line;
        EXPECT_EQ(p->moveTime, c.moveTime) << c.line;
    }
}

TEST(UciParseSetOption, NameAndValueLowerCased) {
    using P = std::pair<std::string, std::string>;
    // The words of a name or value are joined by single spaces, however many stood between them.
    EXPECT_EQ(UCIProtocol::parseSetOption(UCIProtocol::tokenize("setoption name Hash value 64")), (P{"hash", "64"}));
    EXPECT_EQ(UCIProtocol::parseSetOption(UCIProtocol::tokenize("setoption name UCI_AnalyseMode value TRUE")),
              (P{"uci_analysemode", "true"}));
    EXPECT_EQ(UCIProtocol::parseSetOption(UCIProtocol::tokenize("setoption  name  Clear  Hash")),
              (P{"clear hash", ""}));
    EXPECT_EQ(UCIProtocol::parseSetOption(UCIProtocol::tokenize("setoption name")), (P{"", ""}));
    // Only the first "value" separates name from value; a later one belongs to the value. The
    // second word may have letters in front of "name", as in "xname", whereas the cut-off "nam"
    // below is refused.
    EXPECT_EQ(UCIProtocol::parseSetOption(UCIProtocol::tokenize("setoption xname A value B  C value")),
              (P{"a", "b c value"}));
    // No pair at all here, unlike "setoption name" above, which parses to an empty name and an
    // empty value.
    EXPECT_FALSE(UCIProtocol::parseSetOption(UCIProtocol::tokenize("setoption")));
    EXPECT_FALSE(UCIProtocol::parseSetOption(UCIProtocol::tokenize("setoption nam Hash value 1")));
}

// A book file's name reaches the engine in its own letter case.
TEST(UciParseSetOption, FileNamesKeepTheirCase) {
    EXPECT_EQ(UCIProtocol::setOptionRawValue(UCIProtocol::tokenize("setoption name BookFile value /Books/My Book.BIN")),
              "/Books/My Book.BIN");
    EXPECT_EQ(UCIProtocol::setOptionRawValue(UCIProtocol::tokenize("setoption name BookFile value")), "");
    EXPECT_EQ(UCIProtocol::setOptionRawValue(UCIProtocol::tokenize("setoption name BookFile")), "");
    std::ostringstream os;
    UCIProtocol uci(os);
    // Checks the path as it comes out of the full command route, where parseSetOption on its own
    // would have lower-cased it. The reason after the colon is left open.
    uci.handleCommand("setoption name BookFile value /No/Such/Book.bin");
    EXPECT_NE(os.str().find("Cannot use book file /No/Such/Book.bin: "), std::string::npos) << os.str();
}

// The stream is declared before the protocol that writes to it, so it is built first and destroyed
// last. Each test gets a fresh fixture, so no position or engine carries over.
class UciCommandTest : public ::testing::Test {
protected:
    std::ostringstream os;
    UCIProtocol uci{os};

    // Every word must be a valid move, since the optional is dereferenced unchecked. An empty text
    // is not allowed either: tokenize turns it into one empty token, which is no move. Expect an
    // empty list with empty() instead.
    std::vector<Move> movesOf(const std::string& text) {
        std::vector<Move> v;
        for (const std::string& t : UCIProtocol::tokenize(text))
            v.push_back(*chess::TextIO::uciStringToMove(t));
        return v;
    }
};

// What these commands print is in tests/scenarios/UciScenarios.cpp; here,
// which of them bring the engine (its table and search thread) into being.
TEST_F(UciCommandTest, OnlyIsreadySetoptionAndGoCreateTheEngine) {
    // One protocol takes all these lines in turn and must still have no engine at the end.
    // "ISREADY" is among them because command words are matched by case, unlike option names.
    for (const char* line : {"uci", "stop", "ponderhit", "ucinewgame", "position startpos", "position", "ISREADY",
                             "debug on", "register later", "", "   ", "quit"})
        uci.handleCommand(line);
    EXPECT_EQ(uci.engineControl(), nullptr);
    for (const char* line : {"   isready  ", "setoption", "go wtime abc"}) {
        // A new protocol for each line, as an engine created by one line would hide that the next
        // creates none.
        UCIProtocol fresh{os};
        fresh.handleCommand(line);
        EXPECT_NE(fresh.engineControl(), nullptr) << line; // even when the command then fails
    }
}

TEST_F(UciCommandTest, PositionStartposAndFen) {
    uci.handleCommand("position startpos moves e2e4 e7e5");
    // The moves are kept beside the position and not played on it, so the FEN is still that of the
    // start.
    EXPECT_EQ(TextIO::toFEN(uci.position()), TextIO::startPosFEN);
    EXPECT_EQ(uci.moveList(), movesOf("e2e4 e7e5"));

    uci.handleCommand("position startpos moves e2e4 xx e7e5"); // cut at the first non-move
    EXPECT_EQ(uci.moveList(), movesOf("e2e4"));

    uci.handleCommand("position startpos e2e4"); // no "moves" token: no moves
    EXPECT_TRUE(uci.moveList().empty());

    const std::string fen = "8/4P3/8/8/8/8/k6K/8 w - - 3 40";
    uci.handleCommand("position fen " + fen + " moves e7e8q a2a1");
    EXPECT_EQ(TextIO::toFEN(uci.position()), fen);
    EXPECT_EQ(uci.moveList(), movesOf("e7e8q a2a1"));

    // Failed or ignored commands leave the previous position and moves.
    for (const char* bad : {"position fen 8/8/8/8 w - - 0 1 moves e2e4", "position fenn", "position moves e2e4"}) {
        // The first command has a good move list behind a board of only four ranks: the moves must
        // not be taken over when the FEN fails.
        uci.handleCommand(bad);
        EXPECT_EQ(TextIO::toFEN(uci.position()), fen) << bad;
        EXPECT_EQ(uci.moveList(), movesOf("e7e8q a2a1")) << bad;
    }
    uci.handleCommand("position fen " + fen);
    EXPECT_TRUE(uci.moveList().empty());
    EXPECT_EQ(os.str(), "");
}

TEST_F(UciCommandTest, QuitEndsTheLoopAfterItsLine) {
    // The lines after "quit" would both print something, so a single "readyok" proves that they
    // were not handled.
    std::istringstream in("isready\nquit\nisready\nuci\n");
    uci.mainLoop(in);
    EXPECT_TRUE(uci.quitRequested());
    EXPECT_EQ(os.str(), "readyok\n");
}

TEST(UciRun, EntryFromTheConsoleRepliesToUciFirst) {
    std::istringstream in("isready\n");
    std::ostringstream os;
    UCIProtocol::run(in, os, true);
    std::vector<std::string> lines = splitLines(os.str());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "readyok");
    lines.pop_back();
    EXPECT_EQ(lines, UCIProtocol::uciReply());
}

// The defaults a program gives the protocol are both what "uci" announces
// and what the engine searches with until an option changes them: the
// classic engine for "chess uci", the strong engine for "quorvex".
TEST(UciRun, TheEngineDefaultsAreAnnouncedAndSearchedWith) {
    struct Case {
        const char* name;
        uci::EngineDefaults defaults;
        const char* searchLine;
        const char* evaluationLine;
        chess::SearchMode mode;
        bool neural;
    };
    const Case cases[] = {
        {"classic", uci::EngineDefaults(), "option name Search type combo default Classic var Classic var Strong",
         "option name Evaluation type combo default Classic var Classic var Neural", chess::SearchMode::CLASSIC, false},
        {"strong", uci::EngineDefaults::strong(), "option name Search type combo default Strong var Classic var Strong",
         "option name Evaluation type combo default Neural var Classic var Neural", chess::SearchMode::STRONG, true},
    };
    // Without a network, embeddedNetwork() would be null and the checks below could not tell the
    // neural engine from the classic one.
    ASSERT_TRUE(chess::embeddedNetwork()) << "this build has no network to search with";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in("isready\n");
        std::ostringstream os;
        UCIProtocol::run(in, os, true, c.defaults);
        const std::vector<std::string> lines = splitLines(os.str());
        EXPECT_EQ(std::count(lines.begin(), lines.end(), c.searchLine), 1);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), c.evaluationLine), 1);

        std::ostringstream os2;
        // A second protocol, driven by hand, because run() gives no access to its engine.
        // "isready" is sent first since the engine does not exist before it.
        UCIProtocol protocol(os2, c.defaults);
        protocol.handleCommand("isready");
        ASSERT_NE(protocol.engineControl(), nullptr);
        // Held by reference on purpose: the checks after the setoption commands read the changed
        // options through it.
        const chess::ThreadPool::Options& options = protocol.engineControl()->searchOptions();
        EXPECT_EQ(options.mode, c.mode);
        EXPECT_EQ(options.network, c.neural ? chess::embeddedNetwork() : nullptr);
        // The options still turn either engine into the other.
        protocol.handleCommand(std::string("setoption name Search value ") + (c.neural ? "Classic" : "Strong"));
        protocol.handleCommand(std::string("setoption name Evaluation value ") + (c.neural ? "Classic" : "Neural"));
        EXPECT_NE(options.mode, c.mode);
        EXPECT_EQ(options.network, c.neural ? nullptr : chess::embeddedNetwork());
        // Switching the options prints nothing; the one line answers "isready".
        EXPECT_EQ(os2.str(), "readyok\n");
    }
}

// "eval" ends with the neural evaluation's score when there is a network:
// here one whose every weight is 0 and whose output bias alone makes +4.00.
TEST(UciDebugCommands, EvalShowsTheNeuralScoreOfTheNetworkInUse) {
    auto net = std::make_unique<chess::Network>();
    // SCALE centipawns in every bucket
    std::fill(std::begin(net->outputBias), std::end(net->outputBias), chess::Network::QA * chess::Network::QB);
    const std::string path = testing::TempDir() + "uci_eval_test.nnue";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the engine opens it. Binary mode keeps the bytes from being translated.
    std::ofstream(path, std::ios::binary) << chess::NetworkFile::serialize(*net);
    std::ostringstream os;
    UCIProtocol uci(os);
    uci.handleCommand("setoption name EvalFile value " + path);
    // Marks where the output of "eval" begins, so that anything printed while loading the network
    // is left out.
    const size_t before = os.str().size();
    uci.handleCommand("position startpos moves e2e4");
    uci.handleCommand("eval");
    const std::vector<std::string> lines = splitLines(os.str().substr(before));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Neural: 4.00 for the side to move (network: " + path + ")");
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(lines[lines.size() - 2].rfind("Total: ", 0), 0u);
    std::remove(path.c_str());
}
