// Analyser: the engine analysing one position without end, with one to
// five lines (MultiPV), for the window's analysis mode.
//
// start() searches a copy of the position on a BackgroundSearch until
// stop() or the next start(); the search's reports arrive on the event
// thread as Lines, each with its number (1 the best), depth, score from
// White's side (centipawns, or moves to mate: positive when White mates),
// bounds and moves, also in standard notation, with the nodes, speed and
// time of the search when it reported them. Reports of a stopped search
// are dropped. Lines of a shallower iteration than the best line's are
// kept until replaced, so the list never shrinks while the engine works.
// Owns its own table and threads; event thread only.
#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chess/board/Move.hpp"
#include "chess/board/Position.hpp"
#include "chess/search/Search.hpp"
#include "chess/search/StopSignal.hpp"
#include "chess/search/ThreadPool.hpp"
#include "chess/search/TranspositionTable.hpp"
#include "gui/BackgroundSearch.hpp"
#include "gui/GameView.hpp"

namespace gui {

class Analyser : public QObject {
    Q_OBJECT

public:
    using Line = AnalysisLine;

    static constexpr int MAX_LINES = 5;

    explicit Analyser(QObject* parent = nullptr);
    ~Analyser() override;

    // Analyses pos (history: the positions before it in the game) with
    // `lines` lines on `threads` threads, with the search and evaluation of
    // `engine` (its line count is replaced); a running analysis stops first.
    void start(const chess::Position& pos, const std::vector<chess::Position>& history, int lines, int threads,
               const chess::ThreadPool::Options& engine = {});
    void stop();
    bool running() const { return search.pending(); }
    // The position analysed (valid after a start).
    const chess::Position& position() const { return root; }
    const std::vector<Line>& lines() const { return current; }
    // The search and evaluation of the analysis running or last run.
    chess::SearchMode searchMode() const { return engineUsed.mode; }
    bool neural() const { return engineUsed.network != nullptr; }

signals:
    void linesChanged();

private:
    class Listener;
    void lineArrived(const Line& line, uint64_t number);

    chess::ThreadPool pool;
    chess::ThreadPool::Options engineUsed;
    chess::TranspositionTable tt;
    chess::StopSignal signal;
    BackgroundSearch search;
    std::unique_ptr<Listener> listener;
    chess::Position root;
    std::vector<Line> current;
};

} // namespace gui
