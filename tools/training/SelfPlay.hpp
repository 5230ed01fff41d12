// SelfPlay: the games datagen plays, each a function of the run's settings
// and its number alone.
//
// Game n draws its random opening from a generator seeded by (seed, n): 8
// or 9 random legal plies, kept only when a verification search scores the
// position within +-500 (else the next opening from the same generator).
// Then every move is searched with a fresh transposition table and fresh
// history tables for the game, stopped by nodes only (no new iteration
// after the soft limit, the iteration under way ends at three times it):
// nothing depends on the clock, the machine's load or which thread plays,
// so the same settings give the same games anywhere. Games end by mate,
// stalemate, the 50-move rule, repetition or bare kings, or by
// adjudication: a score beyond 1250 for the same side over 5 plies, within
// 10 for 10 plies after ply 70, or 400 plies. Every searched position
// becomes a TrainingRecord (score and result from White's side) with the
// result once the game is over; the last carries LAST_OF_GAME.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "chess/board/Position.hpp"
#include "chess/nnue/Network.hpp"
#include "tools/training/TrainingRecord.hpp"

namespace chess {

class SelfPlay {
public:
    struct Settings {
        int64_t nodes = 5000;             // soft node limit per move
        const Network* network = nullptr; // borrowed; null: the hand-written evaluation
        bool strong = false;              // the strong search instead of the classic one
        uint64_t seed = 1;
    };

    // Tuning constants of the games.
    static constexpr int RANDOM_PLIES_MIN = 8;       // random opening plies: 8 or 9
    static constexpr int OPENING_SCORE_LIMIT = 500;  // verification search bound
    static constexpr int WIN_SCORE = 1250;           // win adjudication threshold
    static constexpr int WIN_PLIES = 5;              //   held for this many plies
    static constexpr int DRAW_SCORE = 10;            // draw adjudication threshold
    static constexpr int DRAW_PLIES = 10;            //   held for this many plies
    static constexpr int DRAW_FROM_PLY = 70;         //   from this game ply on
    static constexpr int MAX_GAME_PLIES = 400;       // longer games are draws
    static constexpr int TT_LOG2 = 18;               // per game
    static constexpr int RECORD_SCORE_LIMIT = 32000; // int16 range for mate scores

    explicit SelfPlay(const Settings& s) : settings(s) {}

    // Game number n of the run, at least one record.
    void play(uint64_t n, std::vector<TrainingRecord>& records) const;

    // The game from pos on (game ply `ply`, earlier positions' keys in
    // hashList), as play continues after its opening. Empty when pos is
    // already over.
    void playFrom(const Position& pos, std::vector<uint64_t> hashList, int ply,
                  std::vector<TrainingRecord>& records) const;

private:
    bool tryGame(std::mt19937_64& rng, std::vector<TrainingRecord>& records) const;
    Settings settings;
};

} // namespace chess
