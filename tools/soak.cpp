// soak: self-play of the engine against itself through two "chess uci"
// processes per game, at short time controls, refereed move by move.
//
// Every move that comes back is checked against the legal moves of the
// position (and, with --referee, the whole game against another engine's
// move parser); every output line must be an "info" or "bestmove" line; a
// game ends by the rules (mate, stalemate, threefold repetition, the 50-move
// rule, insufficient material) or at the ply cap. After each game both
// engines get "quit" and must exit with status 0 and nothing on standard
// error: a sanitizer report there (the program is meant to be built with
// AddressSanitizer and leak checking) counts as a crash or a leak.
//
// Usage: soak --engine PATH [--games N] [--parallel P] [--time MS] [--inc MS]
//             [--max-plies N] [--seed S] [--threads T] [--search classic|strong]
//             [--referee PATH] [--logdir DIR]
// Exit status 0 when no game had a crash, leak, illegal move, protocol error
// or hang.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chess/board/MoveGen.hpp"
#include "chess/board/Position.hpp"
#include "chess/board/TextIO.hpp"

using namespace chess;

namespace {

// Worker threads in main take game numbers and call playGame, which runs two Child processes and
// keeps its own Position to decide what is legal. Text reaches an engine through send and comes
// back through readLine; expectLine and the move loop sort the replies, and faults are counted in
// a GameResult. Once play stops, both engines are told to quit, drained, reaped by finish and only
// then judged by judgeExit, so that their error files are complete. The workers add their results
// to shared totals under a mutex, and the exit status is worked out from those totals after the
// join.
struct Options {
    std::string engine;
    std::string referee;
    std::string logdir = "soak-logs";
    int games = 20;
    int parallel = 2;
    int timeMs = 2000;
    int incMs = 20;
    int maxPlies = 400;
    int threads = 1;
    std::string search; // the engines' Search option, empty: left at its default
    uint64_t seed = 1;
};

// Uses the steady clock, so a change of the system time cannot stretch or cut a deadline or an
// engine's thinking time.
int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A child process with its standard input and output on pipes and its
// standard error in a file.
class Child {
public:
    Child() = default;
    // The destructor kills the process and closes the pipes, so a copy would do both a second
    // time.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { kill(); }

    bool start(const std::vector<std::string>& argv, const std::string& errPath) {
        int in[2], out[2];
        // Close-on-exec matters because several workers fork at once: an engine that inherited
        // another game's pipe end would hold it open, and end of output would not be seen there.
        if (pipe2(in, O_CLOEXEC) != 0)
            return false;
        if (pipe2(out, O_CLOEXEC) != 0) {
            close(in[0]);
            close(in[1]);
            return false;
        }
        // The argument array is built before the fork because allocating memory is not allowed in
        // the child of a threaded program. The pointers lead into argv's strings, which outlive
        // the call to execv.
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid = fork();
        if (pid < 0)
            return false;
        if (pid == 0) {
            // Only async-signal-safe calls between fork and exec.
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // The copies made by dup2 do not carry close-on-exec, so they survive execv while the
            // original pipe ends close.
            dup2(in[0], 0);
            dup2(out[1], 1);
            if (err >= 0)
                dup2(err, 2);
            execv(args[0], args.data());
            // A failed execv shows up in the parent only later, as closed output and exit status
            // 127; start has returned true by then. _exit skips the parent's exit handlers and its
            // copied stdio buffers.
            _exit(127);
        }
        // The parent must drop its copies of the child's ends. With out[1] still open here,
        // readLine would never see end of output after the child dies.
        close(in[0]);
        close(out[1]);
        toChild = in[1];
        fromChild = out[0];
        return true;
    }

