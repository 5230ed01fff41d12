// datagen: self-play games that label positions for training an evaluation.
//
//   datagen --out FILE [--threads N] [--nodes N] [--target POSITIONS]
//           [--games N] [--seed S] [--network NET] [--search classic|strong]
//
// --network: search with the neural evaluation of NET (the generation
// before) instead of the hand-written one; --search strong: with the strong
// search instead of the classic one.
// Each thread plays one game at a time: 8 or 9 random legal plies, an
// opening kept only when a verification search scores it within +-500,
// then every move searched until an iteration has passed the soft node
// limit. Games end by mate, stalemate, the 50-move rule, repetition or
// bare kings, or by adjudication: a score beyond 1250 for the same side
// over 5 plies, a score within 10 for 10 plies after ply 70, or 400 plies.
// Every searched position is written as a TrainingRecord with the game's
// result once the game is over. The file is appended to, so a stopped run
// resumes where it left off; a partly written last record is cut away.
// Progress (positions, games, rate, time to the target) goes to stdout
// every 30 seconds.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/nnue/NetworkFile.hpp"
#include "chess/search/Score.hpp"
#include "chess/search/Search.hpp"
#include "chess/search/StopSignal.hpp"
#include "chess/search/StrongSearch.hpp"
#include "chess/search/TranspositionTable.hpp"
#include "tools/datagen/TrainingRecord.hpp"

using namespace chess;

namespace {

// Tuning constants of the generator.
constexpr int RANDOM_PLIES_MIN = 8;       // random opening plies: 8 or 9
constexpr int OPENING_SCORE_LIMIT = 500;  // verification search bound
constexpr int WIN_SCORE = 1250;           // win adjudication threshold
constexpr int WIN_PLIES = 5;              //   held for this many plies
constexpr int DRAW_SCORE = 10;            // draw adjudication threshold
constexpr int DRAW_PLIES = 10;            //   held for this many plies
constexpr int DRAW_FROM_PLY = 70;         //   from this game ply on
constexpr int MAX_GAME_PLIES = 400;       // longer games are draws
constexpr int HARD_TIME_MS = 2000;        // safety net behind the node limit
constexpr int TT_LOG2 = 18;               // per thread, cleared each game
constexpr int RECORD_SCORE_LIMIT = 32000; // int16 range for mate scores

struct Options {
    std::string out;
    int threads = 1;
    int64_t nodes = 5000;
    int64_t target = 50'000'000;
    int64_t games = -1; // no limit
    uint64_t seed = 0;  // 0: from the clock and random_device
    std::shared_ptr<const Network> network;
    bool strong = false;
};

// Stops the search after the first iteration that passes the soft limit.
class NodeLimit : public Search::Listener {
public:
    NodeLimit(StopSignal& s, int64_t n) : signal(s), soft(n) {}
    void notifyDepth(int) override {}
    void notifyCurrMove(const Move&, int) override {}
    void notifyPV(int, int, int, int64_t, int, bool, bool, bool, const std::vector<Move>&) override {}
    void notifyStats(int64_t, int, int) override {}
    void notifyIteration(int depth, const int64_t*, const int64_t*, int64_t, int64_t totalNodes) override {
        if (totalNodes >= soft)
            signal.setDepthLimit(depth);
    }

private:
    StopSignal& signal;
    int64_t soft;
};

// The shared output: whole games are appended under the lock. The file is
// held with an exclusive lock for the whole run: two runs appending to one
// file would each count and trim it as if it were their own.
class Output {
public:
    explicit Output(const std::string& path) {
        file = std::fopen(path.c_str(), "ab");
        if (!file) {
            std::perror(path.c_str());
            std::exit(1);
        }
        const int fd = fileno(file);
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK)
                std::fprintf(stderr, "datagen: %s is being written by another run\n", path.c_str());
            else
                std::perror(path.c_str());
            std::exit(1);
        }
        struct stat st {};
        if (fstat(fd, &st) != 0) {
            std::perror(path.c_str());
            std::exit(1);
        }
        // A record cut short by a kill is dropped; appending goes on after
        // the last whole one.
        const off_t whole = st.st_size - st.st_size % TrainingRecord::SIZE;
        if (whole != st.st_size && ftruncate(fd, whole) != 0) {
            std::perror(path.c_str());
            std::exit(1);
        }
        existing = static_cast<int64_t>(whole / TrainingRecord::SIZE);
    }
    ~Output() { std::fclose(file); }

    void append(const std::vector<TrainingRecord>& game) {
        std::vector<uint8_t> bytes(game.size() * TrainingRecord::SIZE);
        for (size_t i = 0; i < game.size(); i++)
            game[i].write(&bytes[i * TrainingRecord::SIZE]);
        std::lock_guard<std::mutex> lock(mutex);
        if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fflush(file) != 0) {
            std::perror("datagen: write");
            std::exit(1);
        }
        written += static_cast<int64_t>(game.size());
        gamesDone++;
    }

    int64_t existing = 0;
    std::atomic<int64_t> written{0};
    std::atomic<int64_t> gamesDone{0};

