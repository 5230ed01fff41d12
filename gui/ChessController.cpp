#include "gui/ChessController.hpp"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <cctype>
#include <random>
#include <sstream>

#include "chess/board/Chess960.hpp"
#include "chess/board/ChessParseError.hpp"
#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/game/Pgn.hpp"
#include "chess/nnue/EmbeddedNetwork.hpp"
#include "chess/util/NumberFormatError.hpp"
#include "gui/AnnotationRun.hpp"
#include "gui/PositionRules.hpp"
#include "gui/StrengthList.hpp"

namespace gui {

using chess::ComputerPlayer;
using chess::Game;
using chess::HumanPlayer;
using chess::Move;
using chess::MoveGen;
using chess::MoveList;
using chess::Pgn;
using chess::Piece;
using chess::Position;
using chess::TextIO;

namespace {

const char* reasonOf(Game::GameState state) {
    switch (state) {
    case Game::WHITE_MATE:
    case Game::BLACK_MATE: return "Checkmate";
    case Game::WHITE_STALEMATE:
    case Game::BLACK_STALEMATE: return "Stalemate";
    case Game::DRAW_REP: return "Threefold repetition";
    case Game::DRAW_50: return "The 50-move rule";
    case Game::DRAW_NO_MATE: return "Insufficient material";
    case Game::DRAW_AGREE: return "Agreed";
    case Game::RESIGN_WHITE: return "White resigns";
    case Game::RESIGN_BLACK: return "Black resigns";
    default: return "";
    }
}

// True when the side has no material to mate with at all: a bare king, or
// a king with one bishop or knight. A loss on time against such a side is
// a draw.
bool cannotMate(const Position& pos, bool white) {
    // The distance between the two king codes turns a white piece code into the black one, which
    // relies on both colours being numbered in the same order.
    const auto n = [&](int whitePiece) {
        return pos.nPieces(white ? whitePiece : whitePiece + Piece::BKING - Piece::WKING);
    };
    if (n(Piece::WQUEEN) + n(Piece::WROOK) + n(Piece::WPAWN) > 0)
        return false;
    // The two kinds are added up: a lone bishop gives 1 and cannot mate, while two knights give 2
    // and count as enough, so the loss on time stands.
    return n(Piece::WBISHOP) + n(Piece::WKNIGHT) <= 1;
}

// The first word of a command that is a legal move in pos.
std::optional<Move> moveInCommand(Position pos, const std::string& command) {
    // The words that belong to draw offers and claims are passed over, so that "draw offer e4"
    // yields the move e4.
    std::istringstream words(command);
    std::string w;
    while (words >> w)
        if (w != "draw" && w != "rep" && w != "50" && w != "offer")
            if (const std::optional<Move> m = TextIO::stringToMove(pos, w))
                return m;
    // Reached by a command without a move, such as a resignation: hintDone then keeps no hint, and
    // playComputerMove has no move to name.
    return std::nullopt;
}

// A castling right that standard chess cannot have: its king off the e-file
// or its rook off the corner.
bool needsChess960(const Position& pos) {
    for (int b = 0; b < 4; b++) {
        if (!(pos.getCastleMask() & (1 << b)))
            continue;
        const bool white = b == Position::A1_CASTLE || b == Position::H1_CASTLE;
        if (pos.getKingSq(white) != (white ? 4 : 60) || pos.castleRookSq[b] != Position::CORNERS[b])
            return true;
    }
    return false;
}

} // namespace

// ---- SearchListener ------------------------------------------------------

void ChessController::SearchListener::reset(const Position& root, uint64_t id) {
    // startComputerThinking calls this before it starts the task. A pvDepth of 0 means that no
    // line has been reported yet, and setSearchInfo then marks the score as not to be shown.
    currDepth = currMoveNr = currNps = currTime = 0;
    currNodes = 0;
    currMove.clear();
    pvDepth = pvScore = 0;
    pvIsMate = pvUpperBound = pvLowerBound = false;
    pvStr.clear();
    rootPos = root;
    // Sent along with each report, so that thinkingUpdate can tell a report of this search from
    // one still queued by an earlier search.
    searchId = id;
}

// The four notify methods work alike: each stores the values it was given and sends the whole text
// again, so the fields it did not touch keep their last values.
void ChessController::SearchListener::notifyDepth(int depth) {
    currDepth = depth;
    setSearchInfo();
}

// The move is named in the root position, since it is one of the moves the search tries there.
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
    // A move can only be named in the position it is played from, so the copy moves along the
    // line. The string begins with a space, which searchInfo needs between the score and the first
    // move.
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
    // Before the first root move is reported there is no move to name.
    if (!currMove.empty())
        s.append(" ").append(std::to_string(currMoveNr)).append(":").append(currMove);
    s.append(" t:").append(twoDecimals(currTime / 1000.0));
    s.append(" n:").append(std::to_string(currNodes));
    s.append(" nps:").append(std::to_string(currNps)).append("\n");
    return s;
}

// Builds the text on the calling thread and hands it to the controller by value, so that nothing
// in the listener is read later from the event thread.
void ChessController::SearchListener::setSearchInfo() {
    const std::string text = searchInfo();
    const uint64_t id = searchId;
    // The score goes along with the text: the event thread never reads the
    // values the computer thread is writing.
    const int score = pvScore;
    const bool mate = pvIsMate;
    // Before the first line arrives the score is just the 0 from reset, which would otherwise be
    // drawn as an even position.
    const bool scored = pvDepth > 0;
    ChessController* c = &ctrl;
    // A queued call runs in the controller's own thread, where widgets may be touched. With the
    // controller as context, Qt also discards the calls still waiting when it is destroyed.
    QMetaObject::invokeMethod(
        c, [c, text, scored, score, mate, id] { c->thinkingUpdate(text, scored, score, mate, id); },
        Qt::QueuedConnection);
}

// ---- ChessController -----------------------------------------------------

ChessController::ChessController(GameView& gui)
    : gui(gui), listener(*this), computerSearch(*this, [this] { computerPlayer->requestStop(); }),
      hintSearch(*this, [this] { hintPlayer->requestStop(); }) {
    // Kept as a replaceable function because typedMove puts in one that answers at once when the
    // promotion piece was typed.
    promotionChooser = [this] { return askPromotionPiece(); };
    connect(&analyser, &Analyser::linesChanged, this, [this] { analysisChanged(); });
    // The timer only gets its interval here; newGame starts it for a game with a clock. A fallen
    // flag is thus noticed about a tenth of a second late at worst while the event loop is free.
    clockTimer.setInterval(100);
    connect(&clockTimer, &QTimer::timeout, this, [this] {
        checkClock();
        this->gui.updateClocks();
    });
}

// The running tasks use this object's players and listener, so they are stopped before any member
// is destroyed.
ChessController::~ChessController() {
    analyser.stop();
    stopHint();
    stopComputerThinking();
}

// Creates the players and the game, which the methods that read the game directly need before they
// are called.
void ChessController::initGame() {
    humanPlayer = std::make_shared<HumanPlayer>();
    // Quiet players: the window shows the thinking itself, and the book's
    // summary line would go to a console nobody reads.
    computerPlayer = std::make_shared<ComputerPlayer>(false);
    computerPlayer->setListener(&listener);
    // Gets no listener, so a hint search does not write into the thinking text or move the
    // evaluation of the computer's own search.
    hintPlayer = std::make_shared<ComputerPlayer>(false);
    game = std::make_unique<Game>(humanPlayer, computerPlayer);
    // Settings made before the players existed were only stored in the members; these calls hand
    // them to the new players.
    setThreads(threadCount);
    setStrength(strengthElo);
    computerPlayer->useBookFile(bookFile);
    setSearchMode(engineSearch);
    updateGUI();
    startComputerThinking();
}

