// Book: opening moves from the built-in book text.
//
// The text has one line of moves per entry, each line played from the initial
// position ("#" lines are comments, empty lines are skipped). Loading replays
// every line and records, for each position reached, the moves played from it
// and how many lines play each, in order of first appearance. Positions are
// keyed by their Zobrist hashKey, so move orders that transpose share one
// entry list. A move is drawn at random with weight sqrt(count) * 100 + 1.
//
// The book of the program is built once per process from resource_book(), by
// the first Book constructed (thread-safe), and is only read after that; every
// Book made with Book(verbose) is a handle onto it. Book(text, verbose) builds
// a separate book from a given text (tools and tests). Draws come from one
// process-wide SecureRandom guarded by a lock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "chess/board/Move.hpp"
#include "chess/board/Position.hpp"

namespace chess {

class Book {
public:
    struct BookEntry {
        Move move;
        int count; // number of book lines playing move from the position
    };

    // The program's book, loaded on first use. When verbose, the first load
    // prints "Book moves:N (parse time:S)". Throws std::runtime_error (after
    // printing "Book parse error, line:N") when the built-in text is broken.
    explicit Book(bool verbose);
    // A book of its own, read from text; the same format and failures.
    Book(std::string_view text, bool verbose);

    // A random legal book move for pos, or nothing (position not in the book,
    // or its stored moves are not all legal there: a hash collision).
    std::optional<Move> getBookMove(const Position& pos) const;
    // "Nf3(2) e4(1) " style text of all book moves of pos; empty when none.
    std::string getAllBookMoves(const Position& pos) const;
    static int getWeight(int count);
    // A uniform draw from 0 to n - 1 (n > 0) from the random source every
    // book chooses with; safe from any thread.
    static long long randomBelow(long long n);

    // Records one occurrence of move in pos. The program's book is shared and
    // read-only, so a handle onto it first takes a private copy.
    void addToBook(const Position& pos, const Move& move);

    // Number of distinct (position, move) entries.
    int numBookMoves() const;
    // The entries of pos, or nullptr when it is not in the book.
    const std::vector<BookEntry>* getEntries(const Position& pos) const;

private:
    struct Data {
        std::unordered_map<uint64_t, std::vector<BookEntry>> bookMap;
        int numBookMoves = 0;
    };
    std::shared_ptr<Data> data;
    bool sharedData; // data is the process-wide book

    static std::shared_ptr<Data> processBook(bool verbose);
    static std::shared_ptr<Data> initBook(std::string_view text, bool verbose);
    static void add(Data& d, const Position& pos, const Move& move);
};

} // namespace chess
