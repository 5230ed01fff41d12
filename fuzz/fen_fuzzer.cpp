// Fuzz target: FEN text. Whatever readFEN accepts must be a sound position:
// exact hash, toFEN/readFEN round trip, make/unmake of every move two plies
// deep restoring it bit for bit, a legality filter that agrees with brute
// force, and move texts that read back as the move they were written for.
// Anything it rejects must be rejected with ChessParseError or
// NumberFormatError, never with another exception or a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "chess/board/ChessParseError.hpp"
#include "chess/util/NumberFormatError.hpp"
#include "fuzz/FuzzCheck.hpp"

using namespace chess;

namespace {

void checkNotation(Position& pos, const MoveList& legal, uint64_t pick, const std::string& ctx) {
    if (legal.empty())
        return;
    const Position before(pos);
    // All moves would make one input cost milliseconds (stringToMove writes
    // every legal move twice); one chosen by the input keeps it fast, and the
    // move text target covers notation in depth.
    {
        const Move& m = legal[static_cast<int>(pick % static_cast<uint64_t>(legal.size))];
        for (bool longForm : {false, true}) {
            const std::string s = TextIO::moveToString(pos, m, longForm);
            FUZZ_CHECK(!s.empty(), ctx);
            FUZZ_CHECK(fuzz::samePosition(pos, before), ctx + " moveToString " + s);
            const std::optional<Move> back = TextIO::stringToMove(pos, s);
            FUZZ_CHECK(back && *back == m, ctx + " text " + s);
            FUZZ_CHECK(fuzz::samePosition(pos, before), ctx + " stringToMove " + s);
        }
    }
}

void checkRoundTrip(const Position& pos, const std::string& ctx) {
    const std::string fen = TextIO::toFEN(pos);
    Position again;
    try {
        again = TextIO::readFEN(fen);
    } catch (const std::exception& e) {
        fuzz::fail(e.what(), __FILE__, __LINE__, ctx + " -> " + fen);
    }
    // A FEN read back keeps its en passant square only when a capture onto it
    // is legal; a position reached by makeMove may carry one that is not.
    Position cmp(pos);
    if (again.epSquare == -1)
        cmp.setEpSquare(-1);
    FUZZ_CHECK(fuzz::samePosition(again, cmp), ctx + " -> " + fen);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Long texts exercise nothing new (a FEN has six short words); the
    // regression tests cover 100 kB lines.
    if (size > 512)
        return 0;
    const std::string fen(reinterpret_cast<const char*>(data), size);
    Position pos;
    try {
        pos = TextIO::readFEN(fen);
    } catch (const ChessParseError&) {
        return 0;
    } catch (const NumberFormatError&) {
        return 0;
    }
    const std::string ctx = "FEN \"" + fen + "\"";
    fuzz::checkPosition(pos, ctx);
    FUZZ_CHECK(TextIO::toFEN(pos).size() > 0, ctx);
    checkRoundTrip(pos, ctx);
    (void)TextIO::asciiBoard(pos);

    MoveGen gen;
    const MoveList legal = fuzz::checkedLegalMoves(gen, pos, ctx);
    checkNotation(pos, legal, pos.hashKey, ctx);

    const Position root(pos);
    for (const Move& m : legal) {
        UndoInfo ui;
        pos.makeMove(m, ui);
        const std::string ctx2 = ctx + " after " + TextIO::squareToString(m.from) + TextIO::squareToString(m.to);
        fuzz::checkPosition(pos, ctx2);
        checkRoundTrip(pos, ctx2);
        (void)fuzz::checkedLegalMoves(gen, pos, ctx2);
        pos.unMakeMove(m, ui);
    }
    FUZZ_CHECK(fuzz::samePosition(pos, root), ctx);
    return 0;
}