bool ChessController::sideIsHuman(bool white) const {
    if (fromRecord())
        return true; // a game read is reviewed: the person moves both sides
    switch (currentSetup.mode) {
    case Mode::HumanHuman: return true;
    case Mode::ComputerComputer: return false;
    default: return humanIsWhite == white;
    }
}

// During analysis the person moves both sides, whatever the mode. False as long as there is no
// game.
bool ChessController::humansTurn() const { return game && (analysisOn || sideIsHuman(game->pos.isWhiteMove())); }

bool ChessController::movesGoAside() const {
    if (!game)
        return false;
    const bool away = tree.cursor() != live || isGameOver();
    return away && (analysisOn || fromRecord() || isGameOver());
}

ChessController::NodeId ChessController::lineNode(int ply) const {
    if (ply <= 0 || lineNodes.empty())
        return chess::GameTree::ROOT;
    return lineNodes[static_cast<size_t>(std::min<int>(ply, static_cast<int>(lineNodes.size())) - 1)];
}

int ChessController::plyOnLine(NodeId id) const {
    if (id == chess::GameTree::ROOT)
        return 0;
    const int ply = tree.ply(id);
    return ply <= static_cast<int>(lineNodes.size()) && lineNodes[static_cast<size_t>(ply - 1)] == id ? ply : -1;
}

void ChessController::setGameTo(NodeId node) {
    std::vector<Move> moves;
    for (NodeId id : tree.pathTo(node))
        moves.push_back(tree.node(id).move);
    const size_t played = moves.size();
    for (NodeId id = tree.mainChild(node); id != chess::GameTree::NONE; id = tree.mainChild(id))
        moves.push_back(tree.node(id).move);
    game->setLine(tree.startPosition(), chess960Game(), moves, played);
    live = node;
    lineNodes = tree.pathTo(node);
    for (NodeId id = tree.mainChild(node); id != chess::GameTree::NONE; id = tree.mainChild(id))
        lineNodes.push_back(id);
}

void ChessController::treeChanged() {
    // The game's line stays while every node of it is still in the tree;
    // a deleted part goes from the game too (from the live node up when the
    // live node itself went).
    size_t keep = 0;
    NodeId at = chess::GameTree::ROOT;
    while (keep < game->moveList.size()) {
        const NodeId next = tree.childWithMove(at, game->moveList[keep]);
        if (next == chess::GameTree::NONE)
            break;
        at = next;
        keep++;
    }
    if (keep == game->moveList.size()) {
        lineNodes.clear();
        at = chess::GameTree::ROOT;
        for (const Move& m : game->moveList)
            lineNodes.push_back(at = tree.childWithMove(at, m));
        live = lineNode(game->currentMove);
        return;
    }
    if (static_cast<int>(keep) >= game->currentMove) {
        // Only moves that could be redone went: the game stands where it was.
        game->dropReplay(keep);
        lineNodes.resize(keep);
        return;
    }
    setGameTo(at);
    extEnd.reset();
}

void ChessController::humanMove(const Move& m) {
    stopHint();
    gui.setSelection(-1);
    if (!game)
        return;
    if (!movesGoAside() && !humansTurn())
        return;
    const std::optional<Move> move = findMove(tree.position(), m.from, m.to);
    if (!move)
        return;
    if (movesGoAside()) {
        treeMove(*move);
        return;
    }
    if (tree.cursor() != live) {
        // An earlier position of a game being played: the game's own move
        // there is only a step through it; another one asks first.
        if (const NodeId next = tree.childWithMove(tree.cursor(), *move); next != chess::GameTree::NONE) {
            goToNode(next);
            gui.moveMade(*move, false);
            return;
        }
        const std::optional<bool> variation = variationQuestion ? variationQuestion() : gui.askVariationOrTakeBack();
        if (!variation || !game)
            return;
        if (*variation) {
            setAnalysis(true);
            treeMove(*move);
            return;
        }
        stopSearches();
        extEnd.reset();
        setGameTo(tree.cursor());
    }
    if (liveMove(*move)) {
        gameChanged();
        syncClock(true);
        updateGUI();
        startComputerThinking();
    }
}

bool ChessController::liveMove(const Move& m) {
    if (isGameOver())
        return false;
    tree.goTo(live);
    const size_t nodesBefore = tree.nodeCount();
    tree.beginStep();
    const bool made = tree.playMove(m);
    // A game being played keeps its line as the main line; the line it
    // leaves stays as a variation.
    if (made && playing())
        tree.makeMainLine(tree.cursor());
    tree.endStep();
    if (!made || !game->playMove(m)) {
        if (made && tree.nodeCount() != nodesBefore)
            tree.undo();
        tree.goTo(live);
        return false;
    }
    live = tree.cursor();
    lineNodes.resize(static_cast<size_t>(game->currentMove - 1));
    lineNodes.push_back(live);
    return true;
}

void ChessController::treeMove(const Move& m) {
    const size_t nodesBefore = tree.nodeCount();
    if (!tree.playMove(m))
        return;
    if (tree.nodeCount() != nodesBefore)
        editedAside = true;
    if (hint && hintKey != tree.position().hashKey)
        hint.reset();
    updateGUI();
    gui.moveMade(m, false);
}

std::optional<Move> ChessController::findMove(const Position& at, int from, int to) {
    Position pos(at);
    const MoveList moves = MoveGen::legalMoves(pos);
    const bool white = pos.isWhiteMove();
    int promoteTo = Piece::EMPTY;
    bool asked = false;
    if (pos.chess960 && !moves.contains(Move(from, to, Piece::EMPTY))) {
        // The king put on its castling square (not a plain king move there)
        // castles, as does the king put on its rook.
        for (const Move& m : moves)
            if (m.from == from && pos.isCastle960(m) && Position::castleKingTo(white, m.to > m.from) == to)
                to = m.to;
    }
    for (const Move& m : moves) {
        if (m.from != from || m.to != to)
            continue;
        if (m.promoteTo != Piece::EMPTY && !asked) {
            asked = true;
            promotionSquare = to;
            // The chooser waits for a click, and the window goes on meanwhile:
            // an undo, a new game or a loaded one may change the game.
            const uint64_t key = shownPosition().hashKey;
            const int ply = game->currentMove;
            const size_t length = game->moveList.size();
            const bool over = isGameOver();
            const std::optional<int> choice = promotionChooser();
            promotionSquare = -1;
            // Cancelled, the game ended (a flag fell) or changed while it was
            // asked: the move was meant for a position that is gone.
            if (!choice || isGameOver() != over || shownPosition().hashKey != key || game->currentMove != ply ||
                game->moveList.size() != length)
                return std::nullopt;
            switch (*choice) {
            case 1: promoteTo = white ? Piece::WROOK : Piece::BROOK; break;
            case 2: promoteTo = white ? Piece::WBISHOP : Piece::BBISHOP; break;
            case 3: promoteTo = white ? Piece::WKNIGHT : Piece::BKNIGHT; break;
            default: promoteTo = white ? Piece::WQUEEN : Piece::BQUEEN; break;
            }
        }
        if (m.promoteTo == promoteTo)
            return m;
    }
    return std::nullopt;
}

bool ChessController::doMove(int from, int to) {
    const std::optional<Move> m = findMove(game->pos, from, to);
    return m && liveMove(*m);
}

std::optional<int> ChessController::askPromotionPiece() {
    const int square = promotionSquare >= 0 ? promotionSquare : 0;
    return gui.choosePromotion(square, tree.position().isWhiteMove());
}

void ChessController::gameChanged() {
    tree.goTo(live);
    if (hint && hintKey != game->pos.hashKey)
        hint.reset();
}

// An end by the rules of the game comes before extEnd, which counts only while the game considers
// itself still running.
std::string ChessController::statusText() const {
    if (game->getGameState() != Game::ALIVE)
        return game->getGameStateString();
    if (extEnd)
        return extEnd->stateText;
    return game->pos.isWhiteMove() ? "White's move" : "Black's move";
}

