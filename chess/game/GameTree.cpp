/*
 * Keeps a chess game with variations as a tree of nodes in one vector, linked by index through
 * parent, first child and next sibling; the first child continues the line and its siblings are
 * the alternatives. A cursor, cur, moves through the tree, and curPos must match it after each
 * step. Edits are built as Change values that record applies and stores in history, so undo and
 * redo replay the same values backward or forward. A removed node is detached but stays in the
 * vector, which keeps the indexes held by history valid. Loading from a PGN record builds the
 * links directly, outside history; saving and the notation walk the same links recursively.
 */
#include "chess/game/GameTree.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"

namespace chess {

namespace {

// The value of savedAt once undo and redo can no longer reach the saved state; no count of steps
// gets this high.
constexpr size_t NEVER = std::numeric_limits<size_t>::max();

// NAG 1-9 judge the move, 10-19 the position after it: a node has one of each.
int nagGroup(int nag) { return nag >= 1 && nag <= 9 ? 1 : nag >= 10 && nag <= 19 ? 2 : 0; }

bool isLegal(Position& pos, const Move& m) {
    const MoveList legal = MoveGen::legalMoves(pos);
    for (const Move& x : legal)
        if (x == m)
            return true;
    return false;
}

// Splits at white space and joins with single blanks, so line breaks, tabs and outer blanks
// vanish; text of blanks alone gives an empty string.
std::string joinWords(const std::string& text) {
    std::istringstream words(text);
    std::string w, out;
    while (words >> w)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

// "Ge2e4" / "Rd4": colour letter, then one or two squares.
bool parseMarks(const std::string& args, bool arrows, std::vector<GameTree::Mark>& out) {
    // Marks are collected here first and appended to out only when the whole list has been read,
    // so a bad item leaves out untouched and the caller can keep the command as text.
    std::vector<GameTree::Mark> marks;
    std::string item;
    std::istringstream in(args);
    while (std::getline(in, item, ',')) {
        item = joinWords(item);
        if (item.empty())
            continue;
        // A square mark is stored with from equal to to, so one Mark type serves both lists: "Rd4"
        // gives R, d4, d4.
        const size_t want = arrows ? 5 : 3;
        if (item.size() != want || std::string("GRYB").find(item[0]) == std::string::npos)
            return false;
        const int from = TextIO::getSquare(item.substr(1, 2));
        const int to = arrows ? TextIO::getSquare(item.substr(3, 2)) : from;
        if (from < 0 || to < 0)
            return false;
        marks.push_back(GameTree::Mark{item[0], static_cast<uint8_t>(from), static_cast<uint8_t>(to)});
    }
    if (marks.empty())
        return false;
    out.insert(out.end(), marks.begin(), marks.end());
    return true;
}

// Writes the form parseMarks reads, with commas and no blanks; for square marks the second square
// is left out.
std::string marksText(const std::vector<GameTree::Mark>& marks, bool arrows) {
    std::string s;
    for (const GameTree::Mark& m : marks) {
        if (!s.empty())
            s += ',';
        s += m.colour;
        s += TextIO::squareToString(m.from);
        if (arrows)
            s += TextIO::squareToString(m.to);
    }
    return s;
}

} // namespace

GameTree::GameTree() : GameTree(TextIO::readFEN(TextIO::startPosFEN)) {}

// The first node made is the root, index 0. It has no move and stands for the start position, and
// its notes hold the comment on the game as a whole.
GameTree::GameTree(const Position& startPos) : start(startPos), curPos(startPos) { nodes.emplace_back(); }

std::vector<GameTree::NodeId> GameTree::children(NodeId id) const {
    std::vector<NodeId> kids;
    for (NodeId c = node(id).firstChild; c != NONE; c = node(c).nextSibling)
        kids.push_back(c);
    return kids;
}

// Compares direct children only and returns the first match in sibling order, or NONE.
GameTree::NodeId GameTree::childWithMove(NodeId id, const Move& m) const {
    for (NodeId c = node(id).firstChild; c != NONE; c = node(c).nextSibling)
        if (node(c).move == m)
            return c;
    return NONE;
}

// A node counts as part of the game only when it and each ancestor below the root are attached.
// Deleting a line clears the flag on its first node alone, so a deeper node can still have its own
// flag set and must be judged by the whole way up. The root is reachable at once.
bool GameTree::reachable(NodeId id) const {
    if (!valid(id))
        return false;
    for (; id != ROOT; id = node(id).parent)
        if (!node(id).attached)
            return false;
    return true;
}

// Moves from the root's child down to id. The root itself is left out, so its path is empty.
// Parent links survive deletion, so this works for detached nodes too.
std::vector<GameTree::NodeId> GameTree::pathTo(NodeId id) const {
    std::vector<NodeId> path;
    for (; id != ROOT && id != NONE; id = node(id).parent)
        path.push_back(id);
    std::reverse(path.begin(), path.end());
    return path;
}

// Replays the path from the start position, so the cost grows with the depth of the node. The undo
// data is thrown away.
Position GameTree::positionAt(NodeId id) const {
    Position pos(start);
    for (NodeId n : pathTo(id)) {
        UndoInfo ui;
        pos.makeMove(node(n).move, ui);
    }
    return pos;
}

int GameTree::ply(NodeId id) const {
    int n = 0;
    for (; id != ROOT; id = node(id).parent)
        n++;
    return n;
}

// Climbs while the node is its parent's first child, stopping below the root. In 1. e4 e5 (1... c5
// 2. Nf3 d6), the start for d6 is c5: d6 and Nf3 are first children, c5 is not. For a main line
// node the result is the first move of the game.
GameTree::NodeId GameTree::lineStart(NodeId id) const {
    if (id == ROOT)
        return ROOT;
    while (node(id).parent != ROOT && node(node(id).parent).firstChild == id)
        id = node(id).parent;
    return id;
}

// True when each step up to the root is a first child; the root counts as on the main line.
bool GameTree::onMainLine(NodeId id) const {
    for (; id != ROOT; id = node(id).parent)
        if (node(node(id).parent).firstChild != id)
            return false;
    return true;
}

std::vector<GameTree::NodeId> GameTree::mainLine() const {
    std::vector<NodeId> line;
    for (NodeId c = node(ROOT).firstChild; c != NONE; c = node(c).firstChild)
        line.push_back(c);
    return line;
}

// The gate for jumps of the cursor: a node that is not reachable is refused and nothing changes,
// otherwise cur and curPos are set together.
bool GameTree::goTo(NodeId id) {
    if (!reachable(id))
        return false;
    cur = id;
    curPos = positionAt(id);
    return true;
}

// Follows the first child and advances curPos by a single move, without the replay that goTo does.
bool GameTree::forward() {
    const NodeId c = node(cur).firstChild;
    if (c == NONE)
        return false;
    UndoInfo ui;
    curPos.makeMove(node(c).move, ui);
    cur = c;
    return true;
}

// Replays from the start to the parent, since forward and playMove keep no undo data for the moves
// they make.
bool GameTree::back() { return cur != ROOT && goTo(node(cur).parent); }

void GameTree::toEnd() {
    while (forward()) {
    }
}

// Siblings are linked one way, so the walk starts at the parent's first child and remembers the
// node before cur. It ends because the cursor stands on an attached node, which is in that list.
bool GameTree::previousSibling() {
    if (cur == ROOT)
        return false;
    NodeId prev = NONE;
    for (NodeId c = node(node(cur).parent).firstChild; c != cur; c = node(c).nextSibling)
        prev = c;
    return prev != NONE && goTo(prev);
}

bool GameTree::nextSibling() { return cur != ROOT && node(cur).nextSibling != NONE && goTo(node(cur).nextSibling); }

// Adds a detached node; it joins the game once linkChildren lists it under its parent. before must
// be the position in which m is played, as the SAN text is computed from it once and stored.
// Growing the vector can move the nodes, so no Node reference may be held across this call.
GameTree::NodeId GameTree::newNode(NodeId parent, const Move& m, const Position& before) {
    Node n;
    n.move = m;
    n.move.score = 0;
    Position p(before);
    n.san = Pgn::toSan(p, m);
    n.parent = parent;
    n.attached = false;
    nodes.push_back(std::move(n));
    return static_cast<NodeId>(nodes.size() - 1);
}

// Makes kids the complete, ordered child list of parent. Current children are detached first and
// the listed ones attached again, so a child missing from kids drops out with its subtree intact,
// and giving the old list later brings it back.
void GameTree::linkChildren(NodeId parent, const std::vector<NodeId>& kids) {
    for (NodeId c = node(parent).firstChild; c != NONE;) {
        // Read before the link is cleared, or the walk would stop after the first child.
        const NodeId next = node(c).nextSibling;
        nodes[static_cast<size_t>(c)].attached = false;
        nodes[static_cast<size_t>(c)].nextSibling = NONE;
        c = next;
    }
    nodes[static_cast<size_t>(parent)].firstChild = kids.empty() ? NONE : kids.front();
    for (size_t i = 0; i < kids.size(); i++) {
        Node& k = nodes[static_cast<size_t>(kids[i])];
        k.attached = true;
        k.nextSibling = i + 1 < kids.size() ? kids[i + 1] : NONE;
    }
}

// Sets the state to one side of the change: the new values when fwd, the old ones otherwise. Each
// change holds complete values, not differences, so it needs the state its neighbours in history
// leave behind.
void GameTree::apply(const Change& c, bool fwd) {
    switch (c.kind) {
    case Change::Kind::LINES: linkChildren(c.node, fwd ? c.to : c.from); break;
    case Change::Kind::NOTES: nodes[static_cast<size_t>(c.node)].notes = fwd ? c.notesTo : c.notesFrom; break;
    case Change::Kind::TAG: rawSetTag(c.name, fwd ? c.valueTo : c.valueFrom, fwd ? c.hasTag : c.hadTag); break;
    case Change::Kind::RESULT: resultText = fwd ? c.valueTo : c.valueFrom; break;
    }
}

// Applies a change and stores it for undo. Outside a group each change is a step of its own;
// inside beginStep and endStep the first one opens a step and the following ones join it. With
// five steps of which three are done, a new change drops the last two and becomes the fourth.
void GameTree::record(Change c) {
    apply(c, true);
    if (!stepOpen) {
        // A new step: the steps that could be redone are gone, and with
        // them a saved state among them.
        history.resize(done);
        // A save made at exactly done steps is still reachable by undo and is kept.
        if (savedAt > done)
            savedAt = NEVER;
        history.emplace_back();
        done = history.size();
        stepOpen = openSteps > 0;
    }
    history.back().push_back(std::move(c));
}

// Only counts; the step itself is created by the first recorded change, so a group that changes
// nothing leaves nothing to undo. Groups may nest, and the outermost endStep closes the step.
void GameTree::beginStep() { openSteps++; }

void GameTree::endStep() {
    if (openSteps > 0 && --openSteps == 0)
        stepOpen = false;
}

// kids is the full new list, not an addition. The old list is taken here because record relinks
// the children at once.
void GameTree::changeLines(NodeId parent, const std::vector<NodeId>& kids) {
    Change c;
    c.kind = Change::Kind::LINES;
    c.node = parent;
    c.from = children(parent);
    c.to = kids;
    record(std::move(c));
}

// Setters copy the notes, alter one part and pass the whole set here, so undo restores the notes
// as a unit. Equal notes count as success but make no step, which leaves the redoable steps alone.
bool GameTree::changeNotes(NodeId id, const Notes& notes) {
    if (!valid(id))
        return false;
    if (node(id).notes == notes)
        return true; // nothing to undo
    Change c;
    c.kind = Change::Kind::NOTES;
    c.node = id;
    c.notesFrom = node(id).notes;
    c.notesTo = notes;
    record(std::move(c));
    return true;
}

// Needed after links have changed: a cursor inside a removed line climbs to the nearest ancestor
// still in the game, at worst the root. goTo then rebuilds curPos, even if the cursor did not
// move.
void GameTree::repairCursor() {
    NodeId id = cur;
    while (!reachable(id))
        id = node(id).parent;
    goTo(id);
}

// A move already among the children is reused, so replaying a known line adds no node and no step.
// A new one goes last: it becomes the main continuation only if there were no children.
GameTree::NodeId GameTree::followOrAdd(NodeId at, const Move& m, const Position& before) {
    NodeId next = childWithMove(at, m);
    if (next == NONE) {
        next = newNode(at, m, before);
        std::vector<NodeId> kids = children(at);
        kids.push_back(next);
        changeLines(at, kids);
    }
    return next;
}

// The legality test comes first because followOrAdd and makeMove take the move as given. The
// cursor follows the move, but undo restores the tree and not the earlier cursor.
bool GameTree::playMove(const Move& m) {
    if (!isLegal(curPos, m))
        return false;
    const NodeId next = followOrAdd(cur, m, curPos);
    UndoInfo ui;
    curPos.makeMove(node(next).move, ui);
    cur = next;
    return true;
}

bool GameTree::playMove(const std::string& text) {
    // Text is read against a copy, so curPos changes only through the move itself.
    Position pos(curPos);
    const std::optional<Move> m = TextIO::stringToMove(pos, text);
    return m && playMove(*m);
}

// Adds moves as one undo step and leaves the cursor where it is. It stops at the first illegal
// move, keeping those before it, and returns the last node reached, which is from itself if none
// could be played.
GameTree::NodeId GameTree::addLine(NodeId from, const std::vector<Move>& moves) {
    if (!reachable(from))
        return from;
    Position pos = positionAt(from);
    NodeId at = from;
    beginStep();
    for (const Move& m : moves) {
        if (!isLegal(pos, m))
            break;
        const NodeId next = followOrAdd(at, m, pos);
        UndoInfo ui;
        pos.makeMove(m, ui);
        at = next;
    }
    endStep();
    return at;
}

// Brings the line holding id to the front at its own branching point only: children a, b, c with c
// promoted become c, a, b. Inside a variation this does not make it the main line of the game.
bool GameTree::promoteLine(NodeId id) {
    if (!reachable(id) || id == ROOT || onMainLine(id))
        return false;
    const NodeId s = lineStart(id);
    const NodeId parent = node(s).parent;
    std::vector<NodeId> kids = children(parent);
    kids.erase(std::find(kids.begin(), kids.end(), s));
    kids.insert(kids.begin(), s);
    changeLines(parent, kids);
    return true;
}

// Puts each node on the way from id to the root first among its siblings, grouped so that one undo
// reverts the lot. Reordering leaves parent links alone, so the walk up stays valid while the
// lists change.
bool GameTree::makeMainLine(NodeId id) {
    if (!reachable(id) || id == ROOT || onMainLine(id))
        return false;
    beginStep();
    for (NodeId n = id; n != ROOT; n = node(n).parent) {
        const NodeId parent = node(n).parent;
        if (node(parent).firstChild == n)
            continue;
        std::vector<NodeId> kids = children(parent);
        kids.erase(std::find(kids.begin(), kids.end(), n));
        kids.insert(kids.begin(), n);
        changeLines(parent, kids);
    }
    endStep();
    return true;
}

// Removes the whole variation around id from its branching point, not just from id on; main line
// nodes are refused.
bool GameTree::deleteLine(NodeId id) {
    if (!reachable(id) || id == ROOT || onMainLine(id))
        return false;
    return deleteFrom(lineStart(id));
}

// Removes id and what follows it, on the main line as well; if id was the first child, its next
// sibling takes over as the main continuation.
bool GameTree::deleteFrom(NodeId id) {
    if (!reachable(id) || id == ROOT)
        return false;
    const NodeId parent = node(id).parent;
    std::vector<NodeId> kids = children(parent);
    kids.erase(std::find(kids.begin(), kids.end(), id));
    changeLines(parent, kids);
    repairCursor();
    return true;
}

bool GameTree::setCommentBefore(NodeId id, const std::string& text) {
    if (!reachable(id))
        return false;
    Notes n = node(id).notes;
    n.before = joinWords(text);
    return changeNotes(id, n);
}

bool GameTree::setCommentAfter(NodeId id, const std::string& text) {
    if (!reachable(id))
        return false;
    Notes n = node(id).notes;
    n.after = joinWords(text);
    return changeNotes(id, n);
}

// A NAG already present is removed; otherwise it is added, replacing one of the same group.
// Toggling 1 on 2, 14, 40 drops 2 and gives 1, 14, 40.
bool GameTree::toggleNag(NodeId id, int nag) {
    if (!reachable(id) || id == ROOT || nag <= 0 || nag > 255)
        return false;
    Notes n = node(id).notes;
    auto at = std::find(n.nags.begin(), n.nags.end(), nag);
    if (at != n.nags.end()) {
        n.nags.erase(at);
    } else {
        const int group = nagGroup(nag);
        if (group != 0)
            n.nags.erase(std::remove_if(n.nags.begin(), n.nags.end(), [&](int x) { return nagGroup(x) == group; }),
                         n.nags.end());
        // Move mark first, then the position sign, then the others, as written.
        auto pos = std::find_if(n.nags.begin(), n.nags.end(), [&](int x) {
            // For a NAG outside both groups this never matches, so it is appended; NAGs of group 0
            // thus keep the order in which they were added.
            const int g = nagGroup(x);
            return group != 0 && (g == 0 || g > group);
        });
        n.nags.insert(pos, nag);
    }
    return changeNotes(id, n);
}

// Takes the list as given, without the grouping and ordering of toggleNag.
bool GameTree::setNags(NodeId id, const std::vector<int>& nags) {
    if (!reachable(id) || id == ROOT)
        return false;
    Notes n = node(id).notes;
    n.nags = nags;
    return changeNotes(id, n);
}

bool GameTree::setEval(NodeId id, const std::optional<Eval>& eval) {
    if (!reachable(id))
        return false;
    Notes n = node(id).notes;
    n.eval = eval;
    return changeNotes(id, n);
}

bool GameTree::setNotes(NodeId id, const Notes& notes) { return reachable(id) && changeNotes(id, notes); }

std::string GameTree::tag(const std::string& name) const {
    if (name == "Result")
        return resultText; // the tag list's copy may be older than the result
    for (const auto& [n, v] : tagList)
        if (n == name)
            return v;
    return "";
}

// Changes the list without recording, for use by apply. An existing tag is overwritten in place
// and keeps its position; a new one goes to the end.
void GameTree::rawSetTag(const std::string& name, const std::string& value, bool present) {
    auto at = std::find_if(tagList.begin(), tagList.end(), [&](const auto& t) { return t.first == name; });
    if (!present) {
        if (at != tagList.end())
            tagList.erase(at);
    } else if (at != tagList.end()) {
        at->second = value;
    } else {
        tagList.emplace_back(name, value);
    }
}

void GameTree::setTag(const std::string& name, const std::string& value) {
    auto at = std::find_if(tagList.begin(), tagList.end(), [&](const auto& t) { return t.first == name; });
    if (at != tagList.end() && at->second == value)
        return;
    Change c;
    c.kind = Change::Kind::TAG;
    c.name = name;
    // Stored apart from the value so that undo can tell a tag that was absent, and must be erased,
    // from one that was empty.
    c.hadTag = at != tagList.end();
    c.valueFrom = c.hadTag ? at->second : "";
    c.hasTag = true;
    c.valueTo = value;
    record(std::move(c));
}

void GameTree::setResult(const std::string& result) {
    if (result == resultText)
        return;
    Change c;
    c.kind = Change::Kind::RESULT;
    c.valueFrom = resultText;
    c.valueTo = result;
    record(std::move(c));
}

bool GameTree::undo() {
    if (!canUndo())
        return false;
    // Later changes in a step were made on top of earlier ones, so they are reverted last to
    // first; redo applies them first to last.
    const Step& s = history[--done];
    for (auto c = s.rbegin(); c != s.rend(); ++c)
        apply(*c, false);
    repairCursor();
    return true;
}

bool GameTree::redo() {
    if (!canRedo())
        return false;
    for (const Change& c : history[done++])
        apply(c, true);
    repairCursor();
    return true;
}

// --- Comment commands.

std::string GameTree::evalText(const Eval& e) {
    std::string s;
    if (e.mate) {
        s = "#" + std::to_string(e.value);
    } else {
        // The sign is written separately because integer division would lose it: -35 gives 0 and
        // 35, printed as "-0.35". A value of 150 at depth 20 becomes "1.50,20", and mate -3
        // becomes "#-3".
        const int a = std::abs(e.value);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s%d.%02d", e.value < 0 ? "-" : "", a / 100, a % 100);
        s = buf;
    }
    if (e.depth >= 0)
        s += "," + std::to_string(e.depth);
    return s;
}

// Reads what evalText writes, with an optional plus sign and any number of decimals. Any leftover
// character gives nullopt, and a mate score takes no decimals.
std::optional<GameTree::Eval> GameTree::parseEval(const std::string& textIn) {
    std::string text = joinWords(textIn);
    Eval e;
    const size_t comma = text.find(',');
    if (comma != std::string::npos) {
        const std::string d = text.substr(comma + 1);
        // The length limits here and on the whole part keep the conversions below within range.
        if (d.empty() || d.size() > 4 || !std::all_of(d.begin(), d.end(), [](char c) { return std::isdigit(c); }))
            return std::nullopt;
        e.depth = std::stoi(d);
        text = text.substr(0, comma);
    }
    size_t i = 0;
    if (i < text.size() && text[i] == '#') {
        e.mate = true;
        i++;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::string whole, frac;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        whole += text[i++];
    if (!e.mate && i < text.size() && text[i] == '.') {
        i++;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            frac += text[i++];
    }
    if (i != text.size() || (whole.empty() && frac.empty()) || whole.size() > 5)
        return std::nullopt;
    if (e.mate) {
        e.value = std::stoi(whole);
    } else {
        // Centipawns, the third decimal and beyond rounded.
        frac.resize(std::max<size_t>(frac.size(), 3), '0');
        // For "-0.357" this is 357; adding 5 and dividing by 10 gives 36, and the sign then makes
        // -36. Rounding before the sign treats both sides alike. Digits after the third decimal
        // are ignored.
        const long thousandths = (whole.empty() ? 0 : std::stol(whole)) * 1000 + std::stol(frac.substr(0, 3));
        e.value = static_cast<int>((thousandths + 5) / 10);
    }
    if (negative)
        e.value = -e.value;
    return e;
}

// 3723500 gives 1:02:03 and 500 ms, written "1:02:03.5". Trailing zeros can be stripped without a
// length check because a nonzero ms leaves some other digit to stop at.
std::string GameTree::timeText(int64_t millis) {
    const int64_t s = millis / 1000, ms = millis % 1000;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    std::string out = buf;
    if (ms != 0) {
        std::snprintf(buf, sizeof buf, ".%03lld", static_cast<long long>(ms));
        std::string f = buf;
        while (f.back() == '0')
            f.pop_back();
        out += f;
    }
    return out;
}

// Accepts one to three fields, the last being seconds, with optional decimals; -1 means the text
// is no time, which matches the negative value that marks an unset clock.
int64_t GameTree::parseTime(const std::string& textIn) {
    const std::string text = joinWords(textIn);
    std::vector<int64_t> parts;
    std::string frac;
    size_t i = 0;
    for (;;) {
        std::string digits;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            digits += text[i++];
        if (digits.empty() || digits.size() > 6)
            return -1;
        parts.push_back(std::stoll(digits));
        if (i < text.size() && text[i] == ':') {
            i++;
            continue;
        }
        break;
    }
    if (i < text.size() && text[i] == '.') {
        i++;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            frac += text[i++];
        if (frac.empty())
            return -1;
    }
    if (i != text.size() || parts.size() > 3)
        return -1;
    int64_t seconds = 0;
    // Each field shifts the earlier ones by 60: 1, 2, 3 gives 1, then 62, then 3723. A single "90"
    // is ninety seconds, and "5:00" is 300.
    for (int64_t p : parts)
        seconds = seconds * 60 + p;
    frac.resize(std::max<size_t>(frac.size(), 3), '0');
    return seconds * 1000 + std::stoll(frac.substr(0, 3));
}

// Splits a PGN comment into commands and plain text. "[%clk 0:05:00] solid" sets clockMillis to
// 300000 and leaves "solid". An opening without its closing bracket is kept as text to the end.
void GameTree::readComment(const std::string& text, Notes& notes) {
    std::string rest;
    size_t i = 0;
    while (i < text.size()) {
        const size_t open = text.find("[%", i);
        if (open == std::string::npos) {
            rest += text.substr(i);
            break;
        }
        const size_t close = text.find(']', open);
        if (close == std::string::npos) {
            rest += text.substr(i);
            break;
        }
        rest += text.substr(i, open - i);
        const std::string body = text.substr(open + 2, close - open - 2);
        const size_t space = body.find(' ');
        const std::string name = body.substr(0, space);
        const std::string args = space == std::string::npos ? "" : body.substr(space + 1);
        bool known = false;
        // A command seen twice, or one that does not read, stays as text.
        if (name == "eval" && !notes.eval) {
            notes.eval = parseEval(args);
            known = notes.eval.has_value();
        } else if ((name == "clk" && notes.clockMillis < 0) || (name == "emt" && notes.elapsedMillis < 0)) {
            const int64_t t = parseTime(args);
            known = t >= 0;
            // Assigned only on success, so a time that does not read leaves the field unset for a
            // later command.
            if (known)
                (name == "clk" ? notes.clockMillis : notes.elapsedMillis) = t;
        } else if (name == "cal" && notes.arrows.empty()) {
            known = parseMarks(args, true, notes.arrows);
        } else if (name == "csl" && notes.squares.empty()) {
            known = parseMarks(args, false, notes.squares);
        }
        if (!known)
            rest += text.substr(open, close + 1 - open);
        else
            rest += ' ';
        i = close + 1;
    }
    // The blank left for each command that was read keeps the words around it apart; extra blanks
    // are folded here. Text already in after is kept and extended.
    const std::string words = joinWords(rest);
    if (!words.empty())
        notes.after = notes.after.empty() ? words : notes.after + " " + words;
}

// The counterpart of readComment: commands in a fixed order, then the text, separated by blanks.
// The comment before the move is not part of it.
std::string GameTree::commentText(const Notes& n) {
    std::string s;
    auto add = [&](const std::string& part) { s += (s.empty() ? "" : " ") + part; };
    if (n.eval)
        add("[%eval " + evalText(*n.eval) + "]");
    if (n.clockMillis >= 0)
        add("[%clk " + timeText(n.clockMillis) + "]");
    if (n.elapsedMillis >= 0)
        add("[%emt " + timeText(n.elapsedMillis) + "]");
    if (!n.arrows.empty())
        add("[%cal " + marksText(n.arrows, true) + "]");
    if (!n.squares.empty())
        add("[%csl " + marksText(n.squares, false) + "]");
    if (!n.after.empty())
        add(n.after);
    return s;
}

// --- PGN.

void GameTree::buildLine(NodeId parent, Position pos, const std::vector<Pgn::Node>& line) {
    for (const Pgn::Node& pn : line) {
        const NodeId id = newNode(parent, pn.move, pos);
        // This reference is used before the recursion below, which adds nodes and may move the
        // vector.
        Node& n = nodes[static_cast<size_t>(id)];
        n.notes.before = pn.before;
        n.notes.nags = pn.nags;
        readComment(pn.after, n.notes);
        std::vector<NodeId> kids = children(parent);
        kids.push_back(id);
        // Linked before its variations are built, so the move comes ahead of them in the child
        // list and stays the main continuation.
        linkChildren(parent, kids);
        // The variations are the other lines at the same point, after it.
        for (const std::vector<Pgn::Node>& v : pn.variations)
            buildLine(parent, pos, v);
        UndoInfo ui;
        pos.makeMove(pn.move, ui);
        parent = id;
    }
}

GameTree GameTree::fromRecord(const Pgn::Record& r) {
    GameTree t(r.start);
    t.tagList = r.tags;
    t.resultText = r.result;
    readComment(r.comment, t.nodes[ROOT].notes);
    // A record without a move tree is built from its plain move list, as one line without notes.
    if (!r.line.empty()) {
        t.buildLine(ROOT, r.start, r.line);
    } else {
        std::vector<Pgn::Node> line;
        for (const Move& m : r.moves)
            line.push_back(Pgn::Node{m, "", {}, "", {}});
        t.buildLine(ROOT, r.start, line);
    }
    return t;
}

// Follows first children and hangs the siblings of each move on it as variations. With e4, d4 and
// c4 at the root, e4 carries both others; the calls for d4 and c4 pass withSiblings false, or d4
// would list c4 a second time.
std::vector<Pgn::Node> GameTree::lineFrom(NodeId first, bool withSiblings) const {
    std::vector<Pgn::Node> line;
    for (NodeId id = first; id != NONE; id = node(id).firstChild) {
        const Node& n = node(id);
        Pgn::Node pn{n.move, n.notes.before, n.notes.nags, commentText(n.notes), {}};
        if (id != first || withSiblings)
            for (NodeId s = n.nextSibling; s != NONE; s = node(s).nextSibling)
                pn.variations.push_back(lineFrom(s, false));
        line.push_back(std::move(pn));
    }
    return line;
}

Pgn::Record GameTree::toRecord() const {
    Pgn::Record r;
    r.tags = tagList;
    r.start = start;
    r.result = resultText;
    r.comment = commentText(node(ROOT).notes);
    r.line = lineFrom(node(ROOT).firstChild, true);
    // The record carries the main line twice, as part of the tree and as a plain move list.
    for (const Pgn::Node& n : r.line)
        r.moves.push_back(n.move);
    return r;
}

// --- Notation.

std::string GameTree::nagSymbol(int nag) {
    // The move marks, then the position signs as analysts' programs show
    // them (10 =, 13 unclear, 14-19 the advantage signs).
    static const char* const symbols[] = {"",       "!",      "?",      "!!",     "??",      "!?",     "?!",
                                          "\u25a1", "",       "",       "=",      "",        "",       "\u221e",
                                          "\u2a72", "\u2a71", "\u00b1", "\u2213", "+\u2212", "\u2212+"};
    // Numbers outside the table and its empty entries fall back to the PGN form, such as "$8" or
    // "$140".
    if (nag > 0 && nag < static_cast<int>(std::size(symbols)) && symbols[nag][0] != '\0')
        return symbols[nag];
    return "$" + std::to_string(nag);
}

// Emits a line's tokens, with the alternatives to a move right after it and before its reply.
// Black's move needs a number at the start of a line and after a comment or variation, as in 1. e4
// (1. d4) 1... e5.
void GameTree::notationFrom(NodeId first, bool withSiblings, int depth, std::vector<Token>& out) const {
    if (first == NONE)
        return;
    bool needNumber = true;
    int plyBefore = ply(node(first).parent); // whose move it is, and its number
    for (NodeId id = first; id != NONE; id = node(id).firstChild, plyBefore++) {
        const Node& n = node(id);
        if (!n.notes.before.empty()) {
            out.push_back(Token{Token::Kind::COMMENT_BEFORE, id, depth, n.notes.before});
            needNumber = true;
        }
        const bool whiteFirst = start.isWhiteMove();
        const bool white = (plyBefore % 2 == 0) == whiteFirst;
        // Also holds when Black starts: with move counter 10, plyBefore 0 gives "10..." and
        // plyBefore 1 gives 10 + 2 / 2, so "11.".
        const int number = start.fullMoveCounter + (plyBefore + (whiteFirst ? 0 : 1)) / 2;
        if (white || needNumber)
            out.push_back(Token{Token::Kind::NUMBER, id, depth, std::to_string(number) + (white ? "." : "...")});
        needNumber = false;
        out.push_back(Token{Token::Kind::MOVE, id, depth, n.san});
        for (int nag : n.notes.nags)
            out.push_back(Token{Token::Kind::GLYPH, id, depth, nagSymbol(nag)});
        if (!n.notes.after.empty()) {
            out.push_back(Token{Token::Kind::COMMENT, id, depth, n.notes.after});
            needNumber = true;
        }
        if (id != first || withSiblings)
            for (NodeId s = n.nextSibling; s != NONE; s = node(s).nextSibling) {
                out.push_back(Token{Token::Kind::OPEN, s, depth + 1, "("});
                notationFrom(s, false, depth + 1, out);
                out.push_back(Token{Token::Kind::CLOSE, s, depth + 1, ")"});
                needNumber = true;
            }
    }
}

std::vector<GameTree::Token> GameTree::notation() const {
    std::vector<Token> out;
    // The comment on the game belongs to the root, which has no move, so it is emitted ahead of
    // the line.
    if (!node(ROOT).notes.after.empty())
        out.push_back(Token{Token::Kind::COMMENT, ROOT, 0, node(ROOT).notes.after});
    notationFrom(node(ROOT).firstChild, true, 0, out);
    return out;
}

// The moves from the start to id in one string, variations and comments left out: "1. e4 e5 2.
// Nf3". A black move gets a number only when it comes first; the root gives an empty string.
std::string GameTree::lineText(NodeId id) const {
    std::string s;
    bool first = true;
    for (NodeId n : pathTo(id)) {
        const int plyBefore = ply(node(n).parent);
        const bool whiteFirst = start.isWhiteMove();
        const bool white = (plyBefore % 2 == 0) == whiteFirst;
        const int number = start.fullMoveCounter + (plyBefore + (whiteFirst ? 0 : 1)) / 2;
        if (!s.empty())
            s += ' ';
        if (white || first)
            s += std::to_string(number) + (white ? ". " : "... ");
        s += node(n).san;
        first = false;
    }
    return s;
}

} // namespace chess
