// bench: searches a fixed set of positions to fixed depths and prints the
// total node count, which serves as the search's signature: any change to
// move generation, evaluation, move ordering or pruning changes it, while the
// same binary gives the same count on every run and machine (no time limit,
// a fresh table per position). The last three lines are
//   Nodes: N
//   Time: T ms
//   NPS: X
//
//   bench [--threads N] [--depth D] [--eval classic|neural] [--network NET]
//         [--search classic|strong]
// --threads searches with N threads (the node total then counts all of
// them and varies from run to run: the signature is that of one thread);
// --depth searches every position to depth D instead of its own depth;
// --eval neural searches with the network (NET, or the built-in one);
// --search picks the tree search (classic, the default, or strong; each
// has its own signature). The strong search prunes far more: it takes
// every position STRONG_EXTRA_DEPTH plies deeper, so that its signature
// and speed come from trees of a similar size; its history tables pass
// from one position to the next, as from one move of a game to the next.
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/nnue/EmbeddedNetwork.hpp"
#include "chess/nnue/NetworkFile.hpp"
#include "chess/search/Search.hpp"
#include "chess/search/StopSignal.hpp"
#include "chess/search/ThreadPool.hpp"
#include "chess/search/TranspositionTable.hpp"

using namespace chess;

namespace {

struct Case {
    const char* name;
    const char* fen;
    int depth;
};

const Case cases[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 8},
    {"italian", "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", 8},
    {"qgd", "rnbqkb1r/ppp2ppp/4pn2/3p4/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 2 4", 8},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 7},
    {"middlegame", "r2q1rk1/pp2bppp/2n1bn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 9", 8},
    {"sacrifice", "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1", 8},
    {"attack", "r1bq2rk/pp3pbp/2p1p1pQ/7P/3P4/2PB1N2/PP3PPR/2KR4 w - - 0 1", 8},
    {"rook ending", "4r1k1/1p3ppp/p1p5/2P5/1P1Rr3/P3P1P1/5P1P/3R2K1 b - - 0 1", 9},
    {"pawn race", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 10},
    {"fine 70", "8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1", 18},
};

constexpr int STRONG_EXTRA_DEPTH = 6;

int64_t nowMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int usage() {
    std::fprintf(stderr,
                 "usage: bench [--threads N] [--depth D] [--eval classic|neural] [--network NET]\n"
                 "             [--search classic|strong]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int threads = 1, fixedDepth = -1;
    bool neural = false;
    std::string netPath;
    SearchMode mode = SearchMode::CLASSIC;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--search" && i + 1 < argc) {
            const std::optional<SearchMode> m = parseSearchMode(argv[++i]);
            if (!m)
                return usage();
            mode = *m;
        } else if (a == "--eval" && i + 1 < argc) {
            const std::string v = argv[++i];
            if (v != "classic" && v != "neural")
                return usage();
            neural = v == "neural";
        } else if (a == "--network" && i + 1 < argc) {
            netPath = argv[++i];
        } else if ((a == "--threads" || a == "--depth") && i + 1 < argc) {
            char* end;
            const long v = std::strtol(argv[++i], &end, 10);
            if (*end != 0 || v < 1 || v > 256)
                return usage();
            (a == "--threads" ? threads : fixedDepth) = static_cast<int>(v);
        } else {
            return usage();
        }
    }
    ThreadPool::Options options;
    options.mode = mode;
    if (neural) {
        std::string error = "this program has no built-in network";
        options.network = netPath.empty() ? embeddedNetwork() : NetworkFile::load(netPath, error);
        if (!options.network) {
            std::fprintf(stderr, "bench: %s: %s\n", netPath.empty() ? "<built-in>" : netPath.c_str(), error.c_str());
            return 1;
        }
    }
    ThreadPool pool(threads);
    if (pool.searchingThreads() != threads)
        std::fprintf(stderr, "bench: only %d threads could be started\n", pool.searchingThreads());
    int64_t totalNodes = 0;
    const int64_t t0 = nowMillis();
    for (const Case& c : cases) {
        const int depth = fixedDepth > 0                       ? fixedDepth
                          : options.mode == SearchMode::STRONG ? c.depth + STRONG_EXTRA_DEPTH
                                                               : c.depth;
        Position pos = TextIO::readFEN(c.fen);
        TranspositionTable tt(20);
        std::vector<uint64_t> hashList;
        StopSignal limits;
        limits.reset(-1, depth);
        MoveList moves = MoveGen::legalMoves(pos);
        const int64_t t1 = nowMillis();
        const Move best = pool.search(pos, hashList, tt, limits, moves, nullptr, options);
        const int64_t t2 = nowMillis();
        const int64_t nodes = pool.lastSearchNodes();
        totalNodes += nodes;
        std::printf("%-12s depth %2d  best %-6s score %6d  nodes %10" PRId64 "  %6" PRId64 " ms\n", c.name, depth,
                    TextIO::moveToString(pos, best, false).c_str(), best.score, nodes, t2 - t1);
    }
    const int64_t ms = nowMillis() - t0;
    std::printf("Nodes: %" PRId64 "\n", totalNodes);
    std::printf("Time: %" PRId64 " ms\n", ms);
    std::printf("NPS: %" PRId64 "\n", ms > 0 ? totalNodes * 1000 / ms : totalNodes);
    return 0;
}