std::string ChessController::statusExtras() const {
    std::vector<std::string> parts;
    const bool over = isGameOver();
    if (over) {
        parts.push_back(resultText());
    } else {
        Position p(game->pos);
        if (MoveGen::inCheck(p))
            parts.push_back("Check");
        if (isPaused())
            parts.push_back("Paused");
        if (computerThinking())
            parts.push_back("Computer is thinking…");
        if (hintRunning())
            parts.push_back("Looking for a hint…");
        else if (hint) {
            Position q(game->pos);
            parts.push_back("Hint: " + Pgn::toSan(q, *hint));
        }
        if (game->pendingDrawOffer)
            parts.push_back("Your next move offers a draw");
        else if (canAcceptDraw())
            parts.push_back("Draw offered");
        else if (currentSetup.mode == Mode::HumanComputer && game->currentMove >= 2 && humansTurn() &&
                 game->drawOfferList[game->currentMove - 2])
            parts.push_back("The computer declines the draw");
    }
    const int viewed = viewPly();
    if (plyOnLine(tree.cursor()) < 0)
        parts.push_back("Side line " + sideLineText() + ", not in the game");
    else if (viewed >= 0)
        parts.push_back(viewed == 0 ? "Showing the start position" : "Showing " + moveLabel(viewed));
    std::string s;
    for (const std::string& p : parts)
        s += (s.empty() ? "" : " · ") + p;
    return s;
}

void ChessController::updateGUI() {
    if (!game)
        return;
    gui.showStatus(statusText(), statusExtras());
    setMoveList();
    gui.showScores(knownScores(), shownPly());
    gui.showTree(tree);

    const NodeId at = tree.cursor();
    const std::optional<Move> last =
        at == chess::GameTree::ROOT ? std::nullopt : std::optional<Move>(tree.node(at).move);
    gui.showPosition(tree.position(), last, at == live ? hint : std::nullopt);

    if (isGameOver() && !endShown) {
        endShown = true;
        stopHint();
        if (clockOn())
            gameClock.stop();
        gui.showGameOver(gameOverText(), true);
    } else if (!isGameOver() && endShown) {
        endShown = false;
        gui.hideGameOver();
    }
    gui.updateActions();
    gui.updateClocks();
    updateAnalysis();
}

void ChessController::setAnalysis(bool on) {
    if (on == analysisOn || !game)
        return;
    stopSearches();
    analysisOn = on;
    // The clocks wait while the game is analysed.
    if (on && clockOn())
        gameClock.stop();
    else if (!on)
        syncClock(false);
    if (!on) {
        analyser.stop();
        analysedKey = 0;
        gui.showAnalysis(false, {});
        // Out of the analysis a game being played is shown as it stands: a
        // side line's board would take moves meant for the game.
        if (!movesGoAside() && plyOnLine(tree.cursor()) < 0)
            tree.goTo(live);
    }
    updateGUI();
    startComputerThinking();
}

void ChessController::setAnalysisLines(int lines) {
    analysisLineCount = std::clamp(lines, 1, Analyser::MAX_LINES);
    updateAnalysis();
}

void ChessController::updateAnalysis() {
    if (!analysisOn)
        return;
    std::vector<Position> history;
    const Position shown = walkToShown(&history);
    if (shown.hashKey == analysedKey && analysisLineCount == analysedLines && engineSearch == analysedSearch)
        return;
    analysedKey = shown.hashKey;
    analysedLines = analysisLineCount;
    analysedSearch = engineSearch;
    chess::ThreadPool::Options engine;
    engine.mode = engineSearch;
    engine.network = networkFor(engineSearch);
    analyser.start(shown, history, analysisLineCount, threadCount, engine);
}

void ChessController::analysisChanged() {
    const std::vector<AnalysisLine>& lines = analyser.lines();
    gui.showAnalysis(analysisOn, lines);
    if (!lines.empty() && lines[0].depth > 0) {
        gui.showEvaluation(lines[0].whiteScore, lines[0].mate);
        if (!lines[0].mate)
            scoreOf[analyser.position().hashKey] = lines[0].whiteScore;
        gui.showScores(knownScores(), shownPly());
    }
}

std::vector<std::optional<int>> ChessController::knownScores() const {
    // What the engine searched here, else the record's [%eval] (an
    // annotation's, or one read): a mate as far off the graph as it goes.
    constexpr int MATE_SCORE = 100000;
    std::vector<std::optional<int>> out;
    Position p = positionAtPly(0);
    for (size_t i = 0;; i++) {
        const auto it = scoreOf.find(p.hashKey);
        std::optional<int> score;
        if (it != scoreOf.end()) {
            score = it->second;
        } else if (const auto& e = tree.node(lineNode(static_cast<int>(i))).notes.eval) {
            if (!e->mate)
                score = e->value;
            else if (e->value != 0)
                score = e->value > 0 ? MATE_SCORE : -MATE_SCORE;
            else
                score = p.isWhiteMove() ? -MATE_SCORE : MATE_SCORE;
        }
        out.push_back(score);
        if (i >= game->moveList.size())
            break;
        chess::UndoInfo ui;
        p.makeMove(game->moveList[i], ui);
    }
    return out;
}

void ChessController::playAnalysisLine(int number) {
    const std::vector<AnalysisLine>& lines = analyser.lines();
    if (!analysisOn || number < 1 || number > static_cast<int>(lines.size()) || lines[number - 1].moves.empty())
        return;
    if (analyser.position().hashKey != analysedKey)
        return;
    const std::vector<Move>& moves = lines[number - 1].moves;
    Position shownPos = shownPosition();
    if (!MoveGen::legalMoves(shownPos).contains(moves.front()))
        return;
    if (tree.cursor() == live && !isGameOver()) {
        humanMove(moves.front()); // at the live node the game goes on
        return;
    }
    // Anywhere else the line goes into the tree at the cursor, the game's
    // moves, notes and result as they were: the cursor on its first move.
    const size_t nodesBefore = tree.nodeCount();
    const NodeId from = tree.cursor();
    tree.addLine(from, moves);
    if (tree.nodeCount() != nodesBefore)
        editedAside = true;
    tree.goTo(tree.childWithMove(from, moves.front()));
    gui.setSelection(-1);
    updateGUI();
}

void ChessController::playAnalysisLine(int number, int upToMove) {
    const std::vector<AnalysisLine>& lines = analyser.lines();
    if (!analysisOn || number < 1 || number > static_cast<int>(lines.size()) || upToMove < 0 ||
        upToMove >= static_cast<int>(lines[number - 1].moves.size()))
        return;
    if (analyser.position().hashKey != analysedKey)
        return;
    if (upToMove == 0 && tree.cursor() == live && !isGameOver()) {
        playAnalysisLine(number); // the game's next move, as ever
        return;
    }
    const std::vector<Move> moves(lines[number - 1].moves.begin(), lines[number - 1].moves.begin() + upToMove + 1);
    // Every move legal from the position shown, or none is played.
    Position pos = shownPosition();
    for (const Move& m : moves) {
        if (!MoveGen::legalMoves(pos).contains(m))
            return;
        chess::UndoInfo ui;
        pos.makeMove(m, ui);
    }
    stopHint();
    gui.setSelection(-1);
    if (tree.cursor() == live && !isGameOver()) {
        // At the live node the game goes on, through the line's moves; the
        // tree's share of them is one step. A move that ends the game ends
        // the line there.
        stopSearches();
        tree.beginStep();
        bool any = false;
        for (const Move& m : moves)
            if (liveMove(m))
                any = true;
            else
                break;
        tree.endStep();
        if (any) {
            gameChanged();
            syncClock(true);
        }
        updateGUI();
        startComputerThinking();
        return;
    }
    const size_t nodesBefore = tree.nodeCount();
    const NodeId last = tree.addLine(tree.cursor(), moves);
    if (tree.nodeCount() != nodesBefore)
        editedAside = true;
    tree.goTo(last);
    updateGUI();
}

