// The neural evaluation: incremental accumulators against a full recompute,
// the network file's checks, and the arithmetic the trainer relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/nnue/Accumulators.hpp"
#include "chess/nnue/EmbeddedNetwork.hpp"
#include "chess/nnue/NetworkFile.hpp"

using namespace chess;

namespace {

constexpr int H = Network::HIDDEN;

InputLayout kingBuckets(int n) {
    InputLayout l;
    EXPECT_TRUE(InputLayout::standard(n, l));
    return l;
}

// Random weights for the features of layout (the rest stay zero, as a
// loaded network's do).
std::unique_ptr<Network> randomNetwork(uint64_t seed, const InputLayout& layout = InputLayout::plain()) {
    std::mt19937_64 rng(seed);
    auto uniform = [&](int limit) { return static_cast<int16_t>(static_cast<int>(rng() % (2 * limit + 1)) - limit); };
    auto net = std::make_unique<Network>();
    net->layout = layout;
    for (int i = 0; i < layout.inputs() * H; i++)
        net->featureWeights[i] = uniform(200);
    for (int16_t& b : net->featureBias)
        b = uniform(100);
    for (int16_t& w : net->outputWeights)
        w = uniform(Network::OUTPUT_LIMIT);
    for (int32_t& b : net->outputBias)
        b = uniform(5000);
    return net;
}

bool sameAsFull(const Network& net, Accumulators& acc, const Position& pos) {
    int16_t full[2][H];
    Accumulators::compute(net, pos, full);
    return std::memcmp(acc.top(pos, true), full[0], sizeof(full[0])) == 0 &&
           std::memcmp(acc.top(pos, false), full[1], sizeof(full[1])) == 0;
}

} // namespace

