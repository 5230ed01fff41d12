#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "chess/board/TextIO.hpp"
#include "chess/game/Book.hpp"
#include "chess/game/Resources.hpp"
#include "chess/util/SecureRandom.hpp"

using namespace chess;

namespace {

Position startPos() { return TextIO::readFEN(TextIO::startPosFEN); }

Position after(const std::vector<std::string>& moves) {
    Position pos = startPos();
    for (const std::string& s : moves) {
        const std::optional<Move> m = TextIO::stringToMove(pos, s);
        if (!m)
            throw std::logic_error("bad test move " + s);
        UndoInfo ui;
        pos.makeMove(*m, ui);
    }
    return pos;
}

Move move(const Position& pos, const std::string& text) {
    Position p(pos);
    return *TextIO::stringToMove(p, text);
}

// Loads text as a book and returns what the load printed, or the failure.
std::string loadOutput(const std::string& text, bool verbose, bool* threw = nullptr) {
    testing::internal::CaptureStdout();
    bool failed = false;
    try {
        Book b(text, verbose);
    } catch (const std::runtime_error&) {
        failed = true;
    }
    if (threw)
        *threw = failed;
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(Book, WeightGrowsWithSquareRootOfCount) {
    const std::pair<int, int> cases[] = {{1, 101}, {2, 142}, {3, 174}, {4, 201}, {9, 301}, {16, 401}};
    for (const auto& [count, weight] : cases)
        EXPECT_EQ(Book::getWeight(count), weight) << count;
}

TEST(Book, SharedPrefixesCountAndTranspositionsMerge) {
    const Book book(
        "# comment\n"
        "\n"
        "e4 e5 Nf3 Nc6 Bb5\n"
        "e4 e5 Nf3 Nf6\r\n"
        "d4 Nf6 c4 e6 \n"    // a trailing space is harmless
        "c4 e6 d4 Nf6 Nc3\n" // same position as the line above
        "e4 e5 Nf3 Nc6 Bc4", // no final line end
        false);
    auto counts = [&](const std::vector<std::string>& moves) {
        Position pos = after(moves);
        std::string ret;
        const auto* list = book.getEntries(pos);
        if (list)
            for (const Book::BookEntry& e : *list)
                ret += TextIO::moveToString(pos, e.move, false) + ":" + std::to_string(e.count) + " ";
        return ret;
    };
    EXPECT_EQ(counts({}), "e4:3 d4:1 c4:1 ");
    EXPECT_EQ(counts({"e4"}), "e5:3 ");
    EXPECT_EQ(counts({"e4", "e5"}), "Nf3:3 ");
    EXPECT_EQ(counts({"e4", "e5", "Nf3"}), "Nc6:2 Nf6:1 ");
    EXPECT_EQ(counts({"e4", "e5", "Nf3", "Nc6"}), "Bb5:1 Bc4:1 ");
    // 1.d4 Nf6 2.c4 e6 and 1.c4 e6 2.d4 Nf6 reach one position: one list.
    EXPECT_EQ(counts({"d4", "Nf6", "c4", "e6"}), "Nc3:1 ");
    EXPECT_EQ(counts({"c4", "e6", "d4"}), "Nf6:1 ");
    EXPECT_EQ(counts({"e4", "e5", "Nf3", "Nc6", "Bb5"}), "");
    // Entries are distinct (position, move) pairs.
    EXPECT_EQ(book.numBookMoves(), 3 + 1 + 1 + 2 + 2 + 1 + 1 + 1 + 1 + 1 + 1 + 1);
    EXPECT_EQ(book.getAllBookMoves(after({"e4", "e5", "Nf3"})), "Nc6(2) Nf6(1) ");
}

TEST(Book, MalformedLinesFailWithTheirLineNumber) {
    struct Case {
        const char* text;
        const char* output;
    };
    const Case cases[] = {
        {"e4 e5\n\ne4  e5\n", "Book parse error, line:3\n"}, // two spaces: an empty word
        {"# c\n e4\n", "Book parse error, line:2\n"},        // leading space
        {"e4 e5 Ke2 Ke7 Ke3 Ke8 Kd3 Kd8 Nf6\n", "Book parse error, line:1\n"},
        {"e4 e5\nd4 d4\n", "Book parse error, line:2\n"},
        {"e4 xyz\n", "Book parse error, line:1\n"},
    };
    for (const Case& c : cases) {
        bool threw = false;
        EXPECT_EQ(loadOutput(c.text, true, &threw), c.output) << c.text;
        EXPECT_TRUE(threw) << c.text;
    }
}

TEST(Book, EmptyBookHasNoMoves) {
    const std::string out = loadOutput("", true);
    EXPECT_EQ(out.rfind("Book moves:0 (parse time:", 0), 0u) << out;
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(loadOutput("# only comments\n\n   \n", false), "");

    const Book book("", false);
    EXPECT_EQ(book.numBookMoves(), 0);
    EXPECT_FALSE(book.getBookMove(startPos()));
    EXPECT_EQ(book.getAllBookMoves(startPos()), "");
}

TEST(Book, ChoiceFollowsWeights) {
    // Counts 1 (e4) and 4 (d4): e4 should come with probability 101/302.
    const Book book("e4\nd4\nd4\nd4\nd4\n", false);
    const Position pos = startPos();
    const Move e4 = move(pos, "e4"), d4 = move(pos, "d4");
    const int n = 20000;
    int nE4 = 0;
    for (int i = 0; i < n; i++) {
        const std::optional<Move> m = book.getBookMove(pos);
        ASSERT_TRUE(m);
        ASSERT_TRUE(*m == e4 || *m == d4);
        if (*m == e4)
            nE4++;
    }
    // The standard deviation of the share is about 0.0033; 0.03 is nine of
    // them, so a correct book never fails this.
    EXPECT_NEAR(static_cast<double>(nE4) / n, 101.0 / 302.0, 0.03);
}

TEST(Book, CollidingEntriesAreRejected) {
    Book book("", false);
    const Position pos = startPos();
    book.addToBook(pos, move(pos, "e4"));
    book.addToBook(pos, move(pos, "e4"));
    EXPECT_EQ(book.numBookMoves(), 1);
    EXPECT_EQ(book.getEntries(pos)->front().count, 2);
    ASSERT_TRUE(book.getBookMove(pos));
    EXPECT_EQ(*book.getBookMove(pos), move(pos, "e4"));

    // An entry that is not legal in the position means the list belongs to
    // another position with the same key: no move at all, not the legal one.
    book.addToBook(pos, Move(TextIO::getSquare("e2"), TextIO::getSquare("e5"), Piece::EMPTY));
    for (int i = 0; i < 50; i++)
        EXPECT_FALSE(book.getBookMove(pos));
    EXPECT_FALSE(book.getBookMove(after({"e4"})));
}

TEST(Book, ProgramBookIsSharedAndReadOnly) {
    std::vector<std::thread> threads;
    std::vector<int> sizes(4, -1);
    for (int i = 0; i < 4; i++)
        threads.emplace_back([&sizes, i] { sizes[i] = Book(false).numBookMoves(); });
    for (std::thread& t : threads)
        t.join();
    for (int s : sizes)
        EXPECT_EQ(s, sizes[0]);

    // Adding through one handle must not change what other handles see.
    Book a(false), b(false);
    const int before = a.numBookMoves();
    const Position pos = after({"h4", "h5"});
    b.addToBook(pos, move(pos, "a4"));
    EXPECT_EQ(b.numBookMoves(), before + 1);
    EXPECT_EQ(a.numBookMoves(), before);
    EXPECT_EQ(Book(false).numBookMoves(), before);
    EXPECT_FALSE(a.getEntries(pos));
}

TEST(Book, BuiltInBook) {
    const std::string_view text = resource_book();
    const Book book(false);
    const Position pos = startPos();
    if (text.empty()) {
        // The full build ships an empty book: it never supplies a move.
        EXPECT_EQ(book.numBookMoves(), 0);
        EXPECT_FALSE(book.getBookMove(pos));
        GTEST_SKIP() << "this build has an empty opening book";
    }

    // Every line of the text is in the book: replayed from the start, each of
    // its moves is an entry of the position before it, and the first moves
    // count one line each.
    auto inBook = [&](const Position& p, const Move& m) {
        const auto* entries = book.getEntries(p);
        return entries &&
               std::any_of(entries->begin(), entries->end(), [&](const Book::BookEntry& e) { return e.move == m; });
    };
    int lines = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string line(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        lines++;
        SCOPED_TRACE(line);
        const int plies = 1 + static_cast<int>(std::count(line.begin(), line.end(), ' '));
        EXPECT_GE(plies, 5);
        EXPECT_LE(plies, 30);
        Position p = pos;
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            const std::optional<Move> m = TextIO::stringToMove(p, word);
            ASSERT_TRUE(m) << word;
            EXPECT_TRUE(inBook(p, *m)) << word << " is not in the book";
            UndoInfo ui;
            p.makeMove(*m, ui);
        }
    }
    EXPECT_EQ(lines, 140); // as the README says
    int firstMoves = 0;
    for (const Book::BookEntry& e : *book.getEntries(pos))
        firstMoves += e.count;
    EXPECT_EQ(firstMoves, lines);
    // The order and counts the console prints with "Book moves:".
    EXPECT_EQ(book.getAllBookMoves(pos), "e4(91) Nf3(6) d4(20) c4(10) Nc3(3) g3(5) f4(4) b3(1) ");
    for (int i = 0; i < 20; i++) {
        const std::optional<Move> m = book.getBookMove(pos);
        ASSERT_TRUE(m);
        EXPECT_TRUE(inBook(pos, *m));
    }
    EXPECT_FALSE(book.getBookMove(after({"a4", "h5"})));
    EXPECT_EQ(book.getAllBookMoves(after({"a4", "h5"})), "");
}

TEST(SecureRandom, ChaCha20BlockFunction) {
    // The block function test vector of RFC 8439, section 2.3.2: key bytes
    // 00..1f, block counter 1, nonce 00:00:00:09:00:00:00:4a:00:00:00:00.
    uint32_t key[8];
    for (int i = 0; i < 8; i++)
        key[i] = static_cast<uint32_t>(4 * i) | static_cast<uint32_t>(4 * i + 1) << 8 |
                 static_cast<uint32_t>(4 * i + 2) << 16 | static_cast<uint32_t>(4 * i + 3) << 24;
    SecureRandom rnd(key, 0x4a000000ULL, 0x0900000000000001ULL);
    const uint32_t expected[16] = {0xe4e7f110, 0x15593bd1, 0x1fdd0f50, 0xc47120a3, 0xc7f4d1c7, 0x0368c033,
                                   0x9aaa2204, 0x4e6cd4c3, 0x466482d2, 0x09aa9f07, 0x05d7c214, 0xa2028bd9,
                                   0xd19c12b5, 0xb94e16de, 0xe883d0cb, 0x4e3c50a2};
    for (uint32_t e : expected)
        EXPECT_EQ(rnd(), e);

    // Reseeding changes the stream; two default generators differ.
    SecureRandom a(key, 0, 0), b(key, 0, 0);
    b.reseed(12345);
    EXPECT_NE(a(), b());
    SecureRandom c, d;
    EXPECT_FALSE(c() == d() && c() == d());
}
