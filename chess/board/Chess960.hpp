// Chess960: the 960 start positions of Fischer random chess.
//
// Positions are numbered 0..959 in the usual scheme (Scharnagl's): the
// number's digits in mixed radix place the light-squared bishop, the
// dark-squared bishop, the queen and the two knights, and the king stands
// between the two rooks on the three squares left. Number 518 is the
// standard start. Black mirrors White; both may castle both ways.
#pragma once

#include <string>

namespace chess {

class Chess960 {
public:
    static constexpr int POSITIONS = 960;
    static constexpr int STANDARD = 518;

    // The back rank of position `number` (0..959) from the a-file, in
    // upper-case FEN letters ("RNBQKBNR" for 518).
    static std::string backRank(int number);
    // Its full FEN; the castling word is KQkq, which in X-FEN names the
    // outermost rook on each side of the king (here the only one).
    static std::string startFEN(int number);
};

} // namespace chess
