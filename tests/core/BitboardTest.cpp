#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "chess/board/Bitboard.hpp"
#include "chess/board/Position.hpp"

using namespace chess;
using BB = Bitboard;

namespace {

int fileOf(int sq) { return sq % 8; }
int rankOf(int sq) { return sq / 8; }

// Random occupancies from nearly empty to nearly full.
std::vector<uint64_t> occupancies(int count) {
    std::mt19937_64 rng(99);
    std::vector<uint64_t> out;
    for (int i = 0; i < count; i++) {
        uint64_t occ = rng();
        switch (i % 4) {
        case 0: occ &= rng() & rng(); break; // about one square in eight
        case 1: occ &= rng(); break;
        case 2: break;
        default: occ |= rng(); break;
        }
        out.push_back(occ);
    }
    return out;
}

// The squares of ray (sq, d) up to and including its first occupied one,
// from the square list.
uint64_t walk(int sq, int d, uint64_t occ) {
    uint64_t r = 0;
    for (int i = 0; i < BB::rayLength(sq, d); i++) {
        const int t = BB::ray(sq, d)[i];
        r |= BB::bit(t);
        if ((occ >> t) & 1)
            break;
    }
    return r;
}

} // namespace

TEST(Bitboard, BitScansAndCounts) {
    std::mt19937_64 rng(3);
    for (int i = 0; i < 2000; i++) {
        uint64_t b = rng() & rng();
        if (i < 64)
            b = BB::bit(i);
        if (b == 0)
            continue;
        int lo = -1, hi = -1, n = 0;
        for (int s = 0; s < 64; s++) {
            if ((b >> s) & 1) {
                if (lo < 0)
                    lo = s;
                hi = s;
                n++;
            }
        }
        EXPECT_EQ(BB::lsb(b), lo) << b;
        EXPECT_EQ(BB::msb(b), hi) << b;
        EXPECT_EQ(BB::popCount(b), n) << b;
        EXPECT_EQ(BB::fewBitsCount(b), n) << b;
    }
    EXPECT_EQ(BB::popCount(0), 0);
    EXPECT_EQ(BB::fewBitsCount(0), 0);
}

TEST(Bitboard, FileRankAndColourMasks) {
    const uint64_t files[8] = {BB::fileA, BB::fileB, BB::fileC, BB::fileD, BB::fileE, BB::fileF, BB::fileG, BB::fileH};
    const uint64_t ranks[8] = {BB::rank1, BB::rank2, BB::rank3, BB::rank4, BB::rank5, BB::rank6, BB::rank7, BB::rank8};
    for (int sq = 0; sq < 64; sq++) {
        for (int i = 0; i < 8; i++) {
            EXPECT_EQ((files[i] >> sq) & 1, fileOf(sq) == i ? 1u : 0u) << sq;
            EXPECT_EQ((ranks[i] >> sq) & 1, rankOf(sq) == i ? 1u : 0u) << sq;
        }
        EXPECT_EQ(((BB::darkSquares >> sq) & 1) != 0, Position::darkSquare(fileOf(sq), rankOf(sq))) << sq;
    }
}

TEST(Bitboard, DirectionsAndRays) {
    // The names mean what they say on the board: the first step from d4;
    // and where each stands going round anticlockwise from east.
    struct Case {
        BB::Direction d;
        int step;
        int compassPlace;
    };
    const Case steps[] = {
        {BB::EAST, 1, 0},       {BB::NORTH, 8, 2},      {BB::WEST, -1, 4},       {BB::SOUTH, -8, 6},
        {BB::NORTH_EAST, 9, 1}, {BB::NORTH_WEST, 7, 3}, {BB::SOUTH_WEST, -9, 5}, {BB::SOUTH_EAST, -7, 7},
    };
    const int d4 = 27;
    for (const Case& c : steps) {
        EXPECT_EQ(BB::ray(d4, c.d)[0], d4 + c.step) << c.d;
        EXPECT_EQ(BB::towardsHigher(c.d), c.step > 0) << c.d;
        EXPECT_EQ(BB::isRookLine(c.d), std::abs(c.step) == 1 || std::abs(c.step) == 8) << c.d;
        EXPECT_EQ(BB::compass[c.compassPlace], c.d) << c.d;
    }
    int pairs[2] = {0, 0};
    for (int sq = 0; sq < 64; sq++) {
        const int x = fileOf(sq), y = rankOf(sq);
        uint64_t orth = 0, diag = 0;
        for (int d = 0; d < 8; d++) {
            // As far as the nearer edge the direction runs into.
            int len = 8;
            if (BB::dx[d] > 0)
                len = std::min(len, 7 - x);
            if (BB::dx[d] < 0)
                len = std::min(len, x);
            if (BB::dy[d] > 0)
                len = std::min(len, 7 - y);
            if (BB::dy[d] < 0)
                len = std::min(len, y);
            ASSERT_EQ(BB::rayLength(sq, d), len) << sq << " " << d;
            uint64_t set = 0;
            int prev = sq;
            for (int i = 0; i < len; i++) {
                const int t = BB::ray(sq, d)[i];
                // Each square one step on from the one before, the same step.
                EXPECT_EQ(t - prev, BB::dx[d] + 8 * BB::dy[d]) << sq << " " << d << " " << i;
                EXPECT_LE(std::abs(fileOf(t) - fileOf(prev)), 1);
                set |= BB::bit(t);
                EXPECT_EQ(BB::dirTo(sq, t), d);
                EXPECT_EQ(BB::dirTo(t, sq), d ^ 2) << "the opposite direction";
                prev = t;
            }
            EXPECT_EQ(BB::rayMask(sq, d), set) << sq << " " << d;
            (d < 4 ? orth : diag) |= set;
        }
        const uint64_t lines = (BB::fileA << x) | (BB::rank1 << (8 * y));
        EXPECT_EQ(BB::orthogonalLines(sq), lines & ~BB::bit(sq)) << sq;
        EXPECT_EQ(orth, BB::orthogonalLines(sq)) << sq;
        EXPECT_EQ(diag, BB::diagonalLines(sq)) << sq;
        for (int t = 0; t < 64; t++) {
            const int ax = std::abs(fileOf(t) - x), ay = std::abs(rankOf(t) - y);
            const bool straight = t != sq && (ax == 0 || ay == 0);
            const bool diagonal = t != sq && ax == ay;
            EXPECT_EQ(((BB::diagonalLines(sq) >> t) & 1) != 0, diagonal) << sq << " " << t;
            EXPECT_EQ(BB::dirTo(sq, t) >= 0, straight || diagonal) << sq << " " << t;
            if (BB::dirTo(sq, t) >= 0)
                pairs[BB::dirTo(sq, t) < 4 ? 0 : 1]++;
        }
    }
    // A rook on an empty board has 896 moves over all squares, a bishop 560.
    EXPECT_EQ(pairs[0], 896);
    EXPECT_EQ(pairs[1], 560);
}