void ChessController::addAnalysisLine(int number) {
    const std::vector<AnalysisLine>& lines = analyser.lines();
    if (!analysisOn || number < 1 || number > static_cast<int>(lines.size()) || lines[number - 1].moves.empty())
        return;
    if (analyser.position().hashKey != analysedKey)
        return;
    Position shownPos = shownPosition();
    if (!MoveGen::legalMoves(shownPos).contains(lines[number - 1].moves.front()))
        return;
    const size_t nodesBefore = tree.nodeCount();
    tree.addLine(tree.cursor(), lines[number - 1].moves);
    if (tree.nodeCount() == nodesBefore)
        return; // there already
    editedAside = true;
    updateGUI();
}

int ChessController::viewPly() const {
    if (!game || tree.cursor() == live)
        return -1;
    const int ply = shownPly();
    return ply == game->currentMove ? -1 : ply;
}

int ChessController::shownPly() const {
    // The deepest node of the game's line on the path to the cursor.
    NodeId id = tree.cursor();
    while (id != chess::GameTree::ROOT && plyOnLine(id) < 0)
        id = tree.node(id).parent;
    return plyOnLine(id);
}

Position ChessController::walkToShown(std::vector<Position>* history) const {
    Position p = tree.startPosition();
    for (NodeId id : tree.pathTo(tree.cursor())) {
        if (history)
            history->push_back(p);
        chess::UndoInfo ui;
        p.makeMove(tree.node(id).move, ui);
    }
    return p;
}

std::optional<ChessController::SideLine> ChessController::sideLine() const {
    if (!game || plyOnLine(tree.cursor()) >= 0)
        return std::nullopt;
    SideLine s;
    s.basePly = shownPly();
    const std::vector<NodeId> path = tree.pathTo(tree.cursor());
    std::vector<NodeId> nodes(path.begin() + s.basePly, path.end());
    s.shown = static_cast<int>(nodes.size());
    for (NodeId id = tree.mainChild(tree.cursor()); id != chess::GameTree::NONE; id = tree.mainChild(id))
        nodes.push_back(id);
    for (NodeId id : nodes) {
        s.moves.push_back(tree.node(id).move);
        s.comments.push_back(tree.node(id).notes.after);
    }
    return s;
}

std::string ChessController::sideLineText() const {
    const std::optional<SideLine> side = sideLine();
    if (!side)
        return "";
    Position p = positionAtPly(side->basePly);
    std::string text;
    for (int i = 0; i < side->shown; i++) {
        if (p.isWhiteMove())
            text += std::to_string(p.fullMoveCounter) + ". ";
        else if (i == 0)
            text += std::to_string(p.fullMoveCounter) + "… ";
        text += Pgn::toSan(p, side->moves[static_cast<size_t>(i)]) + " ";
        chess::UndoInfo ui;
        p.makeMove(side->moves[static_cast<size_t>(i)], ui);
    }
    if (!text.empty())
        text.pop_back();
    return text;
}

void ChessController::setMoveList() {
    if (!game)
        return; // a control changed by the settings before the game exists
    const int played = game->currentMove;
    const Position start = tree.startPosition();
    std::vector<std::string> san = sanMoves();
    for (size_t i = 0; i < san.size() && i < lineNodes.size(); i++) {
        const chess::GameTree::Node& n = tree.node(lineNodes[i]);
        san[i] += glyphText(n.notes.nags);
        const size_t lines = tree.children(n.parent).size();
        if (lines > 1)
            san[i] += " (+" + std::to_string(lines - 1) + ")";
    }
    const int shownPly = this->shownPly();
    gui.showMoves(san, start.fullMoveCounter, !start.isWhiteMove(), played, shownPly);
    const std::string& shown = !thinkingPV.empty() ? thinkingPV : lastThinking;
    std::string text;
    if (gui.thinkingShown() && !shown.empty()) {
        text = shown;
        while (!text.empty() && text.front() == '\n')
            text.erase(text.begin());
    }
    gui.showThinkingText(text);
    const std::string line = lastScoreLine();
    gui.showComputerLine(line.empty() ? "" : "Computer: " + line);
}

std::string ChessController::lastScoreLine() const {
    if (lastPV.empty() && lastThinking.empty())
        return "";
    return lastPV;
}

Position ChessController::positionAtPly(int ply) const { return tree.positionAt(lineNode(ply)); }

std::vector<std::string> ChessController::sanMoves() const {
    std::vector<std::string> out;
    for (NodeId id : lineNodes)
        out.push_back(tree.node(id).san);
    return out;
}

std::string ChessController::glyphText(const std::vector<int>& nags) {
    std::string s;
    for (int nag : nags)
        if (nag >= 1 && nag <= 6) // the move marks; the position signs have no room in the table
            s += chess::GameTree::nagSymbol(nag);
    return s;
}

void ChessController::enterVariation(int ply, int index) {
    if (!game || ply < 1 || ply > static_cast<int>(lineNodes.size()) || index < 0)
        return;
    const NodeId id = lineNodes[static_cast<size_t>(ply - 1)];
    std::vector<NodeId> others;
    for (NodeId c : tree.children(tree.node(id).parent))
        if (c != id)
            others.push_back(c);
    if (index < static_cast<int>(others.size()))
        goToNode(others[static_cast<size_t>(index)]);
}

bool ChessController::followVariation() {
    const NodeId at = tree.cursor();
    if (!game || at == chess::GameTree::ROOT)
        return false;
    for (NodeId c : tree.children(tree.node(at).parent))
        if (c != at)
            return goToNode(c);
    return false;
}

std::string ChessController::moveLabel(int ply) const {
    // Numbered as the move table numbers it: full moves, "…" for Black's.
    const Position start = tree.startPosition();
    const int index = ply - 1 + (start.isWhiteMove() ? 0 : 1);
    const int number = start.fullMoveCounter + index / 2;
    return "move " + std::to_string(number) + (index % 2 == 0 ? ". " : "… ") + tree.node(lineNode(ply)).san;
}

bool ChessController::goToNode(NodeId id) {
    if (!game || !tree.reachable(id))
        return false;
    if (id == tree.cursor())
        return true;
    tree.goTo(id);
    gui.setSelection(-1);
    updateGUI();
    return true;
}

void ChessController::showPly(int ply) {
    const int n = static_cast<int>(lineNodes.size());
    const NodeId before = tree.cursor();
    const NodeId target = ply < 0 ? live : lineNode(std::min(ply, n));
    if (target == before)
        return;
    goToNode(target);
    if (target != chess::GameTree::ROOT && tree.node(target).parent == before)
        gui.moveMade(tree.node(target).move, false);
}

void ChessController::stepView(int delta) {
    const NodeId at = tree.cursor();
    const int ply = plyOnLine(at);
    if (ply >= 0) {
        showPly(std::clamp(ply + delta, 0, static_cast<int>(lineNodes.size())));
        return;
    }
    NodeId target = at;
    for (int i = 0; i < delta && tree.mainChild(target) != chess::GameTree::NONE; i++)
        target = tree.mainChild(target);
    for (int i = 0; i > delta && target != chess::GameTree::ROOT; i--)
        target = tree.node(target).parent;
    if (target == at)
        return;
    goToNode(target);
    if (delta == 1)
        gui.moveMade(tree.node(target).move, false);
}

// ---- Edits of the tree ---------------------------------------------------------

bool ChessController::editLines(NodeId id, bool (chess::GameTree::*edit)(chess::GameTree::NodeId), bool cuts) {
    if (!game || !tree.reachable(id))
        return false;
    if (cuts)
        stopSearches();
    const bool done = (tree.*edit)(id);
    if (done) {
        editedAside = true;
        treeChanged();
    }
    if (done || cuts)
        updateGUI();
    if (cuts)
        startComputerThinking();
    return done;
}

