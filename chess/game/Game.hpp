// Game: one game in progress between two Players.
//
// Data layout: pos is the current position; moveList, uiInfoList and
// drawOfferList are parallel (the moves from the game's start position, the
// UndoInfo each was made with, whether a draw was offered with it); the first
// currentMove of them are played on pos, the rest were taken back and can be
// redone. The start position itself is not stored: it is reached by taking
// back all played moves. drawState and resignState hold the outcomes that
// cannot be read off the board (claimed or agreed draws, resignations);
// getGameState combines them with mate, stalemate and dead positions, which
// are recomputed from pos on every call.
//
// The window drives the game through the typed operations (newGame from a
// position, playMove, takeBack, replay, resign, the draws, setLine); text
// enters through processString: a command (handleCommand) or else a move,
// which end in the same operations.
// The commands of the text console ("list", "getpos", "testsuite", "uci",
// "help") are not part of the game itself: handleCommand passes them, in
// their place in the command order, to consoleCommand, which a console
// subclass overrides; a plain Game treats them as no command. Messages go to
// standard output. No locks: one thread at a time.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chess/board/Move.hpp"
#include "chess/board/Position.hpp"
#include "chess/board/UndoInfo.hpp"
#include "chess/game/Player.hpp"

namespace chess {

class Game {
public:
    enum GameState {
        ALIVE,
        WHITE_MATE,
        BLACK_MATE,
        WHITE_STALEMATE,
        BLACK_STALEMATE,
        DRAW_REP,
        DRAW_50,
        DRAW_NO_MATE,
        DRAW_AGREE,
        RESIGN_WHITE,
        RESIGN_BLACK,
    };

    Game(std::shared_ptr<Player> whitePlayer, std::shared_ptr<Player> blackPlayer);
    virtual ~Game() = default;
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // --- Typed operations. None of them prints.
    // A new game from start (read as a Chess960 position when chess960).
    void newGame(const Position& start, bool chess960);
    // A legal move of the side to move; refused (false) once the game is
    // over or when illegal. It drops the moves that could be redone and
    // carries a pending draw offer.
    bool playMove(const Move& m);
    // One move back, or forward again; false when there is none.
    bool takeBack();
    bool replay();
    // The game from start with moves (all legal there), the first `played`
    // of them played and the rest to be redone; false (game unchanged) when
    // a move is illegal.
    bool setLine(const Position& start, bool chess960, const std::vector<Move>& moves, size_t played);
    // Forgets the moves that could be replayed from index `length` of
    // moveList on (never a played one).
    void dropReplay(size_t length);
    // A side gives up (while the game is alive).
    void resign(bool white);
    // The draw offer goes with the next move made.
    void offerDraw() { pendingDrawOffer = true; }
    // Claims a draw by repetition or the 50-move rule, now or with move
    // (which is then not played: the claim ends the game); false, nothing
    // changed, when the claim does not hold.
    bool claimDraw(bool repetition, const std::optional<Move>& move = std::nullopt);
    // Accepts the draw offered with the last move; false when there is none.
    bool acceptDraw();

    // A command or a move; true when accepted. Moves are refused once the
    // game is over; a move made here drops the moves that could be redone.
    bool processString(const std::string& str);
    // True when str was a command (carried out); false when it is none, or
    // for the failures that let the text be tried as a move ("book" and
    // "time" with a bad argument, a console command that failed).
    bool handleCommand(const std::string& str);

    GameState getGameState() const;
    // The result a state records: "1-0", "0-1", "1/2-1/2", or "" while the
    // game is alive.
    static const char* resultText(GameState state);
    std::string getGameStateString() const;
    // Compressed: "1. e4 e5 2. Nf3  "; otherwise one "%3d.  %-10s %-10s"
    // line per full move (widths 8 on a closing line with white's move only),
    // then the result, if any, on a line of its own.
    std::string getMoveListString(bool compressed) const;
    // True when the last move played carried a draw offer.
    bool haveDrawOffer() const;
    // The positions before each of the last moves back to the last capture or
    // pawn move, oldest first; pos itself is not included.
    std::vector<Position> getHistory() const;
    // The "draw ..." commands; drawCmd is the text after "draw ".
    bool handleDrawCmd(const std::string& drawCmd);
    // True when neither side has material to mate with.
    bool insufficientMaterial() const;
    // Gives the side to move to the human player, when only the other one is.
    void activateHumanPlayer();

    std::shared_ptr<Player> whitePlayer;
    std::shared_ptr<Player> blackPlayer;
    Position pos;
    int currentMove = 0;
    std::vector<Move> moveList;
    std::vector<UndoInfo> uiInfoList;
    std::vector<bool> drawOfferList;
    GameState drawState = ALIVE;
    GameState resignState = ALIVE;
    bool pendingDrawOffer = false;
    // "chess960 on": setpos reads Chess960 positions (castling letters of
    // any file, castling with the rooks where they stand). "new" still
    // starts the standard game.
    bool chess960 = false;

protected:
    enum class ConsoleCommand { LIST, GETPOS, TESTSUITE, UCI, THREADS, ELO, BOOK_FILE, HELP, EVALUATION, SEARCH };
    // Carries out a console command; argument is the text after the first
    // space (the whole text when there is none). The result is that of
    // handleCommand. A plain game has no console: false.
    virtual bool consoleCommand(ConsoleCommand cmd, const std::string& argument);

private:
    void newGame();
    void swapPlayers();
    // Whether a claim (after move m, if any) holds.
    bool drawClaimValid(bool repetition, const std::optional<Move>& m) const;
    void setPosition(const std::string& fen);
    void timeCommand(const std::string& argument);
};

} // namespace chess
