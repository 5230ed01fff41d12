#include "chess/nnue/Accumulators.hpp"

#include <bit>
#include <cstring>

#include "chess/nnue/Simd.hpp"

namespace chess {

namespace {

constexpr int H = Network::HIDDEN;

int bucketOf(const Position& pos) { return Network::outputBucket(std::popcount(pos.occupied())); }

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

} // namespace

Accumulators::Accumulators(const Network& n) : net(n), entries(new Entry[CAPACITY + 1]) { entries[0].computed = false; }

void Accumulators::compute(const Network& net, const Position& pos, int16_t out[2][H]) {
    for (int view = 0; view < 2; view++) {
        std::memcpy(out[view], net.featureBias, sizeof(int16_t) * H);
        for (int sq = 0; sq < 64; sq++) {
            const int p = pos.squares[sq];
            if (p != Piece::EMPTY)
                addColumn(out[view], net.featureWeights + Network::featureIndex(view == 0, p, sq) * H);
        }
    }
}

void Accumulators::reset(const Position& pos) {
    topIndex = 0;
    overflow = 0;
    compute(net, pos, entries[0].acc);
    entries[0].computed = true;
}

void Accumulators::push(const Position& pos, const Move& m) {
    if (overflow > 0 || topIndex + 1 == CAPACITY) {
        overflow++;
        return;
    }
    Entry& e = entries[++topIndex];
    e.computed = false;
    int nAdd = 0, nSub = 0;
    int addPiece[2], addSq[2], subPiece[2], subSq[2];
    auto added = [&](int p, int sq) { addPiece[nAdd] = p, addSq[nAdd++] = sq; };
    auto removed = [&](int p, int sq) { subPiece[nSub] = p, subSq[nSub++] = sq; };

    const int from = m.from, to = m.to;
    const int p = pos.squares[from];
    const int captured = pos.squares[to];
    if (pos.isCastle960(m)) {
        // The king "takes" its own rook; both land on the standard squares.
        const bool white = p == Piece::WKING, kingSide = to > from;
        removed(p, from);
        removed(captured, to);
        added(p, Position::castleKingTo(white, kingSide));
        added(captured, Position::castleRookTo(white, kingSide));
        storeChanges(e, nAdd, nSub, addPiece, addSq, subPiece, subSq);
        return;
    }
    removed(p, from);
    added(m.promoteTo != Piece::EMPTY ? m.promoteTo : p, to);
    if (captured != Piece::EMPTY) {
        removed(captured, to);
    } else if (pos.isEnPassant(m)) {
        const int victimSq = p == Piece::WPAWN ? to - 8 : to + 8;
        removed(pos.squares[victimSq], victimSq);
    } else if (!pos.chess960 && ((p == Piece::WKING && from == 4) || (p == Piece::BKING && from == 60))) {
        if (to == from + 2) {
            removed(pos.squares[from + 3], from + 3);
            added(pos.squares[from + 3], from + 1);
        } else if (to == from - 2) {
            removed(pos.squares[from - 4], from - 4);
            added(pos.squares[from - 4], from - 1);
        }
    }
    storeChanges(e, nAdd, nSub, addPiece, addSq, subPiece, subSq);
}

void Accumulators::storeChanges(Entry& e, int nAdd, int nSub, const int* addPiece, const int* addSq,
                                const int* subPiece, const int* subSq) {
    e.nAdd = static_cast<int8_t>(nAdd);
    e.nSub = static_cast<int8_t>(nSub);
    for (int view = 0; view < 2; view++) {
        for (int i = 0; i < nAdd; i++)
            e.add[view][i] = static_cast<int16_t>(Network::featureIndex(view == 0, addPiece[i], addSq[i]));
        for (int i = 0; i < nSub; i++)
            e.sub[view][i] = static_cast<int16_t>(Network::featureIndex(view == 0, subPiece[i], subSq[i]));
    }
}

void Accumulators::pushNull() {
    if (overflow > 0 || topIndex + 1 == CAPACITY) {
        overflow++;
        return;
    }
    Entry& e = entries[++topIndex];
    e.computed = false;
    e.nAdd = e.nSub = 0;
}

void Accumulators::pop() {
    if (overflow > 0)
        overflow--;
    else if (topIndex > 0)
        topIndex--;
}

void Accumulators::bringUp() {
    int k = topIndex;
    while (!entries[k].computed)
        k--;
    for (int j = k + 1; j <= topIndex; j++) {
        Entry& e = entries[j];
        for (int view = 0; view < 2; view++)
            applyChanges(e.acc[view], entries[j - 1].acc[view], net.featureWeights, e.add[view], e.nAdd, e.sub[view],
                         e.nSub);
        e.computed = true;
    }
}

const int16_t* Accumulators::top(const Position& pos, bool whiteView) {
    // Past the stack the top entry is the last one that fitted, many
    // moves old.
    if (overflow > 0) {
        Entry& spare = entries[CAPACITY];
        compute(net, pos, spare.acc);
        return spare.acc[whiteView ? 0 : 1];
    }
    bringUp();
    return entries[topIndex].acc[whiteView ? 0 : 1];
}

int Accumulators::evaluateFromScratch(const Network& net, const Position& pos) {
    alignas(64) int16_t acc[2][Network::HIDDEN];
    compute(net, pos, acc);
    const int us = pos.whiteMove ? 0 : 1;
    return net.output(acc[us], acc[1 - us], bucketOf(pos));
}

int Accumulators::evaluate(const Position& pos) {
    if (overflow > 0)
        return evaluateFromScratch(net, pos);
    const bool w = pos.whiteMove;
    bringUp();
    const Entry& e = entries[topIndex];
    return net.output(e.acc[w ? 0 : 1], e.acc[w ? 1 : 0], bucketOf(pos));
}

} // namespace chess