bool ChessController::editNotes(NodeId id, const std::function<bool()>& edit) {
    if (!game || !tree.reachable(id) || !edit())
        return false;
    editedAside = true;
    updateGUI();
    return true;
}

bool ChessController::promoteLine(NodeId id) { return editLines(id, &chess::GameTree::promoteLine, false); }

bool ChessController::makeMainLine(NodeId id) { return editLines(id, &chess::GameTree::makeMainLine, false); }

bool ChessController::deleteLine(NodeId id) { return editLines(id, &chess::GameTree::deleteLine, true); }

bool ChessController::deleteFrom(NodeId id) {
    return id != chess::GameTree::ROOT && editLines(id, &chess::GameTree::deleteFrom, true);
}

bool ChessController::setCommentBefore(NodeId id, const std::string& text) {
    return editNotes(id, [&] { return tree.setCommentBefore(id, text); });
}

bool ChessController::setCommentAfter(NodeId id, const std::string& text) {
    return editNotes(id, [&] { return tree.setCommentAfter(id, text); });
}

bool ChessController::toggleNag(NodeId id, int nag) {
    return editNotes(id, [&] { return tree.toggleNag(id, nag); });
}

bool ChessController::setMarks(NodeId id, const std::vector<chess::GameTree::Mark>& arrows,
                               const std::vector<chess::GameTree::Mark>& squares) {
    if (!game || !tree.reachable(id))
        return false;
    chess::GameTree::Notes notes = tree.node(id).notes;
    if (notes.arrows == arrows && notes.squares == squares)
        return false;
    notes.arrows = arrows;
    notes.squares = squares;
    if (!tree.setNotes(id, notes))
        return false;
    editedAside = true;
    updateGUI();
    return true;
}

bool ChessController::computerPlaysOn() const {
    return game && playing() && (!sideIsHuman(true) || !sideIsHuman(false));
}

bool ChessController::applyAnnotation(const AnnotationRun& run) {
    if (!game)
        return false;
    stopSearches();
    const bool done = run.applyTo(tree);
    if (done) {
        editedAside = true;
        treeChanged();
    }
    updateGUI();
    startComputerThinking();
    return done;
}

void ChessController::undoEdit() { stepEdits(false); }

void ChessController::redoEdit() { stepEdits(true); }

void ChessController::stepEdits(bool forward) {
    if (!game || !(forward ? tree.canRedo() : tree.canUndo()))
        return;
    stopSearches();
    forward ? tree.redo() : tree.undo();
    editedAside = true;
    treeChanged();
    gui.setSelection(-1);
    updateGUI();
    startComputerThinking();
}

void ChessController::startComputerThinking() {
    if (!game || humansTurn() || computerThinking() || isPaused() || analysisOn)
        return;
    if (isGameOver())
        return;
    thinkingPV.clear();
    // Everything the task needs is taken here, on the event thread: the
    // computer thread never reads a control or the game.
    searchLimitMs = computerTimeLimit();
    searchClock.start();
    computerPlayer->timeLimit(searchLimitMs);
    computerPlayer->setStrength(strengthFor(game->pos.isWhiteMove()));
    computerPlayer->setThreads(threadCount);
    computerPlayer->useBookFile(bookFile);
    const chess::SearchMode engine = engineFor(game->pos.isWhiteMove());
    computerPlayer->setSearchMode(engine);
    computerPlayer->setNetwork(networkFor(engine));
    computerPlayer->clearStop(); // before the thread: a stop from now on reaches its search
    Position pos = game->pos;
    rootWhite = pos.isWhiteMove();
    rootKey = pos.hashKey;
    const bool drawOffer = game->haveDrawOffer();
    std::vector<Position> history = game->getHistory();
    listener.reset(pos, computerSearch.number() + 1);
    computerSearch.start([this, pos, drawOffer,
                          history = std::move(history)] { return computerPlayer->getCommand(pos, drawOffer, history); },
                         [this](const std::string& command) { computerMoveDone(command); });
    gui.showStatus(statusText(), statusExtras());
    gui.updateActions();
}

// Milliseconds for the side to move; with a clock the slider plays no part.
int ChessController::computerTimeLimit() const {
    if (clockOn())
        return gameClock.computerTimeLimit(game->pos.isWhiteMove());
    return gui.thinkingTimeSeconds() * 1000;
}

void ChessController::stopComputerThinking() {
    computerSearch.stop();
    // A finished move waiting for its time has no search left to stop, so it is cancelled here by
    // its own flag and number.
    if (pacing) {
        pacing = false;
        paceNumber++; // drops the move waiting for its time
    }
    thinkingPV.clear();
}

void ChessController::stopSearches() {
    stopHint();
    stopComputerThinking();
}

void ChessController::computerMoveDone(const std::string& command) {
    // Two computers keep the pace of the thinking time even where a weak
    // level or a forced move finishes at once, so that the game can be
    // followed. The move counts as pending meanwhile: any change drops it.
    const int64_t early = searchLimitMs - searchClock.elapsed();
    if (currentSetup.mode == Mode::ComputerComputer && !clockOn() && early > 0) {
        pacing = true;
        // The timer checks the number as well as the flag: after a stop, pacing may already be on
        // again for a later move, and the old timer must not play its own.
        const uint64_t number = ++paceNumber;
        QTimer::singleShot(static_cast<int>(early), this, [this, command, number] {
            if (pacing && number == paceNumber) {
                pacing = false;
                playComputerMove(command);
            }
        });
        return;
    }
    playComputerMove(command);
}

void ChessController::playComputerMove(const std::string& command) {
    const int before = game->currentMove;
    std::string playedSan;
    const std::optional<Move> m = moveInCommand(game->pos, command);
    if (m) {
        Position p(game->pos);
        playedSan = TextIO::moveToString(p, *m, false);
    }
    if (command.rfind("draw ", 0) == 0) {
        // "draw rep|50 [move]": the claim, or when it does not hold a draw
        // offered with the move.
        if (!game->claimDraw(command.rfind("draw rep", 0) == 0, m)) {
            game->offerDraw();
            if (m)
                liveMove(*m);
        }
    } else if (m) {
        liveMove(*m);
    }
    const bool moved = game->currentMove == before + 1;
    if (moved && computerPlayer->lastMoveFromBook()) {
        // Named as what it is: no search, no score, and the last search's
        // line says nothing about it.
        lastThinking = "Book move " + playedSan;
        lastPV = playedSan + " (book)";
    } else if (!thinkingPV.empty()) {
        lastThinking = thinkingPV;
        // "[depth] score line" is the first line of the text.
        std::string first = thinkingPV.substr(thinkingPV.find_first_not_of('\n'));
        first = first.substr(0, first.find('\n'));
        const size_t close = first.find("] ");
        lastPV = close == std::string::npos ? first : first.substr(close + 2);
        // Below full strength the computer may play another move than its
        // best line's: the line shown then is named as the best one, after
        // the move it did play.
        std::istringstream words(lastPV);
        std::string score, lineMove;
        words >> score >> lineMove;
        if (moved && !playedSan.empty() && !lineMove.empty() && lineMove != playedSan)
            lastPV = playedSan + " (best line " + lastPV + ")";
    }
    thinkingPV.clear();
    gui.setSelection(-1);
    gameChanged();
    if (moved)
        syncClock(true);
    updateGUI();
    if (moved) {
        gui.moveMade(game->moveList[game->currentMove - 1], true);
    }
    // Computer against computer: the other side's turn is the computer's too.
    if (moved)
        startComputerThinking();
}

