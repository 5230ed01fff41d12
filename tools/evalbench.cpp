// evalbench: speed of the static evaluation.
//
//   evalbench [--eval classic|neural] [--network NET] [rounds]
//   evalbench --refresh [--network NET] [rounds]
//
// --eval neural evaluates with the network (NET, or the built-in one), each
// position computed from scratch: the cost at a search's root, an upper
// bound for the incremental updates inside a search.
// Builds a fixed set of about a thousand positions (every sixth position of
// seeded random games from a few test positions: small enough to stay in
// the cache, as the position at a search leaf is), then evaluates the whole
// set `rounds` times (default 2000). Prints the number of positions, the
// time, evaluations per second over all rounds and in the fastest round (the
// figure least disturbed by other work on the machine), and a checksum of
// the scores of one round, which changes when any evaluation changes.
//
// --refresh measures what a king move across buckets costs its view. From
// each of the positions above, in game order, random lines of up to 8 moves
// stand in for a search; wherever a king has just moved to another context
// (king bucket or mirror side) of the network's layout, its view is
// refreshed once from scratch (Accumulators::computeView) and once from the
// refresh cache (Accumulators::refresh, one cache for the whole walk, as a
// searching thread keeps one, updated only at these refreshes). Prints how
// many such moves there are, the feature columns each kind of refresh adds
// or subtracts on average, refreshes per second of each, and their ratio.
// A plain network has no such moves.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/eval/Evaluate.hpp"
#include "chess/nnue/Accumulators.hpp"
#include "chess/nnue/EmbeddedNetwork.hpp"
#include "chess/nnue/NetworkFile.hpp"
#include "chess/util/NumberFormatError.hpp"

using namespace chess;

