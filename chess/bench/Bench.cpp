/*
 * Searches a fixed table of positions one after another and reports nodes and time. For each case,
 * run asks depth for the ply count, sets up the position, table and limits afresh, and hands them
 * to one pool that serves the whole run. The totals gather in a Result, which printSummary then
 * prints.
 */
#include "chess/bench/Bench.hpp"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <ostream>
#include <vector>

#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/search/StopSignal.hpp"
#include "chess/search/ThreadPool.hpp"
#include "chess/search/TranspositionTable.hpp"

namespace chess {

const std::array<Bench::Case, 10> Bench::CASES = {{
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
}};

namespace {

int64_t nowMillis() {
    using namespace std::chrono;
    // The steady clock never steps back, but its start is arbitrary, so only differences between
    // two readings mean anything.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

int Bench::depth(const Case& c, const Settings& s) {
    // A fixed depth wins over extraDepth; zero counts as unset.
    if (s.fixedDepth > 0)
        return s.fixedDepth;
    // Here zero is a real setting: "start" in strong mode is searched to 8 + 6 = 14 by default,
    // but to 8 with extraDepth 0.
    const int extra = s.extraDepth >= 0 ? s.extraDepth : s.mode == SearchMode::STRONG ? STRONG_EXTRA_DEPTH : 0;
    return c.depth + extra;
}

Bench::Result Bench::run(const Settings& s, std::ostream& out) {
    ThreadPool::Options options;
    options.mode = s.mode;
    options.network = s.network;
    ThreadPool pool(s.threads);
    Result r;
    r.threads = pool.searchingThreads();
    // Taken after the pool is built, so the total leaves out its construction but includes each
    // case's setup and output.
    const int64_t t0 = nowMillis();
    for (const Case& c : CASES) {
        const int d = depth(c, s);
        Position pos = TextIO::readFEN(c.fen);
        TranspositionTable tt(TABLE_LOG2_ENTRIES);
        std::vector<uint64_t> hashList;
        StopSignal limits;
        limits.reset(-1, d);
        MoveList moves = MoveGen::legalMoves(pos);
        // Table allocation and move generation are done by now, so the printed time covers the
        // search alone.
        const int64_t t1 = nowMillis();
        const Move best = pool.search(pos, hashList, tt, limits, moves, nullptr, options);
        const int64_t t2 = nowMillis();
        const int64_t nodes = pool.lastSearchNodes();
        r.nodes += nodes;
        char line[160];
        std::snprintf(line, sizeof(line), "%-12s depth %2d  best %-6s score %6d  nodes %10" PRId64 "  %6" PRId64 " ms",
                      c.name, d, TextIO::moveToString(pos, best, false).c_str(), best.score, nodes, t2 - t1);
        // Flushed per case so that progress shows during long searches.
        out << line << '\n' << std::flush;
    }
    r.millis = nowMillis() - t0;
    return r;
}

void Bench::printSummary(const Result& r, std::ostream& out) {
    out << "Nodes: " << r.nodes << '\n'
        << "Time: " << r.millis << " ms\n"
        << "NPS: " << r.nodesPerSecond() << '\n'
        << std::flush;
}

} // namespace chess
