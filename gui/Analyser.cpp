/*
 * Runs an open-ended search on one position and keeps its latest lines for the window. start()
 * ends the previous search, then hands the new one to a background thread; there the nested
 * Listener builds a Line from each report and posts it to the event thread, where lineArrived()
 * stores it by rank. Each listener carries the number of its search, so reports still queued from
 * an earlier one can be told apart.
 */
#include "gui/Analyser.hpp"

#include <algorithm>

#include "chess/board/MoveList.hpp"
#include "chess/game/Pgn.hpp"

namespace gui {

using chess::Move;
using chess::Position;

// Turns the search's lines into Lines on the search thread and posts them.
class Analyser::Listener : public chess::Search::Listener {
public:
    Listener(Analyser& owner, const Position& root, uint64_t number) : owner(owner), root(root), number(number) {}

    void notifyDepth(int) override {}
    void notifyCurrMove(const Move&, int) override {}
    void notifyStats(int64_t, int, int) override {}
    void notifyPV(int depth, int score, int time, int64_t nodes, int nps, bool isMate, bool upperBound, bool lowerBound,
                  const std::vector<Move>& pv) override {
        notifyMultiPV(1, depth, score, time, nodes, nps, isMate, upperBound, lowerBound, pv);
    }
    void notifyMultiPV(int pvNumber, int depth, int score, int time, int64_t nodes, int nps, bool isMate,
                       bool upperBound, bool lowerBound, const std::vector<Move>& pv) override {
        Line line;
        line.number = pvNumber;
        line.depth = depth;
        line.nodes = nodes;
        line.nps = nps;
        line.timeMillis = time;
        const bool white = root.isWhiteMove();
        line.whiteScore = white ? score : -score;
        line.mate = isMate;
        // A bound from the side to move is the other bound from White's side.
        line.upperBound = white ? upperBound : lowerBound;
        line.lowerBound = white ? lowerBound : upperBound;
        line.moves = pv;
        // Replayed on a copy, because each move is written for the position it is played in. With
        // Black to move at move 12 the text reads "12… Nf6 13. Bg5": the "…" form can only open a
        // line.
        Position p(root);
        bool first = true;
        for (const Move& m : pv) {
            if (p.isWhiteMove())
                line.san += std::to_string(p.fullMoveCounter) + ". ";
            else if (first)
                line.san += std::to_string(p.fullMoveCounter) + "… ";
            line.san += chess::Pgn::toSan(p, m) + " ";
            first = false;
            chess::UndoInfo ui;
            p.makeMove(m, ui);
        }
        if (!line.san.empty())
            line.san.pop_back();
        // The posted call runs later on the owner's thread, so it captures copies: this listener
        // may have been replaced by then.
        Analyser* a = &owner;
        const uint64_t n = number;
        QMetaObject::invokeMethod(
            a, [a, line, n] { a->lineArrived(line, n); }, Qt::QueuedConnection);
    }

private:
    Analyser& owner;
    const Position root;
    const uint64_t number;
};

Analyser::Analyser(QObject* parent) : QObject(parent), tt(20), search(*this, [this] { signal.requestStop(); }) {}

// Ends the search while every member still exists: listener is declared after search and so is
// destroyed before it.
Analyser::~Analyser() { stop(); }

void Analyser::start(const Position& pos, const std::vector<Position>& history, int lines, int threads,
                     const chess::ThreadPool::Options& engine) {
    stop();
    root = pos;
    current.clear();
    emit linesChanged();
    Position p(pos);
    chess::MoveList moves = chess::ThreadPool::rootMoves(p, {}, true);
    if (moves.empty())
        return; // mate or stalemate: nothing to analyse
    pool.setThreads(threads);
    tt.nextGeneration();
    signal.reset(-1, -1); // no end but stop()
    // Made before the search starts, so it takes the next search number in advance. stop() has to
    // come earlier, since the search thread reports through the old listener.
    listener = std::make_unique<Listener>(*this, pos, search.number() + 1);
    std::vector<uint64_t> hashes;
    for (const Position& h : history)
        hashes.push_back(h.hashKey);
    chess::ThreadPool::Options options = engine;
    options.multiPV = std::clamp(lines, 1, MAX_LINES);
    engineUsed = options;
    search.start(
        [this, pos, hashes, moves, options]() mutable {
            pool.search(pos, hashes, tt, signal, moves, listener.get(), options);
            return std::string();
        },
        [](const std::string&) {});
}

void Analyser::stop() { search.stop(); }

void Analyser::lineArrived(const Line& line, uint64_t number) {
    if (number != search.number() || !search.pending())
        return;
    const size_t at = static_cast<size_t>(line.number - 1);
    if (current.size() <= at)
        current.resize(at + 1);
    current[at] = line;
    emit linesChanged();
}

} // namespace gui
