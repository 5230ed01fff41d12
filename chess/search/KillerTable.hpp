// KillerTable: per ply, the two most recent quiet moves that caused a
// cut-off, for move ordering.
//
// ktList[ply] holds the most recent killer in moves[0] and the one before it
// in moves[1]; entries are created on demand up to the deepest ply seen and
// start with a1-a1 placeholders that never equal a generated move. Killers
// are kept by value. One table per search; no lock.
#pragma once

#include <vector>

#include "chess/board/Move.hpp"

namespace chess {

class KillerTable {
public:
    struct KTEntry {
        Move moves[2] = {Move(0, 0, 0), Move(0, 0, 0)};
    };

    KillerTable() { ktList.reserve(64); }

    void addKiller(int ply, const Move& m) {
        while (static_cast<int>(ktList.size()) <= ply)
            ktList.emplace_back();
        KTEntry& ent = ktList[ply];
        if (m.equals(ent.moves[0]))
            return;
        ent.moves[1] = ent.moves[0];
        ent.moves[0] = m;
    }

    // 4 / 3 for the first / second killer of this ply, 2 / 1 for those of
    // ply - 2, otherwise 0.
    int getKillerScore(int ply, const Move& m) const {
        const int n = static_cast<int>(ktList.size());
        if (ply < n) {
            const KTEntry& ent = ktList[ply];
            if (m.equals(ent.moves[0]))
                return 4;
            if (m.equals(ent.moves[1]))
                return 3;
        }
        if (ply - 2 >= 0 && ply - 2 < n) {
            const KTEntry& ent = ktList[ply - 2];
            if (m.equals(ent.moves[0]))
                return 2;
            if (m.equals(ent.moves[1]))
                return 1;
        }
        return 0;
    }

    // The two killers of ply, most recent first, or nullptr when the table
    // has no entry for ply: lets a caller scoring a whole list look them up
    // once.
    const Move* killersOf(int ply) const {
        return ply >= 0 && ply < static_cast<int>(ktList.size()) ? ktList[ply].moves : nullptr;
    }

    int size() const { return static_cast<int>(ktList.size()); }

private:
    std::vector<KTEntry> ktList;
};

} // namespace chess