void ChessController::thinkingUpdate(const std::string& text, bool scored, int score, bool mate, uint64_t id) {
    // Reports are queued, so one may arrive after its search was stopped or replaced; it would
    // overwrite the text and score of another position.
    if (id != computerSearch.number() || !computerSearch.pending())
        return;
    thinkingPV = text;
    if (scored) {
        lastScore = score;
        lastScoreMate = mate;
        // The engine scores from the mover's side: 50 while Black thinks is shown as -50.
        const int white = rootWhite ? score : -score;
        gui.showEvaluation(white, mate);
        if (!mate)
            scoreOf[rootKey] = white;
    }
    setMoveList();
}

void ChessController::newGame() { newGame(currentSetup); }

void ChessController::setPaused(bool pause) {
    // Only a game of the computer against itself can be paused, but a pause can be lifted in any
    // mode.
    if (pause == paused || (pause && currentSetup.mode != Mode::ComputerComputer))
        return;
    paused = pause;
    if (paused)
        stopComputerThinking(); // its move is dropped; Resume searches again
    updateGUI();
    startComputerThinking();
}

void ChessController::newGame(const Setup& s) {
    stopSearches();
    paused = false;
    currentSetup = s;
    if (s.mode == Mode::HumanComputer && humanIsWhite != s.humanWhite) {
        humanIsWhite = s.humanWhite;
        gui.setColourButtons(humanIsWhite);
    }
    scoreOf.clear();
    Position start = TextIO::readFEN(TextIO::startPosFEN);
    if (s.chess960) {
        // One of the 960 start positions, each as likely as the others.
        std::random_device rd;
        const int number = std::uniform_int_distribution<int>(0, chess::Chess960::POSITIONS - 1)(rd);
        start = TextIO::readFEN(chess::Chess960::startFEN(number), true);
    }
    startTree(start, s.chess960);
    extEnd.reset();
    hint.reset();
    lastThinking.clear();
    lastPV.clear();
    gui.clearEvaluation();
    gameChanged();
    if (s.clock) {
        gameClock.reset(int64_t(s.baseSeconds) * 1000, int64_t(s.incrementSeconds) * 1000);
        gameClock.run(true);
        clockTimer.start();
    } else {
        gameClock.stop();
        clockTimer.stop();
    }
    gui.setSelection(-1);
    updateGUI();
    startComputerThinking();
}

void ChessController::startTree(const Position& start, bool chess960) {
    tree = chess::GameTree(start);
    treeNumber++;
    game->newGame(start, chess960);
    live = chess::GameTree::ROOT;
    lineNodes.clear();
    loaded = false;
    savedOnce = false;
    editedAside = false;
    tagEdits.clear();
    tagsChanged = false;
}

bool ChessController::canUndo() const {
    // A game read keeps the result its record gives: taking its moves back
    // would drop it.
    return game && game->currentMove > 0 && !(extEnd && (extEnd->onTime || loaded)) &&
           currentSetup.mode != Mode::ComputerComputer;
}

bool ChessController::canRedo() const {
    return game && game->currentMove < static_cast<int>(game->moveList.size()) && !(extEnd && extEnd->onTime) &&
           currentSetup.mode != Mode::ComputerComputer;
}

void ChessController::undoMove() {
    if (!canUndo())
        return;
    stopSearches();
    extEnd.reset();
    // Back to the person's turn: the computer's reply and the person's move
    // (one move when both sides are people).
    do {
        if (!game->takeBack())
            break;
    } while (!humansTurn());
    live = lineNode(game->currentMove);
    gameChanged();
    syncClock(false);
    gui.setSelection(-1);
    updateGUI();
    startComputerThinking();
}

void ChessController::redoMove() {
    // Nothing to redo: the computer's search, if one runs, goes on untouched.
    if (!canRedo())
        return;
    stopSearches();
    do {
        if (!game->replay())
            break;
    } while (!humansTurn());
    live = lineNode(game->currentMove);
    gameChanged();
    syncClock(false);
    gui.setSelection(-1);
    updateGUI();
    startComputerThinking();
}

// Changes sides in the running game; if the computer now has the side to move, it starts to think
// at the end.
void ChessController::setHumanWhite(bool white) {
    if (white == humanIsWhite)
        return;
    stopSearches();
    humanIsWhite = white;
    currentSetup.humanWhite = white;
    gameChanged();
    gui.setSelection(-1);
    updateGUI();
    startComputerThinking();
}

bool ChessController::canResign() const {
    // Against the computer also while it thinks: the person gives up. A
    // game read is looked at, not played: nobody there to give up to.
    return game && !isGameOver() && !analysisOn && !fromRecord() && currentSetup.mode != Mode::ComputerComputer &&
           (humansTurn() || currentSetup.mode == Mode::HumanComputer);
}

bool ChessController::canOfferDraw() const {
    return canResign() && humansTurn() && !game->pendingDrawOffer && currentSetup.mode != Mode::ComputerComputer;
}

bool ChessController::canClaimDraw() const { return canResign() && humansTurn() && !claimableDraw().empty(); }

bool ChessController::canAcceptDraw() const { return canResign() && humansTurn() && game->haveDrawOffer(); }

std::string ChessController::claimableDraw() const {
    // The claims "draw 50" and "draw rep" without a move, as the game
    // judges them: the 50-move clock, or the position now on the board for
    // the third time.
    const Position& pos = game->pos;
    // The counter runs in half moves, so 100 means 50 moves by each side.
    if (pos.halfMoveClock >= 100)
        return "50";
    // The position on the board is the first occurrence; walking back through the game adds the
    // earlier ones, so two more are needed for a claim.
    int count = 1;
    Position p(pos);
    for (int i = game->currentMove - 1; i >= 0; i--) {
        chess::UndoInfo ui = game->uiInfoList[i];
        p.unMakeMove(game->moveList[i], ui);
        if (p.drawRuleEquals(pos))
            count++;
    }
    return count >= 3 ? "rep" : "";
}

void ChessController::resign() {
    if (!canResign())
        return;
    stopSearches();
    // Against the computer while it is to move the resignation is the
    // person's side's.
    game->resign(humansTurn() ? game->pos.isWhiteMove() : humanIsWhite);
    tree.goTo(live);
    updateGUI();
}

std::string ChessController::typedMove(const std::string& text) {
    const bool aside = movesGoAside();
    if (!aside && (!humansTurn() || isGameOver()))
        return "It is not your move";
    std::string t = text;
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back())))
        t.pop_back();
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front())))
        t.erase(t.begin());
    // Coordinates as "e2e4", "e2-e4" or "e7e8q"; standard notation as the
    // game reads it, "0-0" for castling too.
    t.erase(std::remove(t.begin(), t.end(), '-'), t.end());
    if (t == "00" || t == "000")
        t = t == "00" ? "O-O" : "O-O-O";
    else if (t == "OO" || t == "OOO")
        t = t == "OO" ? "O-O" : "O-O-O";
    Position p(shownPosition());
    std::optional<Move> m = TextIO::stringToMove(p, t);
    if (!m && (t.size() == 4 || t.size() == 5)) {
        // Coordinates: the legal move with these squares (and piece).
        if (const std::optional<Move> c = TextIO::uciStringToMove(t)) {
            for (const Move& legal : MoveGen::legalMoves(p))
                if (legal.from == c->from && legal.to == c->to &&
                    (c->promoteTo == Piece::EMPTY ||
                     Piece::makeWhite(legal.promoteTo) == Piece::makeWhite(c->promoteTo)))
                    if (legal.promoteTo == Piece::EMPTY || c->promoteTo != Piece::EMPTY)
                        m = legal;
        }
    }
    if (!m && t.size() >= 3) {
        // Lower-case piece letters ("nf3") as many people type them.
        std::string upper = t;
        upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
        if (std::string("NBRQK").find(upper[0]) != std::string::npos &&
            !(t[0] == 'b' && t[1] >= 'a' && t[1] <= 'h' && std::isdigit(static_cast<unsigned char>(t[2]))))
            m = TextIO::stringToMove(p, upper);
    }
    if (!m)
        return "\"" + text + "\" is no legal move here";
    if (m->promoteTo != Piece::EMPTY) {
        // The piece was typed: no question.
        const int piece = Piece::makeWhite(m->promoteTo);
        const int choice = piece == Piece::WROOK ? 1 : piece == Piece::WBISHOP ? 2 : piece == Piece::WKNIGHT ? 3 : 0;
        PromotionChooser saved = promotionChooser;
        promotionChooser = [choice] { return std::optional<int>(choice); };
        humanMove(*m);
        promotionChooser = std::move(saved);
    } else {
        humanMove(*m);
    }
    return "";
}

