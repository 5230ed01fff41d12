// GameTree: browsing leaves the tree as it is, a move follows or adds a
// line, every edit undoes and redoes, the "modified" flag, the comment
// commands read as values, and PGN files of annotated games that come back
// as they were, also through pgn-extract.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "chess/board/TextIO.hpp"
#include "chess/game/GameTree.hpp"
#include "chess/game/Pgn.hpp"

using chess::GameTree;
using chess::Pgn;
using NodeId = GameTree::NodeId;

namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string fixturePath = std::string(QUORVEX_TEST_DATA) + "/annotated-games.pgn";

std::vector<GameTree> readGames(const std::string& text) {
    const Pgn::File f = Pgn::readAll(text);
    EXPECT_TRUE(f.failures.empty()) << (f.failures.empty() ? "" : f.failures[0].message);
    std::vector<GameTree> games;
    for (const Pgn::Record& r : f.games)
        games.push_back(GameTree::fromRecord(r));
    return games;
}

std::string writeGames(const std::vector<GameTree>& games) {
    std::string out;
    for (const GameTree& g : games) {
        if (!out.empty())
            out += '\n';
        out += g.toPgn();
    }
    return out;
}

// The move text of a tree on one line, without the tags.
std::string moveText(const GameTree& t) {
    std::string s = t.toPgn();
    s = s.substr(s.find("\n\n") + 2);
    for (char& c : s)
        if (c == '\n')
            c = ' ';
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// The node reached from the root by the moves of `path` (SAN), each the
// child with that move; NONE when there is none.
NodeId at(const GameTree& t, const std::vector<std::string>& path) {
    NodeId n = GameTree::ROOT;
    for (const std::string& san : path) {
        NodeId next = GameTree::NONE;
        for (NodeId c : t.children(n))
            if (t.node(c).san == san)
                next = c;
        if (next == GameTree::NONE)
            return GameTree::NONE;
        n = next;
    }
    return n;
}

std::string pgnExtract() {
    for (const char* p : {"/usr/games/pgn-extract", "/usr/bin/pgn-extract", "/usr/local/bin/pgn-extract"})
        if (std::filesystem::exists(p))
            return p;
    return "";
}

const char* const small = "[Event \"E\"]\n\n1. e4 e5 (1... c5 2. Nf3 (2. c3 d5) 2... d6) (1... e6) 2. Nf3 Nc6 *\n";

} // namespace

// The fixture is written as the tree writes it: read and written again it
// is the same text, byte for byte, comments, glyphs, nested variations and
// comment commands in their places.
TEST(GameTree, FixtureComesBackAsItWas) {
    const std::string text = readFile(fixturePath);
    ASSERT_FALSE(text.empty()) << fixturePath;
    const std::vector<GameTree> games = readGames(text);
    ASSERT_EQ(games.size(), 3u);
    EXPECT_EQ(writeGames(games), text);
}

