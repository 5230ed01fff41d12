#include "ChessController.hpp"

#include <QCheckBox>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

#include <chrono>
#include <iostream>
#include <system_error>

#include "AppletGUI.hpp"
#include "ChessBoardPainter.hpp"
#include "chess/MoveGen.hpp"
#include "chess/TextIO.hpp"

namespace gui {

using chess::ComputerPlayer;
using chess::Game;
using chess::HumanPlayer;
using chess::Move;
using chess::MoveGen;
using chess::MoveList;
using chess::Piece;
using chess::Position;
using chess::TextIO;

// ---- SearchListener ------------------------------------------------------

void ChessController::SearchListener::reset(const Position& root, uint64_t id) {
    currDepth = currMoveNr = currNps = currTime = 0;
    currNodes = 0;
    currMove.clear();
    pvDepth = pvScore = 0;
    pvIsMate = pvUpperBound = pvLowerBound = false;
    pvStr.clear();
    rootPos = root;
    searchId = id;
}

void ChessController::SearchListener::notifyDepth(int depth) {
    currDepth = depth;
    setSearchInfo();
}

void ChessController::SearchListener::notifyCurrMove(const Move& m, int moveNr) {
    Position tmp(rootPos);
    currMove = TextIO::moveToString(tmp, m, false);
    currMoveNr = moveNr;
    setSearchInfo();
}

void ChessController::SearchListener::notifyPV(int depth, int score, int time, int64_t nodes, int nps, bool isMate,
                                               bool upperBound, bool lowerBound, const std::vector<Move>& pv) {
    pvDepth = depth;
    pvScore = score;
    currTime = time;
    currNodes = nodes;
    currNps = nps;
    pvIsMate = isMate;
    pvUpperBound = upperBound;
    pvLowerBound = lowerBound;
    Position tmp(rootPos);
    std::string s;
    for (const Move& m : pv) {
        s += ' ';
        s += TextIO::moveToString(tmp, m, false);
        chess::UndoInfo ui;
        tmp.makeMove(m, ui);
    }
    pvStr = s;
    setSearchInfo();
}

void ChessController::SearchListener::notifyStats(int64_t nodes, int nps, int time) {
    currNodes = nodes;
    currNps = nps;
    currTime = time;
    setSearchInfo();
}

std::string ChessController::SearchListener::searchInfo() const {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const auto twoDecimals = [&](double v) { return locale.toString(v, 'f', 2).toStdString(); };
    std::string s;
    s.append("\n[").append(std::to_string(pvDepth)).append("] ");
    if (pvUpperBound)
        s.append("<=");
    else if (pvLowerBound)
        s.append(">=");
    if (pvIsMate)
        s.append("m").append(std::to_string(pvScore));
    else
        s.append(twoDecimals(pvScore / 100.0));
    s.append(pvStr).append("\n");
    s.append("d:").append(std::to_string(currDepth));
    s.append(" ").append(std::to_string(currMoveNr)).append(":").append(currMove);
    s.append(" t:").append(twoDecimals(currTime / 1000.0));
    s.append(" n:").append(std::to_string(currNodes));
    s.append(" nps:").append(std::to_string(currNps)).append("\n");
    return s;
}

void ChessController::SearchListener::setSearchInfo() {
    const std::string text = searchInfo();
    const uint64_t id = searchId;
    ChessController* c = &ctrl;
    QMetaObject::invokeMethod(
        c, [c, text, id] { c->thinkingUpdate(text, id); }, Qt::QueuedConnection);
}

// ---- ChessController -----------------------------------------------------

ChessController::ChessController(AppletGUI& gui) : gui(gui), listener(*this) {
    promotionChooser = [this] { return askPromotionPiece(); };
}

ChessController::~ChessController() { stopComputerThinking(); }

void ChessController::initGame() {
    humanPlayer = std::make_shared<HumanPlayer>();
    computerPlayer = std::make_shared<ComputerPlayer>();
    computerPlayer->setListener(&listener);
    computerPlayer->verbose = false; // the window shows the thinking itself
    game = std::make_unique<Game>(humanPlayer, computerPlayer);
    updateGUI();
    startComputerThinking();
}

bool ChessController::humansTurn() const { return game && humanIsWhite == game->pos.isWhiteMove(); }

void ChessController::humanMove(const Move& m) {
    if (!humansTurn())
        return;
    if (doMove(m.from, m.to)) {
        updateGUI();
        startComputerThinking();
    } else {
        gui.setSelection(-1);
    }
}

bool ChessController::doMove(int from, int to) {
    Position& pos = game->pos;
    const MoveList moves = MoveGen::legalMoves(pos);
    const bool white = pos.isWhiteMove();
    int promoteTo = Piece::EMPTY;
    bool asked = false;
    for (const Move& m : moves) {
        if (m.from != from || m.to != to)
            continue;
        if (m.promoteTo != Piece::EMPTY && !asked) {
            asked = true;
            switch (promotionChooser()) {
            case 1: promoteTo = white ? Piece::WROOK : Piece::BROOK; break;
            case 2: promoteTo = white ? Piece::WBISHOP : Piece::BBISHOP; break;
            case 3: promoteTo = white ? Piece::WKNIGHT : Piece::BKNIGHT; break;
            default: promoteTo = white ? Piece::WQUEEN : Piece::BQUEEN; break;
            }
        }
        if (m.promoteTo == promoteTo) {
            const std::string text = TextIO::moveToString(pos, m, false);
            return game->processString(text);
        }
    }
    return false;
}

int ChessController::askPromotionPiece() {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Pawn Promotion"), QStringLiteral("Promote pawn to?"),
                    QMessageBox::NoButton, &gui);
    QPushButton* buttons[4];
    const char* names[4] = {"Queen", "Rook", "Bishop", "Knight"};
    for (int i = 0; i < 4; i++)
        buttons[i] = box.addButton(QString::fromLatin1(names[i]), QMessageBox::AcceptRole);
    box.setDefaultButton(buttons[0]);
    box.setEscapeButton(buttons[0]); // closing the dialog gives a queen
    box.exec();
    for (int i = 0; i < 4; i++)
        if (box.clickedButton() == buttons[i])
            return i;
    return -1;
}

