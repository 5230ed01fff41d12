// The trainer's arithmetic: the targets it fits, the gradient of the loss
// (against finite differences on a small network), that its steps lower
// the loss, and that the int16 network it writes scores as its floats do.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "chess/board/Piece.hpp"
#include "chess/board/Position.hpp"
#include "chess/nnue/Accumulators.hpp"
#include "chess/nnue/Network.hpp"
#include "tools/training/AdamW.hpp"
#include "tools/training/FloatNetwork.hpp"
#include "tools/training/TrainingRecord.hpp"
#include "tools/training/TrainingSample.hpp"

using namespace chess;

namespace {

// Two kings and up to `extra` other pieces on distinct random squares, no
// pawn on the first or last rank.
TrainingRecord randomRecord(std::mt19937_64& rng, int extra) {
    int board[64] = {};
    auto freeSquare = [&](bool pawn) {
        for (;;) {
            const int sq = static_cast<int>(rng() % 64);
            if (board[sq] == 0 && (!pawn || (sq >= 8 && sq < 56)))
                return sq;
        }
    };
    board[freeSquare(false)] = Piece::WKING;
    board[freeSquare(false)] = Piece::BKING;
    for (int i = 0; i < extra; i++) {
        const int piece = static_cast<int>(rng() % 10);
        const int code = piece < 5 ? Piece::WQUEEN + piece : Piece::BQUEEN + piece - 5;
        board[freeSquare(code == Piece::WPAWN || code == Piece::BPAWN)] = code;
    }
    TrainingRecord r = TrainingRecord::fromBoard(board, rng() % 2 == 0);
    r.score = static_cast<int16_t>(static_cast<int>(rng() % 1601) - 800);
    r.result = static_cast<uint8_t>(rng() % 3);
    return r;
}

InputLayout kingBuckets(int n) {
    InputLayout l;
    EXPECT_TRUE(InputLayout::standard(n, l));
    return l;
}

TrainingSample sampleOf(const TrainingRecord& r, int buckets, const InputLayout& layout) {
    TrainingSample::Target t;
    t.outputBuckets = buckets;
    t.inputs = layout;
    return TrainingSample::of(r, t);
}

TrainingSample randomSample(std::mt19937_64& rng, int buckets = Network::OUTPUT_BUCKETS,
                            const InputLayout& layout = InputLayout::plain()) {
    return sampleOf(randomRecord(rng, static_cast<int>(rng() % 20)), buckets, layout);
}

// The engine's position of a record.
Position positionOf(const TrainingRecord& r) {
    Position pos;
    r.forEachPiece([&](int sq, int piece) { pos.setPiece(sq, piece); });
    pos.setWhiteMove(r.whiteToMove());
    return pos;
}

using Tiny = FloatNetwork<8>;
using TinyKingBuckets = FloatNetwork<8, 4>;

// A small network whose accumulators mostly lie inside 0..1, where the
// activation has a gradient; with king buckets, each bucket's own
// columns are small, so that both they and the factors count.
template <class Net = Tiny>
std::vector<float> tinyWeights(std::mt19937_64& rng) {
    std::vector<float> w;
    Net::initialise(w, rng);
    std::uniform_real_distribution<float> bias(0.2f, 0.8f), out(-1.0f, 1.0f), own(-0.03f, 0.03f);
    if (Net::FACTORS > 0)
        for (size_t i = Net::OFF_W1; i < Net::OFF_F; i++)
            w[i] = own(rng);
    for (int i = 0; i < 8; i++)
        w[Net::OFF_B1 + i] = bias(rng);
    for (size_t i = Net::OFF_W2; i < Net::PARAMS; i++)
        w[i] = out(rng);
    return w;
}

} // namespace

// The sample's view: everything turned to the side to move.
TEST(TrainingSample, TurnsTheScoreAndTheResultToTheSideToMove) {
    int board[64] = {};
    board[4] = Piece::WKING;  // e1
    board[60] = Piece::BKING; // e8
    board[3] = Piece::WQUEEN; // d1
    struct Case {
        bool whiteToMove;
        int16_t score; // from White's side
        uint8_t result;
        float lambda;
        float expected;
    };
    const float s = 1.0f / (1.0f + std::exp(-300.0f / 250.0f)); // sigmoid(300 / 250)
    const Case cases[] = {
        {true, 300, TrainingRecord::DRAW, 0, s},   {false, 300, TrainingRecord::DRAW, 0, 1 - s},
        {false, -300, TrainingRecord::DRAW, 0, s}, {true, 0, TrainingRecord::WIN, 1, 1},
        {false, 0, TrainingRecord::WIN, 1, 0},     {false, 0, TrainingRecord::LOSS, 1, 1},
        {true, 0, TrainingRecord::DRAW, 1, 0.5f},  {false, 300, TrainingRecord::LOSS, 0.25f, 0.75f * (1 - s) + 0.25f},
    };
    for (const Case& c : cases) {
        TrainingRecord r = TrainingRecord::fromBoard(board, c.whiteToMove);
        r.score = c.score;
        r.result = c.result;
        TrainingSample::Target t;
        t.lambda = c.lambda;
        const TrainingSample sample = TrainingSample::of(r, t);
        EXPECT_NEAR(sample.target, c.expected, 1e-5) << c.whiteToMove << " " << c.score << " " << int(c.result);
        // The side to move's inputs first: its own queen is an own piece.
        ASSERT_EQ(sample.nFeatures, 3);
        const int queen = c.whiteToMove ? Network::featureIndex(true, Piece::WQUEEN, 3)
                                        : Network::featureIndex(false, Piece::WQUEEN, 3);
        EXPECT_EQ(sample.us[0], queen);
        EXPECT_EQ(sample.them[0], c.whiteToMove ? Network::featureIndex(false, Piece::WQUEEN, 3)
                                                : Network::featureIndex(true, Piece::WQUEEN, 3));
    }
}

