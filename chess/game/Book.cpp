/*
 * Parses opening lines into a map from position hash to counted moves, then answers lookups and
 * weighted draws from it. initBook replays each line and files its moves through add; getBookMove
 * and getAllBookMoves both read the result through getEntries. Handles share one Data until
 * addToBook gives its own handle a private copy.
 */
#include "chess/game/Book.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <random>
#include <stdexcept>

#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/game/Resources.hpp"
#include "chess/util/SecureRandom.hpp"

namespace chess {

namespace {

// rndGen() hands out a bare reference, so the callers hold this lock for as long as they use the
// generator.
std::mutex rndMutex;

// Created on first use; reseeded with the time at every load so that choices
// differ between runs even if the entropy source were weak.
SecureRandom& rndGen() {
    static SecureRandom gen;
    return gen;
}

int64_t currentTimeMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

Book::Book(bool verbose) : data(processBook(verbose)), sharedData(true) {}

Book::Book(std::string_view text, bool verbose) : data(initBook(text, verbose)), sharedData(false) {}

std::shared_ptr<Book::Data> Book::processBook(bool verbose) {
    // A function-local static: initialised exactly once, by the first caller,
    // even when several threads construct books at the same time. A failed
    // load throws and leaves it uninitialised.
    static const std::shared_ptr<Data> book = initBook(resource_book(), verbose);
    return book;
}

std::shared_ptr<Book::Data> Book::initBook(std::string_view text, bool verbose) {
    const auto t0 = std::chrono::steady_clock::now();
    {
        // The inner block releases the lock before parsing, so draws in other threads don't wait
        // for a whole load.
        std::lock_guard<std::mutex> lock(rndMutex);
        rndGen().reseed(static_cast<uint64_t>(currentTimeMillis()));
    }
    auto d = std::make_shared<Data>();
    const Position startPos = TextIO::readFEN(TextIO::startPosFEN);

    int lineNo = 0;
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = text.size();
        std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        lineNo++;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == '#')
            continue;

        // Words are separated by single spaces; a doubled or leading space
        // gives an empty word, which is no move. Trailing spaces are ignored.
        while (!line.empty() && line.back() == ' ')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        Position pos(startPos);
        size_t wordStart = 0;
        // The last word sets wordStart to size + 1, which ends the loop: "e4 e5" has size 5 and
        // starts words at 0 and 3, then stops at 6.
        while (wordStart <= line.size()) {
            size_t wordEnd = line.find(' ', wordStart);
            if (wordEnd == std::string_view::npos)
                wordEnd = line.size();
            const std::string word(line.substr(wordStart, wordEnd - wordStart));
            wordStart = wordEnd + 1;
            const std::optional<Move> m = TextIO::stringToMove(pos, word);
            if (!m) {
                std::printf("Book parse error, line:%d\n", lineNo);
                std::fflush(stdout);
                throw std::runtime_error("Book parse error, line:" + std::to_string(lineNo));
            }
            // Must come before makeMove, since a move is filed under the position it is played
            // from: in "e4 e5", e4 goes under the initial position and e5 under the one after e4.
            add(*d, pos, *m);
            UndoInfo ui;
            pos.makeMove(*m, ui);
        }
    }
    if (verbose) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        std::printf("Book moves:%d (parse time:%.3f)\n", d->numBookMoves, ms / 1000.0);
        std::fflush(stdout);
    }
    return d;
}

void Book::add(Data& d, const Position& pos, const Move& move) {
    std::vector<BookEntry>& list = d.bookMap[pos.hashKey];
    for (BookEntry& e : list) {
        if (e.move == move) {
            e.count++;
            return;
        }
    }
    list.push_back({Move(move.from, move.to, move.promoteTo), 1});
    d.numBookMoves++;
}

void Book::addToBook(const Position& pos, const Move& move) {
    // Copies the whole map, but only on the first addition through this handle. Pointers got
    // earlier from getEntries still refer to the shared book, which the static in processBook
    // keeps alive, and don't show the new move.
    if (sharedData) {
        data = std::make_shared<Data>(*data);
        sharedData = false;
    }
    add(*data, pos, move);
}

int Book::numBookMoves() const { return data->numBookMoves; }

const std::vector<Book::BookEntry>* Book::getEntries(const Position& pos) const {
    const auto it = data->bookMap.find(pos.hashKey);
    return it == data->bookMap.end() ? nullptr : &it->second;
}

long long Book::randomBelow(long long n) {
    std::lock_guard<std::mutex> lock(rndMutex);
    // Both bounds are inclusive, hence n - 1; n = 0 would make the range invalid.
    return std::uniform_int_distribution<long long>(0, n - 1)(rndGen());
}

// The square root flattens popularity: count 1 weighs 101, 4 weighs 201 and 100 weighs 1001.
int Book::getWeight(int count) { return static_cast<int>(std::sqrt(static_cast<double>(count)) * 100 + 1); }

std::optional<Move> Book::getBookMove(const Position& pos) const {
    const std::vector<BookEntry>* list = getEntries(pos);
    if (!list)
        return std::nullopt;
    Position p(pos);
    const MoveList legal = MoveGen::legalMoves(p);
    int sum = 0;
    for (const BookEntry& e : *list) {
        // One illegal move discards the whole list, because entries are found by hash alone and
        // would then stem from a different position.
        if (!legal.contains(e.move))
            return std::nullopt;
        sum += getWeight(e.count);
    }
    if (sum <= 0)
        return std::nullopt;
    // r lies in 0 to sum - 1. With counts 4 and 1 the weights are 201 and 101, so r up to 200
    // picks the first move and 201 to 301 the second.
    const int r = static_cast<int>(randomBelow(sum));
    int acc = 0;
    for (const BookEntry& e : *list) {
        acc += getWeight(e.count);
        if (r < acc)
            return e.move;
    }
    // Not reached while both loops add the same weights, as acc then ends at sum, which is above
    // r.
    throw std::logic_error("Book: weighted choice fell off the list");
}

// Lists moves in stored order without getBookMove's legality test; the last one is followed by a
// space too.
std::string Book::getAllBookMoves(const Position& pos) const {
    std::string ret;
    const std::vector<BookEntry>* list = getEntries(pos);
    if (!list)
        return ret;
    Position p(pos);
    for (const BookEntry& e : *list) {
        ret += TextIO::moveToString(p, e.move, false);
        ret += '(';
        ret += std::to_string(e.count);
        ret += ") ";
    }
    return ret;
}

} // namespace chess
