// GameTree: a game record as analysts keep it, a tree of lines with one
// cursor and an edit history of its own.
//
// Data layout: every node lives in one vector and is named by its index
// (NodeId); node 0 is the root, the start position, which has no move. A
// node links to its parent, its first child and its next sibling, so that
// the children of a node are a chain: the first child continues the line
// (the main line from the root), the others are the variations played
// instead of it, in their order. Each node keeps its move in standard
// algebraic notation and its Notes: the comment before and after the move,
// the numeric annotation glyphs, and what the PGN comment commands say
// ([%eval], [%clk], [%emt], [%cal], [%csl]), kept as values rather than
// text. The root's notes are those of the game itself: the comment before
// the first move. Strings and vectors of a node stay empty, and so
// allocate nothing, unless the node has such a note.
//
// The cursor is a node; the path from the root to it says what the board
// shows (position()). Moving the cursor never changes the tree. A move made
// at the cursor follows the child with the same move if there is one,
// otherwise it becomes a new line, last among the children: nothing is ever
// cut off.
//
// Every change of the tree or of its tags is an edit: a step of changes
// (which lines a node has and in what order, a node's notes, a tag, the
// result) that undo() reverts and redo() makes again; a new edit drops the
// steps that could be redone. Deleted lines are unlinked, not freed: their
// nodes stay in the vector, so that an undo can link them back, until the
// tree is built anew. modified() says whether the tree differs from what
// was last marked as saved.
//
// fromRecord / toRecord convert to and from a Pgn::Record (whose nodes are
// nested vectors, as the PGN text is), so that Pgn reads and writes it.
// No locks: one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chess/board/Move.hpp"
#include "chess/board/Position.hpp"
#include "chess/game/Pgn.hpp"

namespace chess {

class GameTree {
public:
    using NodeId = int32_t;
    static constexpr NodeId ROOT = 0;
    static constexpr NodeId NONE = -1;

    // A score of [%eval]: from White's side, in centipawns, or when mate,
    // the moves to mate (positive: White mates; 0: the side to move is
    // mated). depth -1: not given.
    struct Eval {
        bool mate = false;
        int value = 0;
        int depth = -1;
        bool operator==(const Eval&) const = default;
    };
    // An arrow of [%cal] or a marked square of [%csl] (from == to), with its
    // colour letter (G, R, Y or B).
    struct Mark {
        char colour = 'G';
        uint8_t from = 0;
        uint8_t to = 0;
        bool operator==(const Mark&) const = default;
    };
    // Times of [%clk] (the clock after the move) and [%emt] (the time the
    // move took), in milliseconds; -1: not given.
    struct Notes {
        std::string before; // the comment before the move, commands as text
        std::string after;  // the comment after the move, without the commands below
        std::vector<int> nags;
        std::optional<Eval> eval;
        int64_t clockMillis = -1;
        int64_t elapsedMillis = -1;
        std::vector<Mark> arrows;
        std::vector<Mark> squares;
        bool operator==(const Notes&) const = default;
    };

    struct Node {
        Move move; // none at the root
        std::string san;
        NodeId parent = NONE;
        NodeId firstChild = NONE;
        NodeId nextSibling = NONE;
        bool attached = true; // in its parent's chain of children (false: deleted)
        Notes notes;
    };

    // A game from the initial position, or from start.
    GameTree();
    explicit GameTree(const Position& start);

    // --- The tree, read only.
    const Node& node(NodeId id) const { return nodes[static_cast<size_t>(id)]; }
    const Position& startPosition() const { return start; }
    // The lines of a node: its main continuation first.
    std::vector<NodeId> children(NodeId id) const;
    NodeId mainChild(NodeId id) const { return node(id).firstChild; }
    // The child of id with move m, or NONE.
    NodeId childWithMove(NodeId id, const Move& m) const;
    // Whether id is still part of the tree (not deleted, nor below a
    // deleted line).
    bool reachable(NodeId id) const;
    // The nodes from the root's first move down to id (empty for the root).
    std::vector<NodeId> pathTo(NodeId id) const;
    // The position after id's move.
    Position positionAt(NodeId id) const;
    // Plies from the root.
    int ply(NodeId id) const;
    // The first node of the line id belongs to: id itself or the nearest
    // ancestor that is not its parent's main continuation; the root's first
    // child when id is on the main line (ROOT for the root).
    NodeId lineStart(NodeId id) const;
    bool onMainLine(NodeId id) const;
    // The main line's nodes, first move first.
    std::vector<NodeId> mainLine() const;

    // --- The cursor: moving it never changes the tree.
    NodeId cursor() const { return cur; }
    const Position& position() const { return curPos; }
    // False (the cursor stays) when id is no node of the tree.
    bool goTo(NodeId id);
    bool forward(); // into the main continuation
    bool back();
    void toStart() { goTo(ROOT); }
    void toEnd(); // along the main continuations from the cursor
    // To the previous / next line beside the cursor's node.
    bool previousSibling();
    bool nextSibling();

