// TranspositionTable: search results remembered by position hash.
//
// A fixed array of 2^n 16-byte slots allocated once. Every key has two
// candidate slots: the low slot, indexed by its low 32 bits, and the high
// slot, indexed by its high 32 bits (masked to the table size; they may
// coincide). Replacement prefers entries of the current generation, then
// deeper ones, then exact scores; a displaced entry gets one chance to move
// to its other slot. Mate scores are stored relative to the node and read
// back relative to the root.
//
// Threads: the searches of several threads share one table without a lock.
// A slot is two 64-bit words, the entry's data and its key XOR that data,
// each read and written as a relaxed atomic. Two threads writing one slot
// at once can leave one's key word beside the other's data word; such a
// torn slot decodes to a key no position has, so a probe never takes it for
// valid. A probe hands out a decoded copy. A move read from the table may
// still belong to another position (a real key collision): callers use it
// only once it is found among the position's moves.
//
// Every probe lands on a random page, so a large table asks the system for
// huge pages, which saves most address-translation misses.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chess/board/Move.hpp"
#include "chess/board/Position.hpp"
#include "chess/search/Score.hpp"

namespace chess {

class TranspositionTable {
public:
    // Bound types.
    static constexpr int T_EXACT = 0; // exact score
    static constexpr int T_GE = 1;    // true score >= stored score
    static constexpr int T_LE = 2;    // true score <= stored score
    static constexpr int T_EMPTY = 3; // nothing stored

    // Whether a stored score of this type settles a node searched in the
    // window (alpha, beta): an exact score, a lower bound at or above beta,
    // an upper bound at or below alpha. (The caller checks the depth.)
    static bool boundCuts(int type, int score, int alpha, int beta) {
        return type == T_EXACT || (type == T_GE && score >= beta) || (type == T_LE && score <= alpha);
    }

    // One entry, as a probe hands it out. The move is packed: bits 0-5
    // origin, 6-11 destination, 12-15 promotion piece code (0: none); an
    // all-zero move means "no move". Everything after the key is the data
    // word of a slot.
    struct TTEntry {
        uint64_t key = 0;
        uint16_t move = 0;
        int16_t score = 0;
        int8_t depth = 0;
        int8_t generation = 0;
        uint8_t type = T_EMPTY;
        uint8_t hashSlot = 0; // 0: in the key's low slot, 1: in its high slot

        uint64_t data() const {
            uint64_t d;
            std::memcpy(&d, &move, sizeof d);
            return d;
        }
        static TTEntry fromData(uint64_t key, uint64_t data) {
            TTEntry e;
            e.key = key;
            std::memcpy(&e.move, &data, sizeof data);
            return e;
        }

        Move getMove() const { return Move(move & 63, (move >> 6) & 63, (move >> 12) & 15); }
        void setMove(const Move& m) { move = static_cast<uint16_t>(m.from | (m.to << 6) | (m.promoteTo << 12)); }
        // Stored score made relative to the root for a node at distance ply.
        int getScore(int ply) const {
            int sc = score;
            if (sc > Score::TABLE_MATE_BOUND)
                sc -= ply;
            else if (sc < -Score::TABLE_MATE_BOUND)
                sc += ply;
            return sc;
        }
        void setScore(int sc, int ply) {
            if (sc > Score::TABLE_MATE_BOUND)
                sc += ply;
            else if (sc < -Score::TABLE_MATE_BOUND)
                sc -= ply;
            score = static_cast<int16_t>(sc);
        }
        // True when this entry is more worth keeping than other.
        bool betterThan(const TTEntry& other, int currentGeneration) const {
            const bool thisCur = generation == static_cast<int8_t>(currentGeneration);
            const bool otherCur = other.generation == static_cast<int8_t>(currentGeneration);
            if (thisCur != otherCur)
                return thisCur;
            if (depth != other.depth)
                return depth > other.depth;
            if ((type == T_EXACT) != (other.type == T_EXACT))
                return type == T_EXACT;
            return false;
        }
    };
    static_assert(sizeof(TTEntry) == 16 && offsetof(TTEntry, move) == 8);

    // The stored form: key XOR data, and data.
    struct Slot {
        std::atomic<uint64_t> keyXorData;
        std::atomic<uint64_t> data;

