/*
 * Plays a chess game at a text terminal: it shows the position, asks the player to move for a line
 * of text and carries that out, until the text is "quit" or the UCI protocol is asked for. The
 * loop and the commands work on the position and move list held by Game, and the uci command ends
 * the loop through a flag. Commands that adjust the engine find it through computerPlayer and
 * refuse when there is none. The test suite borrows the same engine but searches positions from a
 * file, not the game's own.
 */
#include "chess/console/ConsoleGame.hpp"

#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <vector>

#include "chess/board/ChessParseError.hpp"
#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/console/LineReader.hpp"
#include "chess/eval/Evaluate.hpp"
#include "chess/game/ComputerPlayer.hpp"
#include "chess/nnue/EmbeddedNetwork.hpp"
#include "chess/util/NumberFormatError.hpp"

namespace chess {

namespace {

// A test-suite line that cannot be used, reported as a parse error.
struct SuiteParseError {
    // Says only what is wrong; handleTestSuite adds the line number when it catches this.
    std::string message;
};

// Test-suite lines are a FEN and a few moves. A file that is no test suite
// (a device such as /dev/zero, a large binary) may hold no line end at all:
// false at the end of input or on a read error (which sets badbit), a parse
// error for a longer line.
bool readSuiteLine(std::istream& in, std::string& line) {
    switch (LineReader::read(in, line, LineReader::MAX_LINE, LineReader::Rest::LEAVE)) {
    // A line that arrived together with a read error may be cut short, so it is treated as no
    // line.
    case LineReader::Status::LINE: return !in.bad();
    case LineReader::Status::TOO_LONG:
        throw SuiteParseError{"line longer than " + std::to_string(LineReader::MAX_LINE) + " characters"};
    case LineReader::Status::END: break;
    }
    return false;
}

} // namespace

ConsoleGame::ConsoleGame(std::shared_ptr<Player> whitePlayer, std::shared_ptr<Player> blackPlayer)
    : Game(std::move(whitePlayer), std::move(blackPlayer)) {}

// Returns true when the text was used up as a command. The commands with an argument pass on their
// own verdict, so a refused argument comes back as false.
bool ConsoleGame::consoleCommand(ConsoleCommand cmd, const std::string& argument) {
    switch (cmd) {
    case ConsoleCommand::LIST: listMoves(); return true;
    case ConsoleCommand::GETPOS: std::cout << TextIO::toFEN(pos) << '\n'; return true;
    case ConsoleCommand::HELP: showHelp(); return true;
    case ConsoleCommand::TESTSUITE: return handleTestSuite(argument);
    // Only raises the flag; playGame looks at it once processString has returned.
    case ConsoleCommand::UCI: uciRequested = true; return true;
    case ConsoleCommand::THREADS: return setThreads(argument);
    case ConsoleCommand::ELO: return setStrength(argument);
    case ConsoleCommand::BOOK_FILE: return setBookFile(argument);
    case ConsoleCommand::EVALUATION: return setEvaluation(argument);
    case ConsoleCommand::SEARCH: return setSearchMode(argument);
    }
    return false;
}

ConsoleGame::Exit ConsoleGame::playGame() {
    // Without this, a second call after a switch to UCI would leave the loop after its first
    // command.
    uciRequested = false;
    handleCommand("new");
    Evaluate eval;
    for (;;) {
        if (currentMove > 0) {
            // The move text needs the position before the move, so the last move is taken back on
            // a copy and the game's position stays as it is. A move and its undo record share the
            // same index.
            Position prev(pos);
            const Move& last = moveList[currentMove - 1];
            UndoInfo ui = uiInfoList[currentMove - 1];
            prev.unMakeMove(last, ui);
            std::string moveText = TextIO::moveToString(prev, last, false);
            if (haveDrawOffer())
                moveText += " (offer draw)";
            // Number and side come from the position before the move: after 1. e4 e5 it has Black
            // to move at number 1, which prints "1... e5".
            std::printf("Last move: %d%s %s\n", prev.fullMoveCounter, prev.whiteMove ? "." : "...", moveText.c_str());
        }
        // The evaluation is from the side to move's view, and the sign turns it into White's. With
        // Black to move, 35 becomes -35 and is shown as -0.35.
        const int score = eval.evalPos(pos) * (pos.whiteMove ? 1 : -1);
        std::printf("Eval: %.2f\n", score / 100.0);
        std::fputs(TextIO::asciiBoard(pos).c_str(), stdout);
        const std::string state = getGameStateString();
        if (!state.empty())
            std::printf("%s\n", state.c_str());
        // A finished game leaves the engine nothing to play, while a human can still type undo,
        // new or quit. This has to come before the player is picked below, so that the choice sees
        // the change.
        if (getGameState() != ALIVE)
            activateHumanPlayer();
        // getCommand may wait for input or think for long, so the board has to be on the screen
        // before it is called.
        std::fflush(stdout);
        Player* player = pos.whiteMove ? whitePlayer.get() : blackPlayer.get();
        const std::string cmd = player->getCommand(pos, haveDrawOffer(), getHistory());
        // Caught here, before processString, so quitting does not pass through the command
        // handling.
        if (cmd == "quit")
            break;
        std::fflush(stdout);
        if (!processString(cmd))
            std::printf("Invalid move: %s\n", cmd.c_str());
        std::fflush(stdout);
        // Tested after the flush above, so the console's text is out before another front end
        // starts writing to standard output.
        if (uciRequested)
            return Exit::SWITCH_TO_UCI;
    }
    std::fflush(stdout);
    return Exit::QUIT;
}

// Fixed lines sit in a table, and those added later or filled in from constants are printed after
// it. The thread limit in the table is plain text, whereas setThreads checks
// ThreadPool::MAX_THREADS, so a change to that constant has to be made here too.
void ConsoleGame::showHelp() const {
    static const char* const lines[] = {
        "Enter a move, or one of the following special commands:",
        "  new             - Start a new game",
        "  undo            - Undo last half-move",
        "  redo            - Redo next half-move",
        "  swap            - Swap sides",
        "  go              - Same as swap",
        "  list            - List all moves in current game",
        "  setpos FEN      - Set a position using a FEN string",
        "  getpos          - Print current position in FEN notation",
        "  draw rep [move] - Claim draw by repetition",
        "  draw 50 [move]  - Claim draw by 50-move rule",
        "  draw offer move - Play move and offer draw",
        "  draw accept     - Accept a draw offer",
        "  resign          - Resign the current game",
        "  testsuite filename maxtime",
        "  book on|off     - Turn opening book on/off",
        "  time t          - Set computer thinking time, ms",
        "  uci             - Switch to uci protocol.",
        "  help            - Show this help",
        "  quit            - Terminate program",
        "  threads n       - Set the number of search threads, 1 to 256",
    };
    for (const char* l : lines)
        std::printf("%s\n", l);
    std::printf("  elo n|off       - Play at about n Elo (%d to %d), or at full strength\n", Strength::MIN_ELO,
                Strength::MAX_ELO);
    std::printf("  chess960 on|off - Let setpos take Chess960 positions\n");
    std::printf("  book file [F]   - Play from the Polyglot book file F (none: the built-in book)\n");
    std::printf("  evaluation classic|neural - Search with the hand-written evaluation or the network\n");
    std::printf("  search classic|strong - Search with the classic or the strong search\n");
}

bool ConsoleGame::setEvaluation(const std::string& argument) {
    if (argument != "classic" && argument != "neural") {
        std::printf("Unknown evaluation: %s (classic or neural)\n", argument.c_str());
        return false;
    }
    ComputerPlayer* computer = computerPlayer();
    if (!computer)
        return false;
    // Stays null for "classic": handing the player a null network is what selects the hand-written
    // evaluation.
    std::shared_ptr<const Network> net;
    if (argument == "neural") {
        net = embeddedNetwork();
        if (!net) {
            std::printf("No network built in: the evaluation stays classic\n");
            // True although nothing changed: the command was understood, so its text should not be
            // tried as a move.
            return true;
        }
    }
    computer->setNetwork(std::move(net));
    return true;
}

bool ConsoleGame::setBookFile(const std::string& path) {
    ComputerPlayer* computer = computerPlayer();
    if (!computer)
        return false;
    // The path is passed on unchecked, and the player's own answer is printed whether or not it
    // took the book.
    std::printf("%s\n", computer->setBookFile(path).c_str());
    return true;
}

bool ConsoleGame::setSearchMode(const std::string& argument) {
    const std::optional<SearchMode> mode = parseSearchMode(argument);
    ComputerPlayer* computer = computerPlayer();
    // Both are tested before anything is set, so an unknown word leaves the current search mode in
    // place.
    if (!mode || !computer)
        return false;
    computer->setSearchMode(*mode);
    return true;
}

bool ConsoleGame::setThreads(const std::string& argument) {
    int n;
    try {
        n = parseInt(argument);
    } catch (const NumberFormatError& e) {
        std::printf("Number format exception: %s\n", e.what());
        return false;
    }
    // Refused like a malformed number: a clamped value would set something
    // other than what was typed, without a word.
    if (n < 1 || n > ThreadPool::MAX_THREADS) {
        std::printf("Out of range: %s (1 to %d)\n", argument.c_str(), ThreadPool::MAX_THREADS);
        return false;
    }
    ComputerPlayer* computer = computerPlayer();
    if (!computer)
        return false;
    computer->setThreads(n);
    return true;
}

bool ConsoleGame::setStrength(const std::string& argument) {
    int elo = 0; // "off": full strength
    if (argument != "off") {
        try {
            elo = parseInt(argument);
        } catch (const NumberFormatError& e) {
            std::printf("Number format exception: %s\n", e.what());
            return false;
        }
        // The range applies only to a typed number. The 0 that stands for "off" skips this branch,
        // as it need not lie within the scale.
        if (elo < Strength::MIN_ELO || elo > Strength::MAX_ELO) {
            std::printf("Out of range: %s (%d to %d, or off)\n", argument.c_str(), Strength::MIN_ELO,
                        Strength::MAX_ELO);
            return false;
        }
    }
    ComputerPlayer* computer = computerPlayer();
    if (!computer)
        return false;
    computer->setStrength(elo);
    return true;
}

void ConsoleGame::listMoves() const { std::fputs(getMoveListString(false).c_str(), stdout); }

ComputerPlayer* ConsoleGame::computerPlayer() const {
    // Takes Black's player when White is human and White's player otherwise, so with two computers
    // it is White's that is found.
    Player* p = (whitePlayer && whitePlayer->isHumanPlayer()) ? blackPlayer.get() : whitePlayer.get();
    // Covers a game between two humans as well as a missing player.
    if (!p || p->isHumanPlayer())
        return nullptr;
    // The cast gives null for a non-human player of some other class, so callers have to test the
    // result even when a side is not human.
    return dynamic_cast<ComputerPlayer*>(p);
}

bool ConsoleGame::handleTestSuite(const std::string& argument) {
    // Stays -1 until reading begins, which marks a parse error in the command's own arguments
    // rather than in the file.
    int lineNo = -1;
    try {
        // Splits at the first space, so a file name cannot contain one. "suite.epd 1000" gives the
        // name suite.epd and the time 1000, while "my suite.epd 1000" takes "my" as the name and
        // fails on the number.
        const size_t space = argument.find(' ');
        if (space == std::string::npos)
            throw SuiteParseError{"expected \"testsuite filename maxtime\""};
        const std::string fileName = argument.substr(0, space);
        const int maxTime = parseInt(argument.substr(space + 1));

        // A named pipe would wait for a writer that may never come. The
        // file is opened without blocking and the opened file is checked,
        // so nothing can put a pipe in its place between the two; it is
        // read blocking after that.
        const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            std::printf("File not found: %s (%s)\n", fileName.c_str(), std::strerror(errno));
            return false;
        }
        struct stat st {};
        // st is only looked at when fstat succeeded. Devices still pass this test; one that yields
        // endless data without a line end is stopped by the length limit in readSuiteLine.
        if (::fstat(fd, &st) != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
            ::close(fd);
            std::printf("IO error: %s is not a regular file\n", fileName.c_str());
            return true;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // The buffer owns the descriptor from here on, so the returns and exceptions below need no
        // close of their own.
        __gnu_cxx::stdio_filebuf<char> buffer(fd, std::ios::in); // closes fd
        std::istream in(&buffer);
        ComputerPlayer* computer = computerPlayer();
        if (!computer) {
            std::printf("No computer player available");
            return false;
        }
        int right = 0, total = 0;
        std::string line;
        lineNo = 0;
        for (;;) {
            // Counted before reading and before comments are skipped, so the number matches the
            // line in the file.
            lineNo++;
            if (!readSuiteLine(in, line))
                break;
            if (line.empty() || line[0] == '#')
                continue;
            const size_t bmPos = line.find(" bm ");
            if (bmPos == std::string::npos)
                throw SuiteParseError{"no \" bm \" in line"};
            // The search starts behind the four characters of " bm ", so a semicolon earlier in
            // the line is not mistaken for the end of the moves.
            const size_t semi = line.find(';', bmPos + 4);
            if (semi == std::string::npos)
                throw SuiteParseError{"no \";\" after the best moves"};
            const std::string fen = line.substr(0, bmPos);
            // In "F bm Qg7;" the mark is at 1 and the semicolon at 8, so this takes 8 - 1 - 4 = 3
            // characters from index 5: "Qg7".
            const std::string bm = line.substr(bmPos + 4, semi - bmPos - 4);
            Position p;
            try {
                p = TextIO::readFEN(fen);
            } catch (const ChessParseError& e) {
                // Rethrown as a suite error so that the handler at the end reports it with its
                // line number.
                throw SuiteParseError{e.what()};
            }
            // The best moves are read before the search: a position whose
            // best moves cannot be played (no legal move at all, say) is
            // reported without spending the search time on it.
            std::vector<Move> best;
            for (const std::string& word : TextIO::splitWords(bm)) {
                const std::optional<Move> b = TextIO::stringToMove(p, word);
                if (!b)
                    throw SuiteParseError{"Invalid move " + word};
                best.push_back(*b);
            }
            // stringToMove takes back the moves it tries on p, so the search starts from exactly
            // the position that was read.
            const ComputerPlayer::SearchResult result = computer->searchPosition(p, maxTime);
            const Move& m = result.move;
            bool ok = false;
            // A line may list several best moves, and playing one of them is enough to count as
            // solved.
            for (const Move& b : best)
                if (b.equals(m)) {
                    ok = true;
                    break;
                }
            if (ok)
                right++;
            total++;
            // The counters already include this position: with three of five solved so far the row
            // shows 003/005, after a 1 or 0 for the position itself.
            std::printf("%3d : %6s %6d %d %03d/%03d %s : %s\n", lineNo, TextIO::moveToString(p, m, false).c_str(),
                        m.score, ok ? 1 : 0, right, total, bm.c_str(), result.pv.c_str());
            // Each search can take a while, so a row is shown as soon as it is known.
            std::fflush(stdout);
        }
        // The loop ends alike at the end of the file and on a read error; only the stream's bad
        // state tells them apart.
        if (in.bad()) {
            std::printf("IO error: %s\n", std::strerror(errno));
            return true;
        }
        return true;
    } catch (const NumberFormatError& e) {
        std::printf("Number format exception: %s\n", e.what());
        return false;
    } catch (const SuiteParseError& e) {
        // One bad line ends the whole run. Rows printed before it stand, and the lines after it
        // are not searched.
        std::printf("Parse error, line %d: %s\n", lineNo, e.message.c_str());
        return true;
    }
}

} // namespace chess
