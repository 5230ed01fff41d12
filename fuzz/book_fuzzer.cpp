// Fuzz target: opening book text. Book(text) must either refuse the text
// with its parse error or hold exactly what an independent replay of the
// lines finds: for every position reached, the moves played from it with
// their counts in order of first appearance, every one of them legal, and a
// random book move that is one of them.
#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "chess/game/Book.hpp"
#include "fuzz/FuzzCheck.hpp"

using namespace chess;

namespace {

// The replay reads the same word in the same position again and again (book
// lines share their openings); stringToMove dominates the run time, so its
// answers are kept for the current input.
struct MoveCache {
    std::map<std::pair<uint64_t, std::string>, std::optional<Move>> known;
    std::optional<Move> get(Position& pos, const std::string& word) {
        auto key = std::make_pair(pos.hashKey, word);
        auto it = known.find(key);
        if (it == known.end())
            it = known.emplace(std::move(key), TextIO::stringToMove(pos, word)).first;
        return it->second;
    }
};

struct Expected {
    std::map<uint64_t, std::vector<std::pair<Move, int>>> entries;
    std::map<uint64_t, Position> positions;
    int numMoves = 0;
};

// The lines as the book format defines them; false when a word is no move.
bool replay(const std::string& text, Expected& ex) {
    const Position start = TextIO::readFEN(TextIO::startPosFEN);
    MoveCache cache;
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = text.size();
        std::string line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        if (line.empty())
            continue;
        Position pos(start);
        size_t w = 0;
        for (;;) {
            const size_t sp = line.find(' ', w);
            const std::string word = line.substr(w, sp == std::string::npos ? std::string::npos : sp - w);
            const std::optional<Move> m = cache.get(pos, word);
            if (!m)
                return false;
            auto& list = ex.entries[pos.hashKey];
            ex.positions.emplace(pos.hashKey, pos);
            bool found = false;
            for (auto& [mv, count] : list)
                if (mv == *m) {
                    count++;
                    found = true;
                }
            if (!found) {
                list.emplace_back(*m, 1);
                ex.numMoves++;
            }
            UndoInfo ui;
            pos.makeMove(*m, ui);
            if (sp == std::string::npos)
                break;
            w = sp + 1;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 256)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string ctx = "book text \"" + text + "\"";
    Expected ex;
    const bool valid = replay(text, ex);
    std::optional<Book> book;
    try {
        book.emplace(text, false);
    } catch (const std::runtime_error& e) {
        FUZZ_CHECK(!valid, ctx + ": refused (" + e.what() + ") a valid book");
        FUZZ_CHECK(std::string(e.what()).rfind("Book parse error, line:", 0) == 0, ctx);
        return 0;
    }
    FUZZ_CHECK(valid, ctx + ": accepted an invalid book");
    FUZZ_CHECK(book->numBookMoves() == ex.numMoves, ctx);
    for (const auto& [hash, list] : ex.entries) {
        const Position& pos = ex.positions.at(hash);
        const std::vector<Book::BookEntry>* got = book->getEntries(pos);
        FUZZ_CHECK(got && got->size() == list.size(), ctx);
        for (size_t i = 0; i < list.size(); i++)
            FUZZ_CHECK((*got)[i].move == list[i].first && (*got)[i].count == list[i].second, ctx);
        const std::optional<Move> bm = book->getBookMove(pos);
        FUZZ_CHECK(bm.has_value(), ctx);
        bool inList = false;
        for (const auto& e : list)
            inList = inList || e.first == *bm;
        FUZZ_CHECK(inList, ctx);
        FUZZ_CHECK(!book->getAllBookMoves(pos).empty(), ctx);
    }
    return 0;
}
