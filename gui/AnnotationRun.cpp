#include "gui/AnnotationRun.hpp"

#include <iostream>
#include <system_error>
#include <utility>
#include <vector>

namespace gui {

using chess::GameTree;

AnnotationRun::AnnotationRun(QObject* parent) : QObject(parent) {}

AnnotationRun::~AnnotationRun() {
    cancel();
    join();
}

void AnnotationRun::cancel() {
    cancelled = true;
    if (annotator)
        annotator->cancel();
}

bool AnnotationRun::start(const GameTree& tree, const chess::Annotator::Settings& settings) {
    if (active)
        return false;
    join(); // the thread of the last run has posted its end already
    before = tree;
    work = tree;
    result = {};
    done = false;
    cancelled = false;
    active = true;
    const uint64_t run = ++number;
    annotator = std::make_unique<chess::Annotator>(settings);
    chess::ThreadStarter::Body body = [this, run] {
        chess::Annotator::Summary s = annotator->annotate(work, [this, run](int d, int total) {
            QMetaObject::invokeMethod(
                this,
                [this, run, d, total] {
                    if (run == number && active)
                        emit progressed(d, total);
                },
                Qt::QueuedConnection);
            return !cancelled.load();
        });
        result = s;
        QMetaObject::invokeMethod(
            this, [this, run] { ended(run); }, Qt::QueuedConnection);
    };
    if (std::optional<std::thread> t = starter.start(body))
        thread = std::move(*t);
    else
        body(); // no thread to be had: the window waits for the annotation
    return true;
}

void AnnotationRun::join() {
    if (!thread.joinable())
        return;
    try {
        thread.join();
    } catch (const std::system_error&) {
        std::cout << "Could not stop thread" << std::endl;
        thread.detach();
    }
}

void AnnotationRun::ended(uint64_t run) {
    if (run != number || !active)
        return;
    join();
    annotator.reset();
    active = false;
    done = true;
    emit finished(work, result);
}

bool AnnotationRun::applyTo(GameTree& target) const {
    if (!done)
        return false;
    const size_t known = before.nodeCount(); // nodes from here on are the annotation's
    // The notes of `to` with what the annotation changed of `from`'s, field
    // by field: a comment the user wrote meanwhile beside an [%eval] stays.
    auto merged = [&](GameTree::NodeId from, GameTree::NodeId to) {
        const GameTree::Notes& now = work.node(from).notes;
        if (static_cast<size_t>(from) >= known)
            return now;
        const GameTree::Notes& was = before.node(from).notes;
        GameTree::Notes n = target.node(to).notes;
        const auto take = [&](auto field) {
            if (now.*field != was.*field)
                n.*field = now.*field;
        };
        using N = GameTree::Notes;
        take(&N::before);
        take(&N::after);
        take(&N::nags);
        take(&N::eval);
        take(&N::clockMillis);
        take(&N::elapsedMillis);
        take(&N::arrows);
        take(&N::squares);
        return n;
    };
    target.beginStep();
    for (const auto& [name, value] : work.tags())
        if (name != "Result" && value != before.tag(name))
            target.setTag(name, value);
    // Pairs of a node of the copy and the node with the same moves in target.
    std::vector<std::pair<GameTree::NodeId, GameTree::NodeId>> todo{{GameTree::ROOT, GameTree::ROOT}};
    while (!todo.empty()) {
        const auto [from, to] = todo.back();
        todo.pop_back();
        target.setNotes(to, merged(from, to)); // no change, no edit
        for (GameTree::NodeId child : work.children(from)) {
            const chess::Move& m = work.node(child).move;
            GameTree::NodeId there = target.childWithMove(to, m);
            if (there == GameTree::NONE) {
                if (static_cast<size_t>(child) < known)
                    continue; // a line deleted from target since: it stays deleted
                there = target.addLine(to, {m});
                if (there == to)
                    continue;
            }
            todo.emplace_back(child, there);
        }
    }
    target.endStep();
    return true;
}

} // namespace gui
