// bench: searches the bench positions (chess/bench/Bench.hpp) to fixed
// depths and prints one line per position, then the total node count, which
// serves as the search's signature, the time and the speed:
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
// has its own signature; the strong search takes every position
// Bench::STRONG_EXTRA_DEPTH plies deeper).
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "chess/bench/Bench.hpp"
#include "chess/nnue/EmbeddedNetwork.hpp"
#include "chess/nnue/NetworkFile.hpp"

using namespace chess;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: bench [--threads N] [--depth D] [--eval classic|neural] [--network NET]\n"
                 "             [--search classic|strong]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    Bench::Settings settings;
    bool neural = false;
    std::string netPath;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--search" && i + 1 < argc) {
            const std::optional<SearchMode> m = parseSearchMode(argv[++i]);
            if (!m)
                return usage();
            settings.mode = *m;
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
            (a == "--threads" ? settings.threads : settings.fixedDepth) = static_cast<int>(v);
        } else {
            return usage();
        }
    }
    if (neural) {
        std::string error = "this program has no built-in network";
        settings.network = netPath.empty() ? embeddedNetwork() : NetworkFile::load(netPath, error);
        if (!settings.network) {
            std::fprintf(stderr, "bench: %s: %s\n", netPath.empty() ? "<built-in>" : netPath.c_str(), error.c_str());
            return 1;
        }
    }
    const Bench::Result r = Bench::run(settings, std::cout);
    if (r.threads != settings.threads)
        std::fprintf(stderr, "bench: only %d threads could be started\n", r.threads);
    Bench::printSummary(r, std::cout);
    return 0;
}
