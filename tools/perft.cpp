// perft: counts the leaf nodes of the legal move tree, to check the move
// generator against other generators and to measure its speed.
//
//   perft "<FEN>" <depth>            leaf count alone on the last line
//   perft --divide "<FEN>" <depth>   one line per root move (e2e4 20), then the total
//   perft --bench                    the standard positions, total nodes and speed
//
// Depths above Perft::MAX_DEPTH count as that depth (with a note on stderr).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "chess/board/ChessParseError.hpp"
#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/search/Perft.hpp"
#include "chess/util/NumberFormatError.hpp"

using namespace chess;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: perft \"<FEN>\" <depth>\n"
                 "       perft --divide \"<FEN>\" <depth>\n"
                 "       perft --bench\n");
    return 2;
}

int bench() {
    struct Case {
        const char* fen;
        int depth;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 6},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 5},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 5},
    };
    Perft perft;
    uint64_t total = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (const Case& c : cases) {
        Position pos = TextIO::readFEN(c.fen);
        const auto t1 = std::chrono::steady_clock::now();
        const uint64_t n = perft.count(pos, c.depth);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
        std::printf("%-75s d%d %12llu %7.3f s\n", c.fen, c.depth, static_cast<unsigned long long>(n), s);
        total += n;
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("Nodes: %llu\nTime: %.3f s\nMnps: %.2f\n", static_cast<unsigned long long>(total), secs,
                total / secs / 1e6);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 2 && std::string(argv[1]) == "--bench")
            return bench();
        bool divide = false;
        int a = 1;
        if (argc == 4 && std::string(argv[1]) == "--divide") {
            divide = true;
            a = 2;
        } else if (argc != 3) {
            return usage();
        }
        Position pos = TextIO::readFEN(argv[a]);
        int depth = parseInt(argv[a + 1]);
        if (depth < 0)
            return usage();
        if (depth > Perft::MAX_DEPTH) {
            std::fprintf(stderr, "perft: depth %d capped at %d\n", depth, Perft::MAX_DEPTH);
            depth = Perft::MAX_DEPTH;
        }
        Perft perft;
        if (!divide || depth == 0) {
            std::printf("%llu\n", static_cast<unsigned long long>(perft.count(pos, depth)));
            return 0;
        }
        uint64_t total = 0;
        perft.divide(
            pos, depth,
            [](const Move& m, uint64_t n) {
                std::printf("%s %llu\n", TextIO::moveToUCIString(m).c_str(), static_cast<unsigned long long>(n));
            },
            total);
        std::printf("%llu\n", static_cast<unsigned long long>(total));
        return 0;
    } catch (const ChessParseError& e) {
        std::fprintf(stderr, "perft: invalid FEN: %s\n", e.what());
    } catch (const NumberFormatError& e) {
        std::fprintf(stderr, "perft: not a number: %s\n", e.what());
    }
    return 2;
}
