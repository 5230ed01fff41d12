#include "chess/game/PolyglotBook.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/game/Book.hpp"
#include "chess/game/PolyglotKey.hpp"
#include "chess/util/RegularFile.hpp"

namespace chess {

namespace {

// Shifting byte by byte gives the same number on any host byte order: the bytes 1, 2 become 1 << 8
// | 2 = 258. The caller must provide that many readable bytes, and more than 8 would push the
// first ones out of the result.
uint64_t readBigEndian(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; i++)
        v = v << 8 | p[i];
    return v;
}

} // namespace

PolyglotBook PolyglotBook::fromFile(const std::string& path) {
    // Only a regular file of a sensible size is read: a device such as
    // /dev/zero would never end, and a named pipe would wait for a writer
    // that may never come. RegularFile checks the file it opened, not the
    // path before opening it.
    std::string why;
    RegularFile file = RegularFile::open(path, O_RDONLY, why);
    if (!file.isOpen()) {
        if (why == "not a regular file")
            throw Error(path + " is not a regular file");
        throw Error("cannot open " + path + ": " + why);
    }
    const int64_t size = file.size();
    if (size < 0)
        throw Error("cannot read " + path + ": " + std::strerror(errno));
    if (static_cast<uint64_t>(size) > MAX_FILE_BYTES)
        throw Error(path + " is larger than " + std::to_string(MAX_FILE_BYTES >> 20) + " MB");
    std::string bytes;
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(file.descriptor(), buf, sizeof(buf));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw Error("cannot read " + path + ": " + std::strerror(errno));
        if (n == 0)
            break;
        bytes.append(buf, static_cast<size_t>(n));
        if (bytes.size() > MAX_FILE_BYTES) // the file grew while being read
            throw Error(path + " is larger than " + std::to_string(MAX_FILE_BYTES >> 20) + " MB");
    }
    return fromBytes(bytes);
}

PolyglotBook PolyglotBook::fromBytes(std::string_view bytes) {
    if (bytes.empty())
        throw Error("the file is empty");
    if (bytes.size() % ENTRY_BYTES != 0)
        throw Error("the file is truncated or not a Polyglot book: " + std::to_string(bytes.size()) +
                    " bytes is not a whole number of 16-byte entries");
    if (bytes.size() > MAX_FILE_BYTES)
        throw Error("the file is larger than " + std::to_string(MAX_FILE_BYTES >> 20) + " MB");
    PolyglotBook book;
    const size_t n = bytes.size() / ENTRY_BYTES;
    book.table.reserve(n);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t i = 0; i < n; i++, p += ENTRY_BYTES) {
        // The last 4 bytes of an entry are stepped over undecoded. Equal neighbouring keys pass
        // the order test below, since one position may have several moves.
        const RawEntry e{readBigEndian(p, 8), static_cast<uint16_t>(readBigEndian(p + 8, 2)),
                         static_cast<uint16_t>(readBigEndian(p + 10, 2))};
        // Lookups depend on the order; a file out of order is not a book.
        if (i > 0 && e.key < book.table.back().key)
            throw Error("the entries are not sorted by key (entry " + std::to_string(i + 1) + "): not a Polyglot book");
        book.table.push_back(e);
    }
    return book;
}

// Example: code 796 is 12 << 6 | 28, so from is 12 (e2), to is 28 (e4) and there is no promotion.
Move PolyglotBook::decodeMove(const Position& pos, unsigned code) {
    const int to = static_cast<int>(code & 63);
    const int from = static_cast<int>(code >> 6 & 63);
    const unsigned promo = code >> 12 & 7;
    const bool white = pos.whiteMove;
    int promoteTo = Piece::EMPTY;
    switch (promo) {
    case 1: promoteTo = white ? Piece::WKNIGHT : Piece::BKNIGHT; break;
    case 2: promoteTo = white ? Piece::WBISHOP : Piece::BBISHOP; break;
    case 3: promoteTo = white ? Piece::WROOK : Piece::BROOK; break;
    case 4: promoteTo = white ? Piece::WQUEEN : Piece::BQUEEN; break;
    default: break; // 0, or a code the format does not use: no promotion
    }
    // Castling is stored as the king moving onto its own rook; a chess960
    // position writes its castling moves that way too.
    if (pos.chess960)
        return Move(from, to, promoteTo);
    const int king = white ? Piece::WKING : Piece::BKING;
    const int rook = white ? Piece::WROOK : Piece::BROOK;
    const int homeKing = white ? 4 : 60;
    // The pieces are checked because e1h1 may also be an ordinary move of a rook or queen. For
    // White, to = 7 becomes e1g1 and to = 0 becomes e1c1; anything else falls through unchanged.
    if (from == homeKing && pos.getPiece(from) == king && pos.getPiece(to) == rook) {
        if (to == homeKing + 3)
            return Move(from, from + 2, Piece::EMPTY);
        if (to == homeKing - 4)
            return Move(from, from - 2, Piece::EMPTY);
    }
    return Move(from, to, promoteTo);
}

std::vector<PolyglotBook::Entry> PolyglotBook::entries(const Position& pos) const {
    std::vector<Entry> ret;
    const uint64_t key = PolyglotKey::compute(pos);
    // Lands on the first entry of the key's run, so the loop below meets the moves in file order.
    auto it =
        std::lower_bound(table.begin(), table.end(), key, [](const RawEntry& e, uint64_t k) { return e.key < k; });
    if (it == table.end() || it->key != key)
        return ret;
    // Legal moves are generated only after a key has matched, so a miss returns without that work.
    Position p(pos);
    const MoveList legal = MoveGen::legalMoves(p);
    for (; it != table.end() && it->key == key; ++it) {
        if (it->move == 0)
            continue; // a1a1: no move, by the format's convention
        const Move m = decodeMove(pos, it->move);
        if (legal.contains(m))
            ret.push_back({m, it->weight});
    }
    return ret;
}

std::optional<Move> PolyglotBook::getBookMove(const Position& pos) const {
    const std::vector<Entry> list = entries(pos);
    long long sum = 0;
    for (const Entry& e : list)
        sum += e.weight;
    // Covers both an empty list and all weights 0, so a draw is made only from a positive range.
    if (sum <= 0)
        return std::nullopt;
    const long long r = Book::randomBelow(sum);
    long long acc = 0;
    // Walks the running total: with weights 3 and 1, r = 0..2 picks the first move and r = 3 the
    // second. A weight of 0 leaves acc unchanged and so cannot be picked.
    for (const Entry& e : list) {
        acc += e.weight;
        if (r < acc)
            return e.move;
    }
    return std::nullopt; // not reached: r < sum
}

std::string PolyglotBook::getAllBookMoves(const Position& pos) const {
    std::string ret;
    Position p(pos);
    for (const Entry& e : entries(pos)) {
        ret += TextIO::moveToString(p, e.move, false);
        ret += '(';
        ret += std::to_string(e.weight);
        ret += ") ";
    }
    return ret;
}

} // namespace chess
