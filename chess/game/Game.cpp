/*
 * Keeps a game as a current position and three parallel lists of moves, undo records and draw
 * offers, with currentMove as the border between what has been played and what can be replayed.
 * Text enters at processString(), which tries it as a command and then as a move for playMove().
 * Mate, stalemate and dead positions are not stored: getGameState() derives them from the board,
 * while claims, agreements and resignations are kept in drawState and resignState. Code that
 * changes the length of one list has to change the other two, and code that sets up a new position
 * calls activateHumanPlayer() afterwards.
 */
#include "chess/game/Game.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "chess/board/ChessParseError.hpp"
#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/util/NumberFormatError.hpp"

namespace chess {

namespace {

// Formats into a fixed buffer and does it again in a string of the right size when that is too
// small. The attribute lets the compiler check the arguments against the format.
__attribute__((format(printf, 1, 2))) std::string format(const char* fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    if (n < 0)
        return std::string();
    // n does not count the closing zero: 255 characters still fit, 256 need the second pass.
    if (static_cast<size_t>(n) < sizeof(buf))
        return std::string(buf, n);
    std::string ret(static_cast<size_t>(n) + 1, '\0');
    // The first vsnprintf used up the argument list, so it has to be started anew.
    va_start(ap, fmt);
    std::vsnprintf(ret.data(), ret.size(), fmt, ap);
    va_end(ap);
    ret.resize(n);
    return ret;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The text after the first space, or all of it when there is no space.
std::string argumentOf(const std::string& s) {
    // Without a space the word itself comes back, so "time" alone hands "time" to the number
    // parser and fails there.
    const size_t idx = s.find(' ');
    return idx == std::string::npos ? s : s.substr(idx + 1);
}

} // namespace

// A resignation scores like a mate by the other side. The default takes in stalemates and draws of
// any kind, so a new state that is not a draw needs its own case.
const char* Game::resultText(GameState state) {
    switch (state) {
    case ALIVE: return "";
    case WHITE_MATE:
    case RESIGN_BLACK: return "1-0";
    case BLACK_MATE:
    case RESIGN_WHITE: return "0-1";
    default: return "1/2-1/2";
    }
}

Game::Game(std::shared_ptr<Player> white, std::shared_ptr<Player> black)
    : whitePlayer(std::move(white)), blackPlayer(std::move(black)) {
    // The players have to be in place first, because the new game looks at who is to move and may
    // swap them.
    handleCommand("new");
}

bool Game::processString(const std::string& str) {
    if (handleCommand(str))
        return true;
    // Tested after the commands, so "undo" or "new" still work when the game is over, while moves
    // are refused.
    if (getGameState() != ALIVE)
        return false;
    const std::optional<Move> m = TextIO::stringToMove(pos, str);
    return m && playMove(*m);
}

bool Game::playMove(const Move& m) {
    if (getGameState() != ALIVE)
        return false;
    Position p(pos);
    if (!MoveGen::legalMoves(p).contains(m))
        return false;
    UndoInfo ui;
    pos.makeMove(m, ui);
    // A new move drops what could have been replayed: after ten moves and two undos currentMove is
    // 8, and entries 8 and 9 go before the new one is added.
    moveList.resize(currentMove);
    uiInfoList.resize(currentMove);
    drawOfferList.resize(currentMove);
    moveList.push_back(m);
    uiInfoList.push_back(ui);
    // An offer travels with the move made after it and is then used up, so it does not stick to
    // later moves.
    drawOfferList.push_back(pendingDrawOffer);
    pendingDrawOffer = false;
    currentMove++;
    return true;
}

void Game::newGame(const Position& start, bool c960) {
    chess960 = c960;
    newGame();
    // newGame() has set the normal start and seated the players for White to move. The position is
    // replaced after that, and the seats are checked again because Black may be to move here.
    pos = start;
    activateHumanPlayer();
}

bool Game::setLine(const Position& start, bool c960, const std::vector<Move>& moves, size_t played) {
    // The whole line is tried on a copy first, so an illegal move returns false with the current
    // game unchanged.
    Position p(start);
    for (const Move& m : moves) {
        Position q(p);
        if (!MoveGen::legalMoves(q).contains(m))
            return false;
        UndoInfo ui;
        p.makeMove(m, ui);
    }
    newGame(start, c960);
    // Played without the state check: a line may go on past a position the
    // rules end (a record's moves after a mate cannot be legal anyway).
    for (const Move& m : moves) {
        UndoInfo ui;
        pos.makeMove(m, ui);
        moveList.push_back(m);
        uiInfoList.push_back(ui);
        drawOfferList.push_back(false);
        currentMove++;
    }
    // Walks back to the wanted point and leaves the rest for replay(): ten moves with played = 6
    // undo four. A played beyond the end undoes nothing.
    while (currentMove > static_cast<int>(played)) {
        currentMove--;
        pos.unMakeMove(moveList[currentMove], uiInfoList[currentMove]);
    }
    activateHumanPlayer();
    return true;
}

void Game::dropReplay(size_t length) {
    // Raised to currentMove, so moves already played are not cut off, however small length is.
    length = std::max(length, static_cast<size_t>(currentMove));
    if (length >= moveList.size())
        return;
    moveList.resize(length);
    uiInfoList.resize(length);
    drawOfferList.resize(length);
}

void Game::resign(bool white) {
    if (getGameState() == ALIVE)
        resignState = white ? RESIGN_WHITE : RESIGN_BLACK;
}

bool Game::claimDraw(bool repetition, const std::optional<Move>& move) {
    // The named move is tried without a legality test, so it has to be legal in pos. A valid claim
    // ends the game without the move being played.
    if (getGameState() != ALIVE || !drawClaimValid(repetition, move))
        return false;
    drawState = repetition ? DRAW_REP : DRAW_50;
    return true;
}

bool Game::acceptDraw() {
    if (getGameState() != ALIVE || !haveDrawOffer())
        return false;
    drawState = DRAW_AGREE;
    return true;
}

// Returns true when the text was dealt with, even if nothing came of it ("undo" at the start). On
// false, processString() goes on to read it as a move.
bool Game::handleCommand(const std::string& str) {
    if (str == "new") {
        newGame();
        return true;
    }
    if (str == "undo") {
        if (!takeBack())
            std::cout << "Nothing to undo\n";
        return true;
    }
    if (str == "redo") {
        if (!replay())
            std::cout << "Nothing to redo\n";
        return true;
    }
    if (str == "swap" || str == "go") {
        swapPlayers();
        return true;
    }
    if (str == "list")
        return consoleCommand(ConsoleCommand::LIST, argumentOf(str));
    if (startsWith(str, "setpos ")) {
        setPosition(argumentOf(str));
        return true;
    }
    if (str == "getpos")
        return consoleCommand(ConsoleCommand::GETPOS, argumentOf(str));
    if (startsWith(str, "draw ")) {
        // Once the game is over a draw command is swallowed: true without any effect.
        if (getGameState() == ALIVE)
            return handleDrawCmd(argumentOf(str));
        return true;
    }
    if (str == "resign") {
        resign(pos.whiteMove);
        return true;
    }
    if (startsWith(str, "testsuite "))
        return consoleCommand(ConsoleCommand::TESTSUITE, argumentOf(str));
    // "book file F" (F may hold spaces), or "book file" alone for the
    // built-in book.
    if (str == "book file")
        return consoleCommand(ConsoleCommand::BOOK_FILE, "");
    // Has to come before the general "book" test, which would reject it. "book file " is 10
    // characters long; argumentOf() would cut at the first space and leave "file" in front of the
    // name.
    if (startsWith(str, "book file "))
        return consoleCommand(ConsoleCommand::BOOK_FILE, str.substr(10));
    if (startsWith(str, "book")) {
        const std::string arg = argumentOf(str);
        if (arg != "on" && arg != "off")
            return false;
        for (Player* p : {whitePlayer.get(), blackPlayer.get()})
            if (p)
                p->useBook(arg == "on");
        return true;
    }
    if (startsWith(str, "chess960")) {
        const std::string arg = argumentOf(str);
        if (arg != "on" && arg != "off")
            return false;
        // The board stays as it is; the flag is handed to readFEN() by the next "setpos".
        chess960 = arg == "on";
        return true;
    }
    if (startsWith(str, "time")) {
        int t;
        try {
            t = parseInt(argumentOf(str));
        } catch (const NumberFormatError& e) {
            std::cout << "Number format exception: " << e.what() << '\n';
            return false;
        }
        // A negative limit would mean no limit at all (a search to full
        // depth); the shortest search is what a negative time asks for.
        if (t < 0)
            t = 0;
        for (Player* p : {whitePlayer.get(), blackPlayer.get()})
            if (p)
                p->timeLimit(t);
        return true;
    }
    if (str == "uci")
        return consoleCommand(ConsoleCommand::UCI, argumentOf(str));
    if (startsWith(str, "threads "))
        return consoleCommand(ConsoleCommand::THREADS, argumentOf(str));
    if (startsWith(str, "elo "))
        return consoleCommand(ConsoleCommand::ELO, argumentOf(str));
    if (startsWith(str, "evaluation "))
        return consoleCommand(ConsoleCommand::EVALUATION, argumentOf(str));
    if (startsWith(str, "search "))
        return consoleCommand(ConsoleCommand::SEARCH, argumentOf(str));
    if (str == "help")
        return consoleCommand(ConsoleCommand::HELP, argumentOf(str));
    return false;
}

// Knows none of the commands. The false goes back through handleCommand(), so the text is then
// tried as a move.
bool Game::consoleCommand(ConsoleCommand, const std::string&) { return false; }

// Leaves chess960 alone, so the setting outlives "new" and "setpos".
void Game::newGame() {
    moveList.clear();
    uiInfoList.clear();
    drawOfferList.clear();
    currentMove = 0;
    pendingDrawOffer = false;
    drawState = ALIVE;
    resignState = ALIVE;
    try {
        pos = TextIO::readFEN(TextIO::startPosFEN);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("Cannot read the start position: ") + e.what());
    }
    activateHumanPlayer();
}

bool Game::takeBack() {
    if (currentMove == 0)
        return false;
    currentMove--;
    pos.unMakeMove(moveList[currentMove], uiInfoList[currentMove]);
    pendingDrawOffer = false;
    // A game ended by a claim, an agreement or a resignation is open again once a move is taken
    // back.
    drawState = ALIVE;
    resignState = ALIVE;
    // The side to move has changed, so the players change seats too and the same player stays on
    // turn. A human who undoes the computer's reply as White now sits on Black's side.
    swapPlayers();
    return true;
}

bool Game::replay() {
    if (currentMove == static_cast<int>(moveList.size()))
        return false;
    // Not tested for legality again: playMove() and setLine() did that before they stored the
    // move. Its draw offer is still in the list and counts again.
    pos.makeMove(moveList[currentMove], uiInfoList[currentMove]);
    currentMove++;
    pendingDrawOffer = false;
    swapPlayers();
    return true;
}

void Game::swapPlayers() { std::swap(whitePlayer, blackPlayer); }

void Game::setPosition(const std::string& fen) {
    Position newPos;
    try {
        // Read into a separate position, so a FEN that cannot be parsed prints its message and
        // leaves the game as it was.
        newPos = TextIO::readFEN(fen, chess960);
    } catch (const ChessParseError& e) {
        std::cout << "Invalid FEN: " << fen << " (" << e.what() << ")\n";
        return;
    } catch (const NumberFormatError& e) {
        std::cout << "Invalid FEN: " << fen << " (" << e.what() << ")\n";
        return;
    }
    newGame();
    pos = newPos;
    activateHumanPlayer();
}

bool Game::handleDrawCmd(const std::string& drawCmd) {
    if (startsWith(drawCmd, "rep") || startsWith(drawCmd, "50")) {
        const bool rep = startsWith(drawCmd, "rep");
        const std::string ms = argumentOf(drawCmd);
        std::optional<Move> m;
        // For a claim without a move, ms is the word itself ("rep" or "50"), so a plain claim
        // relies on that not reading as a move.
        if (!ms.empty())
            m = TextIO::stringToMove(pos, ms);

        if (claimDraw(rep, m))
            return true;
        // A claim that does not hold offers a draw, with the move if any.
        pendingDrawOffer = true;
        // playMove() picks up the pending offer and stores it with the move. Without a move the
        // offer waits for the next one played.
        if (m)
            processString(ms);
        return true;
    }
    if (startsWith(drawCmd, "offer ")) {
        pendingDrawOffer = true;
        const std::string ms = argumentOf(drawCmd);
        if (TextIO::stringToMove(pos, ms))
            processString(ms);
        return true;
    }
    if (drawCmd == "accept") {
        // Accepts an offer attached to the last move played; with none, the command still counts
        // as handled.
        if (haveDrawOffer())
            drawState = DRAW_AGREE;
        return true;
    }
    return false;
}

bool Game::drawClaimValid(bool rep, const std::optional<Move>& m) const {
    if (rep) {
        // Walk the positions back from the one the claim is about (after
        // the named move, if any) to the game's start, counting those
        // equal to it under the repetition rule.
        Position first(pos);
        // Starts at 1 for the claimed position itself. Example: both knights go out and back
        // twice, and the claim names the last retreat, ply 8. Plies 4 and 0 match it, which makes
        // 3. With a named move, the current position lies one ply before the claimed one and is
        // compared separately.
        int count = 1;
        if (m) {
            UndoInfo ui;
            first.makeMove(*m, ui);
            if (pos.drawRuleEquals(first))
                count++;
        }
        Position p(pos);
        for (int i = currentMove - 1; i >= 0; i--) {
            UndoInfo ui = uiInfoList[i];
            p.unMakeMove(moveList[i], ui);
            if (p.drawRuleEquals(first))
                count++;
        }
        return count >= 3;
    }
    Position p(pos);
    if (m) {
        UndoInfo ui;
        p.makeMove(*m, ui);
    }
    // The clock counts plies, so 100 stands for fifty moves by each side.
    return p.halfMoveClock >= 100;
}

Game::GameState Game::getGameState() const {
    Position p(pos);
    const MoveList moves = MoveGen::legalMoves(p);
    // The board's verdict comes first: mate, stalemate and lack of material outrank a stored
    // resignation or draw. Legal moves are generated on every call, so this is not a cheap getter.
    if (moves.empty()) {
        if (MoveGen::inCheck(p))
            return p.whiteMove ? BLACK_MATE : WHITE_MATE;
        return p.whiteMove ? WHITE_STALEMATE : BLACK_STALEMATE;
    }
    if (insufficientMaterial())
        return DRAW_NO_MATE;
    if (resignState != ALIVE)
        return resignState;
    return drawState;
}

std::string Game::getGameStateString() const {
    switch (getGameState()) {
    case WHITE_MATE: return "Game over, white mates!";
    case BLACK_MATE: return "Game over, black mates!";
    case WHITE_STALEMATE:
    case BLACK_STALEMATE: return "Game over, draw by stalemate!";
    case DRAW_REP: return "Game over, draw by repetition!";
    case DRAW_50: return "Game over, draw by 50 move rule!";
    case DRAW_NO_MATE: return "Game over, draw by impossibility of mate!";
    case DRAW_AGREE: return "Game over, draw by agreement!";
    case RESIGN_WHITE: return "Game over, white resigns!";
    case RESIGN_BLACK: return "Game over, black resigns!";
    default: return "";
    }
}

bool Game::insufficientMaterial() const {
    for (int p : {Piece::WQUEEN, Piece::WROOK, Piece::WPAWN, Piece::BQUEEN, Piece::BROOK, Piece::BPAWN})
        if (pos.nPieces(p) > 0)
            return false;
    const int wb = pos.nPieces(Piece::WBISHOP), wn = pos.nPieces(Piece::WKNIGHT);
    const int bb = pos.nPieces(Piece::BBISHOP), bn = pos.nPieces(Piece::BKNIGHT);
    // Bare kings, or one bishop or knight on the whole board.
    if (wb + wn + bb + bn <= 1)
        return true;
    // A knight with any other minor piece counts as enough, two knights against a bare king
    // included. Below this line there are just bishops, and they cannot mate if they all stand on
    // squares of one colour.
    if (wn + bn > 0)
        return false;
    bool bishopOnDark = false, bishopOnLight = false;
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) {
            const int p = pos.getPiece(Position::getSquare(x, y));
            if (p == Piece::WBISHOP || p == Piece::BBISHOP) {
                if (Position::darkSquare(x, y))
                    bishopOnDark = true;
                else
                    bishopOnLight = true;
            }
        }
    }
    return !(bishopOnDark && bishopOnLight);
}

