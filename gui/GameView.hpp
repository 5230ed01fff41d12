// GameView: what the controller tells the window, and the few things it
// asks it. The main window implements it with its widgets; tests drive the
// controller through a view of their own, without any widget.
//
// Every call comes from the event thread. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chess/board/Move.hpp"
#include "chess/board/Position.hpp"
#include "chess/game/GameTree.hpp"

namespace gui {

// One line of the analysis: its number (1 the best), depth, score from
// White's side (centipawns, or moves to mate, positive when White mates),
// bounds from White's side, its moves and their text ("1. e4 e5 2. Nf3"),
// and the search's nodes, speed (nodes a second) and time (milliseconds)
// when it was reported.
struct AnalysisLine {
    int number = 1;
    int depth = 0;
    int whiteScore = 0;
    bool mate = false;
    bool upperBound = false;
    bool lowerBound = false;
    std::vector<chess::Move> moves;
    std::string san;
    int64_t nodes = 0;
    int64_t nps = 0;
    int64_t timeMillis = 0;
};

class GameView {
public:
    virtual ~GameView() = default;

    // The status line (whose move, or the game's end) and what it adds.
    virtual void showStatus(const std::string& status, const std::string& extras) = 0;
    // The moves in standard notation, played and redoable, numbered from
    // firstNumber (Black's move first when blackFirst); `shown` is the ply
    // looked at.
    virtual void showMoves(const std::vector<std::string>& san, int firstNumber, bool blackFirst, int played,
                           int shown) = 0;
    // The game record, after every change of the tree or of its cursor (the
    // node shown); the tree stays alive and unchanged until the next call.
    virtual void showTree(const chess::GameTree& tree) { (void)tree; }
    // The analysis lines (none: the analysis is off or has no line yet),
    // and the scores known for the game's positions, ply by ply, from
    // White's side (none where the position has not been searched).
    virtual void showAnalysis(bool on, const std::vector<AnalysisLine>& lines) = 0;
    virtual void showScores(const std::vector<std::optional<int>>& whiteScores, int shownPly) = 0;
    // The thinking text (empty: none) and the computer's last score line.
    virtual void showThinkingText(const std::string& text) = 0;
    virtual void showComputerLine(const std::string& line) = 0;
    // The board: the position shown, its last move and a hint arrow.
    virtual void showPosition(const chess::Position& pos, const std::optional<chess::Move>& lastMove,
                              const std::optional<chess::Move>& hint) = 0;
    virtual void setSelection(int square) = 0;
    // A move just made on the board, played out (when animations are on);
    // computer: made by the computer (a sound, when asked for).
    virtual void moveMade(const chess::Move& move, bool computer) = 0;
    // The evaluation bar, from White's side; clear: no score.
    virtual void showEvaluation(int whiteScore, bool mate) = 0;
    virtual void clearEvaluation() = 0;
    // The end of the game: banner (and message when asked), or neither.
    virtual void showGameOver(const std::string& text, bool withMessage) = 0;
    virtual void hideGameOver() = 0;
    // Which buttons and actions can act now; the clocks.
    virtual void updateActions() = 0;
    virtual void updateClocks() = 0;
    // The side the person plays, as the colour buttons show it.
    virtual void setColourButtons(bool humanWhite) = 0;

    // Asked by the controller.
    virtual bool thinkingShown() const = 0;
    virtual int thinkingTimeSeconds() const = 0;
    // The promotion piece for a pawn moving to square (0 queen, 1 rook,
    // 2 bishop, 3 knight), or none when cancelled.
    virtual std::optional<int> choosePromotion(int square, bool white) = 0;
    // A move made while an earlier position of a game being played is
    // shown: a variation there (true; the game is then analysed, not played
    // on) or the game taken back to there and the move played (false); none
    // cancels the move. Answered before it returns.
    virtual std::optional<bool> askVariationOrTakeBack() { return std::nullopt; }
};

} // namespace gui