// Random games from positions rich in castling (chess960 castling too), en
// passant and promotion, and endings where the kings walk across their
// buckets and the mirror line, with null moves between the moves and runs
// of moves taken back, for the plain layout and king buckets: after every
// step (or, in every other game, after some steps only, so that the
// accumulators are brought up over several moves at once and a refresh
// lies below the top) the accumulators equal those computed from scratch.
TEST(NnueAccumulators, IncrementalEqualsFullRecompute) {
    const std::pair<const char*, bool> starts[] = {
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", false},
        {"4k3/1P4P1/8/2pP4/8/8/1p4p1/4K3 w - c6 0 1", false},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", false},
        {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", false},
        // Chess960: the king castles onto its rook, and may land on it.
        {"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1", true},
        {"rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", true},
        {"2r3k1/8/3n4/8/3P4/4B3/8/1K1R4 w - - 0 1", false},
        {"8/3k4/2p5/8/5P2/8/3K1n2/8 b - - 0 1", false},
        {"4k3/8/8/8/2pP4/8/8/4K3 b - d3 0 1", false},
    };
    struct Layout {
        const char* name;
        InputLayout layout;
    };
    const Layout layouts[] = {
        {"plain", InputLayout::plain()}, {"4 king buckets", kingBuckets(4)}, {"8 king buckets", kingBuckets(8)}};
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        const auto net = randomNetwork(1, l.layout);
        constexpr int nStarts = static_cast<int>(std::size(starts));
        std::mt19937_64 rng(7);
        int castles = 0, castles960 = 0, enPassants = 0, promotions = 0, nulls = 0, checked = 0;
        int bucketChanges = 0, mirrorChanges = 0;
        for (int game = 0; game < 270; game++) {
            Position pos = TextIO::readFEN(starts[game % nStarts].first, starts[game % nStarts].second);
            Accumulators acc(*net);
            acc.reset(pos);
            const bool everyStep = game % 2 == 0;
            struct Step {
                Move m;
                UndoInfo ui;
                bool null;
                int ep;
            };
            std::vector<Step> path;
            for (int ply = 0; ply < 120; ply++) {
                MoveList moves = MoveGen::legalMoves(pos);
                if (moves.empty())
                    break;
                if (!path.empty() && rng() % 8 == 0) {
                    // Take back one to three steps.
                    for (int k = 1 + static_cast<int>(rng() % 3); k > 0 && !path.empty(); k--) {
                        Step& s = path.back();
                        if (s.null) {
                            pos.setEpSquare(s.ep);
                            pos.setWhiteMove(!pos.whiteMove);
                        } else {
                            pos.unMakeMove(s.m, s.ui);
                        }
                        acc.pop();
                        path.pop_back();
                    }
                } else if (!MoveGen::inCheck(pos) && rng() % 6 == 0) {
                    path.push_back({Move(), UndoInfo(), true, pos.epSquare});
                    acc.pushNull();
                    pos.setWhiteMove(!pos.whiteMove);
                    pos.setEpSquare(-1);
                    nulls++;
                } else {
                    const Move m = moves[static_cast<int>(rng() % static_cast<uint64_t>(moves.size))];
                    const int p = pos.squares[m.from];
                    if (pos.isCastle960(m))
                        castles960++;
                    else if (!pos.chess960 && (p == Piece::WKING || p == Piece::BKING) && std::abs(m.to - m.from) == 2)
                        castles++;
                    if ((p == Piece::WPAWN || p == Piece::BPAWN) && m.to == pos.epSquare)
                        enPassants++;
                    if (m.promoteTo != Piece::EMPTY)
                        promotions++;
                    path.push_back({m, UndoInfo(), false, 0});
                    acc.push(pos, m);
                    pos.makeMove(m, path.back().ui);
                    if (p == Piece::WKING || p == Piece::BKING) {
                        const bool white = p == Piece::WKING;
                        const int was = l.layout.context(white, m.from);
                        const int now = l.layout.context(white, pos.getKingSq(white));
                        bucketChanges += was / 2 != now / 2;
                        mirrorChanges += was % 2 != now % 2;
                    }
                }
                if (everyStep || rng() % 5 == 0 || ply == 119) {
                    ASSERT_TRUE(sameAsFull(*net, acc, pos))
                        << "game " << game << " ply " << ply << " " << TextIO::toFEN(pos);
                    checked++;
                }
            }
        }
        EXPECT_GT(castles, 10);
        EXPECT_GT(castles960, 10);
        EXPECT_GE(enPassants, 3);
        EXPECT_GT(promotions, 10);
        EXPECT_GT(nulls, 100);
        EXPECT_GT(checked, 3000);
        if (l.layout.mirrored) {
            EXPECT_GT(bucketChanges, 200);
            EXPECT_GT(mirrorChanges, 200);
        }
    }
}