        TTEntry load() const {
            const uint64_t d = data.load(std::memory_order_relaxed);
            return TTEntry::fromData(keyXorData.load(std::memory_order_relaxed) ^ d, d);
        }
        void store(const TTEntry& e) {
            const uint64_t d = e.data();
            keyXorData.store(e.key ^ d, std::memory_order_relaxed);
            data.store(d, std::memory_order_relaxed);
        }
    };
    static_assert(sizeof(Slot) == 16);

    // A table of 2^log2Size entries (log2Size clamped to 0..32). When that
    // much memory cannot be had, the size is halved until it can. A table of
    // PARALLEL_FILL_SLOTS entries or more is emptied by fillThreads threads
    // (at most 64).
    static constexpr size_t PARALLEL_FILL_SLOTS = size_t(1) << 22; // 64 MB
    explicit TranspositionTable(int log2Size, int fillThreads = 1);

    TranspositionTable(const TranspositionTable&) = delete;
    TranspositionTable& operator=(const TranspositionTable&) = delete;

    // Every entry empty again, in place, filled by threads threads as a new
    // table is; only while no search uses the table.
    void clear(int threads = 1);

    // The size actually allocated.
    int log2Size() const { return log2Sz; }
    uint64_t size() const { return uint64_t(1) << log2Sz; }

    // A copy of the stored entry for key, or an empty entry.
    TTEntry probe(uint64_t key) const {
        const TTEntry e0 = table[lowSlot(key)].load();
        if (e0.key == key)
            return e0;
        const TTEntry e1 = table[highSlot(key)].load();
        if (e1.key == key)
            return e1;
        return TTEntry();
    }
    // Starts loading both slots of key into the cache, so that a probe a
    // little later does not wait for memory.
    void prefetch(uint64_t key) const {
        __builtin_prefetch(&table[lowSlot(key)]);
        __builtin_prefetch(&table[highSlot(key)]);
    }
    // The two slots a store of key may push an entry into.
    struct Spill {
        uint64_t a, b;
    };
    // After a probe of key found nothing: a store of key will push one of
    // its two slots' entries to that entry's other slot, so start loading
    // both of those too; returns them for prefetchStore.
    Spill prefetchReplacement(uint64_t key) const {
        const TTEntry e0 = table[lowSlot(key)].load();
        const TTEntry e1 = table[highSlot(key)].load();
        const Spill s{e0.hashSlot == 0 ? highSlot(e0.key) : lowSlot(e0.key),
                      e1.hashSlot == 0 ? highSlot(e1.key) : lowSlot(e1.key)};
        __builtin_prefetch(&table[s.a]);
        __builtin_prefetch(&table[s.b]);
        return s;
    }
    // Before a store that comes after a long search below it, when the
    // slots have left the cache: loads key's slots and the spill slots
    // together, where the store itself could ask for a spill slot only
    // once its own slots had come in.
    void prefetchStore(uint64_t key, const Spill& s) const {
        prefetch(key);
        __builtin_prefetch(&table[s.a]);
        __builtin_prefetch(&table[s.b]);
    }
    // Stores a result; move.score carries the score, ply is the distance of
    // the node from the root (for the mate adjustment only). Depths outside
    // -128..127 are clamped.
    void insert(uint64_t key, const Move& move, int type, int ply, int depth);

    void nextGeneration() { generation = static_cast<int8_t>(generation + 1); }
    int getGeneration() const { return generation; }

    // The stored principal variation from pos in short algebraic notation,
    // "<" / ">" before moves whose score is only an upper / lower bound.
    std::string extractPV(const Position& pos) const;
    // move followed by the stored continuation after it.
    std::vector<Move> extractPVMoves(const Position& pos, const Move& move) const;

    // A copy of one slot's entry, for tests and diagnostics.
    TTEntry slot(uint64_t index) const { return table[index].load(); }
    uint64_t lowSlot(uint64_t key) const { return static_cast<uint32_t>(key) & mask; }
    uint64_t highSlot(uint64_t key) const { return static_cast<uint32_t>(key >> 32) & mask; }

private:
    // Slots 0..count-1 made empty, by up to `threads` threads.
    static void fillEmpty(Slot* slots, size_t count, int threads);
    struct FreeTable {
        void operator()(Slot* t) const;
    };
    std::unique_ptr<Slot[], FreeTable> table;
    int log2Sz = 0;
    uint64_t mask = 0;
    // Written between searches only, by the thread that starts them.
    int8_t generation = 0;
};

} // namespace chess