TEST(Bitboard, KnightKingAndPawnSteps) {
    int knights = 0, kings = 0, pawns[2] = {0, 0};
    for (int sq = 0; sq < 64; sq++) {
        uint64_t set = 0;
        for (int i = 0; i < BB::knightCount(sq); i++) {
            const int t = BB::knightTargets(sq)[i];
            const int ax = std::abs(fileOf(t) - fileOf(sq)), ay = std::abs(rankOf(t) - rankOf(sq));
            EXPECT_TRUE((ax == 1 && ay == 2) || (ax == 2 && ay == 1)) << sq << " " << t;
            EXPECT_FALSE((set >> t) & 1) << "twice: " << sq << " " << t;
            set |= BB::bit(t);
        }
        EXPECT_EQ(BB::knightMask(sq), set) << sq;
        knights += BB::knightCount(sq);
        set = 0;
        for (int i = 0; i < BB::kingCount(sq); i++) {
            const int t = BB::kingTargets(sq)[i];
            const int ax = std::abs(fileOf(t) - fileOf(sq)), ay = std::abs(rankOf(t) - rankOf(sq));
            EXPECT_TRUE(t != sq && ax <= 1 && ay <= 1) << sq << " " << t;
            EXPECT_FALSE((set >> t) & 1) << "twice: " << sq << " " << t;
            set |= BB::bit(t);
        }
        EXPECT_EQ(BB::kingMask(sq), set) << sq;
        kings += BB::kingCount(sq);
        for (int colour = 0; colour < 2; colour++) {
            const uint64_t from = BB::pawnFrom(colour, sq);
            for (int t = 0; t < 64; t++) {
                // A white pawn attacks one rank up, a black one one rank down.
                const bool attacks =
                    std::abs(fileOf(t) - fileOf(sq)) == 1 && rankOf(sq) - rankOf(t) == (colour == 0 ? 1 : -1);
                EXPECT_EQ(((from >> t) & 1) != 0, attacks) << colour << " " << sq << " " << t;
            }
            pawns[colour] += BB::popCount(from);
        }
    }
    // Moves on an empty board over all squares: knight 336, king 420; and
    // 7 ranks of 14 pawn captures per colour.
    EXPECT_EQ(knights, 336);
    EXPECT_EQ(kings, 420);
    EXPECT_EQ(pawns[0], 98);
    EXPECT_EQ(pawns[1], 98);
}

// nearest must pick the lowest bit of a ray towards higher squares and the
// highest of the others; the slider sets must stop at the first piece of
// every line, on every square, whatever the occupancy.
TEST(Bitboard, NearestAndSliderAttacksFollowTheRays) {
    for (const uint64_t occ : occupancies(400)) {
        for (int sq = 0; sq < 64; sq++) {
            uint64_t rook = 0, bishop = 0;
            for (int d = 0; d < 8; d++) {
                const uint64_t onRay = BB::rayMask(sq, d) & occ;
                if (onRay) {
                    int first = -1;
                    for (int i = 0; i < BB::rayLength(sq, d) && first < 0; i++)
                        if ((occ >> BB::ray(sq, d)[i]) & 1)
                            first = BB::ray(sq, d)[i];
                    ASSERT_EQ(BB::nearest(onRay, d), first) << sq << " " << d << " " << occ;
                }
                (d < 4 ? rook : bishop) |= walk(sq, d, occ);
            }
            ASSERT_EQ(BB::rookAttacks(sq, occ), rook) << sq << " " << occ;
            ASSERT_EQ(BB::bishopAttacks(sq, occ), bishop) << sq << " " << occ;
            // What stands on the square itself does not matter.
            ASSERT_EQ(BB::rookAttacks(sq, occ ^ BB::bit(sq)), rook) << sq << " " << occ;
            ASSERT_EQ(BB::bishopAttacks(sq, occ ^ BB::bit(sq)), bishop) << sq << " " << occ;
        }
    }
}

// The tables are built by the compiler and readable at compile time.
static_assert(Bitboard::rayLength(0, Bitboard::NORTH_EAST) == 7 && Bitboard::dirTo(0, 63) == Bitboard::NORTH_EAST);
static_assert(Bitboard::rookAttacks(0, 0) == ((Bitboard::fileA | Bitboard::rank1) & ~Bitboard::bit(0)));
