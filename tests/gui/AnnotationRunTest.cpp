// Game > Annotate: the dialog's choices as Annotator settings, and the run
// off the event thread: a copy annotated as the annotator does it in place,
// progress in order, a cancel that stops early and leaves the game alone,
// and the annotation written back into the game as one undoable step.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chess/game/Annotator.hpp"
#include "chess/game/GameTree.hpp"
#include "chess/search/ThreadStarter.hpp"
#include "gui/AnnotateDialog.hpp"
#include "gui/AnnotationProgress.hpp"
#include "gui/AnnotationRun.hpp"

using chess::Annotator;
using chess::GameTree;
using gui::AnnotationRun;

namespace {

// 3...Nf6?? allows mate: one blunder, with a better line to add.
const char* const SCHOLAR = "[Event \"Tiny\"]\n\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0\n";
// Long enough that a cancel after its first position lands well before the end.
const char* const LONGER =
    "[Event \"Longer\"]\n\n1. d4 d5 2. c4 e6 3. Nc3 Nf6 4. Bg5 Be7 5. e3 O-O 6. Nf3 Nbd7 "
    "7. Rc1 c6 8. Bd3 dxc4 9. Bxc4 Nd5 10. Bxe7 Qxe7 11. O-O Nxc3 12. Rxc3 e5 *\n";

Annotator::Settings fixedNodes(int64_t nodes) {
    Annotator::Settings s;
    s.nodes = nodes;
    return s;
}

bool waitFinished(QSignalSpy& finished) { return finished.size() > 0 || finished.wait(120000); }

} // namespace

// Every main-line move gets an eval, the copy comes out as the annotator
// makes it in place, progress goes up one position at a time to the total,
// and the tree handed in stays as it was; the progress window follows it
// and closes at the end; also when no thread can be had.
TEST(AnnotationRun, AnnotatesACopyOffTheEventThread) {
    for (bool threads : {true, false}) {
        const GameTree game = GameTree::fromPgn(SCHOLAR);
        const std::string text = game.toPgn();
        GameTree inPlace = game;
        Annotator direct(fixedNodes(20000));
        const Annotator::Summary expected = direct.annotate(inPlace);

        AnnotationRun run;
        if (!threads)
            run.setThreadStarter(chess::ThreadStarter::refusing());
        gui::AnnotationProgress window(run);
        window.show();
        QSignalSpy progressed(&run, &AnnotationRun::progressed);
        QSignalSpy finished(&run, &AnnotationRun::finished);
        ASSERT_TRUE(run.start(game, fixedNodes(20000)));
        EXPECT_TRUE(run.running());
        EXPECT_FALSE(run.start(game, fixedNodes(20000))) << "one run at a time";
        ASSERT_TRUE(waitFinished(finished));
        EXPECT_FALSE(run.running());

        const GameTree& out = run.annotated();
        EXPECT_TRUE(run.summary().complete);
        for (GameTree::NodeId id : out.mainLine())
            EXPECT_TRUE(out.node(id).notes.eval.has_value()) << out.node(id).san;
        EXPECT_EQ(out.toPgn(), inPlace.toPgn()) << "threads " << threads;
        EXPECT_EQ(run.summary().black.blunders, expected.black.blunders);
        EXPECT_EQ(run.summary().black.blunders, 1);
        EXPECT_EQ(game.toPgn(), text);
        EXPECT_EQ(run.original().toPgn(), text);

        ASSERT_EQ(progressed.size(), 8);
        for (qsizetype i = 0; i < progressed.size(); i++) {
            EXPECT_EQ(progressed[i].at(0).toInt(), i + 1);
            EXPECT_EQ(progressed[i].at(1).toInt(), 8);
        }
        ASSERT_EQ(finished.size(), 1);
        // The progress window went to the end and closed with the run.
        EXPECT_EQ(window.bar()->value(), 8);
        EXPECT_EQ(window.bar()->maximum(), 8);
        EXPECT_FALSE(window.isVisible());
    }
}

// Cancelled from the progress window after the second position: the run
// ends early with complete false and the window closes; the game handed in
// is untouched and the copy has fewer evals than moves. (Not after the
// first: a cancel that the annotator sees before its first verdict ends the
// pass with nothing written, so whether the note came would depend on how
// soon the click reached the thread.)
TEST(AnnotationRun, CancelStopsEarlyAndLeavesTheGame) {
    const GameTree game = GameTree::fromPgn(LONGER);
    const std::string text = game.toPgn();
    AnnotationRun run;
    gui::AnnotationProgress window(run);
    window.show();
    QSignalSpy finished(&run, &AnnotationRun::finished);
    std::vector<int> done;
    QObject::connect(&run, &AnnotationRun::progressed, &window, [&](int d, int total) {
        done.push_back(d);
        EXPECT_EQ(window.bar()->value(), d);
        EXPECT_EQ(window.bar()->maximum(), total);
        if (done.size() == 2)
            window.cancelButton()->click();
    });
    ASSERT_TRUE(run.start(game, fixedNodes(400000)));
    ASSERT_TRUE(waitFinished(finished));
    EXPECT_FALSE(run.summary().complete);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(game.toPgn(), text);
    const GameTree& out = run.annotated();
    int evals = 0;
    for (GameTree::NodeId id : out.mainLine())
        evals += out.node(id).notes.eval.has_value();
    EXPECT_LT(evals, static_cast<int>(out.mainLine().size()));
    EXPECT_LT(done.size(), out.mainLine().size());
    EXPECT_TRUE(out.node(GameTree::ROOT).notes.after.find("Cancelled") != std::string::npos);
}