private:
    std::FILE* file = nullptr;
    std::mutex mutex;
};

struct SearchResult {
    Move move;
    int score; // side to move
};

// memory: the strong search's tables, kept from move to move; null for
// the classic search.
SearchResult searchMove(const Position& pos, std::vector<uint64_t>& hashList, TranspositionTable& tt, int64_t nodes,
                        const Network* net, StrongSearch::Memory* memory) {
    StopSignal signal;
    signal.reset(HARD_TIME_MS, -1);
    std::unique_ptr<Search> owned = memory ? std::make_unique<StrongSearch>(pos, hashList, tt, &signal, memory)
                                           : std::make_unique<Search>(pos, hashList, tt, &signal);
    Search& search = *owned;
    NodeLimit limit(signal, nodes);
    search.setListener(&limit);
    search.setNetwork(net);
    Position p(pos);
    MoveList moves = MoveGen::legalMoves(p);
    const Move best = search.iterativeDeepening(moves);
    return {best, best.score};
}

bool bareKings(const Position& pos) {
    int minors = 0;
    for (int sq = 0; sq < 64; sq++) {
        const int p = pos.squares[sq];
        if (p == Piece::EMPTY || p == Piece::WKING || p == Piece::BKING)
            continue;
        if (p != Piece::WBISHOP && p != Piece::BBISHOP && p != Piece::WKNIGHT && p != Piece::BKNIGHT)
            return false;
        minors++;
    }
    return minors <= 1;
}

// Plays one game; returns false when the opening was discarded.
bool playGame(std::mt19937_64& rng, const Options& opt, std::vector<TrainingRecord>& records,
              StrongSearch::Memory* memory) {
    records.clear();
    Position pos = TextIO::readFEN(TextIO::startPosFEN);
    std::vector<uint64_t> hashList;
    UndoInfo ui;
    const int randomPlies = RANDOM_PLIES_MIN + static_cast<int>(rng() % 2);
    for (int i = 0; i < randomPlies; i++) {
        MoveList moves = MoveGen::legalMoves(pos);
        if (moves.empty())
            return false;
        const Move m = moves[static_cast<int>(rng() % static_cast<uint64_t>(moves.size))];
        hashList.push_back(pos.zobristHash());
        pos.makeMove(m, ui);
    }
    {
        Position p(pos);
        if (MoveGen::legalMoves(p).empty())
            return false;
    }
    auto tt = std::make_unique<TranspositionTable>(TT_LOG2);
    if (std::abs(searchMove(pos, hashList, *tt, opt.nodes, opt.network.get(), memory).score) > OPENING_SCORE_LIMIT)
        return false;

    uint8_t result = TrainingRecord::DRAW;
    int winPlies = 0, lossPlies = 0, drawPlies = 0;
    for (int ply = randomPlies;; ply++) {
        Position p(pos);
        MoveList legal = MoveGen::legalMoves(p);
        const bool inCheck = MoveGen::inCheck(pos);
        if (legal.empty()) {
            if (inCheck)
                result = pos.whiteMove ? TrainingRecord::LOSS : TrainingRecord::WIN;
            break;
        }
        if (pos.halfMoveClock >= 100 || bareKings(pos) || ply >= MAX_GAME_PLIES ||
            Search::canClaimDrawRep(pos, hashList, static_cast<int>(hashList.size())))
            break;

        const SearchResult sr = searchMove(pos, hashList, *tt, opt.nodes, opt.network.get(), memory);
        const int white = pos.whiteMove ? sr.score : -sr.score;
        const bool noisy = pos.squares[sr.move.to] != Piece::EMPTY || sr.move.promoteTo != Piece::EMPTY ||
                           (sr.move.to == pos.epSquare &&
                            (pos.squares[sr.move.from] == Piece::WPAWN || pos.squares[sr.move.from] == Piece::BPAWN));
        TrainingRecord r = TrainingRecord::fromBoard(pos.squares, pos.whiteMove);
        r.score = static_cast<int16_t>(std::clamp(white, -RECORD_SCORE_LIMIT, RECORD_SCORE_LIMIT));
        r.ply = static_cast<uint16_t>(ply);
        if (inCheck)
            r.flags |= TrainingRecord::IN_CHECK;
        if (noisy)
            r.flags |= TrainingRecord::NOISY_BEST;
        records.push_back(r);

        winPlies = white > WIN_SCORE ? winPlies + 1 : 0;
        lossPlies = white < -WIN_SCORE ? lossPlies + 1 : 0;
        drawPlies = std::abs(white) <= DRAW_SCORE ? drawPlies + 1 : 0;
        if (winPlies >= WIN_PLIES) {
            result = TrainingRecord::WIN;
            break;
        }
        if (lossPlies >= WIN_PLIES) {
            result = TrainingRecord::LOSS;
            break;
        }
        if (ply >= DRAW_FROM_PLY && drawPlies >= DRAW_PLIES)
            break;

        hashList.push_back(pos.zobristHash());
        pos.makeMove(sr.move, ui);
    }
    for (TrainingRecord& r : records)
        r.result = result;
    return true;
}

