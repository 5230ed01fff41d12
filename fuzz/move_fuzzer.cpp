// Fuzz target: move text. The first byte picks a position from a fixed set
// chosen for their notation traps (promotions, castling, en passant,
// ambiguous pieces, check and mate marks); the rest is a line of words that
// are read one after the other with stringToMove and played, as the opening
// book reads its lines. A move that is accepted must be legal, must leave the
// position untouched while it is read, and the text must be its long or
// short form or a prefix of one (ignoring '=', letter case and a final check
// mark, which must agree with the move). The round trip of written moves is
// checked by the FEN target.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.hpp"

using namespace chess;

namespace {

const char* const positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1",
    "4k3/8/8/8/8/8/6p1/4K2R b K - 0 1",
    "4k3/8/8/8/8/8/8/Q1Q1K3 w - - 0 1",
    "4k3/8/8/8/8/2Q5/8/Q1Q1K3 w - - 0 1",
    "4k3/8/8/R7/8/8/8/R3K3 w Q - 0 1",
    "4k3/8/8/8/8/8/8/1N3NK1 w - - 0 1",
    "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
    "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1",
    "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
    "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
    "4k3/8/8/8/8/2p5/1P1B4/4K3 w - - 0 1",
    "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1",
    "4k3/8/8/8/8/8/8/4K3 w KQkq - 99 200",
    "7k/8/8/8/8/8/8/K7 b - - 0 1",
};
constexpr int nPositions = sizeof(positions) / sizeof(positions[0]);

std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> ret;
    std::string cur;
    for (char c : s) {
        if (c == ' ') {
            ret.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    ret.push_back(cur);
    return ret;
}

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 400)
        return 0;
    Position pos = TextIO::readFEN(positions[data[0] % nPositions]);
    const std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string ctx = std::string("position ") + positions[data[0] % nPositions] + " line \"" + line + "\"";
    MoveGen gen;
    int played = 0;
    for (const std::string& w : words(line)) {
        if (played >= 12)
            break;
        const Position before(pos);
        const std::optional<Move> m = TextIO::stringToMove(pos, w);
        FUZZ_CHECK(fuzz::samePosition(pos, before), ctx + " word " + w);
        if (!m)
            break;
        const MoveList legal = fuzz::checkedLegalMoves(gen, pos, ctx);
        FUZZ_CHECK(legal.contains(*m), ctx + " word " + w);
        std::string key;
        for (char c : w)
            if (c != '=')
                key += c;
        const std::string lng = TextIO::moveToString(pos, *m, true);
        const std::string shrt = TextIO::moveToString(pos, *m, false);
        if (key.back() == '+' || key.back() == '#')
            FUZZ_CHECK(lng.back() == key.back() && shrt.back() == key.back(), ctx + " word " + w);
        key = lower(TextIO::normalizeMoveString(key));
        FUZZ_CHECK(startsWith(lower(TextIO::normalizeMoveString(lng)), key) ||
                       startsWith(lower(TextIO::normalizeMoveString(shrt)), key),
                   ctx + " word " + w + " move " + lng);
        UndoInfo ui;
        pos.makeMove(*m, ui);
        ctx += " [" + w + "]";
        fuzz::checkPosition(pos, ctx);
        played++;
    }
    return 0;
}