// The refresh cache gives what a full refresh gives, view by view, over a
// walk through unrelated positions (each refresh starts from whatever the
// cache last held for the king's context), and leaves the cache holding
// that position: a second refresh of it changes nothing.
TEST(NnueAccumulators, RefreshCacheEqualsFullRefresh) {
    for (const int buckets : {4, 8}) {
        SCOPED_TRACE(buckets);
        const auto net = randomNetwork(9, kingBuckets(buckets));
        Accumulators acc(*net);
        std::mt19937_64 rng(13);
        const char* starts[] = {
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
            "8/3k4/2p5/8/5P2/8/3K1n2/8 b - - 0 1",
            "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        };
        int refreshes = 0;
        for (int game = 0; game < 30; game++) {
            Position pos = TextIO::readFEN(starts[game % 3]);
            for (int ply = 0; ply < 100; ply++) {
                for (const bool white : {true, false}) {
                    alignas(64) int16_t cached[H], again[H], full[H];
                    acc.refresh(pos, white, cached);
                    Accumulators::computeView(*net, pos, white, full);
                    ASSERT_EQ(std::memcmp(cached, full, sizeof(full)), 0)
                        << "game " << game << " ply " << ply << " " << TextIO::toFEN(pos);
                    acc.refresh(pos, white, again);
                    ASSERT_EQ(std::memcmp(again, full, sizeof(full)), 0) << TextIO::toFEN(pos);
                    refreshes++;
                }
                const MoveList moves = MoveGen::legalMoves(pos);
                if (moves.empty())
                    break;
                UndoInfo ui;
                pos.makeMove(moves[static_cast<int>(rng() % static_cast<uint64_t>(moves.size))], ui);
            }
        }
        EXPECT_GT(refreshes, 1000);
    }
}

// A network of the plain layout (every file of versions 1 and 2) reads
// its inputs as it always did, whatever squares the kings stand on: one
// column per piece at Network::featureIndex, independent of the kings.
TEST(NnueInputLayout, PlainLayoutIgnoresTheKings) {
    std::string error;
    const auto net = NetworkFile::parse(NetworkFile::serialize(*randomNetwork(11), NetworkFile::VERSION), error);
    ASSERT_TRUE(net) << error;
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "1k6/ppp5/8/8/8/8/PPP5/6K1 b - - 0 1",
        "8/8/3k4/8/8/2K5/8/8 w - - 0 1",
    };
    for (const char* fen : fens) {
        const Position pos = TextIO::readFEN(fen);
        int16_t expected[2][H], got[2][H];
        for (int v = 0; v < 2; v++) {
            std::copy(net->featureBias, net->featureBias + H, expected[v]);
            for (int sq = 0; sq < 64; sq++)
                if (pos.squares[sq] != Piece::EMPTY)
                    for (int i = 0; i < H; i++)
                        expected[v][i] = static_cast<int16_t>(
                            expected[v][i] +
                            net->featureWeights[Network::featureIndex(v == 0, pos.squares[sq], sq) * H + i]);
        }
        Accumulators::compute(*net, pos, got);
        EXPECT_EQ(std::memcmp(expected, got, sizeof(got)), 0) << fen;
    }
}

// Where the standard maps put a king, from either side: the bucket, and
// whether the view is mirrored (king on files a-d).
TEST(NnueInputLayout, KingSquaresChooseBucketAndMirror) {
    const InputLayout four = kingBuckets(4), eight = kingBuckets(8);
    struct Case {
        const InputLayout& layout;
        bool white;
        const char* square;
        int bucket;
        bool mirrored;
    };
    const Case cases[] = {
        {four, true, "e1", 0, false},  {four, true, "d1", 0, true},   {four, true, "g1", 1, false},
        {four, true, "b1", 1, true},   {four, true, "h2", 2, false},  {four, true, "a3", 3, true},
        {four, false, "g8", 1, false}, {four, false, "c8", 0, true},  {four, false, "e7", 2, false},
        {four, false, "e1", 3, false}, {eight, true, "h1", 3, false}, {eight, true, "a1", 3, true},
        {eight, true, "f2", 4, false}, {eight, false, "b7", 5, true}, {eight, false, "d6", 6, true},
        {eight, true, "e4", 7, false},
    };
    for (const Case& c : cases) {
        const int sq = TextIO::getSquare(c.square);
        const int ctx = c.layout.context(c.white, sq);
        EXPECT_EQ(ctx / 2, c.bucket) << c.square << (c.white ? " white" : " black");
        EXPECT_EQ(ctx % 2 == 1, c.mirrored) << c.square << (c.white ? " white" : " black");
        // The king itself: own colour, kind 0, on its square as the view
        // sees it, in its bucket.
        const int king = c.white ? Piece::WKING : Piece::BKING;
        const int seen = (c.white ? sq : sq ^ 56) ^ (c.mirrored ? 7 : 0);
        EXPECT_EQ(c.layout.featureIndex(c.white, king, sq, sq), c.bucket * Network::INPUTS + seen) << c.square;
    }
    uint8_t badMap[32] = {};
    badMap[31] = 4;
    InputLayout l;
    EXPECT_FALSE(InputLayout::fromMap(4, badMap, l));
    EXPECT_TRUE(InputLayout::fromMap(5, badMap, l));
    EXPECT_FALSE(InputLayout::standard(3, l));
}