    // --- Edits, each one step of the edit history.
    // A move at the cursor: follows the child with that move, or adds it as
    // the last line (an edit). False when the move is not legal there.
    bool playMove(const Move& m);
    // The same for a move as text (standard or long algebraic).
    bool playMove(const std::string& text);
    // Adds the moves from `from` on as one edit, following children that
    // have the same move; stops at the first illegal move. The cursor stays.
    // Returns the node of the last move added or followed (from, when none).
    NodeId addLine(NodeId from, const std::vector<Move>& moves);
    // The line of id moves one level up: at its branch point it becomes the
    // main continuation of the line it was a variation of.
    bool promoteLine(NodeId id);
    // Every line from the root down to id becomes the main continuation.
    bool makeMainLine(NodeId id);
    // Deletes the variation id lies in, from its first move on (not the
    // main line: false there).
    bool deleteLine(NodeId id);
    // Deletes id and everything after it.
    bool deleteFrom(NodeId id);
    bool setCommentBefore(NodeId id, const std::string& text);
    bool setCommentAfter(NodeId id, const std::string& text);
    // Sets a glyph: a move mark (1-9) replaces the node's other move mark,
    // a position sign (10-19) its other position sign; set again, the glyph
    // is removed. 0 is no glyph (false).
    bool toggleNag(NodeId id, int nag);
    bool setNags(NodeId id, const std::vector<int>& nags);
    bool setEval(NodeId id, const std::optional<Eval>& eval);
    bool setNotes(NodeId id, const Notes& notes);
    void setTag(const std::string& name, const std::string& value);
    void setResult(const std::string& result);
    // Several edits as one step: between beginStep() and endStep() every
    // edit joins the same step (nesting counts).
    void beginStep();
    void endStep();

    // --- The edit history.
    bool canUndo() const { return done > 0; }
    bool canRedo() const { return done < history.size(); }
    // A cursor left on a node that the step unlinks moves up to the
    // nearest node still in the tree.
    bool undo();
    bool redo();
    bool modified() const { return done != savedAt; }
    void markSaved() { savedAt = done; }

    // --- Tags and result.
    const std::vector<std::pair<std::string, std::string>>& tags() const { return tagList; }
    // The value of a tag ("" when missing); "Result" is result().
    std::string tag(const std::string& name) const;
    const std::string& result() const { return resultText; }

    // --- PGN. fromRecord starts a tree with an empty history, not modified,
    // the cursor at the root.
    static GameTree fromRecord(const Pgn::Record& record);
    Pgn::Record toRecord() const;
    static GameTree fromPgn(const std::string& text) { return fromRecord(Pgn::read(text)); }
    std::string toPgn() const { return Pgn::write(toRecord()); }

    // The PGN comment text of notes after a move (commands first, then the
    // text), and its reverse: the commands read out of a comment.
    static std::string commentText(const Notes& notes);
    static void readComment(const std::string& text, Notes& notes);
    // [%eval] values as written: "0.17", "-1.50", "#-3", with ",depth".
    static std::string evalText(const Eval& e);
    static std::optional<Eval> parseEval(const std::string& text);
    // [%clk] / [%emt] times as written: "1:02:03", "0:00:05.3".
    static std::string timeText(int64_t millis);
    static int64_t parseTime(const std::string& text); // -1: not a time

    size_t nodeCount() const { return nodes.size(); }

    // --- The game as text, for a notation view: the tokens of the move
    // text as PGN writes it (move numbers where PGN puts them, variations in
    // brackets), each with the node it belongs to and its nesting (0: the
    // main line), glyphs as their symbols and comments without the
    // commands. The root's comment comes first.
    struct Token {
        enum class Kind : uint8_t { COMMENT_BEFORE, NUMBER, MOVE, GLYPH, COMMENT, OPEN, CLOSE };
        Kind kind;
        NodeId node;
        int depth;
        std::string text;
    };
    std::vector<Token> notation() const;
    // "!", "?", "!!", "??", "!?", "?!", "=", "+=", ... ; "$n" for others.
    static std::string nagSymbol(int nag);
    // The moves from the root to id in standard algebraic notation with
    // move numbers, as a line is copied ("1. e4 c5 2. Nf3").
    std::string lineText(NodeId id) const;

private:
    struct Change {
        enum class Kind : uint8_t { LINES, NOTES, TAG, RESULT };
        Kind kind = Kind::LINES;
        NodeId node = NONE;             // LINES: the parent; NOTES: the node
        std::vector<NodeId> from, to;   // LINES: the children before and after
        Notes notesFrom, notesTo;       // NOTES
        std::string name;               // TAG
        std::string valueFrom, valueTo; // TAG, RESULT
        bool hadTag = false, hasTag = false;
    };
    using Step = std::vector<Change>;

    NodeId newNode(NodeId parent, const Move& m, const Position& before);
    // The child of at that plays m, added as the last line when there is
    // none (an undoable step).
    NodeId followOrAdd(NodeId at, const Move& m, const Position& before);
    void linkChildren(NodeId parent, const std::vector<NodeId>& kids);
    void apply(const Change& c, bool forward);
    void record(Change c);
    void changeLines(NodeId parent, const std::vector<NodeId>& kids);
    bool changeNotes(NodeId id, const Notes& notes);
    void rawSetTag(const std::string& name, const std::string& value, bool present);
    void repairCursor();
    bool valid(NodeId id) const { return id >= 0 && static_cast<size_t>(id) < nodes.size(); }
    void buildLine(NodeId parent, Position pos, const std::vector<Pgn::Node>& line);
    std::vector<Pgn::Node> lineFrom(NodeId first, bool withSiblings) const;
    void notationFrom(NodeId first, bool withSiblings, int depth, std::vector<Token>& out) const;

    std::vector<Node> nodes;
    Position start;
    NodeId cur = ROOT;
    Position curPos;
    std::vector<std::pair<std::string, std::string>> tagList;
    std::string resultText = "*";

    std::vector<Step> history;
    size_t done = 0;       // steps of history in effect
    size_t savedAt = 0;    // done when last saved; past the end: never
    int openSteps = 0;     // beginStep nesting
    bool stepOpen = false; // the open step has its entry in history
};

} // namespace chess
