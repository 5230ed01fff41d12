// Bench: the fixed positions whose search to fixed depths gives a search's
// signature, and the driver that searches them. tools/bench, "chess bench"
// and "quorvex bench" all run this one driver, so that the numbers they
// print are the same thing measured the same way.
//
// The total node count is the signature: any change to move generation,
// evaluation, move ordering or pruning changes it, while the same binary
// gives the same count on every run and machine: there is no time limit,
// each position gets a fresh table, and with one thread nothing depends on
// timing. CASES is a constant table of name, FEN and the depth the classic
// search takes it to; a setting adds plies to every depth or fixes one
// depth for all.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>

#include "chess/nnue/Network.hpp"
#include "chess/search/SearchMode.hpp"

namespace chess {

class Bench {
public:
    struct Case {
        const char* name;
        const char* fen;
        int depth;
    };
    static const std::array<Case, 10> CASES;

    // The strong search prunes far more: it takes every position this many
    // plies deeper, so that its signature and speed come from trees of a
    // size like the classic search's.
    static constexpr int STRONG_EXTRA_DEPTH = 6;
    // The hash table of each position, log2 of its entries (16 MB).
    static constexpr int TABLE_LOG2_ENTRIES = 20;

    struct Settings {
        SearchMode mode = SearchMode::CLASSIC;
        // The neural evaluation's network; null: the hand-written evaluation.
        std::shared_ptr<const Network> network;
        // With more than one, the node total counts every thread and varies
        // from run to run: a signature is that of one thread.
        int threads = 1;
        // Added to every case's depth; below 0: the mode's own (0 for the
        // classic search, STRONG_EXTRA_DEPTH for the strong one).
        int extraDepth = -1;
        // Above 0: every case to this depth instead.
        int fixedDepth = -1;
    };

    struct Result {
        int64_t nodes = 0;
        int64_t millis = 0;
        int threads = 1; // the threads that could be started
        int64_t nodesPerSecond() const { return millis > 0 ? nodes * 1000 / millis : nodes; }
    };

    // The depth case c is searched to under s.
    static int depth(const Case& c, const Settings& s);
    // Searches every case in order, one line per case on out (name, depth,
    // best move, score, nodes, milliseconds). The strong search's history
    // tables pass from one case to the next, as from one move of a game to
    // the next.
    static Result run(const Settings& s, std::ostream& out);
    // The three closing lines of tools/bench and "chess bench":
    // "Nodes: N", "Time: T ms", "NPS: X".
    static void printSummary(const Result& r, std::ostream& out);
};

} // namespace chess
