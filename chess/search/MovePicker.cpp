#include "chess/search/MovePicker.hpp"

#include "chess/board/Bitboard.hpp"
#include "chess/board/CheckTest.hpp"
#include "chess/search/StaticExchange.hpp"

namespace chess {

void MovePicker::sortByScore(Move* first, Move* last) {
    // Insertion sort: stable, and move lists are short.
    for (Move* p = first + 1; p < last; p++) {
        if (p->score <= (p - 1)->score)
            continue;
        const Move tmp = *p;
        Move* q = p;
        do {
            *q = *(q - 1);
            q--;
        } while (q > first && (q - 1)->score < tmp.score);
        *q = tmp;
    }
}

void MovePicker::scoreMoveList(MoveList& moves, bool capturesOnly, int ply, int start) {
    scoreMoves<false>(moves, capturesOnly, ply, start, false);
    sortByScore(moves.begin() + start, moves.end());
}

void MovePicker::boundMoves(MoveList& moves, bool capturesOnly, int ply, int start, bool checksToo) {
    scoreMoves<true>(moves, capturesOnly, ply, start, checksToo);
}

void MovePicker::resolvePending(MoveList& moves, int start) {
    StaticExchange exchange(pos);
    for (int i = start; i < moves.size; i++) {
        Move& m = moves[i];
        m.score = (m.score & 1) ? (m.score >> 1) - StaticExchange::bound(pos, m) + exchange.value(m) : m.score >> 1;
    }
}

void MovePicker::pickFirst(MoveList& moves, int j) {
    // Picks come for j = 0, 1, 2, ... in turn (from 1 when the hash move
    // stands unscored at 0), so the rest is resolved and sorted exactly
    // once; the stable sort puts every later pick in place already.
    static_assert(LAZY_PICKS >= 2);
    if (j >= LAZY_PICKS) {
        if (j == LAZY_PICKS) {
            resolvePending(moves, j);
            sortByScore(moves.begin() + j, moves.end());
        }
        return;
    }
    // Scores are doubled, plus one for a bound, so that one scan finds the
    // first of the highest values, bounds counting a little higher than an
    // equal exact score; the same scan finds the first of the highest exact
    // scores. An exact score on top is the answer. A bound on top is beaten
    // by an equal exact score before it; otherwise it is resolved, and is
    // the answer if it stays as high, else the scan is repeated.
    const int n = moves.size;
    int best;
    for (;;) {
        int top = j, topScore = moves[j].score;
        int exact = -1, exactScore = 0;
        for (int i = j; i < n; i++) {
            const int sc = moves[i].score;
            if (sc > topScore) {
                top = i;
                topScore = sc;
            }
            if (!(sc & 1) && (exact < 0 || sc > exactScore)) {
                exact = i;
                exactScore = sc;
            }
        }
        if (!(topScore & 1)) {
            best = top;
            break;
        }
        const int bound = topScore >> 1;
        if (exact >= 0 && exactScore == 2 * bound && exact < top) {
            best = exact;
            break;
        }
        Move& m = moves[top];
        const int value = bound - StaticExchange::bound(pos, m) + StaticExchange(pos).value(m);
        m.score = 2 * value;
        if (value == bound) {
            best = top;
            break;
        }
    }
    Move tmp = moves[best];
    tmp.score >>= 1;
    for (int i = best; i > j; i--)
        moves[i] = moves[i - 1];
    moves[j] = tmp;
}

template <bool bound>
void MovePicker::scoreMoves(MoveList& moves, bool capturesOnly, int ply, int start, bool checksToo) {
    const History::Reader hist(ht);
    // Killers as move keys: 4 and 3 for this ply's, 2 and 1 for those of
    // ply - 2; and their origins as a square set, which rules most moves
    // out with one test.
    int killerKey[4] = {-1, -1, -1, -1};
    uint64_t killerFrom = 0;
    if (!capturesOnly) {
        if (const Move* k = kt.killersOf(ply)) {
            killerKey[0] = k[0].hashCode();
            killerKey[1] = k[1].hashCode();
            killerFrom |= Bitboard::bit(k[0].from) | Bitboard::bit(k[1].from);
        }
        if (const Move* k = kt.killersOf(ply - 2)) {
            killerKey[2] = k[0].hashCode();
            killerKey[3] = k[1].hashCode();
            killerFrom |= Bitboard::bit(k[0].from) | Bitboard::bit(k[1].from);
        }
    }
    const CheckTest::QuietChecks checks(pos, checksToo);
    StaticExchange exchange(pos);
    int k = start;
    for (int i = start; i < moves.size; i++) {
        const Move& m = moves[i];
        if ((capturesOnly || checksToo) && pos.squares[m.to] == Piece::EMPTY && m.promoteTo == Piece::EMPTY &&
            (capturesOnly || !checks.gives(pos, m)))
            continue;
        int score = bound ? StaticExchange::bound(pos, m) : exchange.value(m);
        if (!capturesOnly) {
            int ks = 0;
            if ((killerFrom >> m.from) & 1) {
                const int key = m.hashCode();
                ks = key == killerKey[0]   ? 4
                     : key == killerKey[1] ? 3
                     : key == killerKey[2] ? 2
                     : key == killerKey[3] ? 1
                                           : 0;
            }
            score += ks > 0 ? 50 + ks : hist.getHistScore(pos, m);
        }
        if (bound)
            score = 2 * score + 1;
        if (k != i)
            moves[k] = m;
        moves[k].score = score;
        k++;
    }
    moves.size = k;
}

} // namespace chess
