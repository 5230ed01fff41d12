#include "chess/search/TranspositionTable.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"

namespace chess {

namespace {

constexpr size_t hugePage = size_t(2) << 20;

// Uninitialised room for n entries, aligned to a huge page when it spans
// one or more; nullptr when the memory cannot be had.
void* allocateEntries(size_t n) {
    const size_t bytes = n * sizeof(TranspositionTable::Slot);
    if (bytes < hugePage)
        return std::malloc(bytes);
    void* p = std::aligned_alloc(hugePage, bytes); // bytes is a multiple of 2 MB
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (p)
        madvise(p, bytes, MADV_HUGEPAGE); // a hint: without huge pages all still works
#endif
    return p;
}

} // namespace

void TranspositionTable::FreeTable::operator()(Slot* t) const { std::free(t); }

void TranspositionTable::fillEmpty(Slot* slots, size_t count, int threads) {
    auto fill = [slots](size_t from, size_t to) {
        const TTEntry empty;
        for (size_t i = from; i < to; i++) {
            new (&slots[i]) Slot();
            slots[i].store(empty);
        }
    };
    // Filling a large table is mostly the system handing out its pages, a
    // few seconds for 2 GB on one thread: several threads share that out.
    // A part whose thread cannot be had is filled here.
    const size_t parts = count >= PARALLEL_FILL_SLOTS ? static_cast<size_t>(std::clamp(threads, 1, 64)) : 1;
    std::vector<std::thread> workers;
    for (size_t k = 1; k < parts; k++) {
        const size_t from = count / parts * k, to = k + 1 == parts ? count : count / parts * (k + 1);
        try {
            workers.emplace_back(fill, from, to);
        } catch (const std::exception&) { // std::system_error, std::bad_alloc
            fill(from, to);
        }
    }
    fill(0, count / parts);
    for (std::thread& w : workers)
        w.join();
}

void TranspositionTable::clear(int threads) { fillEmpty(table.get(), size(), threads); }

TranspositionTable::TranspositionTable(int log2Size, int fillThreads) {
    // Slot indices come from 32-bit halves of the key, so more than 2^32
    // entries could never be addressed.
    int n = std::clamp(log2Size, 0, 32);
    void* mem = nullptr;
    for (;; n--) {
        mem = allocateEntries(size_t(1) << n);
        if (mem || n == 0)
            break;
    }
    if (!mem)
        throw std::bad_alloc();
    Slot* slots = static_cast<Slot*>(mem);
    fillEmpty(slots, size_t(1) << n, fillThreads);
    table.reset(slots);
    log2Sz = n;
    mask = (uint64_t(1) << n) - 1;
}

void TranspositionTable::insert(uint64_t key, const Move& move, int type, int ply, int depth) {
    const uint64_t idx0 = lowSlot(key);
    const uint64_t idx1 = highSlot(key);
    const TTEntry e0 = table[idx0].load();
    const TTEntry e1 = table[idx1].load();
    uint64_t idx;
    int slotNo;
    if (e0.key == key) {
        idx = idx0;
        slotNo = 0;
    } else if (e1.key == key) {
        idx = idx1;
        slotNo = 1;
    } else {
        const bool replaceLow = e1.betterThan(e0, generation);
        const TTEntry& victim = replaceLow ? e0 : e1;
        idx = replaceLow ? idx0 : idx1;
        slotNo = replaceLow ? 0 : 1;
        // Give the victim one chance to survive in its other slot, unless
        // it is no entry at all: a slot two threads wrote at once decodes to
        // a key that does not even lead to that slot.
        const uint64_t altIdx = victim.hashSlot == 0 ? highSlot(victim.key) : lowSlot(victim.key);
        const uint64_t ownIdx = victim.hashSlot == 0 ? lowSlot(victim.key) : highSlot(victim.key);
        const bool torn = victim.type != T_EMPTY && ownIdx != idx;
        if (!torn && altIdx != idx && victim.betterThan(table[altIdx].load(), generation)) {
            TTEntry moved = victim;
            moved.hashSlot = static_cast<uint8_t>(1 - victim.hashSlot);
            table[altIdx].store(moved);
        }
    }
    TTEntry ent;
    ent.key = key;
    ent.setMove(move);
    ent.setScore(move.score, ply);
    ent.depth = static_cast<int8_t>(std::clamp(depth, -128, 127));
    ent.generation = generation;
    ent.type = static_cast<uint8_t>(type);
    ent.hashSlot = static_cast<uint8_t>(slotNo);
    table[idx].store(ent);
}

namespace {

bool isLegal(Position& pos, const Move& m) { return MoveGen::legalMoves(pos).contains(m); }

} // namespace

std::string TranspositionTable::extractPV(const Position& posIn) const {
    std::string ret;
    Position pos(posIn);
    std::vector<uint64_t> seen;
    bool first = true;
    bool repeated = false;
    TTEntry ent = probe(pos.historyHash());
    UndoInfo ui;
    while (ent.type != T_EMPTY) {
        const char* prefix = ent.type == T_LE ? "<" : ent.type == T_GE ? ">" : "";
        const Move m = ent.getMove();
        if (!isLegal(pos, m))
            break;
        const std::string moveStr = TextIO::moveToString(pos, m, false);
        if (repeated)
            break;
        if (!first)
            ret += ' ';
        ret += prefix;
        ret += moveStr;
        pos.makeMove(m, ui);
        const uint64_t h = pos.zobristHash();
        if (std::find(seen.begin(), seen.end(), h) != seen.end())
            repeated = true;
        seen.push_back(h);
        ent = probe(pos.historyHash());
        first = false;
    }
    return ret;
}

std::vector<Move> TranspositionTable::extractPVMoves(const Position& posIn, const Move& move) const {
    std::vector<Move> ret;
    Position pos(posIn);
    ret.push_back(move);
    UndoInfo ui;
    pos.makeMove(move, ui);
    std::vector<uint64_t> seen{pos.zobristHash()};
    for (;;) {
        const TTEntry ent = probe(pos.historyHash());
        if (ent.type == T_EMPTY)
            break;
        const Move m = ent.getMove();
        if (!isLegal(pos, m))
            break;
        ret.push_back(m);
        pos.makeMove(m, ui);
        const uint64_t h = pos.zobristHash();
        if (std::find(seen.begin(), seen.end(), h) != seen.end())
            break;
        seen.push_back(h);
    }
    return ret;
}

} // namespace chess