void ChessController::offerDraw() {
    if (!canOfferDraw())
        return;
    // The offer goes with the person's next move.
    game->offerDraw();
    updateGUI();
}

void ChessController::claimDraw() {
    if (!canClaimDraw())
        return;
    stopHint();
    game->claimDraw(claimableDraw() == "rep");
    tree.goTo(live);
    updateGUI();
}

void ChessController::acceptDraw() {
    if (!canAcceptDraw())
        return;
    stopHint();
    game->acceptDraw();
    tree.goTo(live);
    updateGUI();
}

bool ChessController::isGameOver() const { return game && (game->getGameState() != Game::ALIVE || extEnd); }

std::string ChessController::resultText() const {
    const Game::GameState state = game->getGameState();
    if (state != Game::ALIVE)
        return Game::resultText(state);
    return extEnd ? extEnd->result : "";
}

std::string ChessController::gameOverText() const {
    const Game::GameState state = game->getGameState();
    const std::string result = resultText();
    if (result.empty())
        return "";
    const std::string reason = state != Game::ALIVE ? reasonOf(state) : extEnd->reason;
    if (result == "1/2-1/2")
        return reason + " — draw, " + result;
    const bool whiteWon = result == "1-0";
    std::string who;
    // A game read from a record was not the person's: no "you" in it.
    if (currentSetup.mode == Mode::HumanComputer && !fromRecord())
        who = whiteWon == humanIsWhite ? "you won" : "you lost";
    else
        who = whiteWon ? "White wins" : "Black wins";
    return reason + " — " + who + ", " + result;
}

// ---- Hint ------------------------------------------------------------------

void ChessController::requestHint() {
    // One hint search at a time: a second request while one is pending changes nothing.
    if (!game || !humansTurn() || isGameOver() || hintSearch.pending())
        return;
    hint.reset();
    // The person's own thinking time: the slider, or the clock rule for the
    // person's clock.
    hintPlayer->timeLimit(computerTimeLimit());
    hintPlayer->setThreads(threadCount);
    hintPlayer->setSearchMode(engineSearch);
    hintPlayer->setNetwork(networkFor(engineSearch));
    // The hint thus comes from a search even where the computer itself would play from its book.
    hintPlayer->useBook(false);
    hintPlayer->clearStop(); // before the thread: a stop from now on reaches its search
    Position pos = game->pos;
    std::vector<Position> history = game->getHistory();
    // Remembers which position the hint is for; hintDone and gameChanged compare it with the one
    // on the board.
    hintKey = pos.hashKey;
    hintSearch.start([this, pos, history = std::move(history)] { return hintPlayer->getCommand(pos, false, history); },
                     [this](const std::string& command) { hintDone(command); });
    updateGUI();
}

void ChessController::stopHint() { hintSearch.stop(); }

// A hint for a position already left is dropped, but the window is redrawn all the same, to take
// away the note that a hint is being looked for.
void ChessController::hintDone(const std::string& command) {
    if (hintKey == game->pos.hashKey)
        hint = moveInCommand(game->pos, command);
    updateGUI();
}

// ---- Clock -------------------------------------------------------------------

void ChessController::syncClock(bool moveMade) {
    if (!clockOn())
        return;
    // A game read is looked at, not played against time: no flag falls on it.
    if (isGameOver() || fromRecord()) {
        gameClock.stop();
        return;
    }
    if (moveMade)
        gameClock.moveMade(!game->pos.isWhiteMove());
    else
        gameClock.run(game->pos.isWhiteMove());
}

void ChessController::checkClock() {
    if (!clockOn() || !game || isGameOver() || !gameClock.running() || analysisOn)
        return;
    const bool white = game->pos.isWhiteMove();
    // Only the clock of the side to move can fall, and it must be the one running; exactly 0
    // already loses.
    if (gameClock.runningFor(white) && gameClock.remaining(white) <= 0)
        flagFell(white);
}

void ChessController::flagFell(bool white) {
    stopSearches();
    gameClock.stop();
    ExternalEnd e;
    e.onTime = true;
    const std::string side = white ? "White" : "Black";
    const std::string other = white ? "Black" : "White";
    // The argument names the side whose time ran out, so the material of the other side is tested.
    // If White's flag falls, a bare black king gives "1/2-1/2", while a single black pawn gives
    // "0-1".
    if (cannotMate(game->pos, !white)) {
        e.result = "1/2-1/2";
        e.stateText = "Game over, draw: " + std::string(white ? "white" : "black") + " lost on time, " +
                      (white ? "black" : "white") + " cannot mate!";
        e.reason = side + " ran out of time, but " + other + " cannot mate";
    } else {
        e.result = white ? "0-1" : "1-0";
        e.stateText = std::string("Game over, ") + (white ? "white" : "black") + " lost on time!";
        e.reason = side + " lost on time";
    }
    // The game knows nothing of clocks and still counts itself as running, so this value alone
    // makes the game over.
    extEnd = e;
    gui.setSelection(-1);
    updateGUI();
}

// ---- Positions and game records ----------------------------------------------

std::string ChessController::setPositionFromFen(const std::string& fen) {
    if (const std::string why = PositionRules::fenProblem(fen); !why.empty())
        return why;
    Position pos;
    try {
        pos = TextIO::readFEN(fen, game->chess960);
    } catch (const chess::ChessParseError& e) {
        return "Invalid FEN: " + std::string(e.what());
    } catch (const chess::NumberFormatError& e) {
        return "Invalid FEN: " + std::string(e.what());
    }
    stopSearches();
    // A Chess960 game goes on as one only where the position needs it: a
    // standard position set up from it is a standard game (and is saved as
    // one).
    bool c960 = game->chess960;
    if (c960 && !needsChess960(pos)) {
        c960 = false;
        pos = TextIO::readFEN(TextIO::toFEN(pos), false);
    }
    startTree(pos, c960);
    extEnd.reset();
    hint.reset();
    // The last game's engine output says nothing about this position.
    lastThinking.clear();
    lastPV.clear();
    gui.clearEvaluation();
    if (currentSetup.mode == Mode::HumanComputer && humanIsWhite != pos.isWhiteMove()) {
        // The person plays on from the position set up.
        humanIsWhite = pos.isWhiteMove();
        currentSetup.humanWhite = humanIsWhite;
        gui.setColourButtons(humanIsWhite);
    }
    gameChanged();
    if (clockOn()) {
        gameClock.reset(gameClock.base(), gameClock.increment());
        syncClock(false);
    }
    gui.setSelection(-1);
    updateGUI();
    startComputerThinking();
    return "";
}

std::string ChessController::pgnText() const {
    Pgn::Record r = tree.toRecord();
    // The game's end when it is over (moves tried after it stay in the
    // record, the result with it), else the record's result.
    const std::string result = resultText();
    if (!result.empty())
        r.result = result;
    else if (!loaded)
        r.result = "*";
    r.tags = tags();
    return Pgn::write(r);
}

