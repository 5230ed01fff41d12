// Short mates that every search must find: king and queen or rook against
// a lone king, and middlegame mates in one to four moves (from Win at
// Chess, each checked with Stockfish as the oracle; the mating first move
// is the only one that mates that fast). Each search runs to a node count,
// not a time, so the table means the same on every machine and load.
//
// A search that prunes near the horizon hides mates: the strong search
// used to score these as a large material edge (cp 727 for a mate in two)
// and stop at the first, longer mate it found.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/nnue/EmbeddedNetwork.hpp"
#include "chess/search/Score.hpp"
#include "chess/search/Search.hpp"

using namespace chess;

namespace {

struct Engine {
    const char* name;
    bool strong;
    bool neural;
};

void PrintTo(const Engine& e, std::ostream* os) { *os << e.name; }

const Engine engines[] = {
    {"Classic", false, false},
    {"Strong", true, false},
    {"StrongNeural", true, true},
};

struct Mate {
    const char* fen;
    int moves; // to mate, for the side to move
    const char* firstMove;
};

const Mate mates[] = {
    // Mates in one, two plies into the Win at Chess lines below.
    {"2rr3k/pp4p1/1nnqbNpp/3pN3/2pP4/2P5/PPB4P/R4RK1 w - - 0 2", 1, "e5g6"},
    {"r1bq2r1/pp3pbk/2p1p1p1/7P/3P4/2PB1N2/PP3PPR/2KR4 w - - 0 2", 1, "h5g6"},
    {"5k2/6pp/p7/1p1p4/2NP4/2PKP2Q/PP3r2/3R4 b - - 0 2", 1, "b5c4"},
    {"4k1r1/2p3r1/1pR1p3/3pP2p/3P3P/P4R2/1PQ4P/7K b - - 0 2", 1, "g7g1"},
    {"r2q2rk/2p1b1pp/p1n5/1p3bN1/4n3/1BP1B3/PP3PPP/R4RK1 w - - 0 2", 1, "g5f7"},
    // King and queen against king.
    {"1k6/8/8/1K6/8/8/8/2Q5 w - - 0 1", 2, "b5b6"},
    {"8/8/8/Q7/3K4/8/8/3k4 w - - 0 1", 2, "d4d3"},
    {"8/2K5/8/k7/7Q/8/8/8 w - - 0 1", 2, "c7c6"},
    {"8/k2K4/8/8/2Q5/8/8/8 w - - 0 1", 2, "d7c7"},
    {"1Q6/8/8/8/k7/3K4/8/8 w - - 0 1", 2, "d3c4"},
    {"8/8/6Q1/8/4K3/8/8/7k w - - 0 1", 2, "e4f3"},
    {"8/8/8/8/2KQ4/8/8/2k5 w - - 0 1", 2, "c4b3"},
    {"8/8/6Q1/1k6/8/2K5/8/8 w - - 0 1", 3, "g6d6"},
    {"8/8/1Q6/4K3/k7/8/8/8 w - - 0 1", 3, "e5d4"},
    {"8/1Q6/1K6/8/k7/8/8/8 w - - 0 1", 3, "b6c5"},
    {"8/3Q4/8/6k1/4K3/8/8/8 w - - 0 1", 3, "d7g7"},
    {"8/8/Q7/8/8/4K1k1/8/8 w - - 0 1", 3, "a6g6"},
    {"8/8/4K3/6k1/8/1Q6/8/8 w - - 0 1", 3, "b3g3"},
    // King and rook against king.
    {"8/8/8/8/5R2/1K6/8/2k5 w - - 0 1", 2, "f4d4"},
    {"1k6/3K4/8/8/8/8/R7/8 w - - 0 1", 2, "d7c6"},
    {"8/8/8/5R2/8/4K3/8/7k w - - 0 1", 2, "e3f2"},
    {"8/8/8/2R5/8/5K2/8/4k3 w - - 0 1", 2, "c5d5"},
    {"8/8/8/8/K7/7R/8/k7 w - - 0 1", 2, "a4b3"},
    {"8/8/8/8/2K3R1/k7/8/8 w - - 0 1", 2, "g4g2"},
    {"1k6/3K3R/8/8/8/8/8/8 w - - 0 1", 3, "d7c6"},
    {"8/8/k7/3K4/7R/8/8/8 w - - 0 1", 3, "d5c6"},
    {"8/8/7R/8/3K4/8/8/4k3 w - - 0 1", 3, "d4e3"},
    {"7k/8/8/4K3/8/8/3R4/8 w - - 0 1", 3, "e5f6"},
    {"8/8/8/8/1K2R3/8/8/2k5 w - - 0 1", 3, "b4c3"},
    {"1k6/8/3K4/8/8/8/8/6R1 w - - 0 1", 3, "d6c6"},
    // Win at Chess (the number in the suite).
    {"2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1", 2, "g3g6"},       // 1
    {"r1bq2rk/pp3pbp/2p1p1pQ/7P/3P4/2PB1N2/PP3PPR/2KR4 w - - 0 1", 2, "h6h7"},        // 4
    {"5k2/6pp/p1qN4/1p1p4/3P4/2PKP2Q/PP3r2/3R4 b - - 0 1", 2, "c6c4"},                // 5
    {"4k1r1/2p3r1/1pR1p3/3pP2p/3P2qP/P4N2/1PQ4P/5R1K b - - 0 1", 2, "g4f3"},          // 12
    {"r2rb1k1/pp1q1p1p/2n1p1p1/2bp4/5P2/PP1BPR1Q/1BPN2PP/R5K1 w - - 0 1", 4, "h3h7"}, // 14
    {"7k/pp4np/2p3p1/3pN1q1/3P4/Q7/1r3rPP/2R2RK1 w - - 0 1", 2, "a3f8"},              // 27
    {"r3r2k/2R3pp/pp1q1p2/8/3P3R/7P/PP3PP1/3Q2K1 w - - 0 1", 4, "h4h7"},              // 35
    {"k4r2/1R4pb/1pQp1n1p/3P4/5p1P/3P2P1/r1q1R2K/8 w - - 0 1", 3, "b7b6"},            // 50
    {"r3kr2/1pp4p/1p1p4/7q/4P1n1/2PP2Q1/PP4P1/R1BB2K1 b q - 0 1", 2, "h5h1"},         // 54
    {"r3q1kr/ppp5/3p2pQ/8/3PP1b1/5R2/PPP3P1/5RK1 w - - 0 1", 3, "f3f8"},              // 57
    {"8/6pp/3q1p2/3n1k2/1P6/3NQ2P/5PP1/6K1 w - - 0 1", 3, "g2g4"},                    // 64
    {"r3k2r/pbp2pp1/3b1n2/1p6/3P3p/1B2N1Pq/PP1PQP1P/R1B2RK1 b kq - 0 1", 3, "h3h2"},  // 79
    {"6k1/5p2/p5np/4B3/3P4/1PP1q3/P3r1QP/6RK w - - 0 1", 3, "g2a8"},                  // 97
    {"2Q2n2/2R4p/1p1qpp1k/8/3P3P/3B2P1/5PK1/r7 w - - 0 1", 3, "c8f8"},                // 102
    {"6k1/2pb1r1p/3p1PpQ/p1nPp3/1q2P3/2N2P2/PrB5/2K3RR w - - 0 1", 4, "h6g6"},        // 103
    {"4r1k1/5bpp/2p5/3pr3/8/1B3pPq/PPR2P2/2R2QK1 b - - 0 1", 3, "e5e1"},              // 132
    {"rnb3kr/ppp2ppp/1b6/3q4/3pN3/Q4N2/PPP2KPP/R1B1R3 w - - 0 1", 4, "e4f6"},         // 139
    {"r1b2rk1/2p2ppp/p7/1p6/3P3q/1BP3bP/PP3QP1/RNB1R1K1 w - - 0 1", 2, "f2f7"},       // 154
    {"3r3k/3r1P1p/pp1Nn3/2pp4/7Q/6R1/Pq4PP/5RK1 w - - 0 1", 4, "h4d8"},               // 161
    {"r1b3r1/4qk2/1nn1p1p1/3pPp1P/p4P2/1p3BQN/PKPBN3/3R3R b - - 0 1", 3, "e7a3"},     // 177
    {"3RNbk1/pp3p2/4rQpp/8/1qr5/7P/P4P2/3R2K1 w - - 0 1", 2, "f6g7"},                 // 188
    {"r4rk1/5ppp/p3q1n1/2p2NQ1/4n3/P3P3/1B3PPP/1R3RK1 w - - 0 1", 3, "g5h6"},         // 203
    {"3r2k1/pb1q1pp1/1p2pb1p/8/3N4/P2QB3/1P3PPP/1Br1R1K1 w - - 0 1", 4, "d3h7"},      // 215
    {"r6r/pp3ppp/3k1b2/2pb4/B4Pq1/2P1Q3/P5PP/1RBR2K1 w - - 0 1", 4, "e3c5"},          // 244
    {"k5r1/p4b2/2P5/5p2/3P1P2/4QBrq/P5P1/4R1K1 w - - 0 1", 4, "e3e8"},                // 253
};

// Enough for every mate above in every search, a fraction of a second each.
constexpr int64_t NODES = 400000;

class ShortMates : public ::testing::TestWithParam<Engine> {};

} // namespace

TEST_P(ShortMates, EveryMateFoundAtAFixedNodeCount) {
    const Engine& e = GetParam();
    if (e.neural && !embeddedNetwork())
        GTEST_SKIP() << "built without a network";
    for (const Mate& c : mates) {
        Position pos = TextIO::readFEN(c.fen);
        std::vector<uint64_t> hashes;
        TranspositionTable tt(18);
        Search search(pos, hashes, tt, nullptr, e.strong ? SearchMode::STRONG : SearchMode::CLASSIC);
        if (e.neural)
            search.setNetwork(embeddedNetwork().get());
        search.setNodeCap(NODES);
        MoveList moves = MoveGen::legalMoves(pos);
        const Move best = search.iterativeDeepening(moves, -1, -1);
        EXPECT_EQ(TextIO::moveToUCIString(best), c.firstMove) << c.fen;
        EXPECT_TRUE(Score::isMateScore(best.score)) << c.fen << ": score " << best.score;
        EXPECT_EQ(Score::movesToMate(best.score), c.moves) << c.fen;
    }
}

INSTANTIATE_TEST_SUITE_P(Searches, ShortMates, ::testing::ValuesIn(engines),
                         [](const ::testing::TestParamInfo<Engine>& info) { return std::string(info.param.name); });
