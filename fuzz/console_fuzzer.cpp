// Fuzz target: console lines. Each line of the input is what the person
// types; it goes through ConsoleGame::processString as the console loop
// passes it (commands first, then moves), and whenever the computer has the
// move afterwards its own answer (a move, a draw claim, "swap") goes the same
// way, as in the play loop. After every step the game must still be
// consistent: parallel lists of one length, currentMove within them, a sound
// position that is exactly the start position with the played moves made
// (each legal where it was played), and every report (move list, state,
// history) computable. The computer's answer must always be accepted.
//
// To keep every input fast the computer thinks for at most a millisecond
// (its searches still complete their first iteration): positive numbers
// after "time" and after a test-suite name are capped (zero, negative and
// malformed ones pass unchanged). Test-suite file names are mapped onto a
// fixed set of files (missing, empty, a directory, binary junk, a good
// suite, suites with faults), and "uci", which would hand the process to the
// UCI loop for good, is skipped.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "chess/console/ConsoleGame.hpp"
#include "chess/game/ComputerPlayer.hpp"
#include "chess/game/Player.hpp"
#include "chess/util/NumberFormatError.hpp"
#include "fuzz/FuzzCheck.hpp"

using namespace chess;

namespace {

// The person: never asked, the lines come from the input.
class QuietHuman : public Player {
public:
    void useBook(bool) override {}
    void timeLimit(int) override {}
    bool isHumanPlayer() const override { return true; }
    std::string getCommand(Position, bool, const std::vector<Position>&) override { return "quit"; }
};

std::vector<std::string> suiteFiles() {
    static std::vector<std::string> files;
    if (!files.empty())
        return files;
    char tmpl[] = "/tmp/quorvex-fuzz-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
        return dir + "/" + name;
    };
    std::string junk;
    for (int i = 0; i < 3000; i++)
        junk += static_cast<char>((i * 7919) % 256);
    files = {
        dir + "/missing",
        "/dev/null",
        dir,
        write("good",
              "# comment\n\n"
              "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - bm Qg6; id \"WAC.001\";\n"
              "r1b1kb1r/3q1ppp/pBp1pn2/8/Np3P2/5B2/PPP3PP/R2Q1RK1 w kq - bm Bxc6 Qd8+ Nb6; id \"x\";\n"),
        write("nobm", "4k3/8/8/8/8/8/8/4K3 w - - 0 1\n"),
        write("nosemi", "4k3/8/8/8/8/8/8/4K3 w - - bm Kd1\n"),
        write("badfen", "4k3/8/8/8/8/8/8/8 w - - bm Kd1;\n"),
        write("badmove", "4k3/8/8/8/8/8/8/4K3 w - - bm Qh5;\n"),
        write("badclock", "4k3/8/8/8/8/8/8/4K3 w - - x 1 bm Kd1;\n"),
        write("mated", "7k/6Q1/6K1/8/8/8/8/8 b - - bm ;\n8/8/8/8/8/8/1q6/K1k5 w - - bm ;\n"),
        write("binary", junk),
    };
    return files;
}

// The line the person "types", made fast where it would be slow.
std::string tame(const std::string& line) {
    auto capNumber = [](const std::string& text, int max) {
        try {
            if (parseInt(text) > max)
                return std::to_string(max);
        } catch (const NumberFormatError&) {
        }
        return text;
    };
    if (line.rfind("time", 0) == 0) {
        const size_t sp = line.find(' ');
        if (sp != std::string::npos)
            return line.substr(0, sp + 1) + capNumber(line.substr(sp + 1), 1);
        return line;
    }
    if (line.rfind("testsuite ", 0) == 0) {
        const std::string arg = line.substr(10);
        const size_t sp = arg.find(' ');
        const std::string name = arg.substr(0, sp);
        const std::vector<std::string> files = suiteFiles();
        size_t h = 0;
        for (char c : name)
            h = h * 31 + static_cast<unsigned char>(c);
        std::string out = "testsuite " + files[h % files.size()];
        if (sp != std::string::npos)
            out += " " + capNumber(arg.substr(sp + 1), 1);
        return out;
    }
    return line;
}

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
    if (size > 1024)
        return 0;
    // One computer for all inputs: its 2^19-entry table is costly to build.
    // Its settings are reset for each input; only the table's content
    // carries over, which can change the move chosen but not its legality.
    static std::shared_ptr<ComputerPlayer> computer = std::make_shared<ComputerPlayer>();
    computer->timeLimit(0);
    computer->maxDepth = 100;
    computer->useBook(true);

    const std::string input(reinterpret_cast<const char*>(data), size);
    ConsoleGame game(std::make_shared<QuietHuman>(), computer);
    std::string ctx = "lines:";
    size_t start = 0;
    for (int n = 0; n < 40 && start <= input.size(); n++) {
        size_t nl = input.find('\n', start);
        if (nl == std::string::npos)
            nl = input.size();
        const std::string line = tame(input.substr(start, nl - start));
        start = nl + 1;
        if (line == "quit")
            break;
        if (line == "uci")
            continue;
        ctx += " [" + line + "]";
        game.processString(line);
        checkGame(game, ctx);

        // The play loop: the computer answers while it has the move.
        for (int k = 0; k < 4; k++) {
            if (game.getGameState() != Game::ALIVE)
                game.activateHumanPlayer();
            Player& toMove = game.pos.whiteMove ? *game.whitePlayer : *game.blackPlayer;
            if (toMove.isHumanPlayer())
                break;
            const std::string cmd = toMove.getCommand(game.pos, game.haveDrawOffer(), game.getHistory());
            ctx += " {" + cmd + "}";
            FUZZ_CHECK(game.processString(cmd), ctx + ": the computer's answer was refused");
            checkGame(game, ctx);
        }
    }
    return 0;
}
