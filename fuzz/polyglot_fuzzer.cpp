// Fuzz target: Polyglot book files. The first byte picks how the rest is
// used.
//  - Even: the bytes are the file. PolyglotBook::fromBytes must refuse it
//    exactly when it is empty, not a whole number of 16-byte entries, or
//    its keys go down somewhere, and otherwise hold every entry.
//  - Odd: every 16-byte chunk becomes an entry of one of a few positions
//    (its first byte picks which), sorted by key as a real book is, its move
//    and weight as given. For each position the reader must then give
//    exactly the chunks' moves that an independent decoding finds legal
//    there, in file order with their weights, and a random choice among
//    those of weight above 0.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.hpp"
#include "chess/game/PolyglotBook.hpp"
#include "chess/game/PolyglotKey.hpp"

using namespace chess;

namespace {

const char* const fens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
    "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
    "r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1",
    "4k3/1P6/8/8/8/8/1p6/4K3 w - - 0 1",
    "4k3/1P6/8/8/8/8/1p6/4K3 b - - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
};
constexpr size_t nFens = sizeof(fens) / sizeof(fens[0]);

uint64_t be(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; i++)
        v = v << 8 | p[i];
    return v;
}

void put(std::string& s, uint64_t v, int n) {
    for (int i = n - 1; i >= 0; i--)
        s += static_cast<char>(v >> (8 * i) & 0xFF);
}

// The move a 16-bit code stands for, in coordinate text, as the format
// defines it (king onto its own rook on the home squares: castling).
std::string expectedText(const Position& pos, unsigned code) {
    const int to = code & 63, from = code >> 6 & 63, promo = code >> 12 & 7;
    std::string t = TextIO::squareToString(from);
    const int king = pos.whiteMove ? Piece::WKING : Piece::BKING;
    const int rook = pos.whiteMove ? Piece::WROOK : Piece::BROOK;
    const int home = pos.whiteMove ? 4 : 60;
    if (from == home && pos.getPiece(from) == king && pos.getPiece(to) == rook && (to == home + 3 || to == home - 4))
        return t + TextIO::squareToString(to == home + 3 ? home + 2 : home - 2);
    t += TextIO::squareToString(to);
    if (promo >= 1 && promo <= 4)
        t += "nbrq"[promo - 1];
    return t;
}

void rawFile(const uint8_t* data, size_t size, const std::string& ctx) {
    bool valid = size > 0 && size % 16 == 0;
    for (size_t i = 16; valid && i < size; i += 16)
        valid = be(data + i - 16, 8) <= be(data + i, 8);
    try {
        const PolyglotBook book = PolyglotBook::fromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
        FUZZ_CHECK(valid, ctx + ": accepted a bad file");
        FUZZ_CHECK(book.size() == size / 16, ctx);
        Position start = TextIO::readFEN(fens[0]);
        const MoveList legal = MoveGen::legalMoves(start);
        for (const PolyglotBook::Entry& e : book.entries(start))
            FUZZ_CHECK(legal.contains(e.move), ctx);
    } catch (const PolyglotBook::Error& e) {
        FUZZ_CHECK(!valid, ctx + ": refused a good file: " + e.what());
    }
}

void builtFile(const uint8_t* data, size_t size, const std::string& ctx) {
    struct Chunk {
        uint64_t key;
        size_t fen;
        unsigned move, weight;
    };
    std::vector<Position> positions;
    for (const char* f : fens)
        positions.push_back(TextIO::readFEN(f));
    std::vector<Chunk> chunks;
    for (size_t i = 0; i + 16 <= size; i += 16) {
        const size_t f = data[i] % nFens;
        chunks.push_back({PolyglotKey::compute(positions[f]), f, static_cast<unsigned>(be(data + i + 8, 2)),
                          static_cast<unsigned>(be(data + i + 10, 2))});
    }
    if (chunks.empty())
        return;
    std::stable_sort(chunks.begin(), chunks.end(), [](const Chunk& a, const Chunk& b) { return a.key < b.key; });
    std::string bytes;
    for (const Chunk& c : chunks) {
        put(bytes, c.key, 8);
        put(bytes, c.move, 2);
        put(bytes, c.weight, 2);
        put(bytes, 0, 4);
    }
    const PolyglotBook book = PolyglotBook::fromBytes(bytes);
    for (size_t f = 0; f < nFens; f++) {
        Position pos = positions[f];
        const MoveList legal = MoveGen::legalMoves(pos);
        std::vector<std::string> expected;
        long long sum = 0;
        for (const Chunk& c : chunks) {
            if (c.fen != f || c.move == 0)
                continue;
            const std::string t = expectedText(pos, c.move);
            bool isLegal = false;
            for (int i = 0; i < legal.size; i++)
                isLegal = isLegal || TextIO::moveToUCIString(legal[i]) == t;
            if (isLegal) {
                expected.push_back(t + "/" + std::to_string(c.weight));
                sum += c.weight;
            }
        }
        std::vector<std::string> got;
        for (const PolyglotBook::Entry& e : book.entries(pos))
            got.push_back(TextIO::moveToUCIString(e.move) + "/" + std::to_string(e.weight));
        FUZZ_CHECK(got == expected, ctx + " in " + fens[f]);
        const std::optional<Move> m = book.getBookMove(pos);
        FUZZ_CHECK(m.has_value() == (sum > 0), ctx + " in " + fens[f]);
        if (m) {
            bool listed = false;
            for (const PolyglotBook::Entry& e : book.entries(pos))
                listed = listed || (e.move == *m && e.weight > 0);
            FUZZ_CHECK(listed, ctx + " in " + fens[f]);
        }
        FUZZ_CHECK(book.getAllBookMoves(pos).empty() == expected.empty(), ctx + " in " + fens[f]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 16 * 64 + 1)
        return 0;
    const std::string ctx = "polyglot input of " + std::to_string(size) + " bytes";
    if (data[0] % 2 == 0)
        rawFile(data + 1, size - 1, ctx);
    else
        builtFile(data + 1, size - 1, ctx);
    return 0;
}