// pgn-extract accepts the written file without a complaint, and what it
// writes back reads as the same trees.
TEST(GameTree, PgnExtractAcceptsTheTreesAndKeepsThem) {
    const std::string tool = pgnExtract();
    if (tool.empty())
        GTEST_SKIP() << "pgn-extract is not installed";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("quorvex-tree-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
    std::filesystem::create_directories(dir);
    const std::string text = readFile(fixturePath);
    {
        std::ofstream f(dir / "in.pgn");
        f << writeGames(readGames(text));
    }
    const std::string cmd = tool + " -s -o " + (dir / "out.pgn").string() + " " + (dir / "in.pgn").string() + " 2> " +
                            (dir / "err.txt").string();
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    EXPECT_EQ(readFile(dir / "err.txt"), "");
    EXPECT_EQ(writeGames(readGames(readFile(dir / "out.pgn"))), text);
    std::filesystem::remove_all(dir);
}

// Comment commands become values of the node, not text; text around them,
// and a comment written after a move's variations (before the next move),
// stay where they were.
TEST(GameTree, CommentCommandsAreReadAsValues) {
    const std::vector<GameTree> g = readGames(readFile(fixturePath));
    ASSERT_EQ(g.size(), 3u);
    const GameTree& a = g[0];
    EXPECT_EQ(a.node(a.node(GameTree::ROOT).firstChild).notes.clockMillis, (1 * 3600 + 29 * 60 + 56) * 1000);
    EXPECT_EQ(a.node(a.node(GameTree::ROOT).firstChild).notes.after, "");
    const NodeId f5 = at(a, {"e4", "e5", "Nf3", "Nc6", "Bb5", "f5"});
    ASSERT_NE(f5, GameTree::NONE);
    EXPECT_EQ(a.node(f5).notes.eval, (GameTree::Eval{false, 45, 24}));
    EXPECT_EQ(a.node(f5).notes.after, "Schliemann's gambit");
    EXPECT_EQ(a.node(f5).notes.nags, std::vector<int>{5});
    const NodeId d5 = at(a, {"e4", "e5", "Nf3", "Nc6", "Bb5", "f5", "Nc3", "fxe4", "Nxe4", "d5"});
    ASSERT_NE(d5, GameTree::NONE);
    EXPECT_EQ(a.node(d5).notes.arrows, (std::vector<GameTree::Mark>{{'R', 35, 28}, {'G', 21, 36}})); // d5-e4, f3-e5
    EXPECT_EQ(a.node(d5).notes.squares, (std::vector<GameTree::Mark>{{'R', 28, 28}}));
    EXPECT_EQ(a.node(d5).notes.after, "");
    EXPECT_EQ(a.node(GameTree::ROOT).notes.after, "A Ruy Lopez with a sharp side line.");
    // A variation inside a variation inside a variation.
    EXPECT_NE(at(a, {"e4", "e5", "Nf3", "Nc6", "Bc4", "Nf6", "Ng5", "d5", "exd5", "Nxd5", "Nxf7"}), GameTree::NONE);

    const GameTree& b = g[1];
    EXPECT_EQ(b.node(at(b, {"d4", "Nf6"})).notes.clockMillis, 598500);
    EXPECT_EQ(b.node(at(b, {"d4", "Nf6"})).notes.eval, (GameTree::Eval{false, 25, -1}));
    EXPECT_EQ(b.node(at(b, {"d4", "Nf6", "c4", "e6", "Nc3", "Bb4", "e3"})).notes.before,
              "a comment after the variations");
    const std::vector<NodeId> main = b.mainLine();
    ASSERT_EQ(main.size(), 20u);
    EXPECT_EQ(b.node(main.back()).notes.elapsedMillis, 72000);

    const GameTree& c = g[2];
    EXPECT_EQ(c.node(c.mainLine().back()).notes.eval, (GameTree::Eval{true, 12, -1}));
    EXPECT_EQ(c.tag("White"), "?");
    EXPECT_EQ(chess::TextIO::toFEN(c.startPosition()), "8/8/8/3k4/8/8/2P5/2K5 w - - 0 40");
}

// Every way of moving the cursor, over every node of the fixture's games:
// the tree, its PGN and its history stay as they were.
TEST(GameTree, BrowsingNeverChangesTheTree) {
    for (GameTree& t : std::vector<GameTree>(readGames(readFile(fixturePath)))) {
        const std::string before = t.toPgn();
        const size_t count = t.nodeCount();
        for (NodeId id = 0; id < static_cast<NodeId>(t.nodeCount()); id++) {
            ASSERT_TRUE(t.goTo(id));
            EXPECT_EQ(chess::TextIO::toFEN(t.position()), chess::TextIO::toFEN(t.positionAt(id)));
            t.forward();
            t.nextSibling();
            t.previousSibling();
            t.back();
            t.back();
            t.toEnd();
            t.toStart();
        }
        EXPECT_FALSE(t.goTo(static_cast<NodeId>(t.nodeCount())));
        EXPECT_FALSE(t.goTo(GameTree::NONE));
        EXPECT_EQ(t.toPgn(), before);
        EXPECT_EQ(t.nodeCount(), count);
        EXPECT_FALSE(t.modified());
        EXPECT_FALSE(t.canUndo());
    }
}

// A move at the cursor follows the child with the same move; another move
// becomes the last line there, also in the middle of the main line, and
// nothing after the cursor is cut off.
TEST(GameTree, MoveAtTheCursorFollowsOrAddsALine) {
    GameTree t = GameTree::fromPgn(small);
    const std::string original = moveText(t);
    const NodeId e4 = at(t, {"e4"});
    ASSERT_TRUE(t.goTo(e4));
    ASSERT_TRUE(t.playMove("c5")); // a variation's move: followed
    EXPECT_EQ(t.cursor(), at(t, {"e4", "c5"}));
    ASSERT_TRUE(t.goTo(e4));
    ASSERT_TRUE(t.playMove("e5")); // the main line's
    EXPECT_EQ(t.cursor(), at(t, {"e4", "e5"}));
    EXPECT_FALSE(t.modified());
    EXPECT_FALSE(t.canUndo());
    EXPECT_EQ(moveText(t), original);

    ASSERT_TRUE(t.goTo(e4));
    ASSERT_TRUE(t.playMove("d5"));
    EXPECT_TRUE(t.modified());
    EXPECT_EQ(moveText(t), "1. e4 e5 (1... c5 2. Nf3 (2. c3 d5) 2... d6) (1... e6) (1... d5) 2. Nf3 Nc6 *");
    ASSERT_TRUE(t.playMove("exd5"));
    EXPECT_EQ(moveText(t), "1. e4 e5 (1... c5 2. Nf3 (2. c3 d5) 2... d6) (1... e6) (1... d5 2. exd5) 2. Nf3 Nc6 *");
    EXPECT_EQ(t.node(t.cursor()).san, "exd5");
    EXPECT_FALSE(t.playMove("Ke3")); // not legal: nothing changes
    EXPECT_FALSE(t.playMove("xyz"));
    EXPECT_EQ(t.node(t.cursor()).san, "exd5");

    // Undone, the cursor on the line taken back moves up to what is left.
    ASSERT_TRUE(t.undo());
    EXPECT_EQ(t.cursor(), at(t, {"e4", "d5"}));
    ASSERT_TRUE(t.undo());
    EXPECT_EQ(t.cursor(), e4);
    EXPECT_EQ(moveText(t), original);
    EXPECT_FALSE(t.modified());
    ASSERT_TRUE(t.redo());
    ASSERT_TRUE(t.redo());
    EXPECT_EQ(moveText(t), "1. e4 e5 (1... c5 2. Nf3 (2. c3 d5) 2... d6) (1... e6) (1... d5 2. exd5) 2. Nf3 Nc6 *");

    // At the end of the main line a move continues it.
    t.toStart();
    t.toEnd();
    ASSERT_TRUE(t.playMove("Bb5"));
    EXPECT_TRUE(t.onMainLine(t.cursor()));
    EXPECT_EQ(t.mainLine().size(), 5u);
}

// Each edit: what it makes of the small tree, that one undo gives the
// original back (also for edits of several changes), that redo makes it
// again, and that the edited PGN reads back as the same tree.
TEST(GameTree, EditsUndoAndRedo) {
    using Edit = std::function<bool(GameTree&, NodeId)>;
    struct Case {
        const char* name;
        std::vector<std::string> path;
        Edit edit;
        const char* expected; // null: the edit is refused, nothing changes
    };
    const Case cases[] = {
        {"promote a nested line",
         {"e4", "c5", "c3"},
         [](GameTree& t, NodeId n) { return t.promoteLine(n); },
         "1. e4 e5 (1... c5 2. c3 (2. Nf3 d6) 2... d5) (1... e6) 2. Nf3 Nc6 *"},
        {"promote from inside a line",
         {"e4", "c5", "c3", "d5"},
         [](GameTree& t, NodeId n) { return t.promoteLine(n); },
         "1. e4 e5 (1... c5 2. c3 (2. Nf3 d6) 2... d5) (1... e6) 2. Nf3 Nc6 *"},
        {"promote a line to the main line",
         {"e4", "c5"},
         [](GameTree& t, NodeId n) { return t.promoteLine(n); },
         "1. e4 c5 (1... e5 2. Nf3 Nc6) (1... e6) 2. Nf3 (2. c3 d5) 2... d6 *"},
        {"promote the main line", {"e4", "e5"}, [](GameTree& t, NodeId n) { return t.promoteLine(n); }, nullptr},
        {"make main line, two levels",
         {"e4", "c5", "c3", "d5"},
         [](GameTree& t, NodeId n) { return t.makeMainLine(n); },
         "1. e4 c5 (1... e5 2. Nf3 Nc6) (1... e6) 2. c3 (2. Nf3 d6) 2... d5 *"},
        {"delete a nested line",
         {"e4", "c5", "c3", "d5"},
         [](GameTree& t, NodeId n) { return t.deleteLine(n); },
         "1. e4 e5 (1... c5 2. Nf3 d6) (1... e6) 2. Nf3 Nc6 *"},
        {"delete a line",
         {"e4", "e6"},
         [](GameTree& t, NodeId n) { return t.deleteLine(n); },
         "1. e4 e5 (1... c5 2. Nf3 (2. c3 d5) 2... d6) 2. Nf3 Nc6 *"},
        {"delete the main line", {"e4", "e5", "Nf3"}, [](GameTree& t, NodeId n) { return t.deleteLine(n); }, nullptr},
        {"delete from the main line",
         {"e4", "e5", "Nf3"},
         [](GameTree& t, NodeId n) { return t.deleteFrom(n); },
         "1. e4 e5 (1... c5 2. Nf3 (2. c3 d5) 2... d6) (1... e6) *"},
        {"delete from inside a line",
         {"e4", "c5", "Nf3", "d6"},
         [](GameTree& t, NodeId n) { return t.deleteFrom(n); },
         "1. e4 e5 (1... c5 2. Nf3 (2. c3 d5)) (1... e6) 2. Nf3 Nc6 *"},
        {"delete the root", {}, [](GameTree& t, NodeId n) { return t.deleteFrom(n); }, nullptr},
        {"comment after",
         {"e4", "e5"},
         [](GameTree& t, NodeId n) { return t.setCommentAfter(n, "The  open\ngame"); },
         "1. e4 e5 {The open game} (1... c5 2. Nf3 (2. c3 d5) 2... d6) (1... e6) 2. Nf3 Nc6 *"},
        {"comment before a line's first move",
         {"e4", "c5"},
         [](GameTree& t, NodeId n) { return t.setCommentBefore(n, "Sicilian"); },
         "1. e4 e5 ({Sicilian} 1... c5 2. Nf3 (2. c3 d5) 2... d6) (1... e6) 2. Nf3 Nc6 *"},
        {"comment before a move after variations",
         {"e4", "e5", "Nf3"},
         [](GameTree& t, NodeId n) { return t.setCommentBefore(n, "Quiet"); },
         "1. e4 e5 (1... c5 2. Nf3 (2. c3 d5) 2... d6) (1... e6) {Quiet} 2. Nf3 Nc6 *"},
        {"game comment",
         {},
         [](GameTree& t, NodeId n) { return t.setCommentAfter(n, "Notes"); },
         "{Notes} 1. e4 e5 (1... c5 2. Nf3 (2. c3 d5) 2... d6) (1... e6) 2. Nf3 Nc6 *"},
        {"a glyph",
         {"e4", "e5"},
         [](GameTree& t, NodeId n) { return t.toggleNag(n, 1); },
         "1. e4 e5 $1 (1... c5 2. Nf3 (2. c3 d5) 2... d6) (1... e6) 2. Nf3 Nc6 *"},
        {"a move mark replaces the other, a position sign stays",
         {"e4", "e5"},
         [](GameTree& t, NodeId n) {
             t.beginStep();
             const bool ok = t.toggleNag(n, 14) && t.toggleNag(n, 2) && t.toggleNag(n, 3) && t.toggleNag(n, 22);
             t.endStep();
             return ok;
         },
         "1. e4 e5 $3 $14 $22 (1... c5 2. Nf3 (2. c3 d5) 2... d6) (1... e6) 2. Nf3 Nc6 *"},
        {"a glyph set twice is removed",
         {"e4", "e5"},
         [](GameTree& t, NodeId n) {
             t.beginStep();
             const bool ok = t.toggleNag(n, 10) && t.toggleNag(n, 6) && t.toggleNag(n, 10);
             t.endStep();
             return ok;
         },
         "1. e4 e5 $6 (1... c5 2. Nf3 (2. c3 d5) 2... d6) (1... e6) 2. Nf3 Nc6 *"},
        {"no glyph 0", {"e4"}, [](GameTree& t, NodeId n) { return t.toggleNag(n, 0); }, nullptr},
        {"an evaluation",
         {"e4"},
         [](GameTree& t, NodeId n) {
             return t.setEval(n, GameTree::Eval{false, -35, 18});
         },
         "1. e4 {[%eval -0.35,18]} 1... e5 (1... c5 2. Nf3 (2. c3 d5) 2... d6) (1... e6) 2. Nf3 Nc6 *"},
        {"a line added",
         {"e4", "c5", "Nf3"},
         [](GameTree& t, NodeId n) {
             chess::Position p = t.positionAt(n);
             std::vector<chess::Move> moves;
             for (const char* s : {"d6", "d4", "cxd4"}) {
                 const std::optional<chess::Move> m = chess::TextIO::stringToMove(p, s);
                 moves.push_back(*m);
                 chess::UndoInfo ui;
                 p.makeMove(*m, ui);
             }
             return t.addLine(n, moves) != n;
         },
         "1. e4 e5 (1... c5 2. Nf3 (2. c3 d5) 2... d6 3. d4 cxd4) (1... e6) 2. Nf3 Nc6 *"},
    };
    for (const Case& c : cases) {
        GameTree t = GameTree::fromPgn(small);
        const std::string original = moveText(t);
        const NodeId n = at(t, c.path);
        ASSERT_NE(n, GameTree::NONE) << c.name;
        t.goTo(n);
        const bool ok = c.edit(t, n);
        if (!c.expected) {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_EQ(moveText(t), original) << c.name;
            EXPECT_FALSE(t.modified()) << c.name;
            EXPECT_FALSE(t.canUndo()) << c.name;
            continue;
        }
        EXPECT_TRUE(ok) << c.name;
        EXPECT_EQ(moveText(t), c.expected) << c.name;
        EXPECT_TRUE(t.modified()) << c.name;
        EXPECT_EQ(moveText(GameTree::fromPgn(t.toPgn())), c.expected) << c.name << ": read back";
        ASSERT_TRUE(t.undo()) << c.name;
        EXPECT_EQ(moveText(t), original) << c.name << ": undone";
        EXPECT_FALSE(t.modified()) << c.name;
        EXPECT_FALSE(t.canUndo()) << c.name << ": one step";
        EXPECT_TRUE(t.reachable(t.cursor())) << c.name;
        ASSERT_TRUE(t.redo()) << c.name;
        EXPECT_EQ(moveText(t), c.expected) << c.name << ": redone";
        EXPECT_TRUE(t.reachable(t.cursor())) << c.name;
    }
}

// Deleting the line the cursor is in leaves the cursor at the branch point.
TEST(GameTree, DeletedLineTakesTheCursorToTheBranchPoint) {
    GameTree t = GameTree::fromPgn(small);
    const NodeId d5 = at(t, {"e4", "c5", "c3", "d5"});
    ASSERT_TRUE(t.goTo(d5));
    ASSERT_TRUE(t.deleteLine(at(t, {"e4", "c5", "c3"})));
    EXPECT_EQ(t.cursor(), at(t, {"e4", "c5"}));
    EXPECT_FALSE(t.reachable(d5));
    EXPECT_EQ(chess::TextIO::toFEN(t.position()), chess::TextIO::toFEN(t.positionAt(t.cursor())));
    EXPECT_FALSE(t.goTo(d5)); // a deleted node is no place to go
    ASSERT_TRUE(t.undo());
    EXPECT_TRUE(t.goTo(d5));
}

// modified(): against the state last marked saved, also when the history
// has moved past it or been cut off below it; tags and the result are edits
// too.
TEST(GameTree, ModifiedSinceSaved) {
    GameTree t = GameTree::fromPgn(small);
    EXPECT_FALSE(t.modified());
    const NodeId e5 = at(t, {"e4", "e5"});
    t.setCommentAfter(e5, "one");
    EXPECT_TRUE(t.modified());
    t.markSaved();
    EXPECT_FALSE(t.modified());
    t.setCommentAfter(e5, "one"); // the same text: no edit
    EXPECT_FALSE(t.modified());
    t.undo();
    EXPECT_TRUE(t.modified());
    t.redo();
    EXPECT_FALSE(t.modified());
    t.undo();
    t.setTag("White", "Someone"); // the saved state can no longer be redone
    EXPECT_TRUE(t.modified());
    t.undo();
    EXPECT_TRUE(t.modified());
    ASSERT_TRUE(t.redo());
    EXPECT_TRUE(t.modified());

    GameTree r = GameTree::fromPgn(small);
    r.setResult("1-0");
    r.setTag("Event", "F");
    EXPECT_EQ(r.result(), "1-0");
    EXPECT_EQ(r.tag("Result"), "1-0");
    EXPECT_EQ(r.tag("Event"), "F");
    EXPECT_NE(r.toPgn().find("[Event \"F\"]"), std::string::npos);
    r.undo();
    r.undo();
    EXPECT_EQ(r.result(), "*");
    EXPECT_EQ(r.tag("Event"), "E");
    EXPECT_FALSE(r.modified());
}

// The comment commands' values as read and as written.
TEST(GameTree, CommentCommandTexts) {
    struct EvalCase {
        const char* text;
        std::optional<GameTree::Eval> value;
        const char* written; // null: as read
    };
    const EvalCase evals[] = {
        {"0.17", GameTree::Eval{false, 17, -1}, nullptr},
        {"-1.50", GameTree::Eval{false, -150, -1}, nullptr},
        {"-0.05", GameTree::Eval{false, -5, -1}, nullptr},
        {"+0.3", GameTree::Eval{false, 30, -1}, "0.30"},
        {"2", GameTree::Eval{false, 200, -1}, "2.00"},
        {"0.175", GameTree::Eval{false, 18, -1}, "0.18"},
        {"12.34,20", GameTree::Eval{false, 1234, 20}, nullptr},
        {"#-3", GameTree::Eval{true, -3, -1}, nullptr},
        {"#4,31", GameTree::Eval{true, 4, 31}, nullptr},
        {"#0", GameTree::Eval{true, 0, -1}, nullptr},
        {"", std::nullopt, nullptr},
        {"abc", std::nullopt, nullptr},
        {"#", std::nullopt, nullptr},
        {"1.2.3", std::nullopt, nullptr},
        {"#1.5", std::nullopt, nullptr},
        {"0.5,", std::nullopt, nullptr},
        {"999999", std::nullopt, nullptr},
    };
    for (const EvalCase& c : evals) {
        EXPECT_EQ(GameTree::parseEval(c.text), c.value) << c.text;
        if (c.value) {
            EXPECT_EQ(GameTree::evalText(*c.value), c.written ? c.written : c.text);
        }
    }
    struct TimeCase {
        const char* text;
        int64_t millis;
        const char* written;
    };
    const TimeCase times[] = {
        {"0:04:59", 299000, "0:04:59"},
        {"1:02:03.5", 3723500, "1:02:03.5"},
        {"4:59", 299000, "0:04:59"},
        {"0:00:00.125", 125, "0:00:00.125"},
        {"12:00:00", 43200000, "12:00:00"},
        {"a:b", -1, nullptr},
        {"1::2", -1, nullptr},
        {"1:2:3:4", -1, nullptr},
        {"1.", -1, nullptr},
        {"", -1, nullptr},
    };
    for (const TimeCase& c : times) {
        EXPECT_EQ(GameTree::parseTime(c.text), c.millis) << c.text;
        if (c.written) {
            EXPECT_EQ(GameTree::timeText(c.millis), c.written) << c.text;
        }
    }

    // Text around commands stays text; unknown, malformed or repeated
    // commands stay as they were written.
    GameTree::Notes n;
    GameTree::readComment(
        "before [%eval 0.17] middle [%foo bar] [%clk 0:01:00] [%eval 9.99] [%cal Ge2e4,Rd8d1] "
        "[%csl Xd4] [%emt 0:00:03] after",
        n);
    EXPECT_EQ(n.eval, (GameTree::Eval{false, 17, -1}));
    EXPECT_EQ(n.clockMillis, 60000);
    EXPECT_EQ(n.elapsedMillis, 3000);
    EXPECT_EQ(n.arrows, (std::vector<GameTree::Mark>{{'G', 12, 28}, {'R', 59, 3}}));
    EXPECT_TRUE(n.squares.empty());
    EXPECT_EQ(n.after, "before middle [%foo bar] [%eval 9.99] [%csl Xd4] after");
    EXPECT_EQ(GameTree::commentText(n),
              "[%eval 0.17] [%clk 0:01:00] [%emt 0:00:03] [%cal Ge2e4,Rd8d1] before "
              "middle [%foo bar] [%eval 9.99] [%csl Xd4] after");
    GameTree::Notes bad;
    GameTree::readComment("[%eval x] [%cal Ge2e9] [%clk] [%csl", bad);
    EXPECT_EQ(bad.after, "[%eval x] [%cal Ge2e9] [%clk] [%csl");
    EXPECT_EQ(bad, (GameTree::Notes{"", bad.after, {}, std::nullopt, -1, -1, {}, {}}));
}

// A tree from a record of bare moves (no annotated line), and the record
// it gives back.
TEST(GameTree, RecordOfBareMoves) {
    Pgn::Record r;
    r.start = chess::TextIO::readFEN(chess::TextIO::startPosFEN);
    chess::Position p(r.start);
    for (const char* s : {"d4", "d5", "c4"}) {
        const std::optional<chess::Move> m = chess::TextIO::stringToMove(p, s);
        r.moves.push_back(*m);
        chess::UndoInfo ui;
        p.makeMove(*m, ui);
    }
    r.result = "1/2-1/2";
    const GameTree t = GameTree::fromRecord(r);
    EXPECT_EQ(t.mainLine().size(), 3u);
    EXPECT_EQ(t.node(t.mainLine().back()).san, "c4");
    const Pgn::Record back = t.toRecord();
    EXPECT_EQ(back.moves, r.moves);
    EXPECT_EQ(back.result, "1/2-1/2");
    EXPECT_EQ(Pgn::write(back), Pgn::write(r));
}

// The notation view: the tokens in PGN's order, each with its node and its
// nesting, move numbers where PGN writes them (also for a game that starts
// with Black), glyphs as symbols; and a line copied as text.
TEST(GameTree, NotationTokens) {
    using Kind = GameTree::Token::Kind;
    const GameTree t = GameTree::fromPgn(
        "[Event \"N\"]\n[SetUp \"1\"]\n"
        "[FEN \"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 7\"]\n\n"
        "{Intro} 7... e5 $1 $14 {good [%eval 0.20]} (7... c5 {x} 8. Nf3 (8. c3 d5)) "
        "(7... e6 $22) {then} 8. Nf3 *\n");
    struct Expected {
        Kind kind;
        const char* text;
        int depth;
        const char* san; // of the token's node; "" for the root
    };
    const Expected expected[] = {
        {Kind::COMMENT, "Intro", 0, ""}, {Kind::NUMBER, "7...", 0, "e5"},  {Kind::MOVE, "e5", 0, "e5"},
        {Kind::GLYPH, "!", 0, "e5"},     {Kind::GLYPH, "\u2a72", 0, "e5"}, {Kind::COMMENT, "good", 0, "e5"},
        {Kind::OPEN, "(", 1, "c5"},      {Kind::NUMBER, "7...", 1, "c5"},  {Kind::MOVE, "c5", 1, "c5"},
        {Kind::COMMENT, "x", 1, "c5"},   {Kind::NUMBER, "8.", 1, "Nf3"},   {Kind::MOVE, "Nf3", 1, "Nf3"},
        {Kind::OPEN, "(", 2, "c3"},      {Kind::NUMBER, "8.", 2, "c3"},    {Kind::MOVE, "c3", 2, "c3"},

        {Kind::MOVE, "d5", 2, "d5"},     {Kind::CLOSE, ")", 2, "c3"},      {Kind::CLOSE, ")", 1, "c5"},
        {Kind::OPEN, "(", 1, "e6"},      {Kind::NUMBER, "7...", 1, "e6"},  {Kind::MOVE, "e6", 1, "e6"},
        {Kind::GLYPH, "$22", 1, "e6"},   {Kind::CLOSE, ")", 1, "e6"},      {Kind::COMMENT_BEFORE, "then", 0, "Nf3"},
        {Kind::NUMBER, "8.", 0, "Nf3"},  {Kind::MOVE, "Nf3", 0, "Nf3"},
    };
    const std::vector<GameTree::Token> tokens = t.notation();
    ASSERT_EQ(tokens.size(), std::size(expected));
    for (size_t i = 0; i < tokens.size(); i++) {
        EXPECT_EQ(tokens[i].kind, expected[i].kind) << i;
        EXPECT_EQ(tokens[i].text, expected[i].text) << i;
        EXPECT_EQ(tokens[i].depth, expected[i].depth) << i;
        EXPECT_EQ(tokens[i].node == GameTree::ROOT ? "" : t.node(tokens[i].node).san, expected[i].san) << i;
    }
    EXPECT_EQ(t.lineText(at(t, {"c5", "c3", "d5"})), "7... c5 8. c3 d5");
    EXPECT_EQ(t.lineText(at(t, {"e5"})), "7... e5");
    EXPECT_EQ(t.lineText(GameTree::ROOT), "");
    EXPECT_EQ(GameTree::nagSymbol(4), "??");
    EXPECT_EQ(GameTree::nagSymbol(18), "+\u2212");
    EXPECT_EQ(GameTree::nagSymbol(0), "$0");
}