    bool send(const std::string& line) {
        const std::string s = line + "\n";
        size_t done = 0;
        // write may accept only part of the line, so the loop goes on from where it stopped. A
        // dead engine makes write fail, and the caller gets false.
        while (done < s.size()) {
            const ssize_t n = write(toChild, s.data() + done, s.size() - done);
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    // The next line, or nothing on end of output or timeout (timedOut tells).
    std::optional<std::string> readLine(int timeoutMs, bool& timedOut) {
        timedOut = false;
        // One deadline covers the whole call, so output that trickles in without a newline cannot
        // extend it.
        const int64_t deadline = nowMs() + timeoutMs;
        for (;;) {
            // Lines already buffered are handed out first, before the deadline is looked at. One
            // read can bring several lines, and the rest stay in buf for later calls.
            const size_t nl = buf.find('\n');
            if (nl != std::string::npos) {
                std::string line = buf.substr(0, nl);
                buf.erase(0, nl + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return line;
            }
            const int64_t left = deadline - nowMs();
            if (left <= 0) {
                timedOut = true;
                return std::nullopt;
            }
            pollfd p{fromChild, POLLIN, 0};
            const int r = poll(&p, 1, static_cast<int>(left));
            if (r < 0 && errno == EINTR)
                continue;
            // Nothing arrived in time; the next pass finds no time left and sets timedOut.
            if (r == 0)
                continue;
            char tmp[4096];
            const ssize_t n = read(fromChild, tmp, sizeof(tmp));
            // End of output leaves timedOut false, which is how callers tell a closed engine (a
            // crash) from a silent one (a hang).
            if (n <= 0)
                return std::nullopt;
            buf.append(tmp, static_cast<size_t>(n));
        }
    }

    // Closes the input and waits up to timeoutMs for the exit; kills the
    // process after that. Returns the wait status, or -1 when it was killed.
    int finish(int timeoutMs) {
        // Closing the input gives a process that is still reading an end of file as a second hint
        // to leave.
        if (toChild >= 0) {
            close(toChild);
            toChild = -1;
        }
        const int64_t deadline = nowMs() + timeoutMs;
        int status = 0;
        while (pid > 0) {
            // Polls without blocking, every 5 ms, because waitpid has no timeout of its own. Once
            // the process is reaped, pid becomes -1 so that the destructor does not signal a
            // number the system may have reused.
            const pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                pid = -1;
                closeOut();
                return status;
            }
            if (nowMs() > deadline) {
                kill();
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }

    // Everything still unread on standard output, up to end of output.
    std::string drain(int timeoutMs) {
        std::string all;
        bool to = false;
        // The timeout applies to each line, not to the whole output, so a process that keeps
        // writing keeps this loop going.
        while (auto l = readLine(timeoutMs, to))
            all += *l + "\n";
        return all;
    }

private:
    void closeOut() {
        if (fromChild >= 0) {
            close(fromChild);
            fromChild = -1;
        }
    }
    // Can be called repeatedly, since every handle is set to -1 once released. The member hides
    // the system call of the same name, hence the :: below.
    void kill() {
        if (toChild >= 0) {
            close(toChild);
            toChild = -1;
        }
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            int status;
            // SIGKILL cannot be caught, so this blocking wait ends, and it keeps the dead process
            // from staying behind as a zombie.
            waitpid(pid, &status, 0);
            pid = -1;
        }
        closeOut();
    }

    pid_t pid = -1;
    int toChild = -1, fromChild = -1;
    std::string buf;
};

// A file that cannot be opened reads as an empty string, the same as an empty one.
std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The legal move of pos written as text in coordinate notation, or nothing.
std::optional<Move> findLegal(Position& pos, const std::string& text) {
    // Compares by text, so a malformed or empty string matches nothing and is handled like an
    // illegal move.
    for (const Move& m : MoveGen::legalMoves(pos))
        if (TextIO::moveToUCIString(m) == text)
            return m;
    return std::nullopt;
}

// Any queen, rook or pawn settles it as sufficient. Bare kings or a single minor piece are a draw;
// with two or more minor pieces, one knight among them is enough to play on, so knight against
// knight continues.
bool insufficientMaterial(const Position& pos) {
    int wb = 0, wn = 0, bb = 0, bn = 0;
    bool lightB = false, darkB = false;
    for (int sq = 0; sq < 64; sq++) {
        switch (pos.squares[sq]) {
        case Piece::WQUEEN:
        case Piece::BQUEEN:
        case Piece::WROOK:
        case Piece::BROOK:
        case Piece::WPAWN:
        case Piece::BPAWN: return false;
        case Piece::WBISHOP:
        case Piece::BBISHOP:
            (pos.squares[sq] == Piece::WBISHOP ? wb : bb)++;
            (Position::darkSquare(Position::getX(sq), Position::getY(sq)) ? darkB : lightB) = true;
            break;
        case Piece::WKNIGHT: wn++; break;
        case Piece::BKNIGHT: bn++; break;
        default: break;
        }
    }
    if (wb + wn + bb + bn <= 1)
        return true;
    if (wn + bn > 0)
        return false;
    // Only bishops are left here, two or more. They draw when all stand on squares of one colour,
    // whichever side owns them.
    return !(lightB && darkB);
}

// An empty ending makes main count the game as aborted, which fails the run even if the counters
// are zero.
struct GameResult {
    int plies = 0;
    std::string ending; // "white mates", "stalemate", ...; empty when aborted
    std::string result; // 1-0, 0-1, 1/2-1/2, or "*"
    int crashes = 0, leaks = 0, illegal = 0, protocol = 0, hangs = 0, timeForfeits = 0, refereeFails = 0;
    std::string notes;
};

// What standard error and the exit status of one engine say about it.
void judgeExit(const std::string& who, int status, const std::string& errPath, GameResult& r) {
    const std::string err = readFile(errPath);
    // The sanitizers are recognised by their text as well as the exit status, because a report
    // such as "runtime error:" need not end the program with a failure.
    const bool leak = err.find("LeakSanitizer") != std::string::npos;
    const bool asan = err.find("ERROR: AddressSanitizer") != std::string::npos;
    const bool ub = err.find("runtime error:") != std::string::npos;
    const bool tsan = err.find("ThreadSanitizer") != std::string::npos;
    if (leak)
        r.leaks++;
    // -1 is finish's own mark for a process it had to kill, not a real wait status, so it is
    // tested before the W macros are applied.
    if (status == -1) {
        r.hangs++;
        r.notes += " " + who + " did not exit after quit;";
    } else if (WIFSIGNALED(status) || asan || ub || tsan) {
        r.crashes++;
        r.notes += " " + who + " crashed (" +
                   (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status)) : std::string("sanitizer")) +
                   ");";
    } else if (WEXITSTATUS(status) != 0 && !leak) {
        r.crashes++;
        r.notes += " " + who + " exit status " + std::to_string(WEXITSTATUS(status)) + ";";
    } else if (!err.empty() && !leak) {
        r.protocol++;
        r.notes += " " + who + " wrote to standard error;";
    }
}

// Waits for a line equal to want, checking that nothing else arrives.
bool expectLine(Child& e, const std::string& want, int timeoutMs, GameResult& r, const std::string& who) {
    // The timeout starts afresh with each line. An unexpected line costs one protocol error, but
    // the wait goes on, so one stray line does not end the game.
    for (;;) {
        bool to = false;
        const auto l = e.readLine(timeoutMs, to);
        if (!l) {
            (to ? r.hangs : r.crashes)++;
            r.notes += " " + who + (to ? " silent" : " closed output") + " waiting for " + want + ";";
            return false;
        }
        if (*l == want)
            return true;
        // Identification and option lines precede uciok.
        if (want == "uciok" && (l->rfind("id ", 0) == 0 || l->rfind("option ", 0) == 0))
            continue;
        r.protocol++;
        r.notes += " " + who + " unexpected line '" + *l + "';";
    }
}

// The commands are written in one go and the output read until it closes after "quit". Returns an
// empty string when the referee cannot start or prints no "Fen: " line.
std::string refereeFen(const std::string& referee, const std::string& moves, const std::string& errPath) {
    Child sf;
    if (!sf.start({referee}, errPath))
        return "";
    sf.send("uci");
    sf.send("position startpos moves " + moves);
    sf.send("d");
    sf.send("quit");
    std::string fen;
    bool to = false;
    while (auto l = sf.readLine(10000, to))
        if (l->rfind("Fen: ", 0) == 0)
            fen = l->substr(5);
    sf.finish(5000);
    return fen;
}

// The first three FEN fields (placement, side, castling): the part two move
// parsers must agree on after the same legal moves.
std::string fenCore(const std::string& fen) {
    // The en passant field and the move counters are left out, since programs differ in when they
    // write an en passant square. An empty FEN gives just two spaces, which matches no real
    // position and so counts as a mismatch.
    std::istringstream ss(fen);
    std::string a, b, c;
    ss >> a >> b >> c;
    return a + " " + b + " " + c;
}

GameResult playGame(const Options& o, int gameNo) {
    GameResult r;
    // Each game has its own generator, so its draws do not depend on which worker runs it. With
    // seed 1, game 5 starts from 1000008.
    std::mt19937_64 rng(o.seed * 1000003ULL + static_cast<uint64_t>(gameNo));
    const std::string base = o.logdir + "/game" + std::to_string(gameNo);
    Child eng[2]; // 0 plays white
    const std::string errPath[2] = {base + "-white.err", base + "-black.err"};
    const char* who[2] = {"white", "black"};
    for (int i = 0; i < 2; i++) {
        if (!eng[i].start({o.engine, "uci"}, errPath[i])) {
            r.crashes++;
            r.notes = " cannot start the engine";
            // Leaving early is enough to clean up: if white did start, its destructor kills it.
            return r;
        }
    }
    bool alive = true;
    for (int i = 0; i < 2 && alive; i++) {
        eng[i].send("uci");
        alive = expectLine(eng[i], "uciok", 20000, r, who[i]);
        // Vary the engines between games: table size and the opening book.
        eng[i].send("setoption name Hash value " + std::to_string(1 << (rng() % 4)));
        eng[i].send(std::string("setoption name OwnBook value ") + ((rng() & 1) ? "true" : "false"));
        if (o.threads > 1)
            eng[i].send("setoption name Threads value " + std::to_string(o.threads));
        if (!o.search.empty())
            eng[i].send("setoption name Search value " + o.search);
        eng[i].send("ucinewgame");
        // "readyok" comes only after the engine has worked through the options above, so play does
        // not start while the tables are being set up.
        eng[i].send("isready");
        alive = alive && expectLine(eng[i], "readyok", 20000, r, who[i]);
    }

    Position pos = TextIO::readFEN(TextIO::startPosFEN);
    std::vector<Position> history; // positions before each move
    std::string moves;
    // A few random opening moves so that no two games are alike.
    const int randomPlies = static_cast<int>(rng() % 5);
    int clock[2] = {o.timeMs, o.timeMs};
    std::string ending, result = "*";

    while (alive) {
        // Mate and stalemate are tested before the draw rules, so a mate given on the hundredth
        // quiet half-move still wins.
        const MoveList legal = MoveGen::legalMoves(pos);
        if (legal.empty()) {
            // The side to move is the one that has been mated, so the win goes to the other side.
            if (MoveGen::inCheck(pos)) {
                ending = pos.whiteMove ? "black mates" : "white mates";
                result = pos.whiteMove ? "0-1" : "1-0";
            } else {
                ending = "stalemate";
                result = "1/2-1/2";
            }
            break;
        }
        if (insufficientMaterial(pos)) {
            ending = "insufficient material";
            result = "1/2-1/2";
            break;
        }
        // The clock counts half-moves: 100 of them are 50 moves by each side.
        if (pos.halfMoveClock >= 100) {
            ending = "50-move rule";
            result = "1/2-1/2";
            break;
        }
        // Starts at 1 for the position on the board, which is not in history yet; two equal
        // earlier ones make three.
        int reps = 1;
        for (const Position& h : history)
            if (h.drawRuleEquals(pos))
                reps++;
        if (reps >= 3) {
            ending = "threefold repetition";
            result = "1/2-1/2";
            break;
        }
        // Tested last, so a game that ends by a rule exactly at the cap is reported under that
        // rule.
        if (r.plies >= o.maxPlies) {
            ending = "ply cap";
            result = "1/2-1/2";
            break;
        }

        Move m;
        if (r.plies < randomPlies) {
            // legal is not empty here, as the check above has left the loop, so the remainder is
            // never taken by zero.
            m = legal[static_cast<int>(rng() % static_cast<uint64_t>(legal.size))];
        } else {
            const int side = pos.whiteMove ? 0 : 1;
            Child& e = eng[side];
            // The whole game is sent each time, so an engine learns of the random opening and its
            // opponent's replies from this line. moves begins with a space, giving "moves e2e4
            // e7e5".
            e.send("position startpos" + (moves.empty() ? std::string() : " moves" + moves));
            // About one turn in eight also checks that the engine answers between "position" and
            // "go".
            if (rng() % 8 == 0) {
                e.send("isready");
                if (!expectLine(e, "readyok", 20000, r, who[side])) {
                    alive = false;
                    break;
                }
            }
            e.send("go wtime " + std::to_string(clock[0]) + " btime " + std::to_string(clock[1]) + " winc " +
                   std::to_string(o.incMs) + " binc " + std::to_string(o.incMs));
            const int64_t t0 = nowMs();
            std::optional<std::string> best;
            for (;;) {
                bool to = false;
                // Waits 30 seconds beyond the remaining clock, so that overstepping the time is
                // counted as a forfeit and only real silence as a hang.
                const auto l = e.readLine(clock[side] + 30000, to);
                if (!l) {
                    (to ? r.hangs : r.crashes)++;
                    r.notes += std::string(" ") + who[side] + (to ? " gave no bestmove;" : " closed output;");
                    alive = false;
                    break;
                }
                if (l->rfind("info ", 0) == 0)
                    continue;
                if (l->rfind("bestmove ", 0) == 0) {
                    best = *l;
                    break;
                }
                r.protocol++;
                r.notes += std::string(" ") + who[side] + " unexpected line '" + *l + "';";
            }
            // Leaves the game loop with ending still empty, so the game counts as aborted.
            if (!best)
                break;
            const int64_t used = nowMs() - t0;
            clock[side] -= static_cast<int>(used);
            if (clock[side] < 0) {
                // Counted, not fatal: a sanitized build is several times
                // slower than the one the time allocation was made for.
                r.timeForfeits++;
                clock[side] = 0;
            }
            // The increment is added after the check: with 2000 ms left, 120 used and 20 added,
            // 1900 remain; after a forfeit the engine goes on with just the increment.
            clock[side] += o.incMs;
            // "bestmove " is 9 characters long. "bestmove e2e4 ponder e7e5" gives mv e2e4, kw
            // ponder, pmv e7e5 and an empty extra.
            std::istringstream ss(best->substr(9));
            std::string mv, kw, pmv, extra;
            ss >> mv >> kw >> pmv >> extra;
            const std::optional<Move> bm = findLegal(pos, mv);
            if (!bm) {
                r.illegal++;
                r.notes +=
                    std::string(" ") + who[side] + " played illegal '" + *best + "' in " + TextIO::toFEN(pos) + ";";
                break;
            }
            m = *bm;
            if (!kw.empty()) {
                // The ponder move is a guess at the reply, so it must be legal after the best
                // move; that is tried on a copy to leave pos as it is.
                Position after(pos);
                UndoInfo ui;
                after.makeMove(m, ui);
                if (kw != "ponder" || !findLegal(after, pmv) || !extra.empty()) {
                    r.protocol++;
                    r.notes += " bad ponder in '" + *best + "';";
                }
            }
        }
        // Must come before makeMove, which changes pos in place; the repetition count needs the
        // earlier position.
        history.push_back(pos);
        UndoInfo ui;
        pos.makeMove(m, ui);
        moves += ' ';
        moves += TextIO::moveToUCIString(m);
        r.plies++;
    }
    r.ending = ending;
    r.result = result;

    // Runs after aborted games too, so that a crash or leak report is still collected.
    for (int i = 0; i < 2; i++) {
        eng[i].send("quit");
        // Output is read to its end before waiting for the exit: an engine blocked on a full pipe
        // could not finish.
        const std::string rest = eng[i].drain(10000);
        std::istringstream ls(rest);
        std::string l;
        // A search cut short by "quit" may still send its last info and bestmove lines, so those
        // pass.
        while (std::getline(ls, l))
            if (l.rfind("info ", 0) != 0 && l.rfind("bestmove ", 0) != 0) {
                r.protocol++;
                r.notes += std::string(" ") + who[i] + " unexpected line after quit '" + l + "';";
            }
        judgeExit(who[i], eng[i].finish(20000), errPath[i], r);
    }
    // Only finished games are compared; an aborted one has no final position to agree on.
    if (!o.referee.empty() && !ending.empty() && !moves.empty()) {
        const std::string sf = refereeFen(o.referee, moves, base + "-referee.err");
        if (fenCore(sf) != fenCore(TextIO::toFEN(pos))) {
            r.refereeFails++;
            r.notes += " referee reached '" + sf + "', we reached '" + TextIO::toFEN(pos) + "';";
        }
    }
    // Written for aborted games too, with result "*" and empty brackets, so the moves can be
    // replayed.
    std::ofstream(base + ".moves") << "position startpos moves" << moves << "\n"
                                   << "result " << result << " (" << ending << ")\n";
    return r;
}

bool parseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        // Every option takes a value, so a name at the end of the line is an error. A --search
        // value other than the two known ones falls through to the last branch and is refused as
        // well.
        if (i + 1 >= argc)
            return false;
        const std::string v = argv[++i];
        if (a == "--engine")
            o.engine = v;
        else if (a == "--referee")
            o.referee = v;
        else if (a == "--logdir")
            o.logdir = v;
        else if (a == "--games")
            o.games = std::atoi(v.c_str());
        else if (a == "--parallel")
            o.parallel = std::atoi(v.c_str());
        else if (a == "--time")
            o.timeMs = std::atoi(v.c_str());
        else if (a == "--inc")
            o.incMs = std::atoi(v.c_str());
        else if (a == "--max-plies")
            o.maxPlies = std::atoi(v.c_str());
        else if (a == "--threads")
            o.threads = std::atoi(v.c_str());
        else if (a == "--search" && (v == "classic" || v == "strong"))
            o.search = v;
        else if (a == "--seed")
            o.seed = std::strtoull(v.c_str(), nullptr, 10);
        else
            return false;
    }
    // atoi turns text that is no number into 0, which is refused here for games and parallel.
    return !o.engine.empty() && o.games > 0 && o.parallel > 0;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parseArgs(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: soak --engine PATH [--games N] [--parallel P] [--time MS] [--inc MS]\n"
                     "            [--max-plies N] [--seed S] [--threads T] [--search classic|strong]\n"
                     "            [--referee PATH] [--logdir DIR]\n");
        return 2;
    }
    // Without this, writing to an engine that has died would end soak itself; now write fails and
    // send returns false.
    signal(SIGPIPE, SIG_IGN);
    std::string mk = "mkdir -p '" + o.logdir + "'";
    if (std::system(mk.c_str()) != 0)
        return 2;

    std::mutex mutex;
    std::atomic<int> next{0};
    GameResult total;
    std::map<std::string, int> endings;
    std::map<std::string, int> results;
    const int64_t t0 = nowMs();
    auto worker = [&] {
        for (;;) {
            // The atomic counter hands out each game number once, so faster workers simply play
            // more games.
            const int g = next++;
            if (g >= o.games)
                return;
            const GameResult r = playGame(o, g);
            // Taken only after the game is over, so games run side by side while totals, maps and
            // printed lines stay whole.
            std::lock_guard<std::mutex> lock(mutex);
            total.plies += r.plies;
            total.crashes += r.crashes;
            total.leaks += r.leaks;
            total.illegal += r.illegal;
            total.protocol += r.protocol;
            total.hangs += r.hangs;
            total.timeForfeits += r.timeForfeits;
            total.refereeFails += r.refereeFails;
            endings[r.ending.empty() ? "aborted" : r.ending]++;
            results[r.result]++;
            std::printf("game %4d: %3d plies, %-7s %-22s%s\n", g, r.plies, r.result.c_str(),
                        r.ending.empty() ? "(aborted)" : r.ending.c_str(), r.notes.c_str());
            std::fflush(stdout);
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < o.parallel; i++)
        threads.emplace_back(worker);
    // After the joins no worker is left, so the totals are read below without the lock.
    for (std::thread& t : threads)
        t.join();

    std::printf("\nsoak: %d games, %d moves in %.0f s (time %d ms + %d ms/move)\n", o.games, total.plies,
                static_cast<double>(nowMs() - t0) / 1000.0, o.timeMs, o.incMs);
    std::printf("results:");
    for (const auto& [k, v] : results)
        std::printf(" %s %d,", k.c_str(), v);
    std::printf("\nendings:");
    for (const auto& [k, v] : endings)
        std::printf(" %s %d,", k.c_str(), v);
    std::printf(
        "\ncrashes %d, illegal moves %d, leaks %d, protocol errors %d, hangs %d, referee mismatches %d, "
        "time forfeits (not fatal) %d\n",
        total.crashes, total.illegal, total.leaks, total.protocol, total.hangs, total.refereeFails, total.timeForfeits);
    // Time forfeits are left out on purpose, while any aborted game fails the run.
    const bool ok = total.crashes == 0 && total.illegal == 0 && total.leaks == 0 && total.protocol == 0 &&
                    total.hangs == 0 && total.refereeFails == 0 && endings.count("aborted") == 0;
    return ok ? 0 : 1;
}
