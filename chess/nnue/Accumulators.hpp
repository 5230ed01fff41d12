// Accumulators: the feature layer's output for both views along the current
// search path, kept up to date move by move.
//
// A stack with one entry per ply. push(pos, m), called before m is made on
// pos, records which features the move removes and adds (at most two of
// each: a capture or en passant, a castling rook (chess960 castling too),
// a promotion); pop, after
// the move is taken back, drops the entry without arithmetic. The entry's
// accumulators are computed only when a position is evaluated, from the
// nearest computed entry below it: positions that are never evaluated cost
// no arithmetic at all. Null moves push an entry that changes nothing.
//
// King buckets: a king move that keeps its view's bucket and mirror side is
// a move like any other. One that changes them marks that view of its entry
// for a refresh, and the view is then brought up at the top of the stack
// from the refresh cache rather than from the entries below: per view and
// per context (bucket and mirror side, InputLayout::context) the cache holds
// an accumulator and the piece bitboards it was computed for, and a refresh
// adds and subtracts only the pieces that differ from those, then stores the
// result back. A king's return to a bucket it left a few moves ago thus costs
// a handful of columns instead of one per man (the technique of Stockfish's
// "Finny tables"). Views of a plain network never refresh.
//
// Data layout: entries in one array allocated at construction; each holds
// acc[0] (White's view) and acc[1] (Black's view), 64-byte aligned, a
// computed and a needs-refresh flag per view, and its feature changes as
// feature indices for both views; one spare entry after them. The cache,
// also allocated at construction, is [view][context] entries of an
// accumulator and 13 bitboards (by Piece code, EMPTY unused), starting as
// the bias of an empty board. A path deeper than the stack is evaluated by
// a full recompute, so depth is never a limit. One object per searching thread; the network is borrowed.
#pragma once

#include <cstdint>
#include <memory>

#include "chess/board/Move.hpp"
#include "chess/board/Piece.hpp"
#include "chess/board/Position.hpp"
#include "chess/nnue/Network.hpp"

namespace chess {

class Accumulators {
public:
    static constexpr int CAPACITY = 256;

    explicit Accumulators(const Network& net);
    Accumulators(const Accumulators&) = delete;
    Accumulators& operator=(const Accumulators&) = delete;

    // Starts a new path at pos, computed from scratch; before anything else.
    void reset(const Position& pos);
    // Before pos.makeMove(m, ...).
    void push(const Position& pos, const Move& m);
    void pushNull();
    void pop();

    // The network's score of pos (the position at the top of the stack) for
    // its side to move.
    int evaluate(const Position& pos);

    // The two views' accumulators of pos computed from scratch: out[0] White's.
    static void compute(const Network& net, const Position& pos, int16_t out[2][Network::HIDDEN]);
    // The network's score of pos for its side to move, all from scratch.
    static int evaluateFromScratch(const Network& net, const Position& pos);
    // The accumulators of pos (the position at the top of the stack),
    // brought up to date; on a path deeper than the stack computed from
    // scratch into a spare entry, valid until the next call.
    const int16_t* top(const Position& pos, bool whiteView);

    int depth() const { return topIndex + overflow; }

    // The accumulator of pos for one view, brought up from the refresh
    // cache into out (and the cache to pos): what a king move across
    // buckets costs. Returns the feature columns it added or subtracted.
    int refresh(const Position& pos, bool whiteView, int16_t* out);
    // The same view computed from scratch.
    static void computeView(const Network& net, const Position& pos, bool whiteView, int16_t* out);

private:
    struct alignas(64) Entry {
        int16_t acc[2][Network::HIDDEN];
        bool computed[2];
        bool needsRefresh[2]; // its move took the view's king to another context
        int8_t nAdd, nSub;
        int16_t add[2][2]; // [view][change]
        int16_t sub[2][2];
    };
    struct alignas(64) CacheEntry {
        int16_t acc[Network::HIDDEN];
        uint64_t pieces[Piece::nPieceTypes];
    };
    void bringUp(const Position& pos);
    void storeChanges(Entry& e, const int* kingSq, int nAdd, int nSub, const int* addPiece, const int* addSq,
                      const int* subPiece, const int* subSq) const;

    const Network& net;
    std::unique_ptr<Entry[]> entries;    // CAPACITY, and the spare one
    std::unique_ptr<CacheEntry[]> cache; // [view][InputLayout::MAX_CONTEXTS]

    int topIndex = 0;
    int overflow = 0; // pushes beyond the stack
};

} // namespace chess
