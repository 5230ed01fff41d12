// evalbench: speed of the static evaluation.
//
//   evalbench [rounds]
//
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
#include <random>
#include <vector>

#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/eval/Evaluate.hpp"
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
    if (argc == 2) {
        try {
            rounds = parseInt(argv[1]);
        } catch (const NumberFormatError&) {
            rounds = 0;
        }
    }
    if (argc > 2 || rounds <= 0) {
        std::fprintf(stderr, "usage: evalbench [rounds]\n");
        return 2;
    }
    const std::vector<Position> positions = buildPositions();
    Evaluate ev;
    int64_t checksum = 0;
    double total = 0, best = 1e30;
    for (int r = 0; r < rounds; r++) {
        const auto t0 = std::chrono::steady_clock::now();
        for (const Position& pos : positions)
            checksum += ev.evalPos(pos);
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
