// Annotator and "chess annotate": the thresholds and curves, a tiny game
// annotated at a fixed node count (the same on every run), the sides and
// the first move judged, and the command's files, options and exit status.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "chess/console/AnnotateCommand.hpp"
#include "chess/game/Annotator.hpp"
#include "chess/game/GameTree.hpp"
#include "tests/support/Watchdog.hpp"

using chess::Annotator;
using chess::GameTree;
using NodeId = GameTree::NodeId;

namespace {

// Scholar's mate: 3...Nf6?? allows mate in one, the rest is sound enough.
const char* const scholar =
    "[Event \"Tiny\"]\n[White \"W\"]\n[Black \"B\"]\n\n"
    "1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0\n";

Annotator::Settings fixedNodes() {
    Annotator::Settings s;
    s.nodes = 20000;
    return s;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// One directory per test and process: ctest runs the tests of this file in
// parallel processes, whose unseeded rand() would all give the same name.
std::filesystem::path tempDir() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quorvex-annotate-" + std::string(test->name()) + "-" +
                                                  std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace

// The marks at and around each threshold, in one table.
TEST(Annotator, ThresholdsMarkTheLoss) {
    const struct {
        double loss;
        int nag;
    } cases[] = {{0.0, 0}, {0.099, 0}, {0.1, 6}, {0.199, 6}, {0.2, 2}, {0.299, 2}, {0.3, 4}, {1.5, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(Annotator::markFor(c.loss), c.nag) << c.loss;
}

// lichess's curve by its published formula; the WDL model's chances are
// symmetric, 0 at a level score, and depend on the material.
TEST(Annotator, WinningChanceCurves) {
    using Curve = Annotator::Curve;
    EXPECT_DOUBLE_EQ(Annotator::winningChances(0, Curve::LICHESS, 96), 0.0);
    EXPECT_NEAR(Annotator::winningChances(100, Curve::LICHESS, 96), 0.18205, 1e-5);
    EXPECT_NEAR(Annotator::winningChances(-300, Curve::LICHESS, 10), -0.50225, 1e-5);
    EXPECT_NEAR(Annotator::winningChances(2000, Curve::LICHESS, 96), 0.99873, 1e-5);
    EXPECT_NEAR(Annotator::winningChances(0, Curve::WDL, 60), 0.0, 1e-9);
    EXPECT_NEAR(Annotator::winningChances(150, Curve::WDL, 60), -Annotator::winningChances(-150, Curve::WDL, 60), 2e-3);
    // The model's draws: with little material a score wins less often.
    EXPECT_LT(Annotator::winningChances(150, Curve::WDL, 20), Annotator::winningChances(150, Curve::WDL, 90));
}

// The tiny game at a fixed node count: every move has an [%eval], the
// blunder and only it is marked ??, with the engine's better line as a
// variation and a comment naming its move; the mate is the engine's own
// move; the summary counts it; a second run writes the same text; one undo
// takes the whole annotation back.
TEST(Annotator, TinyGameAtFixedNodes) {
    GameTree t = GameTree::fromPgn(scholar);
    const std::string original = t.toPgn();
    Annotator a(fixedNodes());
    int calls = 0, lastTotal = 0;
    const Annotator::Summary s = a.annotate(t, [&](int done, int total) {
        calls++;
        EXPECT_EQ(done, calls);
        lastTotal = total;
        return true;
    });
    EXPECT_TRUE(s.complete);
    EXPECT_EQ(calls, 8); // the start and the position after each of 7 moves
    EXPECT_EQ(lastTotal, 8);

    const std::vector<NodeId> line = t.mainLine();
    ASSERT_EQ(line.size(), 7u);
    for (NodeId id : line)
        EXPECT_TRUE(t.node(id).notes.eval.has_value()) << t.node(id).san;
    const GameTree::Node& nf6 = t.node(line[5]);
    EXPECT_EQ(nf6.notes.nags, std::vector<int>{4});
    EXPECT_EQ(nf6.notes.eval, (GameTree::Eval{true, 1, -1})); // White mates in one
    const std::vector<NodeId> alternatives = t.children(nf6.parent);
    ASSERT_EQ(alternatives.size(), 2u);
    const GameTree::Node& better = t.node(alternatives[1]);
    EXPECT_NE(better.san, "Nf6");
    EXPECT_TRUE(better.notes.eval.has_value());
    EXPECT_LT(better.notes.eval->value, 300) << "the better line keeps Black in the game";
    EXPECT_EQ(nf6.notes.after, "Blunder. " + better.san + " was best.");
    const GameTree::Node& mate = t.node(line[6]);
    EXPECT_TRUE(mate.notes.nags.empty());
    EXPECT_EQ(mate.notes.eval, (GameTree::Eval{true, 0, -1})); // the side to move is mated
    EXPECT_EQ(t.children(line[5]).size(), 1u) << "a move the engine plays gets no line";
    EXPECT_EQ(s.black.moves, 3);
    EXPECT_EQ(s.black.blunders, 1);
    EXPECT_EQ(s.white.moves, 4);
    EXPECT_EQ(s.white.blunders, 0);
    EXPECT_GT(s.black.averageCpLoss(), 300.0); // one move of three lost at least 1000 cp
    EXPECT_GT(s.black.averageLoss(), 50.0 * 0.3 / 3);
    EXPECT_EQ(t.tag("Annotator"), "Quorvex");
    EXPECT_NE(t.node(GameTree::ROOT).notes.after.find("Black: 0 inaccuracies, 0 mistakes, 1 blunder"),
              std::string::npos)
        << t.node(GameTree::ROOT).notes.after;

    GameTree again = GameTree::fromPgn(scholar);
    Annotator(fixedNodes()).annotate(again);
    EXPECT_EQ(again.toPgn(), t.toPgn());

    ASSERT_TRUE(t.undo());
    EXPECT_EQ(t.toPgn(), original);
    EXPECT_FALSE(t.canUndo());
}

// A second pass replaces the first instead of adding to it: one summary, one
// sentence a marked move, and an earlier pass's mark on a move now judged
// sound goes, while the person's own words and glyphs stay.
TEST(Annotator, AnnotatingAgainReplacesTheEarlierPass) {
    GameTree once = GameTree::fromPgn(scholar);
    Annotator(fixedNodes()).annotate(once);
    GameTree twice = GameTree::fromPgn(scholar);
    const NodeId e4 = twice.mainLine()[0];
    twice.setCommentAfter(e4, "Best by test. Mistake. d4 was best.");
    twice.setNags(e4, {2, 14});
    twice.setCommentAfter(GameTree::ROOT, "A famous trap.");
    Annotator(fixedNodes()).annotate(twice);
    Annotator(fixedNodes()).annotate(twice);

    const std::string root = twice.node(GameTree::ROOT).notes.after;
    EXPECT_EQ(root.rfind("A famous trap. Annotated by ", 0), 0u) << root;
    EXPECT_EQ(root.find("Annotated by", 20), std::string::npos) << root;
    EXPECT_EQ(twice.node(e4).notes.after, "Best by test.");
    EXPECT_EQ(twice.node(e4).notes.nags, std::vector<int>{14});
    for (size_t i = 1; i < once.mainLine().size(); i++) {
        const GameTree::Node& a = once.node(once.mainLine()[i]);
        const GameTree::Node& b = twice.node(twice.mainLine()[i]);
        EXPECT_EQ(b.notes.after, a.notes.after) << b.san;
        EXPECT_EQ(b.notes.nags, a.notes.nags) << b.san;
        EXPECT_EQ(twice.children(b.parent).size(), once.children(a.parent).size()) << b.san;
    }
}

// [%eval] is from White's side whoever is to move: the queen White hangs,
// and the position after Black takes it, both read as Black's win.
TEST(Annotator, EvalsAreFromWhitesSide) {
    GameTree t = GameTree::fromPgn("[Event \"Queen\"]\n\n1. e4 d5 2. Qg4 Bxg4 *\n");
    const Annotator::Summary s = Annotator(fixedNodes()).annotate(t);
    const std::vector<NodeId> line = t.mainLine();
    ASSERT_EQ(line.size(), 4u);
    for (size_t i : {size_t{2}, size_t{3}}) {
        ASSERT_TRUE(t.node(line[i]).notes.eval.has_value());
        EXPECT_FALSE(t.node(line[i]).notes.eval->mate);
        EXPECT_LT(t.node(line[i]).notes.eval->value, -500) << t.node(line[i]).san;
    }
    EXPECT_EQ(t.node(line[2]).notes.nags, std::vector<int>{4});
    EXPECT_EQ(s.white.blunders, 1);
    EXPECT_TRUE(t.node(line[3]).notes.nags.empty());
}

// --side judges one side's moves only (all moves still get an [%eval]);
// --from leaves the moves before it as they were; a cancelled pass stops
// and says so.
TEST(Annotator, SidesFirstMoveAndCancel) {
    {
        GameTree t = GameTree::fromPgn(scholar);
        Annotator::Settings s = fixedNodes();
        s.black = false;
        const Annotator::Summary sum = Annotator(s).annotate(t);
        const std::vector<NodeId> line = t.mainLine();
        EXPECT_TRUE(t.node(line[5]).notes.nags.empty());
        EXPECT_TRUE(t.node(line[5]).notes.eval.has_value());
        EXPECT_EQ(t.children(t.node(line[5]).parent).size(), 1u);
        EXPECT_EQ(sum.black.moves, 0);
        EXPECT_EQ(t.node(GameTree::ROOT).notes.after.find("Black:"), std::string::npos);
    }
    {
        GameTree t = GameTree::fromPgn(scholar);
        Annotator::Settings s = fixedNodes();
        s.fromMove = 3;
        const Annotator::Summary sum = Annotator(s).annotate(t);
        const std::vector<NodeId> line = t.mainLine();
        for (int i = 0; i < 4; i++)
            EXPECT_FALSE(t.node(line[static_cast<size_t>(i)]).notes.eval.has_value()) << i;
        EXPECT_TRUE(t.node(line[4]).notes.eval.has_value());
        EXPECT_EQ(sum.white.moves, 2);
        EXPECT_EQ(sum.black.moves, 1);
        EXPECT_EQ(sum.black.blunders, 1);
    }
    {
        GameTree t = GameTree::fromPgn(scholar);
        const Annotator::Summary sum = Annotator(fixedNodes()).annotate(t, [](int done, int) { return done < 3; });
        EXPECT_FALSE(sum.complete);
        EXPECT_EQ(sum.white.moves + sum.black.moves, 2);
        EXPECT_NE(t.node(GameTree::ROOT).notes.after.find("Cancelled"), std::string::npos);
        EXPECT_FALSE(t.node(t.mainLine()[3]).notes.eval.has_value());
    }
}

// cancel() from another thread ends the search running now, not only the
// pass after it: with an hour a move the pass would otherwise hang the test.
TEST(Annotator, CancelEndsTheSearchRunningNow) {
    const Watchdog watchdog(std::chrono::seconds(120), "Annotator::cancel() did not stop the search");
    GameTree t = GameTree::fromPgn(scholar);
    const std::string original = t.toPgn();
    Annotator::Settings s;
    s.moveTimeMillis = 3600 * 1000;
    Annotator a(s);
    std::thread canceller([&a] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        a.cancel();
    });
    const Annotator::Summary sum = a.annotate(t);
    canceller.join();
    EXPECT_FALSE(sum.complete);
    EXPECT_EQ(sum.white.moves + sum.black.moves, 0);
    for (NodeId id : t.mainLine())
        EXPECT_FALSE(t.node(id).notes.eval.has_value()) << "a search cut short gives no verdict";
    // Still cancelled: a later pass ends at once.
    EXPECT_FALSE(a.annotate(t).complete);
}

// Usage errors: exit status 2, a message, and no output file.
TEST(AnnotateCommand, RefusesBadArguments) {
    const std::filesystem::path dir = tempDir();
    const std::string in = (dir / "in.pgn").string(), out = (dir / "out.pgn").string();
    {
        std::ofstream f(in);
        f << scholar;
    }
    const std::vector<std::vector<std::string>> cases = {
        {},
        {in},
        {in, out, "extra"},
        {in, out, "--movetime"},
        {in, out, "--movetime", "0"},
        {in, out, "--movetime", "-5"},
        {in, out, "--movetime", "1s"},
        {in, out, "--nodes", "0"},
        {in, out, "--search", "fast"},
        {in, out, "--eval", "nnue"},
        {in, out, "--side", "red"},
        {in, out, "--from", "0"},
        {in, out, "--curve", "sigmoid"},
        {in, out, "--threads", "1000"},
        {in, out, "--depth", "3"},
        {(dir / "missing.pgn").string(), out},
        {(dir).string(), out},
    };
    for (const std::vector<std::string>& args : cases) {
        std::ostringstream o, e;
        std::string joined;
        for (const std::string& a : args)
            joined += a + " ";
        EXPECT_EQ(chess::AnnotateCommand::run(args, o, e), 2) << joined;
        EXPECT_NE(e.str(), "") << joined;
        EXPECT_FALSE(std::filesystem::exists(out)) << joined;
    }
    std::filesystem::remove_all(dir);
}

// A file of two games and one that cannot be read: the two are annotated
// and written (every move with an [%eval]), the third is named, the exit
// status says so; pgn-extract accepts the file. An output that cannot be
// written leaves nothing behind and says so.
TEST(AnnotateCommand, AnnotatesAFile) {
    const std::filesystem::path dir = tempDir();
    const std::string in = (dir / "in.pgn").string(), out = (dir / "out.pgn").string();
    {
        std::ofstream f(in);
        f << scholar << "\n[Event \"Broken\"]\n\n1. e4 Ke3 *\n\n"
          << "[Event \"Second\"]\n\n1. d4 d5 2. c4 {a comment} e6 (2... c6) 3. Nc3 *\n";
    }
    std::ostringstream o, e;
    EXPECT_EQ(chess::AnnotateCommand::run({in, out, "--nodes", "5000"}, o, e), 1);
    EXPECT_NE(e.str().find("game 2 (line 7) left out"), std::string::npos) << e.str();
    EXPECT_NE(o.str().find("Game 1: W - B 1-0\n  White: "), std::string::npos) << o.str();
    EXPECT_NE(o.str().find("  Black: 0 inaccuracies, 0 mistakes, 1 blunder, average loss"), std::string::npos)
        << o.str();
    EXPECT_NE(o.str().find("Game 2: "), std::string::npos) << o.str();
    const std::string written = readFile(out);
    const chess::Pgn::File back = chess::Pgn::readAll(written);
    ASSERT_EQ(back.games.size(), 2u);
    EXPECT_TRUE(back.failures.empty());
    for (const chess::Pgn::Record& r : back.games) {
        const GameTree t = GameTree::fromRecord(r);
        for (NodeId id : t.mainLine())
            EXPECT_TRUE(t.node(id).notes.eval.has_value()) << r.tag("Event") << " " << t.node(id).san;
    }
    EXPECT_NE(written.find("{[%eval"), std::string::npos);
    EXPECT_NE(written.find("a comment"), std::string::npos);
    EXPECT_NE(written.find("(2... c6"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(out + ".annotate-tmp"));

    for (const char* p : {"/usr/games/pgn-extract", "/usr/bin/pgn-extract"})
        if (std::filesystem::exists(p)) {
            const std::string cmd = std::string(p) + " -s -o " + (dir / "px.pgn").string() + " " + out + " 2> " +
                                    (dir / "err.txt").string();
            EXPECT_EQ(std::system(cmd.c_str()), 0);
            EXPECT_EQ(readFile(dir / "err.txt"), "");
            EXPECT_EQ(chess::Pgn::readAll(readFile(dir / "px.pgn")).games.size(), 2u);
            break;
        }

    std::ostringstream o2, e2;
    const std::string unwritable = (dir / "no-such-dir" / "out.pgn").string();
    EXPECT_EQ(chess::AnnotateCommand::run({in, unwritable, "--nodes", "500"}, o2, e2), 2);
    EXPECT_NE(e2.str().find("cannot write"), std::string::npos) << e2.str();
    EXPECT_FALSE(std::filesystem::exists(dir / "no-such-dir"));
    std::filesystem::remove_all(dir);
}