int usage() {
    std::fprintf(stderr,
                 "usage: datagen --out FILE [--threads N] [--nodes N] [--target POSITIONS] [--games N] "
                 "[--seed S] [--network NET] [--search classic|strong]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (i + 1 >= argc)
            return usage();
        const char* v = argv[++i];
        char* end = nullptr;
        const long long n = std::strtoll(v, &end, 10);
        const bool numeric = *v != 0 && *end == 0 && n > 0;
        if (a == "--out")
            opt.out = v;
        else if (a == "--network") {
            std::string error;
            opt.network = NetworkFile::load(v, error);
            if (!opt.network) {
                std::fprintf(stderr, "datagen: %s: %s\n", v, error.c_str());
                return 1;
            }
        } else if (a == "--search" && (std::string(v) == "classic" || std::string(v) == "strong"))
            opt.strong = std::string(v) == "strong";
        else if (a == "--threads" && numeric && n <= 256)
            opt.threads = static_cast<int>(n);
        else if (a == "--nodes" && numeric)
            opt.nodes = n;
        else if (a == "--target" && numeric)
            opt.target = n;
        else if (a == "--games" && numeric)
            opt.games = n;
        else if (a == "--seed" && numeric)
            opt.seed = static_cast<uint64_t>(n);
        else
            return usage();
    }
    if (opt.out.empty())
        return usage();

    Output out(opt.out);
    std::printf("datagen: %s holds %" PRId64 " positions; %d threads, %" PRId64 " nodes a move, target %" PRId64
                ", %s search, %s evaluation\n",
                opt.out.c_str(), out.existing, opt.threads, opt.nodes, opt.target, opt.strong ? "strong" : "classic",
                opt.network ? "neural" : "classic");
    std::fflush(stdout);

    std::atomic<int64_t> gamesStarted{0};
    std::atomic<bool> done{false};
    const uint64_t baseSeed =
        opt.seed != 0 ? opt.seed
                      : (static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
                         (static_cast<uint64_t>(std::random_device{}()) << 32));
    auto worker = [&](int index) {
        std::mt19937_64 rng(baseSeed + 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(index + 1));
        std::vector<TrainingRecord> records;
        std::unique_ptr<StrongSearch::Memory> memory = opt.strong ? std::make_unique<StrongSearch::Memory>() : nullptr;
        while (!done.load()) {
            if (opt.games >= 0 && gamesStarted.fetch_add(1) >= opt.games)
                break;
            while (!playGame(rng, opt, records, memory.get())) {
            }
            out.append(records);
            if (out.existing + out.written.load() >= opt.target)
                done.store(true);
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < opt.threads; i++)
        threads.emplace_back(worker, i);

    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    std::thread progress([&] {
        auto last = t0;
        while (!done.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const auto now = Clock::now();
            if (now - last < std::chrono::seconds(30) && !done.load())
                continue;
            last = now;
            const double secs = std::chrono::duration<double>(now - t0).count();
            const int64_t w = out.written.load();
            const int64_t total = out.existing + w;
            const double rate = secs > 0 ? static_cast<double>(w) / secs : 0;
            const double eta = rate > 0 ? static_cast<double>(opt.target - total) / rate : 0;
            std::printf("positions %" PRId64 " (+%" PRId64 " this run), games %" PRId64
                        ", %.0f pos/s "
                        "(%.0f pos/h per thread), ETA %.1f h\n",
                        total, w, out.gamesDone.load(), rate, rate * 3600 / opt.threads, eta / 3600);
            std::fflush(stdout);
        }
    });
    for (std::thread& t : threads)
        t.join();
    done.store(true);
    progress.join();
    std::printf("datagen: done, %" PRId64 " positions in the file\n", out.existing + out.written.load());
    return 0;
}
