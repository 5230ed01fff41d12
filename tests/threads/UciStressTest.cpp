// Random interleavings of the UCI commands that cross threads (go, stop,
// ponderhit, isready, setoption Hash/Threads/MultiPV/Clear Hash, position,
// quit) at tiny limits, fed to
// one protocol object per session while its searches run. Built and run
// under ThreadSanitizer by scripts/test.sh, which reports any data race.
//
// Checked after every command and at the end of every session:
//   - every "go" that parses gets exactly one "bestmove" (none is lost,
//     none doubled, none for a "go" that was dropped as malformed); "stop"
//     and "quit" return only after it;
//   - "isready" is answered before handleCommand returns;
//   - the output, read as a byte stream, is a sequence of whole lines, each
//     one well-formed, and no two writes to the stream ever overlap.
//
// QUORVEX_STRESS_SESSIONS sets the number of sessions (default 30, about ten
// seconds under ThreadSanitizer; scripts/stress.sh runs thousands),
// QUORVEX_STRESS_SEED the first seed and QUORVEX_STRESS_THREADS the Threads
// each session starts with (default 2; sessions change it as they go).
// QUORVEX_STRESS_SEARCH=strong starts every session with the strong search,
// "mixed" every other one (default: the engine's default search).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <random>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/UciLines.hpp"
#include "uci/UCIProtocol.hpp"

namespace {

// A stream buffer that records every byte written and notices when two
// threads are inside it at once (a reply written in pieces by two threads).
class CheckingBuf : public std::streambuf {
public:
    std::string text() {
        std::lock_guard<std::mutex> lock(mutex);
        return data;
    }
    int overlaps() const { return overlapCount.load(); }

protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) {
            const char ch = static_cast<char>(c);
            put(&ch, 1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        put(s, n);
        return n;
    }

private:
    void put(const char* s, std::streamsize n) {
        if (active.fetch_add(1) != 0)
            overlapCount++;
        // Widen the window in which an unserialised second writer would be
        // caught.
        std::this_thread::yield();
        {
            std::lock_guard<std::mutex> lock(mutex);
            data.append(s, static_cast<size_t>(n));
        }
        active.fetch_sub(1);
    }

    std::mutex mutex;
    std::string data;
    std::atomic<int> active{0};
    std::atomic<int> overlapCount{0};
};

const char* const startFens[] = {
    "startpos",
    "startpos moves e2e4 e7e5 g1f3",
    "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "fen 7k/8/8/8/8/8/8/K6R b - - 0 1",      // a single legal move
    "fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1",    // black is mated: no root move
    "fen 7k/8/6QK/8/8/8/8/8 b - - 0 1",      // black is stalemated
    "fen 4k3/1P6/8/8/8/8/8/4K3 w - - 99 80", // promotion, 50-move horizon
    "startpos moves e2e4 e7e5 e1e2 xx g1f3", // the list stops at xx
    "startpos moves e2e5",                   // not a legal move
    "fen 8/8/8/8/8/8/8/8 w - - 0 1",         // refused: no kings
};

struct Stats {
    int sessions = 0;
    int commands = 0;
    int gos = 0;
    int bestmoves = 0;
};

class Session {
public:
    Session(uint64_t seed, int threads, bool strong, Stats& stats)
        : rng(seed), threads(threads), strong(strong), stats(stats), os(&buf), uci(os) {}

    // Runs one session; returns an empty text or the first fault found.
    std::string run() {
        const int n = 10 + static_cast<int>(rng() % 30);
        std::string fault;
        send("setoption name Hash value 1", fault);
        send("setoption name Threads value " + std::to_string(threads), fault);
        if (strong)
            send("setoption name Search value Strong", fault);
        for (int i = 0; i < n && fault.empty(); i++)
            randomCommand(fault);
        if (fault.empty())
            send("quit", fault);
        // Nothing may arrive after quit: no late or doubled bestmove.
        if (fault.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 3));
            fault = checkOutput(true);
        }
        stats.bestmoves += bestmoves();
        return fault;
    }

    std::string log() const { return cmdLog; }

