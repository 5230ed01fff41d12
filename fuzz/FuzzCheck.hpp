// Shared helpers of the fuzz targets: a check that reports the input and
// aborts (so libFuzzer records a crash with the reproducer), and the
// position invariants every target applies to what it has parsed or reached.
// The checks live in FuzzCheck.cpp, compiled without coverage feedback: they
// are the referee, not code under test, and their comparisons would
// otherwise dominate the run time.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "chess/board/MoveGen.hpp"
#include "chess/board/Position.hpp"
#include "chess/board/TextIO.hpp"

namespace fuzz {

[[noreturn]] inline void fail(const char* what, const char* file, int line, const std::string& context) {
    std::fprintf(stderr, "\n*** invariant failed: %s (%s:%d)\n*** context: %s\n", what, file, line, context.c_str());
    std::abort();
}

#define FUZZ_CHECK(cond, context)                                                                                      \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            ::fuzz::fail(#cond, __FILE__, __LINE__, (context));                                                        \
    } while (0)

// Every field of a position, including the king squares that equals() leaves
// out, so a make/unmake round trip is checked bit for bit.
bool samePosition(const chess::Position& a, const chess::Position& b);

// Invariants of any position reachable from a successfully read FEN: exact
// hash, one king a side at the recorded squares, no pawn on the back ranks,
// the side not to move not in check, a plausible en passant square.
void checkPosition(const chess::Position& pos, const std::string& ctx);

// The legal moves of pos checked against the pseudo-legal list by brute
// force: a pseudo-legal move is legal exactly when making it does not leave
// the mover's king attacked. Every move is made and taken back, and the
// position must come back bit for bit with an exact hash at every step.
// Returns the legal list (generation order).
chess::MoveList checkedLegalMoves(chess::MoveGen& gen, chess::Position& pos, const std::string& ctx);

} // namespace fuzz
