// PolyglotBook: an opening book read from a Polyglot ".bin" file.
//
// The file is a sequence of 16-byte entries, every number stored highest
// byte first: a 64-bit position key (PolyglotKey), a 16-bit move, a 16-bit
// weight and 32 bits of learning data (ignored here). Entries are sorted by
// key, so the entries of one position are adjacent and found by binary
// search. The move packs, from bit 0 up, the destination file and rank, the
// origin file and rank (3 bits each) and the promotion piece (3 bits: none,
// knight, bishop, rook, queen); castling is written as the king taking its
// own rook (e1h1, e1a1, e8h8, e8a8).
//
// A move is chosen at random with probability weight / (sum of the weights
// of the position's moves); a weight of 0 keeps a move listed but never
// chosen. Stored moves that are not legal in the position (a key collision,
// or a damaged file) are left out.
//
// The whole file is read into memory at load; after that the book is only
// read, and any number of threads may probe it. Draws come from one
// process-wide SecureRandom guarded by a lock.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "chess/board/Move.hpp"
#include "chess/board/Position.hpp"

namespace chess {

class PolyglotBook {
public:
    // Why a file cannot serve as a book; what() is a sentence for the user.
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    struct Entry {
        Move move;
        int weight; // 0 .. 65535
    };

    static constexpr size_t ENTRY_BYTES = 16;
    // Larger files are refused rather than read into memory.
    static constexpr uint64_t MAX_FILE_BYTES = uint64_t(1) << 30;

    // Reads and checks the file; throws Error when it does not exist, is
    // not a regular file (a directory, a device, a pipe), cannot be read,
    // is empty, is not a whole number of entries, is too large, or its keys
    // are not in ascending order.
    static PolyglotBook fromFile(const std::string& path);
    // The same checks on the file's bytes.
    static PolyglotBook fromBytes(std::string_view bytes);

    // The legal moves stored for pos, in file order, with their weights.
    std::vector<Entry> entries(const Position& pos) const;
    // A random move by weight, or nothing when pos has no legal move in the
    // book or all its weights are 0.
    std::optional<Move> getBookMove(const Position& pos) const;
    // "e4(120) d4(80) " style text of entries(pos); empty when none.
    std::string getAllBookMoves(const Position& pos) const;
    // Number of entries in the file.
    size_t size() const { return table.size(); }

    // The move an entry's 16-bit move means in pos (castling turned into
    // the king's two-square move), before any legality test.
    static Move decodeMove(const Position& pos, unsigned code);

private:
    struct RawEntry {
        uint64_t key;
        uint16_t move;
        uint16_t weight;
    };
    std::vector<RawEntry> table; // ascending key
};

} // namespace chess