private:
    int bestmoves() {
        int c = 0;
        const std::string t = buf.text();
        for (size_t p = 0; (p = t.find("bestmove ", p)) != std::string::npos; p++)
            if (p == 0 || t[p - 1] == '\n')
                c++;
        return c;
    }
    int readyoks() {
        int c = 0;
        const std::string t = buf.text();
        for (size_t p = 0; (p = t.find("readyok\n", p)) != std::string::npos; p++)
            if (p == 0 || t[p - 1] == '\n')
                c++;
        return c;
    }

    void send(const std::string& line, std::string& fault) {
        cmdLog += line + "\n";
        stats.commands++;
        bool ponder = false;
        const std::vector<std::string> tokens = uci::UCIProtocol::tokenize(line);
        const bool go = tokens[0] == "go" && uci::UCIProtocol::parseGo(tokens, ponder).has_value();
        if (go) {
            validGos++;
            stats.gos++;
        }
        if (tokens[0] == "isready")
            isreadys++;
        uci.handleCommand(line);
        const int b = bestmoves();
        if (b > validGos)
            fault = "more bestmove lines (" + std::to_string(b) + ") than searches (" + std::to_string(validGos) + ")";
        else if ((tokens[0] == "stop" || tokens[0] == "quit") && b != validGos)
            fault = "'" + line + "' returned before the bestmove (" + std::to_string(b) + " of " +
                    std::to_string(validGos) + ")";
        else if (go && b < validGos - 1)
            fault = "a new go did not finish the previous search first";
        else if (tokens[0] == "isready" && readyoks() != isreadys)
            fault = "isready not answered at once";
        if (fault.empty())
            fault = checkOutput(false);
    }

    // Whole, well-formed lines only, and no overlapping writes.
    std::string checkOutput(bool final) {
        if (buf.overlaps() > 0)
            return "two threads wrote to the stream at the same time";
        const std::string t = buf.text();
        size_t start = checkedUpTo;
        for (size_t nl; (nl = t.find('\n', start)) != std::string::npos; start = nl + 1) {
            const std::string line = t.substr(start, nl - start);
            if (!ucilines::wellFormed(line))
                return "malformed or interleaved line '" + line + "'";
        }
        checkedUpTo = start;
        // A partial line may only be in flight while a search runs.
        if (final && start != t.size())
            return "output ends inside a line: '" + t.substr(start) + "'";
        return "";
    }

    void randomCommand(std::string& fault) {
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
        const std::string clocks =
            " wtime " + std::to_string(900 + pick(500)) + " btime " + std::to_string(900 + pick(500));
        switch (pick(24)) {
        case 0: send("go depth " + std::to_string(1 + pick(3)), fault); break;
        case 1: send("go movetime " + std::to_string(pick(15)), fault); break;
        case 2: send("go" + clocks + " winc " + std::to_string(pick(5)) + " binc 1", fault); break;
        case 3: send("go nodes " + std::to_string(pick(1500)), fault); break;
        case 4: send("go infinite", fault); break;
        case 5: send("go ponder" + clocks, fault); break;
        case 6: send(pick(2) ? "go mate 1" : "go", fault); break;
        case 7: send("go searchmoves e2e4 d2d4 a7a8q depth 2", fault); break;
        case 8: send("go depth 2147483647", fault); break;
        case 9: // dropped as malformed: no bestmove may follow
            send(std::vector<std::string>{"go wtime", "go depth abc", "go depth 99999999999x", "go movetime",
                                          "go nodes -"}[static_cast<size_t>(pick(5))],
                 fault);
            break;
        case 10:
        case 11: send("stop", fault); break;
        case 12:
        case 13: send("ponderhit", fault); break;
        case 14: send("isready", fault); break;
        case 15: send("setoption name Hash value " + std::to_string(1 << pick(3)), fault); break;
        case 16: send(std::string("setoption name OwnBook value ") + (pick(2) ? "true" : "false"), fault); break;
        case 17:
        case 18: send(std::string("position ") + startFens[pick(std::size(startFens))], fault); break;
        case 19: send(pick(2) ? "ucinewgame" : "uci", fault); break;
        case 20: send("setoption name Threads value " + std::to_string(1 + pick(4)), fault); break;
        case 21:
            send(pick(2) ? "setoption name Clear Hash" : "setoption name MultiPV value " + std::to_string(1 + pick(3)),
                 fault);
            break;
        default: {
            const int ms = pick(4);
            cmdLog += "(pause " + std::to_string(ms) + " ms)\n";
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
        }
    }

    std::mt19937_64 rng;
    int threads;
    bool strong;
    Stats& stats;
    CheckingBuf buf;
    std::ostream os;
    uci::UCIProtocol uci;
    int validGos = 0;
    int isreadys = 0;
    size_t checkedUpTo = 0;
    std::string cmdLog;
};

int envInt(const char* name, int def) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : def;
}

} // namespace

TEST(UciStress, RandomInterleavingsKeepOneBestmovePerGo) {
    const int sessions = envInt("QUORVEX_STRESS_SESSIONS", 30);
    const uint64_t seed0 = static_cast<uint64_t>(envInt("QUORVEX_STRESS_SEED", 1));
    const int threads = envInt("QUORVEX_STRESS_THREADS", 2);
    const char* search = std::getenv("QUORVEX_STRESS_SEARCH");
    const std::string mode = search ? search : "";
    Stats stats;
    for (int s = 0; s < sessions; s++) {
        const uint64_t seed = seed0 + static_cast<uint64_t>(s);
        const bool strong = mode == "strong" || (mode == "mixed" && seed % 2 == 1);
        Session session(seed, threads, strong, stats);
        const std::string fault = session.run();
        stats.sessions++;
        ASSERT_EQ(fault, "") << "session seed " << seed << ", commands:\n" << session.log();
    }
    EXPECT_EQ(stats.bestmoves, stats.gos);
    std::printf("uci stress: %d sessions, %d commands, %d searches, %d bestmove lines, 0 faults\n", stats.sessions,
                stats.commands, stats.gos, stats.bestmoves);
}
