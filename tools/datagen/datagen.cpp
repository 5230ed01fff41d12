// datagen: self-play games that label positions for training an evaluation.
//
//   datagen --out FILE [--threads N] [--nodes N] [--target POSITIONS]
//           [--games N] [--seed S] [--network NET] [--search classic|strong]
//
// --network: search with the neural evaluation of NET (the generation
// before) instead of the hand-written one; --search strong: with the strong
// search instead of the classic one. The games are SelfPlay's: game n of a
// file follows from the file's settings (TrainingFile) and n alone, and the
// games are written in their order whichever thread finishes first, so the
// file's bytes do not depend on the thread count, the machine's load, or
// where a run was stopped and resumed. A run ends after the first game that
// brings the file to --target positions, or after --games games. Without
// --seed a new file gets a seed from the clock, and a file being resumed
// keeps its own. Progress (positions, games, rate, time to the target) goes
// to stdout every 30 seconds.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chess/nnue/NetworkFile.hpp"
#include "tools/training/NumberArgument.hpp"
#include "tools/training/SelfPlay.hpp"
#include "tools/training/TrainingFile.hpp"

using namespace chess;

namespace {

// How far the games under way may run ahead of the oldest unwritten one:
// the finished games wait in memory until it is written.
constexpr int64_t AHEAD_PER_THREAD = 8;

struct Options {
    std::string out;
    int threads = 1;
    int64_t nodes = 5000;
    int64_t target = 50'000'000;
    int64_t games = -1; // no limit
    uint64_t seed = 0;  // 0: the file's, or from the clock for a new file
    std::shared_ptr<const Network> network;
    bool strong = false;
};

// Writes finished games in the order of their numbers.
class Output {
public:
    Output(TrainingFile& f, int64_t t) : file(f), target(t) {}

    // Blocks while game n is too far ahead of the oldest unwritten game;
    // false when the run is over and n will not be written.
    bool mayPlay(int64_t n, int64_t ahead) {
        std::unique_lock<std::mutex> lock(mutex);
        turn.wait(lock, [&] { return done || n < nextToWrite + ahead; });
        return !done;
    }

    void finish(int64_t n, std::vector<TrainingRecord>&& game) {
        std::lock_guard<std::mutex> lock(mutex);
        if (done)
            return;
        pending.emplace(n, std::move(game));
        while (!done && !pending.empty() && pending.begin()->first == nextToWrite) {
            const std::vector<TrainingRecord>& g = pending.begin()->second;
            std::vector<uint8_t> bytes(g.size() * TrainingRecord::SIZE);
            for (size_t i = 0; i < g.size(); i++)
                g[i].write(&bytes[i * TrainingRecord::SIZE]);
            if (!file.append(bytes.data(), bytes.size())) {
                std::perror("datagen: write");
                std::exit(1);
            }
            written += static_cast<int64_t>(g.size());
            gamesDone++;
            pending.erase(pending.begin());
            nextToWrite++;
            if (file.records() + written.load() >= target)
                done = true;
        }
        turn.notify_all();
    }

    void stop() {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        turn.notify_all();
    }
    bool over() {
        std::lock_guard<std::mutex> lock(mutex);
        return done;
    }

