// Entry of the program "quorvex": the strong engine (strong search, neural
// evaluation) as a UCI engine, for interfaces and testing frameworks that
// run an engine by its name alone. No argument or "uci" speaks UCI on
// standard input and output, with the same options as "chess uci" but
// those two defaults; "bench" prints the strong engine's signature in the
// form OpenBench reads.
#include <iostream>
#include <string>

#include "chess/bench/Bench.hpp"
#include "chess/nnue/EmbeddedNetwork.hpp"
#include "uci/UCIProtocol.hpp"

namespace {

// The bench of the strong engine takes every position this many plies
// deeper than the classic search: enough nodes for a steady speed figure,
// and under a minute on a slow machine.
constexpr int BENCH_EXTRA_DEPTH = 11;

// Prints the lines OpenBench looks for, "Nodes: N" and "X nps", last: it
// takes the last line that matches each. One thread, whatever the
// machine, so that the node count is the same on every run.
int bench() {
    chess::Bench::Settings settings;
    settings.mode = chess::SearchMode::STRONG;
    settings.network = chess::embeddedNetwork();
    settings.extraDepth = BENCH_EXTRA_DEPTH;
    if (!settings.network) {
        std::cerr << "quorvex: this program has no built-in network to bench\n";
        return 1;
    }
    const chess::Bench::Result r = chess::Bench::run(settings, std::cout);
    std::cout << "Nodes: " << r.nodes << '\n' << "Time: " << r.millis << " ms\n" << r.nodesPerSecond() << " nps\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc >= 2 ? argv[1] : "";
    if (argc == 1 || (argc == 2 && command == "uci")) {
        uci::UCIProtocol::main({"uci"}, uci::UCIProtocol::Defaults::strong());
        return 0;
    }
    if (argc == 2 && command == "bench")
        return bench();
    std::cerr << "usage: quorvex [uci | bench]\n"
                 "  (no argument or uci: the UCI engine; bench: the node count and speed of a fixed search)\n";
    return 2;
}
