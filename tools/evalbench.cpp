// evalbench: speed of the static evaluation.
//
//   evalbench [--eval classic|neural] [--network NET] [rounds]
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

std::vector<Position> buildPositions() {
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
                if (ply % 6 == 0)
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

} // namespace

int main(int argc, char** argv) {
    int rounds = 2000;
    bool neural = false, bad = false;
    std::string netPath;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--eval" && i + 1 < argc) {
            const std::string v = argv[++i];
            neural = v == "neural";
            bad = bad || (v != "neural" && v != "classic");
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
        std::fprintf(stderr, "usage: evalbench [--eval classic|neural] [--network NET] [rounds]\n");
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