TEST(TrainingSample, LeavesOutNoisyPositionsAndMateScores) {
    std::mt19937_64 rng(5);
    TrainingRecord r = randomRecord(rng, 4);
    r.score = 100;
    EXPECT_TRUE(TrainingSample::wanted(r));
    const struct {
        uint8_t flags;
        int16_t score;
    } unwanted[] = {{TrainingRecord::IN_CHECK, 100},
                    {TrainingRecord::NOISY_BEST, 100},
                    {0, TrainingSample::MAX_ABS_SCORE + 1},
                    {0, -TrainingSample::MAX_ABS_SCORE - 1}};
    for (const auto& u : unwanted) {
        TrainingRecord x = r;
        x.flags |= u.flags;
        x.score = u.score;
        EXPECT_FALSE(TrainingSample::wanted(x)) << int(u.flags) << " " << u.score;
    }
}

// The analytic gradient of every weight a sample reaches, against central
// differences of the loss, with and without the board mirrored, for the
// plain layout and for king buckets (their own columns and the shared
// factors). Hidden units whose accumulator lies near a kink of the clipped
// activation (0 or 1) are left out: a difference across the kink is no
// derivative.
template <class Net>
void checkGradient(const InputLayout& layout, uint64_t seed) {
    constexpr int H = 8;
    std::mt19937_64 rng(seed);
    std::vector<float> w = tinyWeights<Net>(rng);
    const float h = 2e-3f;
    int checked = 0, factorsChecked = 0;
    for (int n = 0; n < 8; n++) {
        TrainingSample s = randomSample(rng, Network::OUTPUT_BUCKETS, layout);
        s.target = n % 2 ? 0.05f : 0.95f;
        const int mirror = n % 4 >= 2 ? 7 : 0;
        const int seen = Net::FACTORS > 0 ? 0 : mirror; // king buckets are mirrored already
        bool nearKink[H] = {};
        for (int v = 0; v < 2; v++)
            for (int i = 0; i < H; i++) {
                float acc = w[Net::OFF_B1 + i];
                for (int k = 0; k < s.nFeatures; k++) {
                    const int f = (v == 0 ? s.us[k] : s.them[k]) ^ seen;
                    acc += w[Net::OFF_W1 + size_t(f) * H + i];
                    if (Net::FACTORS > 0)
                        acc += w[Net::OFF_F + size_t(f % Network::INPUTS) * H + i];
                }
                nearKink[i] |= std::abs(acc) < 0.05f || std::abs(acc - 1) < 0.05f;
            }
        auto unitOf = [&](size_t i) {
            if (i < Net::OFF_B2 && i >= Net::OFF_W2)
                return int((i - Net::OFF_W2) % H);
            return i < Net::OFF_W2 ? int(i % H) : -1;
        };
        std::vector<float> grad(Net::PARAMS, 0.0f);
        Net::forwardBackward(w.data(), s, 250.0f, grad.data(), mirror);
        for (size_t i = 0; i < Net::PARAMS; i++) {
            if (unitOf(i) >= 0 && nearKink[unitOf(i)])
                continue;
            const float keep = w[i];
            w[i] = keep + h;
            const double up = Net::forwardBackward(w.data(), s, 250.0f, nullptr, mirror);
            w[i] = keep - h;
            const double down = Net::forwardBackward(w.data(), s, 250.0f, nullptr, mirror);
            w[i] = keep;
            const double numeric = (up - down) / (2 * h);
            if (std::abs(numeric) < 1e-4 && std::abs(grad[i]) < 1e-4)
                continue;
            checked++;
            factorsChecked += i >= Net::OFF_F && i < Net::OFF_B1;
            EXPECT_NEAR(grad[i], numeric, 3e-2 * std::max(std::abs(numeric), double(std::abs(grad[i]))) + 3e-5)
                << "weight " << i << ", sample " << n;
        }
    }
    // Output weights, biases and the active feature columns all counted.
    EXPECT_GT(checked, 200);
    if (Net::FACTORS > 0) {
        EXPECT_GT(factorsChecked, 100);
    }
}