// With king buckets a position and its mirror image from the a-file to the
// h-file set the same inputs: both views equal, whichever side the kings
// stand on.
TEST(NnueInputLayout, KingBucketsSeeMirroredBoardsAlike) {
    const auto net = randomNetwork(10, kingBuckets(4));
    const std::pair<const char*, const char*> cases[] = {
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w - - 0 1",
         "r2k3r/1bpqpp1p/1pnp2nb/3NP3/3P2p1/p1Q2N2/PPPBBPPP/R2K3R w - - 0 1"},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "8/5p2/4p3/r5PK/k1p3R1/8/1P1P4/8 w - - 0 1"},
        {"6k1/5ppp/8/8/8/8/5PPP/1K6 b - - 0 1", "1k6/ppp5/8/8/8/8/PPP5/6K1 b - - 0 1"},
    };
    for (const auto& [a, b] : cases) {
        const Position pa = TextIO::readFEN(a), pb = TextIO::readFEN(b);
        int16_t fa[2][H], fb[2][H];
        Accumulators::compute(*net, pa, fa);
        Accumulators::compute(*net, pb, fb);
        EXPECT_EQ(std::memcmp(fa, fb, sizeof(fa)), 0) << a;
    }
}

// A path deeper than the stack still evaluates, and shows its accumulators,
// as a full recompute does.
TEST(NnueAccumulators, PathsDeeperThanTheStack) {
    const auto net = randomNetwork(2);
    Position pos = TextIO::readFEN(TextIO::startPosFEN);
    Accumulators acc(*net);
    acc.reset(pos);
    const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    std::vector<std::pair<Move, UndoInfo>> path;
    for (int i = 0; i < Accumulators::CAPACITY + 40; i++) {
        const Move m = *TextIO::uciStringToMove(shuffle[i % 4]);
        path.emplace_back(m, UndoInfo());
        acc.push(pos, m);
        pos.makeMove(m, path.back().second);
        ASSERT_EQ(acc.evaluate(pos), Accumulators::evaluateFromScratch(*net, pos)) << "ply " << i;
        ASSERT_TRUE(sameAsFull(*net, acc, pos)) << "ply " << i;
    }
    while (!path.empty()) {
        pos.unMakeMove(path.back().first, path.back().second);
        acc.pop();
        path.pop_back();
    }
    EXPECT_EQ(acc.depth(), 0);
    EXPECT_TRUE(sameAsFull(*net, acc, pos));
}

// The views are mirror images: a position and its colour-flipped mirror
// score the same for their sides to move.
TEST(NnueNetwork, MirroredPositionsScoreAlike) {
    for (const InputLayout& layout : {InputLayout::plain(), kingBuckets(4)}) {
        const auto net = randomNetwork(3, layout);
        const std::pair<const char*, const char*> cases[] = {
            {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
             "r3k2r/pppbbppp/2n2q1P/1P2p3/3pn3/BN2PNP1/P1PPQPB1/R3K2R b KQkq - 0 1"},
            {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "8/4p1p1/8/1r3P1K/kp5R/3P4/2P5/8 b - - 0 1"},
        };
        for (const auto& [a, b] : cases) {
            const Position pa = TextIO::readFEN(a), pb = TextIO::readFEN(b);
            Accumulators acc(*net);
            acc.reset(pa);
            const int sa = acc.evaluate(pa);
            acc.reset(pb);
            EXPECT_EQ(sa, acc.evaluate(pb)) << a;
        }
    }
}