namespace {

std::vector<Position> buildPositions(int every = 6) {
    const char* starts[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "r1bq1rk1/pp2nppp/2n1p3/3pP3/2pP4/P1P2N2/2P2PPP/R1BQKB1R w KQ - 0 9",
    };
    std::vector<Position> positions;
    std::mt19937 rng(12345);
    MoveGen gen;
    for (const char* fen : starts) {
        for (int game = 0; game < 12; game++) {
            Position pos = TextIO::readFEN(fen);
            for (int ply = 0; ply < 80; ply++) {
                if (ply % every == 0)
                    positions.push_back(pos);
                const MoveList moves = MoveGen::removeIllegal(pos, *gen.pseudoLegalMoves(pos));
                if (moves.empty())
                    break;
                UndoInfo ui;
                pos.makeMove(moves[static_cast<int>(rng() % moves.size)], ui);
            }
        }
    }
    return positions;
}

// A view that a king move took to another context (bucket or mirror side):
// what the search refreshes.
struct Crossing {
    Position pos;
    bool white;
};

// The king moves to another context met in search-like walks: from each
// bench position (in game order, as successive searches of one game see
// them), 300 random lines of 1 to 8 moves.
std::vector<Crossing> searchCrossings(const InputLayout& layout) {
    std::vector<Crossing> crossings;
    std::mt19937 rng(777);
    for (const Position& root : buildPositions()) {
        for (int line = 0; line < 300; line++) {
            Position pos = root;
            const int length = 1 + static_cast<int>(rng() % 8);
            for (int ply = 0; ply < length; ply++) {
                const MoveList moves = MoveGen::legalMoves(pos);
                if (moves.empty())
                    break;
                const Move m = moves[static_cast<int>(rng() % static_cast<unsigned>(moves.size))];
                const int p = pos.squares[m.from];
                UndoInfo ui;
                pos.makeMove(m, ui);
                if (p == Piece::WKING || p == Piece::BKING) {
                    const bool white = p == Piece::WKING;
                    if (layout.context(white, m.from) != layout.context(white, pos.getKingSq(white)))
                        crossings.push_back({pos, white});
                }
            }
        }
    }
    return crossings;
}

int refreshBench(const Network& net, int rounds) {
    const std::vector<Crossing> crossings = searchCrossings(net.layout);
    if (crossings.empty()) {
        std::printf("King buckets: %d\nNo king move changes context\n", net.layout.kingBuckets);
        return 0;
    }
    alignas(64) int16_t out[Network::HIDDEN];
    int64_t checksum = 0, columns = 0, men = 0;
    double full = 1e30, cached = 1e30;
    for (int r = 0; r < rounds; r++) {
        // A fresh cache each round: its first refresh of each context
        // starts from an empty board.
        Accumulators acc(net);
        const auto t0 = std::chrono::steady_clock::now();
        for (const Crossing& c : crossings) {
            Accumulators::computeView(net, c.pos, c.white, out);
            checksum += out[r % Network::HIDDEN];
        }
        const auto t1 = std::chrono::steady_clock::now();
        for (const Crossing& c : crossings) {
            const int n = acc.refresh(c.pos, c.white, out);
            checksum -= out[r % Network::HIDDEN];
            if (r == 0) {
                columns += n;
                men += std::popcount(c.pos.occupied());
            }
        }
        const auto t2 = std::chrono::steady_clock::now();
        full = std::min(full, std::chrono::duration<double>(t1 - t0).count());
        cached = std::min(cached, std::chrono::duration<double>(t2 - t1).count());
    }
    const double n = static_cast<double>(crossings.size());
    std::printf(
        "King buckets: %d\nKing moves to another context: %zu\n"
        "Columns a refresh, full: %.1f\nColumns a refresh, cached: %.1f\n"
        "Full refreshes/s (fastest round): %.0f\nCached refreshes/s (fastest round): %.0f\n"
        "Full / cached time: %.2f\nChecksum (0: both agree): %lld\n",
        net.layout.kingBuckets, crossings.size(), double(men) / n, double(columns) / n, n / full, n / cached,
        full / cached, static_cast<long long>(checksum));
    return checksum == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 2000;
    bool neural = false, bad = false, refresh = false;
    std::string netPath;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--eval" && i + 1 < argc) {
            const std::string v = argv[++i];
            neural = v == "neural";
            bad = bad || (v != "neural" && v != "classic");
        } else if (a == "--refresh") {
            refresh = neural = true;
        } else if (a == "--network" && i + 1 < argc) {
            netPath = argv[++i];
        } else {
            try {
                rounds = parseInt(a);
            } catch (const NumberFormatError&) {
                rounds = 0;
            }
        }
    }
    if (bad || rounds <= 0) {
        std::fprintf(stderr,
                     "usage: evalbench [--eval classic|neural] [--network NET] [rounds]\n"
                     "       evalbench --refresh [--network NET] [rounds]\n");
        return 2;
    }
    std::shared_ptr<const Network> net;
    if (neural) {
        std::string error = "this program has no built-in network";
        net = netPath.empty() ? embeddedNetwork() : NetworkFile::load(netPath, error);
        if (!net) {
            std::fprintf(stderr, "evalbench: %s: %s\n", netPath.empty() ? "<built-in>" : netPath.c_str(),
                         error.c_str());
            return 1;
        }
    }
    if (refresh)
        return refreshBench(*net, rounds);
    const std::vector<Position> positions = buildPositions();
    Evaluate ev;
    std::unique_ptr<Accumulators> acc = net ? std::make_unique<Accumulators>(*net) : nullptr;
    int64_t checksum = 0;
    double total = 0, best = 1e30;
    for (int r = 0; r < rounds; r++) {
        const auto t0 = std::chrono::steady_clock::now();
        if (acc) {
            for (const Position& pos : positions) {
                acc->reset(pos);
                checksum += acc->evaluate(pos);
            }
        } else {
            for (const Position& pos : positions)
                checksum += ev.evalPos(pos);
        }
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        total += secs;
        if (secs < best)
            best = secs;
    }
    const double n = static_cast<double>(positions.size());
    std::printf(
        "Positions: %zu\nEvaluations: %.0f\nTime: %.3f s\nEvals/s: %.0f\nEvals/s (fastest round): %.0f\n"
        "Checksum: %lld\n",
        positions.size(), n * rounds, total, n * rounds / total, n / best, static_cast<long long>(checksum / rounds));
    return 0;
}
