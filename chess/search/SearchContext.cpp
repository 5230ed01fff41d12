#include "chess/search/SearchContext.hpp"

#include <chrono>

namespace chess {

SearchContext::SearchContext(const Position& pos_, std::vector<uint64_t>& posHashList_, TranspositionTable& tt_,
                             const StopSignal* signal_)
    : pos(pos_), posHashList(posHashList_), posHashFirstNew(static_cast<int>(posHashList_.size())), tt(tt_),
      signal(signal_ ? signal_ : &ownSignal) {
    // Room for the keys of a deep search path, so that pushing them during
    // the search never reallocates.
    posHashList.reserve(posHashList.size() + 512);
}

bool SearchContext::canClaimDrawRep(const Position& pos, const std::vector<uint64_t>& hashList, int firstNew) {
    int reps = 0;
    const int n = static_cast<int>(hashList.size());
    const uint64_t h = pos.zobristHash();
    for (int i = n - 4; i >= 0; i -= 2) {
        if (hashList[i] == h) {
            if (i >= firstNew) {
                reps += 2;
                break;
            }
            reps++;
        }
    }
    return reps >= 2;
}

// Out of line so that the large legal-move list lives only in this frame,
// not in every node's frame.
[[gnu::noinline]] bool SearchContext::hasLegalMove() {
    return !MoveGen::removeIllegal(pos, *moveGen.pseudoLegalMoves(pos)).empty();
}

uint64_t SearchContext::keyAfter(const Move& m) const {
    // Piece moves, capture, side to move and a vanishing en passant square;
    // castling rights and new en passant squares are left out, and so is the
    // clock's part of historyHash: the key only steers a prefetch.
    const int p = pos.squares[m.from];
    const int placed = m.promoteTo != Piece::EMPTY ? m.promoteTo : p;
    uint64_t k = keyAfterNull();
    k ^= Position::psHashKeys[p][m.from] ^ Position::psHashKeys[Piece::EMPTY][m.from];
    k ^= Position::psHashKeys[pos.squares[m.to]][m.to] ^ Position::psHashKeys[placed][m.to];
    return k;
}

uint64_t SearchContext::keyAfterNull() const {
    uint64_t k = pos.hashKey ^ Position::whiteHashKey;
    if (pos.epSquare >= 0)
        k ^= Position::epHashKeys[(pos.epSquare & 7) + 1] ^ Position::epHashKeys[0];
    return k;
}

int64_t SearchContext::currentTimeMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SearchContext::lateStopCheck() {
    const int64_t limit = timeLimit();
    if (limit >= 0 && currentTimeMillis() - tStart >= limit + LATE_STOP_MS)
        throw StopSearch();
}

int SearchContext::npsOf(int64_t time) const {
    if (time <= 0)
        return 0;
    return static_cast<int>(static_cast<double>(reportedNodes()) / (static_cast<double>(time) / 1000.0));
}

void SearchContext::notifyStats() {
    const int64_t tNow = currentTimeMillis();
    if (listener) {
        const int64_t time = tNow - tStart;
        listener->notifyStats(reportedNodes(), npsOf(time), static_cast<int>(time));
    }
    tLastStats = tNow;
}

} // namespace chess
