// ConsoleGame: the text console's game, a Game that also carries out the
// console commands ("list", "getpos", "help", "testsuite", "uci") and runs
// the play loop. All output goes to standard output; the players read their
// own input (HumanPlayer from standard input). "uci" ends the loop with
// SWITCH_TO_UCI: the program entry then hands the process to the UCI front
// end, which this engine-core class knows nothing of.
#pragma once

#include <memory>
#include <string>

#include "chess/game/Game.hpp"

namespace chess {

class ComputerPlayer;

class ConsoleGame : public Game {
public:
    ConsoleGame(std::shared_ptr<Player> whitePlayer, std::shared_ptr<Player> blackPlayer);

    enum class Exit { QUIT, SWITCH_TO_UCI };

    // The console loop: shows the last move, the evaluation, the board and
    // the game state, then asks the player to move. Returns QUIT on "quit"
    // (or the end of input, which a human player answers with "quit"), and
    // SWITCH_TO_UCI right after the command "uci".
    Exit playGame();

    void showHelp() const;
    void listMoves() const;
    // "testsuite filename maxtime": searches every position of the file and
    // prints one result row each. False when the text should be tried as a
    // move instead (see handleCommand).
    bool handleTestSuite(const std::string& argument);

protected:
    bool consoleCommand(ConsoleCommand cmd, const std::string& argument) override;

private:
    // The computer player of the game, or null when both are human.
    ComputerPlayer* computerPlayer() const;
    // "threads n": the computer's search threads (clamped to 1..256).
    bool setThreads(const std::string& argument);
    // "elo n": the computer plays at about n Elo (clamped to the scale);
    // "elo off": at full strength.
    bool setStrength(const std::string& argument);
    // "search classic|strong": the computer player's tree search.
    bool setSearchMode(const std::string& argument);
    // "book file F": the computer plays from the Polyglot book F; the
    // message says whether it took it or kept its book.
    bool setBookFile(const std::string& path);
    // "evaluation classic|neural": the computer's evaluation.
    bool setEvaluation(const std::string& argument);

    bool uciRequested = false;
};

} // namespace chess
