/*
 * Plays games of the engine against itself and turns each searched position into a training
 * record. play seeds a generator from the run's seed and the game number and calls tryGame until
 * one succeeds; playOut then searches and moves until the game ends, and playFrom enters there
 * directly from a given position. One GameMemory passes through all searches of a game, and
 * hashList carries the keys of earlier positions for the repetition test. Results are filled in at
 * the end, when the outcome is known.
 */
#include "tools/training/SelfPlay.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/search/Search.hpp"
#include "chess/search/StopSignal.hpp"
#include "chess/search/StrongSearch.hpp"
#include "chess/search/TranspositionTable.hpp"

namespace chess {

namespace {

struct SearchResult {
    Move move;
    int score; // side to move
};

// What one game's searches share: its table and, for the strong search, its
// history tables. Fresh for each game, so a game does not depend on the
// games its thread played before.
struct GameMemory {
    TranspositionTable tt{SelfPlay::TT_LOG2};
    std::unique_ptr<StrongSearch::Memory> strong;
};

// Callers check first that pos has a legal move.
SearchResult searchMove(const Position& pos, std::vector<uint64_t>& hashList, GameMemory& memory,
                        const SelfPlay::Settings& s) {
    StopSignal signal;
    signal.reset(-1, -1); // nodes only: a clock would make labels depend on the load
    Search search(pos, hashList, memory.tt, &signal, s.strong ? SearchMode::STRONG : SearchMode::CLASSIC,
                  memory.strong.get());
    search.setNodeCap(s.nodes);
    search.setNetwork(s.network);
    Position p(pos);
    MoveList moves = MoveGen::legalMoves(p);
    const Move best = search.iterativeDeepening(moves);
    return {best, best.score};
}

// True with at most one bishop or knight on the whole board besides the kings. A bishop on each
// side counts 2, so the game goes on.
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

uint64_t splitMix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

void playOut(Position pos, std::vector<uint64_t>& hashList, int firstPly, GameMemory& memory,
             const SelfPlay::Settings& s, std::vector<TrainingRecord>& records) {
    records.clear();
    UndoInfo ui;
    uint8_t result = TrainingRecord::DRAW;
    int winPlies = 0, lossPlies = 0, drawPlies = 0;
    for (int ply = firstPly;; ply++) {
        Position p(pos);
        MoveList legal = MoveGen::legalMoves(p);
        const bool inCheck = MoveGen::inCheck(pos);
        if (legal.empty()) {
            // The side to move is mated: a loss for it.
            if (inCheck)
                result = pos.whiteMove ? TrainingRecord::LOSS : TrainingRecord::WIN;
            break;
        }
        // Tested before the search, so the position that ends the game here leaves no record, and
        // result stays DRAW.
        if (pos.halfMoveClock >= 100 || bareKings(pos) || ply >= SelfPlay::MAX_GAME_PLIES ||
            Search::canClaimDrawRep(pos, hashList, static_cast<int>(hashList.size())))
            break;

        const SearchResult sr = searchMove(pos, hashList, memory, s);
        const int white = pos.whiteMove ? sr.score : -sr.score;
        const bool noisy =
            pos.squares[sr.move.to] != Piece::EMPTY || sr.move.promoteTo != Piece::EMPTY || pos.isEnPassant(sr.move);
        TrainingRecord r = TrainingRecord::fromBoard(pos.squares, pos.whiteMove);
        r.score = static_cast<int16_t>(std::clamp(white, -SelfPlay::RECORD_SCORE_LIMIT, SelfPlay::RECORD_SCORE_LIMIT));
        r.ply = static_cast<uint16_t>(ply);
        if (inCheck)
            r.flags |= TrainingRecord::IN_CHECK;
        if (noisy)
            r.flags |= TrainingRecord::NOISY_BEST;
        records.push_back(r);

        winPlies = white > SelfPlay::WIN_SCORE ? winPlies + 1 : 0;
        lossPlies = white < -SelfPlay::WIN_SCORE ? lossPlies + 1 : 0;
        drawPlies = std::abs(white) <= SelfPlay::DRAW_SCORE ? drawPlies + 1 : 0;
        if (winPlies >= SelfPlay::WIN_PLIES) {
            result = TrainingRecord::WIN;
            break;
        }
        if (lossPlies >= SelfPlay::WIN_PLIES) {
            result = TrainingRecord::LOSS;
            break;
        }
        // The count also runs before DRAW_FROM_PLY: scores within 10 from ply 61 to 70 are 10
        // plies, so the game ends at ply 70 as a draw.
        if (ply >= SelfPlay::DRAW_FROM_PLY && drawPlies >= SelfPlay::DRAW_PLIES)
            break;

        // The key goes in before the move, so hashList holds the earlier positions and not yet the
        // current one.
        hashList.push_back(pos.zobristHash());
        pos.makeMove(sr.move, ui);
    }
    for (TrainingRecord& r : records)
        r.result = result;
    if (!records.empty())
        records.back().flags |= TrainingRecord::LAST_OF_GAME;
}

} // namespace

void SelfPlay::play(uint64_t n, std::vector<TrainingRecord>& records) const {
    // Mixing n before the xor keeps runs apart: with a plain seed ^ n, game 2 of seed 1 and game 1
    // of seed 2 would both start from 3.
    std::mt19937_64 rng(splitMix(settings.seed ^ splitMix(n)));
    while (!tryGame(rng, records)) {
    }
}

bool SelfPlay::tryGame(std::mt19937_64& rng, std::vector<TrainingRecord>& records) const {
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
        // The loop tests before each move, so the position after the last one still needs this
        // test before it is searched.
        Position p(pos);
        if (MoveGen::legalMoves(p).empty())
            return false;
    }
    GameMemory memory;
    if (settings.strong)
        memory.strong = std::make_unique<StrongSearch::Memory>();
    // This search fills the same memory the game then goes on with, so it is part of what decides
    // the moves.
    if (std::abs(searchMove(pos, hashList, memory, settings).score) > OPENING_SCORE_LIMIT)
        return false;
    playOut(pos, hashList, randomPlies, memory, settings, records);
    return !records.empty();
}

// hashList is the function's own copy, since playOut appends to it; ply counts towards
// DRAW_FROM_PLY and MAX_GAME_PLIES.
void SelfPlay::playFrom(const Position& pos, std::vector<uint64_t> hashList, int ply,
                        std::vector<TrainingRecord>& records) const {
    GameMemory memory;
    if (settings.strong)
        memory.strong = std::make_unique<StrongSearch::Memory>();
    playOut(pos, hashList, ply, memory, settings, records);
}

} // namespace chess
