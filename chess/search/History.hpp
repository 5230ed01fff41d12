// History: per moving piece and destination square, how often a quiet move
// caused a cut-off (countSuccess) and how often it was tried without one
// (countFail). The ratio orders quiet moves.
//
// Both tables are 13 x 64 ints indexed [piece code][destination]; a third
// table keeps 49 * success / (success + failure) for each pair up to date,
// because scores are read far more often than counts change. After
// 1,000,000,000 updates every count and the update counter are halved so
// they never overflow. Each operation holds the object's lock; Reader holds
// it across the scoring of a whole move list.
#pragma once

#include <atomic>
#include <mutex>

#include "chess/board/Move.hpp"
#include "chess/board/Position.hpp"

namespace chess {

class History {
    // The search locks the table at every scored list and every cut-off,
    // and nobody else ever waits: a spin on one flag costs a single atomic
    // instruction where a mutex costs two library calls.
    class Lock {
    public:
        void lock() {
            while (flag.test_and_set(std::memory_order_acquire)) {
            }
        }
        void unlock() { flag.clear(std::memory_order_release); }

    private:
        std::atomic_flag flag = ATOMIC_FLAG_INIT;
    };

public:
    static constexpr int RESCALE_LIMIT = 1000000000;

    History();

    void addSuccess(const Position& pos, const Move& m);
    void addFail(const Position& pos, const Move& m);
    // 49 * successes / (successes + failures), 0 for a pair never counted.
    int getHistScore(const Position& pos, const Move& m) {
        std::lock_guard<Lock> lock(mutex);
        return score[pos.getPiece(m.from)][m.to];
    }

    // Scores read under one lock held for the reader's lifetime.
    class Reader {
    public:
        explicit Reader(History& h) : ht(h), lock(h.mutex) {}
        int getHistScore(const Position& pos, const Move& m) const { return ht.score[pos.getPiece(m.from)][m.to]; }

    private:
        const History& ht;
        std::lock_guard<Lock> lock;
    };

    // For tests: read the counters, or set the update count so rescaling can
    // be reached without a billion calls.
    int getSuccess(int piece, int sq) const { return countSuccess[piece][sq]; }
    int getFail(int piece, int sq) const { return countFail[piece][sq]; }
    int getNumUpdates() const { return numUpdates; }
    void setNumUpdates(int n) {
        std::lock_guard<Lock> lock(mutex);
        numUpdates = n;
    }

private:
    void updateScore(int piece, int sq);
    void countUpdate();

    int countSuccess[Piece::nPieceTypes][64];
    int countFail[Piece::nPieceTypes][64];
    int score[Piece::nPieceTypes][64];
    int numUpdates = 0;
    Lock mutex;
};

} // namespace chess