// The integer output is the real-valued network the trainer fits: for
// activations a = clamp(acc / QA, 0, 1) and weights w = q / QB,
// score = (sum a^2 w + bias / (QA QB)) * SCALE, to within rounding, and
// within +-MAX_SCORE.
TEST(NnueNetwork, OutputMatchesTheRealValuedNetwork) {
    const auto net = randomNetwork(4);
    std::mt19937_64 rng(5);
    for (int trial = 0; trial < 50; trial++) {
        const int bucket = trial % Network::OUTPUT_BUCKETS;
        // Each bucket owns 2 * H consecutive weights: the first H go with the side to move, the
        // next H with the opponent.
        const int16_t* w = net->outputWeights + bucket * 2 * H;
        int16_t us[H], them[H];
        for (int i = 0; i < H; i++) {
            // Values from -200 to 399 reach past both ends of the clamp: with a QA of 255, -200
            // counts as 0 and 399 as 1, while those between are scaled.
            us[i] = static_cast<int16_t>(static_cast<int>(rng() % 600) - 200);
            them[i] = static_cast<int16_t>(static_cast<int>(rng() % 600) - 200);
        }
        double sum = 0;
        for (int i = 0; i < H; i++) {
            const double a = std::clamp(us[i] / double(Network::QA), 0.0, 1.0);
            const double b = std::clamp(them[i] / double(Network::QA), 0.0, 1.0);
            sum += a * a * w[i] / Network::QB + b * b * w[H + i] / Network::QB;
        }
        // The stored bias carries both factors, so it is divided by QA * QB. With 255, 64 and a
        // SCALE of 400, a bias of 5000 adds 5000 / 16320 * 400, about 122.5.
        const double real = (sum + net->outputBias[bucket] / double(Network::QA * Network::QB)) * Network::SCALE;
        const double expected = std::clamp<double>(real, -Network::MAX_SCORE, Network::MAX_SCORE);
        // The engine's result is a whole number, so the margin leaves room for its rounding but
        // not for a wrong weight or bucket.
        EXPECT_NEAR(net->output(us, them, bucket), expected, 1.5) << "trial " << trial;
    }
}

// The output layer is chosen by the men on the board, four to a bucket:
// here each bucket's bias alone gives its own score, (bucket + 1) * 100.
TEST(NnueNetwork, MaterialChoosesTheOutputBucket) {
    auto net = std::make_unique<Network>();
    // Only the biases are set. For bucket 5 that is 6 * 16320 / 4 = 24480, and 24480 / 16320 * 400
    // gives the 600 expected below.
    for (int b = 0; b < Network::OUTPUT_BUCKETS; b++)
        net->outputBias[b] = (b + 1) * Network::QA * Network::QB / 4; // SCALE / 4 centipawns a step
    // The cases fit a bucket of (men - 2) / 4, counting from the two kings that are on any board.
    // The pairs 5 and 6, and 29 and 30, sit on either side of a step: 27 / 4 is 6, 28 / 4 is 7.
    // The extra queen in the second case changes nothing but the count.
    const std::pair<const char*, int> cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 100},                            // 2 men
        {"4k3/8/8/8/8/8/8/3QK3 b - - 0 1", 100},                           // 3
        {"4k3/pp6/8/8/8/8/P7/4K3 w - - 0 1", 100},                         // 5
        {"4k3/pp6/8/8/8/8/PP6/4K3 w - - 0 1", 200},                        // 6
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", 600},       // 22
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/R1BQKB2 w Qkq - 0 1", 700},   // 29
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/R1BQKB1R w KQkq - 0 1", 800}, // 30
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 800}, // 32
    };
    for (const auto& [fen, expected] : cases) {
        const Position pos = TextIO::readFEN(fen);
        Accumulators acc(*net);
        acc.reset(pos);
        EXPECT_EQ(acc.evaluate(pos), expected) << fen;
    }
}