std::string Game::getMoveListString(bool compressed) const {
    // Rewinds a copy to the start and plays forward again, since the text of a move depends on the
    // position it is made in.
    Position p(pos);
    for (int i = currentMove - 1; i >= 0; i--) {
        UndoInfo ui = uiInfoList[i];
        p.unMakeMove(moveList[i], ui);
    }
    std::string ret, whiteMove, blackMove;
    for (int i = 0; i < currentMove; i++) {
        std::string s = TextIO::moveToString(p, moveList[i], false);
        if (drawOfferList[i])
            s += " (d)";
        if (p.whiteMove) {
            whiteMove = s;
        } else {
            blackMove = s;
            // A game that starts with Black to move gets "..." in White's place: "1. ... e5".
            if (whiteMove.empty())
                whiteMove = "...";
            ret += compressed ? format("%d. %s %s ", p.fullMoveCounter, whiteMove.c_str(), blackMove.c_str())
                              : format("%3d.  %-10s %-10s\n", p.fullMoveCounter, whiteMove.c_str(), blackMove.c_str());
            whiteMove.clear();
            blackMove.clear();
        }
        UndoInfo ui;
        p.makeMove(moveList[i], ui);
    }
    // White's last move has had no answer yet. The counter goes up after Black's move, so it still
    // shows the right number here.
    if (!whiteMove.empty() || !blackMove.empty()) {
        if (whiteMove.empty())
            whiteMove = "...";
        ret += compressed ? format("%d. %s %s ", p.fullMoveCounter, whiteMove.c_str(), blackMove.c_str())
                          : format("%3d.  %-8s %-8s\n", p.fullMoveCounter, whiteMove.c_str(), blackMove.c_str());
    }
    const char* result = resultText(getGameState());
    if (*result)
        ret += compressed ? std::string(result) : format("%s\n", result);
    return ret;
}

bool Game::haveDrawOffer() const { return currentMove > 0 && drawOfferList[currentMove - 1]; }

std::vector<Position> Game::getHistory() const {
    std::vector<Position> h;
    Position c(pos);
    // Stops where the clock is 0: a capture or pawn move has just been made, and no earlier
    // position can come back. With a clock of 3 and enough moves played, the result is three
    // positions, without the current one.
    for (int i = currentMove; i >= 1 && c.halfMoveClock != 0; i--) {
        UndoInfo ui = uiInfoList[i - 1];
        c.unMakeMove(moveList[i - 1], ui);
        h.push_back(c);
    }
    std::reverse(h.begin(), h.end());
    return h;
}

void Game::activateHumanPlayer() {
    const std::shared_ptr<Player>& toMove = pos.whiteMove ? whitePlayer : blackPlayer;
    // Puts a human on turn if there is one. Two computers just change places, and an empty seat is
    // left alone.
    if (toMove && !toMove->isHumanPlayer())
        swapPlayers();
}

} // namespace chess
