#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "chess/board/TextIO.hpp"
#include "chess/game/PolyglotBook.hpp"
#include "chess/game/PolyglotKey.hpp"

using namespace chess;

namespace {

// Keys published with the book format, for positions that exercise every
// part of the key: castling rights lost one by one, en passant files that
// count (a pawn beside the pushed one) and that do not.
struct KeyCase {
    const char* fen;
    uint64_t key;
};
const KeyCase keyCases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0x463b96181691fc9cULL},
    {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 0x823c9b50fd114196ULL},
    {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", 0x0756b94461c50fb0ULL},
    {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2", 0x662fafb965db29d4ULL},
    {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 0x22a48b5a8e47ff78ULL},
    {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR b kq - 0 3", 0x652a607ca3f242c1ULL},
    {"rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - - 0 4", 0x00fdd303c946bdd9ULL},
    {"rnbqkbnr/p1pppppp/8/8/PpP4P/8/1P1PPPP1/RNBQKBNR b KQkq c3 0 3", 0x3c8123ea7b067637ULL},
    {"rnbqkbnr/p1pppppp/8/8/P6P/R1p5/1P1PPPP1/1NBQKBNR b Kkq - 0 4", 0x5c3f9b829b279560ULL},
};

// One 16-byte entry, highest byte first.
std::string entry(uint64_t key, unsigned move, unsigned weight, uint32_t learn = 0) {
    std::string s;
    for (int i = 7; i >= 0; i--)
        s += static_cast<char>(key >> (8 * i) & 0xFF);
    s += static_cast<char>(move >> 8 & 0xFF);
    s += static_cast<char>(move & 0xFF);
    s += static_cast<char>(weight >> 8 & 0xFF);
    s += static_cast<char>(weight & 0xFF);
    for (int i = 3; i >= 0; i--)
        s += static_cast<char>(learn >> (8 * i) & 0xFF);
    return s;
}

// The format's move code of origin and destination (file, rank from 0).
unsigned code(const char* uci, unsigned promo = 0) {
    const unsigned ff = uci[0] - 'a', fr = uci[1] - '1', tf = uci[2] - 'a', tr = uci[3] - '1';
    return promo << 12 | fr << 9 | ff << 6 | tr << 3 | tf;
}

Position fen(const char* f) { return TextIO::readFEN(f); }

std::vector<std::string> uciMoves(const std::vector<PolyglotBook::Entry>& list) {
    std::vector<std::string> v;
    for (const auto& e : list)
        v.push_back(TextIO::moveToUCIString(e.move) + "/" + std::to_string(e.weight));
    return v;
}

} // namespace

TEST(PolyglotKey, PublishedKeys) {
    for (const KeyCase& c : keyCases)
        EXPECT_EQ(PolyglotKey::compute(fen(c.fen)), c.key) << c.fen;
}

TEST(PolyglotBook, EntriesOfAPositionInFileOrderWithWeights) {
    const Position start = fen(TextIO::startPosFEN.c_str());
    const uint64_t k = PolyglotKey::compute(start);
    // Surrounded by other keys, so the search must find the right run.
    const std::string bytes = entry(k - 1, code("a2a3"), 5) + entry(k, code("e2e4"), 300) +
                              entry(k, code("d2d4"), 200) + entry(k, code("g1f3"), 0) + entry(k + 1, code("h2h3"), 7);
    const PolyglotBook book = PolyglotBook::fromBytes(bytes);
    EXPECT_EQ(book.size(), 5u);
    EXPECT_EQ(uciMoves(book.entries(start)), (std::vector<std::string>{"e2e4/300", "d2d4/200", "g1f3/0"}));
    EXPECT_EQ(book.getAllBookMoves(start), "e4(300) d4(200) Nf3(0) ");
    EXPECT_TRUE(book.entries(fen("8/8/8/8/8/8/8/K6k w - - 0 1")).empty());
}

TEST(PolyglotBook, ChoiceFollowsTheWeightsAndNeverPicksWeightZero) {
    const Position start = fen(TextIO::startPosFEN.c_str());
    const uint64_t k = PolyglotKey::compute(start);
    const PolyglotBook book =
        PolyglotBook::fromBytes(entry(k, code("e2e4"), 300) + entry(k, code("d2d4"), 100) + entry(k, code("g1f3"), 0));
    std::map<std::string, int> seen;
    const int n = 4000;
    for (int i = 0; i < n; i++)
        seen[TextIO::moveToUCIString(*book.getBookMove(start))]++;
    EXPECT_EQ(seen.count("g1f3"), 0u);
    // 3:1 expected; 4000 draws put e4 within a few percent of 3000.
    EXPECT_NEAR(seen["e2e4"], 3000, 150);
    EXPECT_NEAR(seen["d2d4"], 1000, 150);

    const PolyglotBook zero = PolyglotBook::fromBytes(entry(k, code("e2e4"), 0));
    EXPECT_FALSE(zero.getBookMove(start).has_value());
}

TEST(PolyglotBook, CastlingPromotionAndIllegalMoves) {
    struct Case {
        const char* fen;
        unsigned move;
        const char* expected; // UCI text, or "" when the entry is left out
    };
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", code("e1h1"), "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", code("e1a1"), "e1c1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", code("e8h8"), "e8g8"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", code("e8a8"), "e8c8"},
        // No castling right: the king cannot move onto its own rook.
        {"r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1", code("e1h1"), ""},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", code("b7b8", 4), "b7b8q"},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", code("b7b8", 1), "b7b8n"},
        {"4k3/8/8/8/8/8/1p6/4K3 b - - 0 1", code("b2b1", 3), "b2b1r"},
        {"4k3/8/8/8/8/8/1p6/4K3 b - - 0 1", code("b2b1", 2), "b2b1b"},
        // A pawn reaching the last rank needs a promotion piece.
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", code("b7b8"), ""},
        // Not legal: a key collision or a damaged file.
        {TextIO::startPosFEN.c_str(), code("e2e5"), ""},
        {TextIO::startPosFEN.c_str(), 0, ""}, // a1a1 means no move
    };
    for (const Case& c : cases) {
        const Position pos = fen(c.fen);
        const PolyglotBook book = PolyglotBook::fromBytes(entry(PolyglotKey::compute(pos), c.move, 10));
        ASSERT_FALSE(pos.chess960);
        const std::vector<PolyglotBook::Entry> list = book.entries(pos);
        if (*c.expected == 0) {
            EXPECT_TRUE(list.empty()) << c.fen;
        } else {
            ASSERT_EQ(list.size(), 1u) << c.fen;
            EXPECT_EQ(TextIO::moveToUCIString(list[0].move), c.expected) << c.fen;
        }
    }
}