// Every version reads back what was written: the bucketed file every
// output layer, the single-output file its one layer in every bucket, the
// king-bucketed file its layout (map and all) and every bucket's features.
// The plain versions keep the plain layout.
TEST(NnueNetworkFile, RoundTripKeepsEveryWeight) {
    InputLayout odd; // a map of its own, not a standard one
    uint8_t map[32];
    for (int i = 0; i < 32; i++)
        map[i] = static_cast<uint8_t>((i * 5) % 6);
    ASSERT_TRUE(InputLayout::fromMap(6, map, odd));
    struct Case {
        InputLayout layout;
        uint32_t version;
    };
    const Case cases[] = {
        {InputLayout::plain(), NetworkFile::VERSION},
        {InputLayout::plain(), NetworkFile::SINGLE_OUTPUT_VERSION},
        {kingBuckets(4), NetworkFile::KING_BUCKET_VERSION},
        {kingBuckets(8), NetworkFile::KING_BUCKET_VERSION},
        {odd, NetworkFile::KING_BUCKET_VERSION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " with " + std::to_string(c.layout.kingBuckets) + " king buckets");
        const auto net = randomNetwork(6, c.layout);
        const std::string bytes = NetworkFile::serialize(*net, c.version);
        ASSERT_EQ(bytes.size(), NetworkFile::fileBytes(c.version, c.layout.kingBuckets));
        EXPECT_EQ(bytes[4], static_cast<char>(c.version));
        std::string error;
        const auto back = NetworkFile::parse(bytes, error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(back->layout.kingBuckets, c.layout.kingBuckets);
        EXPECT_EQ(back->layout.mirrored, c.layout.mirrored);
        EXPECT_EQ(std::memcmp(back->layout.bucketAt, c.layout.bucketAt, 64), 0);
        EXPECT_EQ(std::memcmp(back->layout.flipAt, c.layout.flipAt, 64), 0);
        EXPECT_EQ(std::memcmp(back->featureWeights, net->featureWeights, sizeof(net->featureWeights)), 0);
        EXPECT_EQ(std::memcmp(back->featureBias, net->featureBias, sizeof(net->featureBias)), 0);
        for (int b = 0; b < Network::OUTPUT_BUCKETS; b++) {
            const int from = c.version == NetworkFile::SINGLE_OUTPUT_VERSION ? 0 : b;
            EXPECT_EQ(std::memcmp(back->outputWeights + b * 2 * H, net->outputWeights + from * 2 * H, 2 * 2 * H), 0)
                << "bucket " << b;
            EXPECT_EQ(back->outputBias[b], net->outputBias[from]) << "bucket " << b;
        }
        EXPECT_EQ(NetworkFile::serialize(*back, c.version), bytes);
        const Position pos = TextIO::readFEN("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
        if (c.version != NetworkFile::SINGLE_OUTPUT_VERSION) {
            EXPECT_EQ(Accumulators::evaluateFromScratch(*back, pos), Accumulators::evaluateFromScratch(*net, pos));
        }
    }
}

// A king-bucketed file with a bucket count or a map the engine cannot
// use, or cut short, is refused.
TEST(NnueNetworkFile, DamagedKingBucketFilesAreRefused) {
    const std::string good = NetworkFile::serialize(*randomNetwork(8, kingBuckets(4)));
    auto withChecksum = [](std::string b) {
        const uint64_t sum = NetworkFile::checksum(std::string_view(b).substr(0, b.size() - 8));
        for (int i = 0; i < 8; i++)
            b[b.size() - 8 + i] = static_cast<char>(sum >> (8 * i));
        return b;
    };
    auto patched = [&](size_t at, uint32_t v, int bytes) {
        std::string b = good;
        for (int i = 0; i < bytes; i++)
            b[at + i] = static_cast<char>(v >> (8 * i));
        return withChecksum(b);
    };
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"no king buckets", patched(36, 0, 4), "king buckets"},
        {"9 king buckets", patched(36, 9, 4), "king buckets"},
        {"a square in bucket 4 of 4", patched(40 + 31, 4, 1), "king buckets"},
        {"8 king buckets, weights of 4", patched(36, 8, 4), "truncated"},
        {"a byte more", good + "x", "oversized"},
        {"map cut short", good.substr(0, 60), "truncated"},
        {"last byte missing", good.substr(0, good.size() - 1), "truncated"},
        {"flipped map bit",
         [&] {
             std::string b = good;
             b[41] ^= 1;
             return b;
         }(),
         "checksum"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(NetworkFile::parse(c.bytes, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

// Every damaged file is refused with a message naming what is wrong.
TEST(NnueNetworkFile, DamagedFilesAreRefused) {
    const std::string good = NetworkFile::serialize(*randomNetwork(7));
    auto withChecksum = [](std::string b) {
        const uint64_t sum = NetworkFile::checksum(std::string_view(b).substr(0, b.size() - 8));
        for (int i = 0; i < 8; i++)
            b[b.size() - 8 + i] = static_cast<char>(sum >> (8 * i));
        return b;
    };
    auto patched = [&](size_t at, uint32_t v) {
        std::string b = good;
        for (int i = 0; i < 4; i++)
            b[at + i] = static_cast<char>(v >> (8 * i));
        return withChecksum(b);
    };
    const size_t header = NetworkFile::headerBytes(NetworkFile::VERSION);
    std::string flipped = good;
    flipped[header + 1000] ^= 1;
    std::string tooBig = good;
    tooBig[header + 1] = 0x7f; // a feature weight of 32512 or more
    tooBig = withChecksum(tooBig);
    // In the last bucket's output layer.
    const size_t outputAt = header + 2 * (Network::INPUTS * H + H) + 2 * (Network::OUTPUT_BUCKETS * 2 * H - 1);
    const std::string single = NetworkFile::serialize(*randomNetwork(7), NetworkFile::SINGLE_OUTPUT_VERSION);
    std::string bigOutput = good;
    bigOutput[outputAt] = static_cast<char>(0x80); // output weight 128 + ...
    bigOutput[outputAt + 1] = 0;
    bigOutput = withChecksum(bigOutput);
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"empty", "", "not a network file"},
        {"other magic", "QVNX" + good.substr(4), "not a network file"},
        {"header only", good.substr(0, header), "truncated"},
        {"bucket count missing", good.substr(0, header - 4), "truncated"},
        {"last byte missing", good.substr(0, good.size() - 1), "truncated"},
        {"a byte more", good + "x", "oversized"},
        {"single output, last byte missing", single.substr(0, single.size() - 1), "truncated"},
        {"single output, a byte more", single + "x", "oversized"},
        {"version 4", patched(4, 4), "version 4"},
        {"version 1 with buckets", patched(4, 1), "oversized"},
        {"4 output buckets", patched(32, 4), "wrong network architecture"},
        {"half the hidden size", patched(12, H / 2), "wrong network architecture"},
        {"other activation", patched(16, 0), "wrong network architecture"},
        {"other QA", patched(20, 181), "wrong network architecture"},
        {"flipped payload bit", flipped, "checksum"},
        {"feature weight too big", tooBig, "out of range"},
        {"output weight too big", bigOutput, "out of range"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(NetworkFile::parse(c.bytes, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
    // The architecture message tells the file's fields from the engine's.
    std::string error;
    EXPECT_FALSE(NetworkFile::parse(patched(20, 181), error));
    EXPECT_NE(error.find("(768 -> " + std::to_string(H) +
                         ") x 2 -> 1, 8 output buckets, activation 1, QA 181, QB 64, scale 400; "
                         "this engine needs (768 -> " +
                         std::to_string(H) + ") x 2 -> 1, 8 output buckets, activation 1, QA 255, QB 64, scale 400"),
              std::string::npos)
        << error;
    EXPECT_FALSE(NetworkFile::load("/nonexistent/quorvex.nnue", error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

// The network shipped in data/ is built in and reads back whole; it plays
// White's start position as roughly even.
TEST(NnueNetwork, BuiltInNetworkLoads) {
    const std::shared_ptr<const Network> net = embeddedNetwork();
    // Stops the test here if there is no network, before the pointer is dereferenced below.
    ASSERT_TRUE(net);
    const Position pos = TextIO::readFEN(TextIO::startPosFEN);
    Accumulators acc(*net);
    acc.reset(pos);
    // A wide bound on purpose: it catches a network that was read wrongly without tying the test
    // to the exact score of one set of weights.
    EXPECT_LT(std::abs(acc.evaluate(pos)), 100);
}