TEST(FloatNetwork, GradientMatchesFiniteDifferences) {
    checkGradient<Tiny>(InputLayout::plain(), 11);
    checkGradient<TinyKingBuckets>(kingBuckets(4), 12);
}

// Full-batch AdamW steps on a toy set lower its loss well below where it
// started.
TEST(FloatNetwork, StepsLowerTheLossOnAToySet) {
    std::mt19937_64 rng(3);
    std::vector<float> w = tinyWeights(rng);
    std::vector<TrainingSample> set;
    for (int i = 0; i < 48; i++) {
        set.push_back(randomSample(rng, 1));
        set.back().target = static_cast<float>(rng() % 1000) / 1000.0f;
    }
    auto loss = [&] {
        double sum = 0;
        for (const TrainingSample& s : set)
            sum += Tiny::forwardBackward(w.data(), s, 250.0f, nullptr);
        return sum / double(set.size());
    };
    AdamW adam(Tiny::PARAMS, 0.01f);
    const double before = loss();
    std::vector<float> grad(Tiny::PARAMS);
    for (int step = 0; step < 300; step++) {
        std::fill(grad.begin(), grad.end(), 0.0f);
        for (const TrainingSample& s : set)
            Tiny::forwardBackward(w.data(), s, 250.0f, grad.data());
        adam.begin();
        for (size_t i = 0; i < Tiny::PARAMS; i++)
            w[i] = adam.apply(i, w[i], grad[i] / float(set.size()), 0.01f);
    }
    const double after = loss();
    EXPECT_LT(after, before * 0.5) << before << " -> " << after;
}

// The int16 network scores a position as the float network does, its
// accumulators computed by the engine from the record's board: for the
// plain layout and king buckets (factors folded in), one output layer or
// eight. Weights are drawn on the quantisation grids (feature layer 1/QA,
// output layer 1/QB, output bias 1/(QA*QB)), so that only the engine's
// integer truncations differ.
template <class Full>
void checkQuantised(const InputLayout& layout, uint64_t seed) {
    constexpr int H = Network::HIDDEN;
    std::mt19937_64 rng(seed);
    for (const int buckets : {1, Network::OUTPUT_BUCKETS}) {
        std::vector<float> w;
        Full::initialise(w, rng);
        auto grid = [&](int lo, int hi, float q) {
            return static_cast<float>(static_cast<int>(rng() % uint64_t(hi - lo + 1)) + lo) / q;
        };
        // Feature columns and factors: their sums stay within 25 / QA.
        const int span = Full::FACTORS > 0 ? 12 : 25;
        for (size_t i = 0; i < Full::OFF_B1; i++)
            w[i] = grid(-span, span, Network::QA);
        for (int i = 0; i < H; i++)
            w[Full::OFF_B1 + i] = grid(0, 200, Network::QA);
        for (size_t i = Full::OFF_W2; i < Full::OFF_B2; i++)
            w[i] = grid(-40, 40, Network::QB);
        for (int b = 0; b < Network::OUTPUT_BUCKETS; b++)
            w[Full::OFF_B2 + b] = grid(-2000, 2000, float(Network::QA) * Network::QB);
        const auto net = quantise(w, buckets, layout);
        ASSERT_TRUE(net->withinLimits());
        ASSERT_EQ(net->layout.kingBuckets, layout.kingBuckets);
        for (int n = 0; n < 50; n++) {
            const TrainingRecord r = randomRecord(rng, static_cast<int>(rng() % 20));
            const TrainingSample s = sampleOf(r, buckets, layout);
            const double floats = Full::output(w.data(), s) * Network::SCALE;
            const int engine = Accumulators::evaluateFromScratch(*net, positionOf(r));
            const int expectedBucket = buckets == 1 ? 0 : Network::outputBucket(s.nFeatures);
            ASSERT_EQ(s.bucket, expectedBucket);
            ASSERT_LT(std::abs(floats), Network::MAX_SCORE);
            EXPECT_NEAR(engine, floats, 2.0) << "buckets " << buckets << ", sample " << n;
        }
    }
}

TEST(FloatNetwork, QuantisedNetworkScoresAsTheFloats) {
    checkQuantised<FloatNetwork<Network::HIDDEN>>(InputLayout::plain(), 17);
    checkQuantised<FloatNetwork<Network::HIDDEN, 4>>(kingBuckets(4), 18);
    checkQuantised<FloatNetwork<Network::HIDDEN, 8>>(kingBuckets(8), 19);
}