// Chess960 castling is the king taking its own rook in the engine as in
// the file.
TEST(PolyglotBook, Chess960CastlingAsStored) {
    struct Case {
        const char* fen;
        const char* move;
    };
    // The second has the standard squares: the king's two-square step
    // would be no move in a chess960 game.
    const Case cases[] = {{"rk4r1/pppppppp/8/8/8/8/PPPPPPPP/RK4R1 w KQkq - 0 1", "b1g1"},
                          {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", "e1h1"},
                          {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1", "e8a8"}};
    for (const Case& c : cases) {
        const Position pos = TextIO::readFEN(c.fen, true);
        ASSERT_TRUE(pos.chess960);
        const PolyglotBook book = PolyglotBook::fromBytes(entry(PolyglotKey::compute(pos), code(c.move), 10));
        const std::vector<PolyglotBook::Entry> list = book.entries(pos);
        ASSERT_EQ(list.size(), 1u) << c.fen;
        EXPECT_EQ(TextIO::moveToUCIString(list[0].move), c.move);
        EXPECT_TRUE(pos.isCastle960(list[0].move)) << c.fen;
    }
}

TEST(PolyglotBook, BadFilesAreRefusedWithAReason) {
    const std::string good = entry(1, code("e2e4"), 1) + entry(2, code("d2d4"), 1);
    struct Case {
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"", "empty"},
        {good.substr(0, 31), "truncated"},
        {good + "x", "truncated"},
        {entry(2, code("e2e4"), 1) + entry(1, code("d2d4"), 1), "not sorted"},
    };
    for (const Case& c : cases) {
        try {
            PolyglotBook::fromBytes(c.bytes);
            ADD_FAILURE() << "accepted: " << c.reason;
        } catch (const PolyglotBook::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(PolyglotBook::fromBytes(good).size(), 2u);
}

TEST(PolyglotBook, FilesThatCannotBeRead) {
    EXPECT_THROW(PolyglotBook::fromFile("/nonexistent/dir/book.bin"), PolyglotBook::Error);
    // Neither a directory nor a device is read: /dev/zero would never end.
    for (const char* path : {"/", "/dev/null", "/dev/zero"}) {
        try {
            PolyglotBook::fromFile(path);
            ADD_FAILURE() << path;
        } catch (const PolyglotBook::Error& e) {
            EXPECT_EQ(std::string(e.what()), std::string(path) + " is not a regular file");
        }
    }
    // Nor a named pipe, whose opening would wait for a writer.
    char fifoDir[] = "/tmp/polyglot-fifo-XXXXXX";
    ASSERT_NE(mkdtemp(fifoDir), nullptr);
    const std::string fifo = std::string(fifoDir) + "/book.bin";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW(PolyglotBook::fromFile(fifo), PolyglotBook::Error);
    std::remove(fifo.c_str());
    rmdir(fifoDir);
    char name[] = "/tmp/polyglot-test-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream out(name, std::ios::binary);
        out << entry(PolyglotKey::compute(fen(TextIO::startPosFEN.c_str())), code("c2c4"), 9);
    }
    const PolyglotBook book = PolyglotBook::fromFile(name);
    EXPECT_EQ(uciMoves(book.entries(fen(TextIO::startPosFEN.c_str()))), (std::vector<std::string>{"c2c4/9"}));
    std::remove(name);
}

// The book that polyglot make-book built from 60 of Quorvex's own games
// (tools/polyglot-testbook.sh), and polyglot dump-book's listing of it for
// each colour. A dump line plays from the initial position; each move of the
// dumped colour carries "{P%}", its share of the position's book weight,
// and every book move of a position appears after the same line prefix. So
// the moves listed after a prefix are what polyglot finds in the book for
// that position, and the reader must find exactly those, with the same
// shares.
namespace {

const std::string dataDir = std::string(QUORVEX_TEST_DATA) + "/polyglot/";

struct Listed {
    Position pos;
    std::map<std::string, std::string> shares; // move text -> "43%"
};

// Position of every line prefix after which the dump lists book moves.
// Returns false (with a failure) when a dump move cannot be played.
bool readDump(const std::string& path, std::map<uint64_t, Listed>& out) {
    std::ifstream in(path);
    EXPECT_TRUE(in.is_open()) << path;
    std::string line;
    bool ok = true;
    while (std::getline(in, line)) {
        const size_t colon = line.find(": ");
        if (colon == std::string::npos || line.find("Dump of") == 0)
            continue;
        Position pos = TextIO::readFEN(TextIO::startPosFEN);
        for (const std::string& word : TextIO::splitWords(line.substr(colon + 2))) {
            if (word[0] == '{')
                break; // "{trans: ...}", "{cycle: ...}": the rest is another line's
            if (word.back() == '.')
                continue; // move number
            std::string san = word, share;
            const size_t brace = word.find('{');
            if (brace != std::string::npos) {
                san = word.substr(0, brace);
                share = word.substr(brace + 1, word.size() - brace - 2);
            }
            const std::optional<Move> m = TextIO::stringToMove(pos, san);
            if (!m) {
                ADD_FAILURE() << path << ": cannot play " << san << " in " << TextIO::toFEN(pos);
                ok = false;
                break;
            }
            if (!share.empty()) {
                Listed& l = out.emplace(pos.hashKey, Listed{pos, {}}).first->second;
                l.shares[TextIO::moveToUCIString(*m)] = share;
            }
            UndoInfo ui;
            pos.makeMove(*m, ui);
        }
    }
    return ok;
}

// Compares the reader's moves with the dumps; returns the positions checked.
int crossCheck(const PolyglotBook& book, const std::string& white, const std::string& black) {
    std::map<uint64_t, Listed> listed;
    readDump(white, listed);
    readDump(black, listed);
    for (const auto& [hash, l] : listed) {
        const std::vector<PolyglotBook::Entry> got = book.entries(l.pos);
        long long sum = 0;
        for (const auto& e : got)
            sum += e.weight;
        std::map<std::string, std::string> shares;
        for (const auto& e : got) {
            char buf[16];
            std::snprintf(buf, sizeof(buf), "%.0f%%", sum > 0 ? 100.0 * e.weight / sum : 0.0);
            shares[TextIO::moveToUCIString(e.move)] = buf;
        }
        EXPECT_EQ(shares, l.shares) << TextIO::toFEN(l.pos);
    }
    return static_cast<int>(listed.size());
}

} // namespace

TEST(PolyglotBook, MovesEqualPolyglotsOwnListing) {
    const PolyglotBook book = PolyglotBook::fromFile(dataDir + "quorvex-games.bin");
    const int positions = crossCheck(book, dataDir + "dump-white.txt", dataDir + "dump-black.txt");
    // Both colours' lines, branching at every book move: a few hundred
    // positions with en passant keys, castling in both directions and
    // lost castling rights among them.
    EXPECT_GT(positions, 200);
    std::printf("positions checked against polyglot's listing: %d\n", positions);
}

// The stored listing is what the installed polyglot says today (skipped
// when polyglot is not installed).
TEST(PolyglotBook, StoredListingIsPolyglotsOwn) {
    const char* candidates[] = {"/usr/games/polyglot", "/usr/bin/polyglot"};
    std::string polyglot;
    for (const char* c : candidates)
        if (access(c, X_OK) == 0)
            polyglot = c;
    if (polyglot.empty())
        GTEST_SKIP() << "polyglot is not installed";
    char dir[] = "/tmp/polyglot-dump-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string d(dir);
    for (const char* colour : {"white", "black"}) {
        const std::string cmd = "cd '" + d + "' && '" + polyglot + "' dump-book -bin '" + dataDir +
                                "quorvex-games.bin' -color " + colour + " -out dump.txt > /dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::ifstream a(d + "/dump.txt"), b(dataDir + "dump-" + colour + ".txt");
        const std::string live((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
        const std::string stored((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
        // The first line names the file by the path it was given.
        EXPECT_EQ(live.substr(live.find('\n')), stored.substr(stored.find('\n'))) << colour;
    }
    std::system(("rm -rf '" + d + "'").c_str());
}