    std::atomic<int64_t> written{0};
    std::atomic<int64_t> gamesDone{0};

private:
    TrainingFile& file;
    const int64_t target;
    std::mutex mutex;
    std::condition_variable turn;
    std::map<int64_t, std::vector<TrainingRecord>> pending;
    int64_t nextToWrite = 0;
    bool done = false;
};

int usage() {
    std::fprintf(stderr,
                 "usage: datagen --out FILE [--threads N] [--nodes N] [--target POSITIONS] [--games N] "
                 "[--seed S] [--network NET] [--search classic|strong]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    Options opt;
    struct Range {
        const char* name;
        int64_t lo, hi;
        int64_t* value;
    };
    int64_t threads = opt.threads, seed = 0;
    const Range ranges[] = {
        {"--threads", 1, 256, &threads},
        // The header keeps the limit in 32 bits; 100 M nodes a move is
        // already days a game.
        {"--nodes", 1, 100'000'000, &opt.nodes},
        {"--target", 1, int64_t(1) << 40, &opt.target},
        {"--games", 1, int64_t(1) << 40, &opt.games},
        {"--seed", 1, INT64_MAX, &seed},
    };
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (i + 1 >= argc)
            return usage();
        const char* v = argv[++i];
        if (a == "--out") {
            opt.out = v;
            continue;
        }
        if (a == "--network") {
            std::string error;
            opt.network = NetworkFile::load(v, error);
            if (!opt.network) {
                std::fprintf(stderr, "datagen: %s: %s\n", v, error.c_str());
                return 1;
            }
            continue;
        }
        if (a == "--search") {
            if (std::string(v) != "classic" && std::string(v) != "strong")
                return usage();
            opt.strong = std::string(v) == "strong";
            continue;
        }
        const Range* r =
            std::find_if(std::begin(ranges), std::end(ranges), [&](const Range& x) { return a == x.name; });
        if (r == std::end(ranges))
            return usage();
        if (!NumberArgument::integer(v, r->lo, r->hi, *r->value)) {
            std::fprintf(stderr, "%s\n",
                         NumberArgument::refusal("datagen", a, v, double(r->lo), double(r->hi)).c_str());
            return 2;
        }
    }
    if (opt.out.empty())
        return usage();
    opt.threads = static_cast<int>(threads);
    opt.seed = static_cast<uint64_t>(seed);

    TrainingFile::Settings settings;
    settings.flags =
        (opt.strong ? TrainingFile::STRONG_SEARCH : 0u) | (opt.network ? TrainingFile::NEURAL_EVALUATION : 0u);
    settings.seed = opt.seed;
    settings.nodes = static_cast<uint32_t>(opt.nodes);
    settings.networkTag =
        opt.network ? static_cast<uint32_t>(NetworkFile::checksum(NetworkFile::serialize(*opt.network))) : 0u;
    TrainingFile file;
    std::string error;
    if (!file.openForAppend(opt.out, settings, error)) {
        std::fprintf(stderr, "datagen: %s: %s\n", opt.out.c_str(), error.c_str());
        return 1;
    }
    std::printf("datagen: %s holds %" PRId64 " positions in %" PRId64 " games; %d threads, %" PRId64
                " nodes a move, target %" PRId64 ", %s search, %s evaluation, seed %" PRIu64 "\n",
                opt.out.c_str(), file.records(), file.games(), opt.threads, opt.nodes, opt.target,
                opt.strong ? "strong" : "classic", opt.network ? "neural" : "classic", settings.seed);
    std::fflush(stdout);
    if (file.records() >= opt.target) {
        std::printf("datagen: done, %" PRId64 " positions in the file\n", file.records());
        return 0;
    }

    SelfPlay::Settings play;
    play.nodes = opt.nodes;
    play.network = opt.network.get();
    play.strong = opt.strong;
    play.seed = settings.seed;
    const SelfPlay selfPlay(play);
    Output out(file, opt.target);
    std::atomic<int64_t> gamesStarted{0};
    auto worker = [&] {
        std::vector<TrainingRecord> records;
        for (;;) {
            const int64_t n = gamesStarted.fetch_add(1);
            if (opt.games >= 0 && n >= opt.games)
                break;
            if (!out.mayPlay(n, AHEAD_PER_THREAD * opt.threads))
                break;
            selfPlay.play(static_cast<uint64_t>(file.games() + n), records);
            out.finish(n, std::move(records));
            records = {};
        }
    };
    std::vector<std::thread> threadList;
    for (int i = 0; i < opt.threads; i++)
        threadList.emplace_back(worker);

    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    std::atomic<bool> finished{false};
    std::thread progress([&] {
        auto last = t0;
        while (!finished.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const auto now = Clock::now();
            if (now - last < std::chrono::seconds(30) || finished.load())
                continue;
            last = now;
            const double secs = std::chrono::duration<double>(now - t0).count();
            const int64_t w = out.written.load();
            const int64_t total = file.records() + w;
            const double rate = secs > 0 ? static_cast<double>(w) / secs : 0;
            const double eta = rate > 0 ? static_cast<double>(opt.target - total) / rate : 0;
            std::printf("positions %" PRId64 " (+%" PRId64 " this run), games %" PRId64
                        ", %.0f pos/s "
                        "(%.0f pos/h per thread), ETA %.1f h\n",
                        total, w, out.gamesDone.load(), rate, rate * 3600 / opt.threads, eta / 3600);
            std::fflush(stdout);
        }
    });
    for (std::thread& t : threadList)
        t.join();
    out.stop();
    finished.store(true);
    progress.join();
    std::printf("datagen: done, %" PRId64 " positions in the file\n", file.records() + out.written.load());
    return 0;
}