std::vector<std::pair<std::string, std::string>> ChessController::tags() const {
    if (loaded) {
        // A game read from a record keeps its own tags, those this program
        // does not know included; its result is the record's.
        std::vector<std::pair<std::string, std::string>> own;
        for (const auto& [tagName, value] : tree.tags())
            if (tagName != "Result" && tagName != "SetUp" && tagName != "FEN")
                own.emplace_back(tagName, value);
        return withTagEdits(std::move(own));
    }
    Pgn::Record r;
    const auto name = [&](bool white) {
        if (sideIsHuman(white))
            return std::string(currentSetup.mode == Mode::HumanHuman ? (white ? "White" : "Black") : "Player");
        // The level it played at: two computers of different levels are
        // two players.
        const int elo = strengthFor(white);
        return "Quorvex (" + (elo > 0 ? "Elo " + std::to_string(elo) : std::string("full strength")) + ")";
    };
    r.setTag("Event", "Casual game");
    r.setTag("Site", "Quorvex");
    r.setTag("Date", QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd")).toStdString());
    r.setTag("Round", "-");
    r.setTag("White", name(true));
    r.setTag("Black", name(false));
    if (clockOn())
        r.setTag("TimeControl",
                 std::to_string(currentSetup.baseSeconds) + "+" + std::to_string(currentSetup.incrementSeconds));
    if (extEnd && extEnd->onTime)
        r.setTag("Termination", "time forfeit");
    else if (extEnd)
        r.setTag("Termination", extEnd->reason);
    return withTagEdits(std::move(r.tags));
}

std::vector<std::pair<std::string, std::string>>
ChessController::withTagEdits(std::vector<std::pair<std::string, std::string>> tags) const {
    Pgn::Record r;
    r.tags = std::move(tags);
    for (const auto& [tagName, value] : tagEdits) {
        if (tagName == "Result" || tagName == "SetUp" || tagName == "FEN")
            continue;
        if (value.empty())
            std::erase_if(r.tags, [&](const auto& tag) { return tag.first == tagName; });
        else
            r.setTag(tagName, value);
    }
    return r.tags;
}

void ChessController::setTags(const std::vector<std::pair<std::string, std::string>>& edited) {
    // Edits of the same tag: the last one counts.
    for (const auto& [tagName, value] : edited) {
        std::erase_if(tagEdits, [&](const auto& tag) { return tag.first == tagName; });
        tagEdits.emplace_back(tagName, value);
    }
    // Unsaved from now on, a game never read nor saved too: the person
    // typed them.
    tagsChanged = true;
    updateGUI();
}

std::string ChessController::loadPgn(const std::string& text) {
    Pgn::Record r;
    try {
        // Read completely before anything is changed: a text that cannot be parsed returns its
        // message and leaves the present game alone.
        r = Pgn::read(text);
    } catch (const chess::ChessParseError& e) {
        return e.what();
    }
    loadRecord(r);
    return "";
}

void ChessController::loadRecord(const Pgn::Record& r) {
    stopSearches();
    tree = chess::GameTree::fromRecord(r);
    treeNumber++;
    loaded = true;
    savedOnce = false;
    editedAside = false;
    tagEdits.clear();
    tagsChanged = false;
    // The game stands at the end of the main line.
    NodeId end = chess::GameTree::ROOT;
    while (tree.mainChild(end) != chess::GameTree::NONE)
        end = tree.mainChild(end);
    setGameTo(end);
    tree.goTo(live);
    extEnd.reset();
    hint.reset();
    lastThinking.clear();
    lastPV.clear();
    gui.clearEvaluation();
    // The record's result where the rules do not give it: a draw the side
    // to move may claim, anything else (a resignation, a loss on time, an
    // agreed draw) kept as the record says, since a record does not say how
    // a game was won. A Termination other than "normal" (time forfeit,
    // adjudication, ...) is never a claim.
    const std::string term = r.tag("Termination");
    if (game->getGameState() == Game::ALIVE && r.result != "*") {
        const bool normal = term.empty() || term == "normal";
        if (normal && r.result == "1/2-1/2" && !claimableDraw().empty()) {
            game->claimDraw(claimableDraw() == "rep");
        } else {
            ExternalEnd e;
            e.result = r.result;
            const std::string outcome = r.result == "1-0" ? "white wins" : r.result == "0-1" ? "black wins" : "draw";
            e.stateText = "Game over, " + outcome + (term.empty() || term == "normal" ? "" : " (" + term + ")") + "!";
            e.reason = term.empty() || term == "normal" ? "Result of the loaded game" : term;
            e.reason[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(e.reason[0])));
            e.onTime = term == "time forfeit";
            extEnd = e;
        }
    }
    // The side the person plays and the board's orientation stay: a game
    // read is reviewed, both sides moved by the person.
    if (clockOn()) {
        gameClock.reset(gameClock.base(), gameClock.increment());
        syncClock(false);
    }
    gameChanged();
    // A finished game gets its banner, but no message to click away.
    endShown = isGameOver();
    if (endShown)
        gui.showGameOver(gameOverText(), false);
    else
        gui.hideGameOver();
    gui.setSelection(-1);
    updateGUI();
}

bool ChessController::hasUnsavedChanges() const {
    return game && ((tree.modified() && (loaded || savedOnce || editedAside)) || tagsChanged);
}

void ChessController::markSaved() {
    tree.markSaved();
    savedOnce = true;
    tagsChanged = false;
}

// ---- Settings and texts ---------------------------------------------------------

// The players take these only between their searches: a search running now
// keeps its settings, the next one starts with the new ones.
int ChessController::strengthFor(bool white) const {
    if (currentSetup.mode == Mode::ComputerComputer) {
        const int own = white ? currentSetup.whiteElo : currentSetup.blackElo;
        if (own >= 0)
            return own == 0 ? 0 : StrengthList::playedElo(own);
    }
    return strengthElo;
}

chess::SearchMode ChessController::engineFor(bool white) const {
    if (currentSetup.mode == Mode::ComputerComputer) {
        const int own = white ? currentSetup.whiteElo : currentSetup.blackElo;
        if (own > 0)
            return StrengthList::engineOf(own);
    }
    return engineSearch;
}

void ChessController::setStrength(int elo) {
    strengthElo = elo;
    if (computerPlayer && !computerThinking())
        computerPlayer->setStrength(elo);
}

bool ChessController::setBookFile(const std::string& path, std::string& message) {
    if (!chess::ComputerPlayer::openBookFile(path, bookFile, message))
        return false;
    if (computerPlayer && !computerThinking())
        computerPlayer->useBookFile(bookFile);
    return true;
}

void ChessController::setSearchMode(chess::SearchMode m) {
    engineSearch = m;
    if (computerPlayer && !computerThinking()) {
        computerPlayer->setSearchMode(m);
        computerPlayer->setNetwork(networkFor(m));
    }
    // Checked apart from the computer's player, as either of the two may be searching while the
    // other is idle.
    if (hintPlayer && !hintSearch.pending()) {
        hintPlayer->setSearchMode(m);
        hintPlayer->setNetwork(networkFor(m));
    }
    updateAnalysis(); // a running analysis goes on with the engine chosen
}

// Other modes get no network. Callers set mode and network together, so that a network does not
// stay behind after a change of engine.
std::shared_ptr<const chess::Network> ChessController::networkFor(chess::SearchMode m) {
    // The strong engine is the strong search with the neural evaluation,
    // which measured stronger than the hand-written one (docs/strength.md).
    return m == chess::SearchMode::STRONG ? chess::embeddedNetwork() : nullptr;
}

void ChessController::setThreads(int n) {
    threadCount = n;
    if (computerPlayer && !computerThinking())
        computerPlayer->setThreads(n);
    if (hintPlayer && !hintSearch.pending())
        hintPlayer->setThreads(n);
}

std::string ChessController::fenText() const { return TextIO::toFEN(game->pos); }

std::string ChessController::moveListText() const {
    std::string s = game->getMoveListString(true);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

} // namespace gui
