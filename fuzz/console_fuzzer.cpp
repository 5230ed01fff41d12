// Fuzz target: console lines. Each line of the input goes through
// Game::processString as the console loop would pass it (commands first,
// then moves). After every line the game must still be consistent: parallel
// lists of one length, currentMove within them, a sound position that is
// exactly the start position with the played moves made (each of them legal
// where it was played), and every report (move list, state, history)
// computable.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzCheck.hpp"
#include "chess/Game.hpp"
#include "chess/Player.hpp"

using namespace chess;

namespace {

// A player that is never asked: the lines come from the input.
class QuietPlayer : public Player {
public:
    explicit QuietPlayer(bool human) : human(human) {}
    void useBook(bool) override {}
    void timeLimit(int) override {}
    bool isHumanPlayer() const override { return human; }
    std::string getCommand(Position, bool, const std::vector<Position>&) override { return "quit"; }

private:
    bool human;
};

void checkGame(const Game& g, const std::string& ctx) {
    const int n = static_cast<int>(g.moveList.size());
    FUZZ_CHECK(static_cast<int>(g.uiInfoList.size()) == n && static_cast<int>(g.drawOfferList.size()) == n, ctx);
    FUZZ_CHECK(g.currentMove >= 0 && g.currentMove <= n, ctx);
    fuzz::checkPosition(g.pos, ctx);
    FUZZ_CHECK(g.whitePlayer && g.blackPlayer && g.whitePlayer != g.blackPlayer, ctx);

    // Back to the start and forward again, move by move.
    Position p(g.pos);
    for (int i = g.currentMove - 1; i >= 0; i--) {
        UndoInfo ui = g.uiInfoList[i];
        p.unMakeMove(g.moveList[i], ui);
        FUZZ_CHECK(p.hashKey == p.computeZobristHash(), ctx);
    }
    fuzz::checkPosition(p, ctx + " (start position)");
    for (int i = 0; i < g.currentMove; i++) {
        FUZZ_CHECK(MoveGen::legalMoves(p).contains(g.moveList[i]), ctx + " move " + std::to_string(i));
        UndoInfo ui;
        p.makeMove(g.moveList[i], ui);
    }
    FUZZ_CHECK(fuzz::samePosition(p, g.pos), ctx);

    (void)g.getMoveListString(false);
    (void)g.getMoveListString(true);
    (void)g.getGameStateString();
    const std::vector<Position> hist = g.getHistory();
    FUZZ_CHECK(static_cast<int>(hist.size()) <= g.currentMove, ctx);
    const Game::GameState st = g.getGameState();
    Position q(g.pos);
    if (MoveGen::legalMoves(q).empty())
        FUZZ_CHECK(st >= Game::WHITE_MATE && st <= Game::BLACK_STALEMATE, ctx);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 2048)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    Game game(std::make_shared<QuietPlayer>(true), std::make_shared<QuietPlayer>(false));
    std::string ctx = "lines:";
    size_t start = 0;
    for (int n = 0; n < 60 && start <= input.size(); n++) {
        size_t nl = input.find('\n', start);
        if (nl == std::string::npos)
            nl = input.size();
        const std::string line = input.substr(start, nl - start);
        start = nl + 1;
        ctx += " [" + line + "]";
        game.processString(line);
        checkGame(game, ctx);
    }
    return 0;
}