void ChessController::updateGUI() {
    const Position& pos = game->pos;
    std::string status = pos.isWhiteMove() ? "White's move" : "Black's move";
    if (game->getGameState() != Game::ALIVE)
        status = game->getGameStateString();
    gui.statusLine()->setText(QString::fromStdString(status));
    setMoveList();

    ChessBoardPainter* cbp = gui.board();
    cbp->setPosition(pos);
    if (game->currentMove > 0)
        cbp->setLastMove(game->moveList[game->currentMove - 1]);
    else
        cbp->setLastMove(std::nullopt);
}

void ChessController::setMoveList() {
    QTextEdit* area = gui.moveListArea();
    area->setCurrentCharFormat(QTextCharFormat()); // the moves in the plain colour
    area->setPlainText(QString::fromStdString(game->getMoveListString(true) + "\n"));
    QTextCursor cursor(area->document());
    cursor.movePosition(QTextCursor::End);
    if (!thinkingPV.empty() && gui.showThinkingBox()->isChecked()) {
        // The thinking text in a quieter colour below the moves.
        QTextCharFormat format;
        format.setForeground(QColor(30, 80, 160));
        cursor.insertText(QString::fromStdString(thinkingPV + "\n"), format);
    }
    area->setTextCursor(cursor);
    area->ensureCursorVisible();
}

void ChessController::startComputerThinking() {
    if (!game || humansTurn() || computerThread.joinable())
        return;
    if (game->getGameState() != Game::ALIVE)
        return;
    thinkingPV.clear();
    // Everything the task needs is taken here, on the event thread: the
    // computer thread never reads a control or the game.
    computerPlayer->timeLimit(gui.thinkingTimeSlider()->value() * 1000);
    computerPlayer->clearStop(); // before the thread: a stop from now on reaches its search
    Position pos = game->pos;
    const bool drawOffer = game->haveDrawOffer();
    std::vector<Position> history = game->getHistory();
    const uint64_t id = ++searchId;
    listener.reset(pos, id);
    computerDone = false;
    chess::ThreadStarter::Body task = [this, pos, drawOffer, history = std::move(history), id]() mutable {
        const std::string command = computerPlayer->getCommand(pos, drawOffer, history);
        QMetaObject::invokeMethod(
            this, [this, command, id] { computerMoveDone(command, id); }, Qt::QueuedConnection);
        std::lock_guard<std::mutex> lock(mutex);
        computerDone = true;
        finished.notify_all();
    };
    if (std::optional<std::thread> t = threadStarter.start(task))
        computerThread = std::move(*t);
    else
        task(); // no thread to be had: think here, the window waits meanwhile
}

void ChessController::joinComputerThread() {
    if (!computerThread.joinable())
        return; // the move was computed on the event thread
    try {
        computerThread.join();
    } catch (const std::system_error&) {
        // Left to finish on its own; its post is dropped by its number.
        std::cout << "Could not stop thread" << std::endl;
        if (computerThread.joinable())
            computerThread.detach();
    }
}

void ChessController::stopComputerThinking() {
    std::unique_lock<std::mutex> lock(mutex);
    if (!computerThread.joinable())
        return;
    computerPlayer->requestStop();
    finished.wait(lock, [this] { return computerDone; });
    joinComputerThread();
    searchId++; // drops the posts of the stopped search
    thinkingPV.clear();
}

void ChessController::computerMoveDone(const std::string& command, uint64_t id) {
    if (id != searchId)
        return;
    {
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [this] { return computerDone; });
        joinComputerThread();
    }
    game->processString(command);
    thinkingPV.clear();
    gui.setSelection(-1);
    updateGUI();
}

void ChessController::thinkingUpdate(const std::string& text, uint64_t id) {
    if (id != searchId)
        return;
    thinkingPV = text;
    setMoveList();
}

void ChessController::newGame() {
    stopComputerThinking();
    game->processString("new");
    gui.setSelection(-1);
    updateGUI();
    startComputerThinking();
}

void ChessController::undoMove() {
    stopComputerThinking();
    // Back to the person's turn: the computer's reply and the person's move.
    do {
        if (game->currentMove == 0)
            break;
        game->processString("undo");
    } while (!humansTurn());
    gui.setSelection(-1);
    updateGUI();
    startComputerThinking();
}

void ChessController::redoMove() {
    stopComputerThinking();
    do {
        if (game->currentMove >= static_cast<int>(game->moveList.size()))
            break;
        game->processString("redo");
    } while (!humansTurn());
    gui.setSelection(-1);
    updateGUI();
    startComputerThinking();
}

void ChessController::setHumanWhite(bool white) {
    if (white == humanIsWhite)
        return;
    stopComputerThinking();
    humanIsWhite = white;
    gui.setSelection(-1);
    updateGUI();
    startComputerThinking();
}

std::string ChessController::fenText() const { return TextIO::toFEN(game->pos); }

std::string ChessController::moveListText() const {
    std::string s = game->getMoveListString(true);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

} // namespace gui