// Written back into the game, the annotation is one step of its history on
// top of the game's own, and keeps what the user wrote meanwhile; a line
// the user deleted meanwhile stays deleted.
TEST(AnnotationRun, AppliesToTheGameAsOneStep) {
    GameTree game = GameTree::fromPgn(SCHOLAR);
    game.setTag("White", "Someone"); // an edit of the game's own before the run
    const std::string before = game.toPgn();
    AnnotationRun run;
    QSignalSpy finished(&run, &AnnotationRun::finished);
    EXPECT_FALSE(run.applyTo(game)) << "nothing run yet";
    ASSERT_TRUE(run.start(game, fixedNodes(20000)));
    ASSERT_TRUE(waitFinished(finished));

    GameTree copy = game;
    ASSERT_TRUE(run.applyTo(copy));
    EXPECT_EQ(copy.toPgn(), run.annotated().toPgn());
    ASSERT_TRUE(copy.undo());
    EXPECT_EQ(copy.toPgn(), before) << "one undo takes the annotation back";
    ASSERT_TRUE(copy.undo());
    EXPECT_EQ(copy.tag("White"), "") << "and the game's own edit is still there";

    // Meanwhile the user wrote a comment before 2. Qh5 and cut 3. Bc4 off;
    // the annotation's evals and its line at move 3 are written around them.
    const std::vector<GameTree::NodeId> line = game.mainLine();
    ASSERT_TRUE(game.setCommentBefore(line[2], "The queen comes out"));
    ASSERT_TRUE(game.deleteFrom(line[4]));
    ASSERT_TRUE(run.applyTo(game));
    EXPECT_EQ(game.node(line[2]).notes.before, "The queen comes out");
    EXPECT_TRUE(game.node(line[2]).notes.eval.has_value());
    EXPECT_EQ(game.mainLine().size(), 4u);
    EXPECT_EQ(game.tag("Annotator"), "Quorvex");
    ASSERT_TRUE(game.undo());
    EXPECT_FALSE(game.node(line[2]).notes.eval.has_value());
    EXPECT_EQ(game.node(line[2]).notes.before, "The queen comes out");
}

// The destructor of a running annotation stops it and waits for it.
TEST(AnnotationRun, DestroyedWhileRunning) {
    const GameTree game = GameTree::fromPgn(LONGER);
    for (int i = 0; i < 3; i++) {
        AnnotationRun run;
        ASSERT_TRUE(run.start(game, fixedNodes(400000)));
    }
    QTest::qWait(20); // posts of the runs gone are dropped
}

// The dialog shows settings and hands them back, with the evaluation that
// goes with the engine chosen; it opens without blocking.
TEST(AnnotateDialog, EditsTheSettings) {
    gui::AnnotateDialog d;
    d.open();
    EXPECT_TRUE(d.isVisible());
    EXPECT_DOUBLE_EQ(d.secondsBox()->value(), 2.0);
    EXPECT_DOUBLE_EQ(d.secondsBox()->minimum(), 0.5);
    EXPECT_DOUBLE_EQ(d.secondsBox()->maximum(), 60.0);
    const Annotator::Settings first = d.settings();
    EXPECT_EQ(first.moveTimeMillis, 2000);
    EXPECT_TRUE(first.white && first.black);
    EXPECT_EQ(first.fromMove, 1);
    EXPECT_EQ(first.mode, chess::SearchMode::CLASSIC);
    EXPECT_EQ(first.network, nullptr);

    struct Case {
        double seconds;
        int sides; // box index: both, White, Black
        int fromMove;
        chess::SearchMode mode;
        bool white, black;
    };
    const Case cases[] = {
        {0.5, 1, 10, chess::SearchMode::STRONG, true, false},
        {60, 2, 1, chess::SearchMode::CLASSIC, false, true},
        {7.5, 0, 25, chess::SearchMode::STRONG, true, true},
    };
    for (const Case& c : cases) {
        d.secondsBox()->setValue(c.seconds);
        d.sidesBox()->setCurrentIndex(c.sides);
        d.fromMoveBox()->setValue(c.fromMove);
        d.engineBox()->setCurrentIndex(d.engineBox()->findData(static_cast<int>(c.mode)));
        Annotator::Settings s = d.settings();
        EXPECT_EQ(s.moveTimeMillis, static_cast<int64_t>(c.seconds * 1000)) << c.seconds;
        EXPECT_EQ(s.white, c.white) << c.sides;
        EXPECT_EQ(s.black, c.black) << c.sides;
        EXPECT_EQ(s.fromMove, c.fromMove);
        EXPECT_EQ(s.mode, c.mode);
        EXPECT_EQ(s.network != nullptr, c.mode == chess::SearchMode::STRONG);
        // Shown again from the settings, the boxes come back the same.
        gui::AnnotateDialog again;
        s.threads = 3;
        again.setSettings(s);
        EXPECT_DOUBLE_EQ(again.secondsBox()->value(), c.seconds);
        EXPECT_EQ(again.sidesBox()->currentIndex(), c.sides);
        EXPECT_EQ(again.fromMoveBox()->value(), c.fromMove);
        EXPECT_EQ(again.settings().mode, c.mode);
        EXPECT_EQ(again.settings().threads, 3) << "what the boxes do not show is kept";
    }
}
