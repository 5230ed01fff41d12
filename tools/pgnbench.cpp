// pgnbench: how the PGN reader's time grows with the size of what it reads.
//
//   pgnbench [max]
//
// For each shape of text a crafted file could blow up (many tags, one long
// comment, line comments padded with spaces, a long game, many variations,
// a move with a long run of suffixes, many games that cannot be read) it
// reads texts of 1/16, 1/4 and all of `max` units (default 100000) and
// prints the time of each and the time per unit. A reader that is linear
// in the text shows about the same time per unit at every size; a
// quadratic one multiplies it by four from one size to the next.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "chess/board/ChessParseError.hpp"
#include "chess/game/Pgn.hpp"

using chess::Pgn;

namespace {

struct Shape {
    const char* name;
    std::function<std::string(int)> text; // the text of n units
    bool all;                             // read with readAll, else read
};

std::string manyTags(int n) {
    std::string s;
    for (int i = 0; i < n; i++)
        s += "[Tag" + std::to_string(i) + " \"value " + std::to_string(i) + "\"]\n";
    return s + "\n1. e4 *\n";
}

std::string longComment(int n) {
    std::string s = "1. e4 {";
    for (int i = 0; i < n; i++)
        s += "word\n";
    return s + "} *\n";
}

std::string paddedLineComments(int n) { return "1. e4 ;" + std::string(static_cast<size_t>(n) * 10, ' ') + "x\n*\n"; }

std::string longGame(int n) {
    static const char* const cycle[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    std::string s;
    for (int i = 0; i < n; i++)
        s += std::string(cycle[i % 4]) + " ";
    return s + "*\n";
}

std::string manyVariations(int n) {
    std::string s = "1. e4 e5 ";
    for (int i = 0; i < n; i++)
        s += "(1... c5 2. Nf3 {a note} d6) ";
    return s + "2. Nf3 *\n";
}

std::string longSuffix(int n) { return "1. e4" + std::string(static_cast<size_t>(n) * 10, '!') + " *\n"; }

std::string manyBadGames(int n) {
    std::string s;
    for (int i = 0; i < n; i++)
        s += "[Event \"bad\"]\n\n1. e4 e5 2. Ke3 *\n\n";
    return s;
}

double millisToRead(const std::string& text, bool all) {
    const auto t0 = std::chrono::steady_clock::now();
    if (all) {
        const Pgn::File f = Pgn::readAll(text);
        if (f.games.size() + f.failures.size() == 0)
            std::printf("(nothing read)\n");
    } else {
        try {
            Pgn::read(text);
        } catch (const chess::ChessParseError& e) {
            std::printf("(refused: %s)\n", e.what());
        }
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv) {
    const int max = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (max < 16) {
        std::fprintf(stderr, "usage: pgnbench [max >= 16]\n");
        return 2;
    }
    const Shape shapes[] = {
        {"tags", manyTags, false},
        {"comment lines", longComment, false},
        {"padded line comment (10 spaces)", paddedLineComments, false},
        {"plies", longGame, false},
        {"variations", manyVariations, false},
        {"move suffix (10 marks)", longSuffix, false},
        {"unreadable games", manyBadGames, true},
    };
    std::printf("%-34s %9s %10s %10s %12s\n", "shape", "units", "bytes", "ms", "us per unit");
    for (const Shape& s : shapes)
        for (const int n : {max / 16, max / 4, max}) {
            const std::string text = s.text(n);
            const double ms = millisToRead(text, s.all);
            std::printf("%-34s %9d %10zu %10.1f %12.3f\n", s.name, n, text.size(), ms, ms * 1000.0 / n);
            std::fflush(stdout);
        }
    return 0;
}
