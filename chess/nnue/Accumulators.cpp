/*
 * Turns a path of moves into network scores, doing the vector arithmetic only when a score or an
 * accumulator is asked for. push turns a move into input numbers through storeChanges; bringUp
 * later either replays those numbers upwards from a computed entry with applyChanges, or calls
 * refresh, which patches a cached accumulator. evaluate and top go through bringUp unless overflow
 * is above zero, when they recompute from the pieces. reset must come first, since bringUp's
 * downward walk relies on entry 0 being computed. The cache outlives reset, because its entries
 * depend on pieces and king context and not on the path.
 */
#include "chess/nnue/Accumulators.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include "chess/nnue/Simd.hpp"

namespace chess {

namespace {

constexpr int H = Network::HIDDEN;

// Kings count as men here, so 32 men give (32 - 2) / 4 = 7, the last bucket, and two bare kings
// give 0.
int bucketOf(const Position& pos) { return Network::outputBucket(std::popcount(pos.occupied())); }

// push and pushNull produce four pairs of counts: 1/1, 1/2, 2/2 and 0/0. A new kind of change
// needs its own branch, or it falls through to the plain copy and is lost. Each sum is taken in
// int and narrowed once, so the order of the terms does not matter.
NNUE_ENTRY void applyChanges(int16_t* __restrict out, const int16_t* __restrict in, const int16_t* weights,
                             const int16_t* add, int nAdd, const int16_t* sub, int nSub) {
    // The common cases, one pass each: a quiet move, a capture, castling.
    const int16_t* a0 = weights + add[0] * H;
    const int16_t* s0 = weights + sub[0] * H;
    if (nAdd == 1 && nSub == 1) {
        for (int i = 0; i < H; i++)
            out[i] = static_cast<int16_t>(in[i] + a0[i] - s0[i]);
        return;
    }
    if (nAdd == 1 && nSub == 2) {
        const int16_t* s1 = weights + sub[1] * H;
        for (int i = 0; i < H; i++)
            out[i] = static_cast<int16_t>(in[i] + a0[i] - s0[i] - s1[i]);
        return;
    }
    if (nAdd == 2 && nSub == 2) {
        const int16_t* a1 = weights + add[1] * H;
        const int16_t* s1 = weights + sub[1] * H;
        for (int i = 0; i < H; i++)
            out[i] = static_cast<int16_t>(in[i] + a0[i] + a1[i] - s0[i] - s1[i]);
        return;
    }
    std::memcpy(out, in, sizeof(int16_t) * H); // a null move
}

NNUE_ENTRY void addColumn(int16_t* __restrict acc, const int16_t* __restrict column) {
    for (int i = 0; i < H; i++)
        acc[i] = static_cast<int16_t>(acc[i] + column[i]);
}

NNUE_ENTRY void subColumn(int16_t* __restrict acc, const int16_t* __restrict column) {
    for (int i = 0; i < H; i++)
        acc[i] = static_cast<int16_t>(acc[i] - column[i]);
}

} // namespace

// The cache has 2 * 16 = 32 entries, White's contexts first. Each begins as the bias with no
// pieces, which is the right accumulator for an empty board, so the first refresh of a context
// simply adds all the men.
Accumulators::Accumulators(const Network& n)
    : net(n), entries(new Entry[CAPACITY + 1]), cache(new CacheEntry[2 * InputLayout::MAX_CONTEXTS]) {
    entries[0].computed[0] = entries[0].computed[1] = false;
    for (int i = 0; i < 2 * InputLayout::MAX_CONTEXTS; i++) {
        std::memcpy(cache[i].acc, net.featureBias, sizeof(int16_t) * H);
        std::fill(std::begin(cache[i].pieces), std::end(cache[i].pieces), uint64_t(0));
    }
}

void Accumulators::computeView(const Network& net, const Position& pos, bool whiteView, int16_t* out) {
    const int king = pos.getKingSq(whiteView);
    std::memcpy(out, net.featureBias, sizeof(int16_t) * H);
    for (uint64_t b = pos.occupied(); b; b &= b - 1) {
        const int sq = std::countr_zero(b);
        addColumn(out, net.featureWeights + net.layout.featureIndex(whiteView, pos.squares[sq], sq, king) * H);
    }
}

void Accumulators::compute(const Network& net, const Position& pos, int16_t out[2][H]) {
    computeView(net, pos, true, out[0]);
    computeView(net, pos, false, out[1]);
}

// Each cache entry keeps one rule: acc equals the bias plus the columns of the men in pieces. Old
// men may be subtracted with the present king square even if the king stood elsewhere when they
// were added, because the entry is chosen by context and squares of one context give the same
// inputs. If only a knight has gone from g1 to f3 since the last use, one column is added, one
// subtracted and 2 returned.
int Accumulators::refresh(const Position& pos, bool whiteView, int16_t* out) {
    const int king = pos.getKingSq(whiteView);
    CacheEntry& c = cache[(whiteView ? 0 : InputLayout::MAX_CONTEXTS) + net.layout.context(whiteView, king)];
    int columns = 0;
    for (int p = Piece::WKING; p <= Piece::BPAWN; p++) {
        const uint64_t now = pos.pieceBB[p], was = c.pieces[p];
        columns += std::popcount(now ^ was);
        for (uint64_t b = now & ~was; b; b &= b - 1)
            addColumn(c.acc, net.featureWeights + net.layout.featureIndex(whiteView, p, std::countr_zero(b), king) * H);
        for (uint64_t b = was & ~now; b; b &= b - 1)
            subColumn(c.acc, net.featureWeights + net.layout.featureIndex(whiteView, p, std::countr_zero(b), king) * H);
        // Without this the next refresh would apply the same differences a second time.
        c.pieces[p] = now;
    }
    std::memcpy(out, c.acc, sizeof(int16_t) * H);
    return columns;
}

void Accumulators::reset(const Position& pos) {
    topIndex = 0;
    overflow = 0;
    compute(net, pos, entries[0].acc);
    entries[0].computed[0] = entries[0].computed[1] = true;
}

void Accumulators::push(const Position& pos, const Move& m) {
    // topIndex stops at 255. Past that, pushes are only counted, and no entry is written while the
    // count is above zero, so that pops unwind in the matching order.
    if (overflow > 0 || topIndex + 1 == CAPACITY) {
        overflow++;
        return;
    }
    Entry& e = entries[++topIndex];
    e.computed[0] = e.computed[1] = false;
    e.needsRefresh[0] = e.needsRefresh[1] = false;
    int nAdd = 0, nSub = 0;
    int addPiece[2], addSq[2], subPiece[2], subSq[2];
    auto added = [&](int p, int sq) { addPiece[nAdd] = p, addSq[nAdd++] = sq; };
    auto removed = [&](int p, int sq) { subPiece[nSub] = p, subSq[nSub++] = sq; };

    const int from = m.from, to = m.to;
    const int p = pos.squares[from];
    const int captured = pos.squares[to];
    const bool castle960 = pos.isCastle960(m);
    // Where each view's king stands after the move: the inputs of the
    // changes are those of that square, or the view is refreshed.
    int kingSq[2] = {pos.getKingSq(true), pos.getKingSq(false)};
    if (p == Piece::WKING || p == Piece::BKING) {
        const bool white = p == Piece::WKING;
        // In this form of castling m.to is the rook's square, so the king's landing square has to
        // be looked up. A king on e1 (4) with its rook on h1 (7) has to > from, the king side.
        const int dest = castle960 ? Position::castleKingTo(white, to > from) : to;
        kingSq[white ? 0 : 1] = dest;
        e.needsRefresh[white ? 0 : 1] = net.layout.context(white, from) != net.layout.context(white, dest);
    }
    if (castle960) {
        // The king "takes" its own rook; both land on the standard squares.
        const bool white = p == Piece::WKING, kingSide = to > from;
        // The early return keeps the rook on the target square from being counted as a captured
        // man below. A king or rook that already stands on its landing square is removed and added
        // with the same input, and the two cancel.
        removed(p, from);
        removed(captured, to);
        added(p, Position::castleKingTo(white, kingSide));
        added(captured, Position::castleRookTo(white, kingSide));
        storeChanges(e, kingSq, nAdd, nSub, addPiece, addSq, subPiece, subSq);
        return;
    }
    removed(p, from);
    added(m.promoteTo != Piece::EMPTY ? m.promoteTo : p, to);
    if (captured != Piece::EMPTY) {
        removed(captured, to);
    } else if (pos.isEnPassant(m)) {
        // A white pawn landing on e6 (44) takes the pawn on e5, 44 - 8 = 36.
        const int victimSq = p == Piece::WPAWN ? to - 8 : to + 8;
        removed(pos.squares[victimSq], victimSq);
    } else if (!pos.chess960 && ((p == Piece::WKING && from == 4) || (p == Piece::BKING && from == 60))) {
        // A king moving two files from its home square is castling: 4 to 6 brings the rook from 7
        // to 5. The rook is read from its corner, where it still stands in pos.
        if (to == from + 2) {
            removed(pos.squares[from + 3], from + 3);
            added(pos.squares[from + 3], from + 1);
        } else if (to == from - 2) {
            // On the queen side 4 to 2 brings the rook from 0 to 3.
            removed(pos.squares[from - 4], from - 4);
            added(pos.squares[from - 4], from - 1);
        }
    }
    storeChanges(e, kingSq, nAdd, nSub, addPiece, addSq, subPiece, subSq);
}

// Looks up each change once per view, with that view's king on its square after the move. For a
// view marked needsRefresh the numbers are stored but not applied, since bringUp does not replay
// across such a mark. The largest index, 8 * 768 - 1 = 6143, fits int16.
void Accumulators::storeChanges(Entry& e, const int* kingSq, int nAdd, int nSub, const int* addPiece, const int* addSq,
                                const int* subPiece, const int* subSq) const {
    e.nAdd = static_cast<int8_t>(nAdd);
    e.nSub = static_cast<int8_t>(nSub);
    const InputLayout& layout = net.layout;
    for (int view = 0; view < 2; view++) {
        const bool white = view == 0;
        for (int i = 0; i < nAdd; i++)
            e.add[view][i] = static_cast<int16_t>(layout.featureIndex(white, addPiece[i], addSq[i], kingSq[view]));
        for (int i = 0; i < nSub; i++)
            e.sub[view][i] = static_cast<int16_t>(layout.featureIndex(white, subPiece[i], subSq[i], kingSq[view]));
    }
}

void Accumulators::pushNull() {
    if (overflow > 0 || topIndex + 1 == CAPACITY) {
        overflow++;
        return;
    }
    Entry& e = entries[++topIndex];
    e.computed[0] = e.computed[1] = false;
    e.needsRefresh[0] = e.needsRefresh[1] = false;
    // Zero counts make applyChanges copy the entry below.
    e.nAdd = e.nSub = 0;
}

// Overflowed pushes are undone first, as they were the latest. A dropped entry keeps its flags;
// push and pushNull clear them when they reuse it.
void Accumulators::pop() {
    if (overflow > 0)
        overflow--;
    else if (topIndex > 0)
        topIndex--;
}

// Handles the views apart, as one may be computed or need a refresh where the other does not. With
// entry 3 computed and the top at 5, entries 4 and 5 are filled in turn and marked, so a sibling
// move later pushed at 5 starts from entry 4.
void Accumulators::bringUp(const Position& pos) {
    for (int view = 0; view < 2; view++) {
        // Entry 0 is always computed, so the walk ends.
        int k = topIndex;
        while (!entries[k].computed[view] && !entries[k].needsRefresh[view])
            k--;
        // pos describes only the top entry, so the refreshed accumulator can be stored only there.
        if (!entries[k].computed[view]) {
            // The king changed context on the way: the entries between stay
            // uncomputed for this view, and are refreshed if ever evaluated.
            refresh(pos, view == 0, entries[topIndex].acc[view]);
            entries[topIndex].computed[view] = true;
            continue;
        }
        for (int j = k + 1; j <= topIndex; j++) {
            Entry& e = entries[j];
            applyChanges(e.acc[view], entries[j - 1].acc[view], net.featureWeights, e.add[view], e.nAdd, e.sub[view],
                         e.nSub);
            e.computed[view] = true;
        }
    }
}

const int16_t* Accumulators::top(const Position& pos, bool whiteView) {
    // Past the stack the top entry is the last one that fitted, many
    // moves old.
    if (overflow > 0) {
        // Index 256 lies above any topIndex, so writing here leaves the stack's own entries intact
        // for when the path unwinds.
        Entry& spare = entries[CAPACITY];
        compute(net, pos, spare.acc);
        return spare.acc[whiteView ? 0 : 1];
    }
    bringUp(pos);
    return entries[topIndex].acc[whiteView ? 0 : 1];
}

int Accumulators::evaluateFromScratch(const Network& net, const Position& pos) {
    alignas(64) int16_t acc[2][Network::HIDDEN];
    compute(net, pos, acc);
    // Index 0 is White's view. The output layer has separate weights for the side to move and the
    // other side, so the order of the two arguments matters.
    const int us = pos.whiteMove ? 0 : 1;
    return net.output(acc[us], acc[1 - us], bucketOf(pos));
}

int Accumulators::evaluate(const Position& pos) {
    if (overflow > 0)
        return evaluateFromScratch(net, pos);
    const bool w = pos.whiteMove;
    bringUp(pos);
    const Entry& e = entries[topIndex];
    return net.output(e.acc[w ? 0 : 1], e.acc[w ? 1 : 0], bucketOf(pos));
}

} // namespace chess
