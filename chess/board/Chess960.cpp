#include "chess/board/Chess960.hpp"

#include <cctype>
#include <stdexcept>

namespace chess {

std::string Chess960::backRank(int number) {
    if (number < 0 || number >= POSITIONS)
        throw std::out_of_range("Chess960::backRank: number outside 0..959");
    std::string rank(8, ' ');
    // Places piece on the index-th square still empty.
    auto putOnEmpty = [&rank](int index, char piece) {
        for (char& c : rank)
            if (c == ' ' && index-- == 0) {
                c = piece;
                return;
            }
    };
    int n = number;
    rank[2 * (n % 4) + 1] = 'B'; // light squares: b, d, f, h
    n /= 4;
    rank[2 * (n % 4)] = 'B'; // dark squares: a, c, e, g
    n /= 4;
    putOnEmpty(n % 6, 'Q');
    n /= 6;
    // The ten ways of putting two knights on five squares, in order.
    static constexpr int knights[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                           {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
    putOnEmpty(knights[n][1], 'N'); // the later one first: the earlier index stays valid
    putOnEmpty(knights[n][0], 'N');
    putOnEmpty(0, 'R');
    putOnEmpty(0, 'K');
    putOnEmpty(0, 'R');
    return rank;
}

std::string Chess960::startFEN(int number) {
    const std::string white = backRank(number);
    std::string black;
    for (char c : white)
        black += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return black + "/pppppppp/8/8/8/8/PPPPPPPP/" + white + " w KQkq - 0 1";
}

} // namespace chess
