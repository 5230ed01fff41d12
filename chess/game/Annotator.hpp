// Annotator: the engine's verdict on every move of a game's main line, as
// an analyst's annotation pass writes it into the game.
//
// Each position of the main line from the first move judged on is
// searched once. A move's loss is the drop in the mover's winning chances
// from the position before it (the engine's best play there) to the
// position after it; a move the engine would have played itself loses
// nothing. The loss makes the move an inaccuracy (?!), a mistake (?) or a
// blunder (??) at the thresholds below, all in one place, in winning
// chances from -1 (lost) to 1 (won). A marked move gets the engine's
// better line as a variation and a comment naming it; every move judged on
// gets an [%eval] of the position after it, from White's side.
//
// Winning chances of a score s in centipawns from the mover's side (mate
// scores count as +-1):
//   LICHESS: wc = 2 / (1 + exp(-0.00368208 s)) - 1, the curve lichess
//            grades its annotations with (the default);
//   WDL:     wc = (win - loss) / 1000 of WinDrawLoss, Quorvex's own model
//            of its games, which also weighs the material on the board.
// The average loss per side is given in winning-chance percent (50 wc)
// and in centipawns (scores clamped to +-1000, as lichess's average
// centipawn loss).
//
// The whole pass is one step of the tree's edit history. The annotator
// owns its table and threads; one annotate() at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chess/board/Move.hpp"
#include "chess/board/Position.hpp"
#include "chess/game/GameTree.hpp"
#include "chess/search/SearchMode.hpp"
#include "chess/search/StopSignal.hpp"
#include "chess/search/ThreadPool.hpp"
#include "chess/search/TranspositionTable.hpp"

namespace chess {

class Annotator {
public:
    // Losses of winning chances from which a move is marked.
    static constexpr double INACCURACY = 0.1;
    static constexpr double MISTAKE = 0.2;
    static constexpr double BLUNDER = 0.3;
    // Centipawn scores beyond this count as this, for the average loss.
    static constexpr int CP_CLAMP = 1000;
    // The engine's better line is given up to this many moves (plies).
    static constexpr int LINE_PLIES = 10;

    enum class Curve { LICHESS, WDL };

    struct Settings {
        int64_t moveTimeMillis = 1000;
        // A node count a position instead of the time (negative: the time):
        // an annotation that comes out the same on every run.
        int64_t nodes = -1;
        SearchMode mode = SearchMode::CLASSIC;
        std::shared_ptr<const Network> network; // null: the hand-written evaluation
        bool white = true;                      // the sides whose moves are judged
        bool black = true;
        int fromMove = 1; // the first move number judged on
        int threads = 1;
        Curve curve = Curve::LICHESS;
    };

    // One side's moves judged, and what they came to.
    struct Side {
        int moves = 0;
        int inaccuracies = 0;
        int mistakes = 0;
        int blunders = 0;
        double loss = 0;                                                             // winning chances, summed
        int64_t cpLoss = 0;                                                          // centipawns, summed
        double averageLoss() const { return moves > 0 ? 50.0 * loss / moves : 0.0; } // percent
        double averageCpLoss() const { return moves > 0 ? static_cast<double>(cpLoss) / moves : 0.0; }
    };
    struct Summary {
        Side white, black;
        bool complete = true; // false: cancelled by the progress function
    };

    // The verdict on one score: the mark a loss earns (0, 6 ?!, 2 ?, 4 ??).
    static int markFor(double loss);
    // The winning chances of a score in centipawns (not a mate) from one
    // side, with the material on the board (WinDrawLoss::material).
    static double winningChances(int cp, Curve curve, int material);

    explicit Annotator(const Settings& settings);
    Annotator(const Annotator&) = delete;
    Annotator& operator=(const Annotator&) = delete;

    // Annotates the tree's main line. progress(done, total), when given, is
    // called after each position searched; false cancels what is left.
    using Progress = std::function<bool(int, int)>;
    Summary annotate(GameTree& tree, const Progress& progress = nullptr);
    // From any thread: ends the search running now at once and the pass
    // after it (as a progress function's false would, without waiting for
    // the position to be searched to its time). Stays in force for every
    // later annotate() of this annotator.
    void cancel() {
        cancelRequested.store(true, std::memory_order_relaxed);
        signal.requestStop();
    }

    // "White: 1 inaccuracy, 0 mistakes, 2 blunders, average loss 4.2 % (31 cp)"
    static std::string sideText(const char* name, const Side& s);
    // What was used, as the annotation's comment names it.
    std::string engineText() const;

private:
    // A position's verdict from the side to move: a score in centipawns, or
    // a mate in `mate` moves (positive: the side to move mates; 0 with
    // isMate: it is mated), and the engine's line (empty at a game's end).
    struct Verdict {
        int cp = 0;
        bool isMate = false;
        int mate = 0;
        std::vector<Move> pv;
    };
    Verdict judge(const Position& pos, const std::vector<uint64_t>& hashes);
    double chances(const Verdict& v, const Position& pos) const;
    static int clampedCp(const Verdict& v);
    static GameTree::Eval whiteEval(const Verdict& v, const Position& pos);

    Settings settings;
    StopSignal signal; // the search's running now
    std::atomic<bool> cancelRequested{false};
    TranspositionTable tt;
    ThreadPool pool;
};

} // namespace chess
