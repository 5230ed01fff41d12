// Random interleavings of the window's actions with the computer's thread:
// moves by the person, new game, undo, redo, side changes and thinking-time
// changes, at random moments while the computer thinks (0 or 1 s) or has
// just posted its move. After every action the game must be consistent
// (parallel lists, every move legal where it was played) and, whenever it is
// the person's turn with no search running, nothing may change it any more:
// a move posted by a stopped search must never arrive.
//
// QUORVEX_GUI_STRESS_ACTIONS sets the number of actions (default 150) and
// QUORVEX_GUI_STRESS_SEED the seed.
#include <QApplication>
#include <QElapsedTimer>
#include <QSlider>

#include <cstdlib>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "gui/AppletGUI.hpp"
#include "gui/ChessController.hpp"

using chess::Move;
using chess::MoveGen;
using chess::Position;
using chess::TextIO;

namespace {

void spin(int ms) {
    QElapsedTimer t;
    t.start();
    do
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    while (t.elapsed() < ms);
}

int envInt(const char* name, int def) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : def;
}

// Empty when the game is consistent, else what is wrong.
std::string checkGame(const chess::Game& g) {
    const int n = static_cast<int>(g.moveList.size());
    if (static_cast<int>(g.uiInfoList.size()) != n || static_cast<int>(g.drawOfferList.size()) != n)
        return "list lengths differ";
    if (g.currentMove < 0 || g.currentMove > n)
        return "currentMove out of range";
    if (g.pos.hashKey != g.pos.computeZobristHash())
        return "hash key out of date";
    Position p(g.pos);
    for (int i = g.currentMove - 1; i >= 0; i--) {
        chess::UndoInfo ui = g.uiInfoList[i];
        p.unMakeMove(g.moveList[i], ui);
    }
    for (int i = 0; i < g.currentMove; i++) {
        if (!MoveGen::legalMoves(p).contains(g.moveList[i]))
            return "move " + std::to_string(i) + " was not legal";
        chess::UndoInfo ui;
        p.makeMove(g.moveList[i], ui);
    }
    if (!p.equals(g.pos))
        return "the moves do not lead to the position";
    return "";
}

} // namespace

TEST(ControllerStress, RandomActionsWhileTheComputerThinks) {
    gui::AppletGUI w;
    ASSERT_TRUE(w.init());
    w.show();
    gui::ChessController& ctrl = w.controller();
    std::mt19937_64 rng(static_cast<uint64_t>(envInt("QUORVEX_GUI_STRESS_SEED", 1)));
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
    ctrl.setPromotionChooser([&] { return pick(5); });
    w.thinkingTimeSlider()->setValue(0);

    const int actions = envInt("QUORVEX_GUI_STRESS_ACTIONS", 150);
    std::string log;
    for (int a = 0; a < actions; a++) {
        const chess::Game& game = ctrl.getGame();
        switch (pick(10)) {
        case 0:
        case 1:
        case 2:
        case 3: {
            Position pos(game.pos);
            const chess::MoveList moves = MoveGen::legalMoves(pos);
            if (ctrl.humansTurn() && !moves.empty()) {
                const Move m = moves[pick(moves.size)];
                log += "move " + TextIO::moveToString(pos, m, false) + "\n";
                ctrl.humanMove(m);
            }
            break;
        }
        case 4:
            log += "new\n";
            ctrl.newGame();
            break;
        case 5:
            log += "undo\n";
            ctrl.undoMove();
            break;
        case 6:
            log += "redo\n";
            ctrl.redoMove();
            break;
        case 7: {
            const bool white = pick(2) == 0;
            log += std::string("human plays ") + (white ? "white\n" : "black\n");
            ctrl.setHumanWhite(white);
            break;
        }
        case 8: {
            const int v = pick(4) == 0 ? 1 : 0;
            log += "thinking time " + std::to_string(v) + "\n";
            w.thinkingTimeSlider()->setValue(v);
            break;
        }
        default: break;
        }
        const int ms = pick(12);
        log += "(events " + std::to_string(ms) + " ms)\n";
        spin(ms);
        const std::string fault = checkGame(ctrl.getGame());
        ASSERT_EQ(fault, "") << log;
        if (ctrl.humansTurn() && !ctrl.computerThinking()) {
            // Nothing may arrive now.
            const std::string fen = TextIO::toFEN(ctrl.getGame().pos);
            const int cm = ctrl.getGame().currentMove;
            spin(pick(3) == 0 ? 30 : 2);
            ASSERT_EQ(TextIO::toFEN(ctrl.getGame().pos), fen) << "a stopped search's move arrived\n" << log;
            ASSERT_EQ(ctrl.getGame().currentMove, cm) << log;
        }
    }
    ctrl.stopComputerThinking();
    ASSERT_EQ(checkGame(ctrl.getGame()), "");
    std::printf("gui controller stress: %d actions\n", actions);
}
