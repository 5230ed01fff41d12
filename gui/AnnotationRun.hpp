// AnnotationRun: Game > Annotate run off the event thread. start() copies
// the game record and runs chess::Annotator on the copy on a thread of its
// own, so that the window stays live and the game shown is never touched
// while the engine works; progress and the end are posted back to the
// event thread as signals.
//
// At the end (completed or cancelled) finished() hands over the annotated
// copy and its Summary. The copy's own edit history has the annotation as
// its one new step, but it is a history of the copy: to keep the game's
// undo, the owner of the game writes the annotation into its own tree with
// applyTo(), which makes it one step there.
//
// cancel() stops the search running now at once (its position gets no
// verdict), then finished() comes with complete false. The destructor
// cancels and waits for the thread, which ends at the search's next check. Event thread only; the thread
// touches nothing but the copy and the annotator.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "chess/game/Annotator.hpp"
#include "chess/game/GameTree.hpp"
#include "chess/search/ThreadStarter.hpp"

namespace gui {

class AnnotationRun : public QObject {
    Q_OBJECT

public:
    explicit AnnotationRun(QObject* parent = nullptr);
    ~AnnotationRun() override;

    void setThreadStarter(chess::ThreadStarter s) { starter = std::move(s); }

    // Annotates a copy of tree; false (nothing started) while a run is on.
    bool start(const chess::GameTree& tree, const chess::Annotator::Settings& settings);
    void cancel();
    bool running() const { return active; }

    // The tree as start() got it, and, once finished, the annotated copy
    // and what the annotation came to.
    const chess::GameTree& original() const { return before; }
    const chess::GameTree& annotated() const { return work; }
    const chess::Annotator::Summary& summary() const { return result; }

    // Writes what the annotation changed in the copy (notes, lines, tags)
    // into target as one step of target's edit history, matching nodes by
    // their moves from the root; target may be the tree given to start()
    // or that tree edited since. Of a node's notes only the parts the
    // annotation changed are written (its [%eval], say), so a comment the
    // user wrote meanwhile stays; a line deleted meanwhile stays deleted.
    // False when no run has finished.
    bool applyTo(chess::GameTree& target) const;

signals:
    // done of total positions searched, after each one.
    void progressed(int done, int total);
    void finished(const chess::GameTree& annotated, const chess::Annotator::Summary& summary);

private:
    void ended(uint64_t number);
    void join();

    chess::ThreadStarter starter;
    std::thread thread;
    std::unique_ptr<chess::Annotator> annotator;
    chess::GameTree before;
    chess::GameTree work; // the thread's alone while a run is on
    chess::Annotator::Summary result;
    std::atomic<bool> cancelled{false};
    bool active = false;
    bool done = false;   // a run has finished and work holds its copy
    uint64_t number = 0; // of the current run: posts of an older one are dropped
};

} // namespace gui
