/*
 * Runs one engine search per position and turns the difference between neighbouring verdicts into
 * marks, variations, evals and a closing summary in the game tree. annotate() replays the main
 * line into a list of positions, then moves a pair of verdicts along it: the verdict after move i
 * serves as the one before move i + 1, so n moves need n + 1 searches. A verdict is seen from its
 * own side to move, which is why a loss is a sum of two chances. The searches share the table, the
 * pool and the stop signal, and the edits to the tree lie between beginStep() and endStep().
 */
#include "chess/game/Annotator.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "chess/board/MoveGen.hpp"
#include "chess/eval/WinDrawLoss.hpp"
#include "chess/search/Score.hpp"

namespace chess {

namespace {

// The last line the search reported: at the end, its best line and score.
class LineCatcher : public Search::Listener {
public:
    void notifyDepth(int) override {}
    void notifyCurrMove(const Move&, int) override {}
    void notifyPV(int, int s, int, int64_t, int, bool mate, bool, bool, const std::vector<Move>& line) override {
        score = s;
        isMate = mate;
        pv = line;
    }
    void notifyStats(int64_t, int, int) override {}

    int score = 0;
    bool isMate = false;
    std::vector<Move> pv;
};

// Any value other than 4 and 2 reads as an inaccuracy, 0 included, so callers test for "no mark"
// first.
const char* markName(int nag) { return nag == 4 ? "Blunder" : nag == 2 ? "Mistake" : "Inaccuracy"; }

std::string plural(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// Where an earlier pass's sentence "Mistake. Nf3 was best." ends a move's
// comment, the comment without it (and the blank before it); npos when the
// comment has none. Annotating again replaces a pass instead of adding to it.
size_t earlierMarkSentence(const std::string& text) {
    static const std::string tail = " was best.";
    if (text.size() < tail.size() || text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
        return std::string::npos;
    for (int nag : {6, 2, 4}) {
        const std::string head = std::string(markName(nag)) + ". ";
        // Tries the last occurrence first. The test for 0 matters: at - 1 would wrap to npos
        // there, and rfind would start over from the end without end.
        for (size_t at = text.rfind(head); at != std::string::npos;
             at = at == 0 ? std::string::npos : text.rfind(head, at - 1)) {
            if (at != 0 && text[at - 1] != ' ')
                continue;
            // What stands between head and tail has to be one word, the move. If the two share
            // their blank ("Mistake. was best."), the length wraps round and substr takes the
            // rest, "was best.", whose blank rules it out.
            const std::string san = text.substr(at + head.size(), text.size() - tail.size() - at - head.size());
            if (san.empty() || san.find(' ') != std::string::npos)
                continue;
            // Example: in "Good try. Mistake. Nf3 was best." the head is found at 10, so 9 is
            // returned and substr(0, 9) leaves "Good try.".
            return at == 0 ? 0 : at - 1;
        }
    }
    return std::string::npos;
}

// The root's comment without an earlier pass's summary ("Annotated by ..."
// to its end).
std::string withoutEarlierSummary(const std::string& text) {
    static const std::string head = "Annotated by ";
    // Cuts at the last head that begins a word. Whatever was written behind the summary goes with
    // it; text in front of it stays.
    for (size_t at = text.rfind(head); at != std::string::npos;
         at = at == 0 ? std::string::npos : text.rfind(head, at - 1))
        if (at == 0 || text[at - 1] == ' ')
            return text.substr(0, at == 0 ? 0 : at - 1);
    return text;
}

} // namespace

// The largest threshold is tested first and the limits are inclusive: 0.3 gives 4, 0.25 gives 2,
// 0.1 gives 6 and 0.09 gives 0.
int Annotator::markFor(double loss) {
    if (loss >= BLUNDER)
        return 4;
    if (loss >= MISTAKE)
        return 2;
    if (loss >= INACCURACY)
        return 6;
    return 0;
}

double Annotator::winningChances(int cp, Curve curve, int material) {
    if (curve == Curve::WDL) {
        const WinDrawLoss w = WinDrawLoss::fromScore(cp, material);
        return (w.win - w.loss) / 1000.0;
    }
    // Symmetric about 0, so the other side's chances are the same number negated. 0 cp gives 0 and
    // 100 cp gives about 0.18; the material has no part in this curve.
    return 2.0 / (1.0 + std::exp(-0.00368208 * cp)) - 1.0;
}

Annotator::Annotator(const Settings& s) : settings(s), tt(20), pool(std::max(1, s.threads)) {}

// Searches one position and returns its verdict from the side to move. hashes holds the keys of
// the positions before it, without its own.
Annotator::Verdict Annotator::judge(const Position& posIn, const std::vector<uint64_t>& hashes) {
    Position pos(posIn);
    Verdict v;
    MoveList moves = ThreadPool::rootMoves(pos, {}, true);
    if (moves.empty()) {
        // The game's end: mated, or a stalemate's draw.
        v.isMate = MoveGen::inCheck(pos);
        // For a mate, mate stays 0 with isMate set, which chances() and clampedCp() read as lost.
        // A stalemate keeps cp 0 and counts as level. The line stays empty in both cases.
        return v;
    }
    const bool byNodes = settings.nodes >= 0;
    // With a node count the signal gets no time limit, so the node cap below or a stop request is
    // what ends the search. Zero or negative times are raised to 1 ms, since a negative one would
    // mean no limit.
    signal.reset(byNodes ? -1 : std::max<int64_t>(settings.moveTimeMillis, 1), -1);
    if (cancelRequested.load(std::memory_order_relaxed))
        signal.requestStop(); // a cancel() the reset above would have undone
    ThreadPool::Options options;
    options.network = settings.network;
    options.mode = settings.mode;
    options.nodeCap = byNodes ? std::max<int64_t>(settings.nodes, 1) : -1;
    LineCatcher lines;
    std::vector<uint64_t> hashList(hashes);
    tt.nextGeneration();
    const Move best = pool.search(pos, hashList, tt, signal, moves, &lines, options);
    // The last line reported may belong to another move than the one returned. Its score is taken
    // only when it starts with that move.
    if (!lines.pv.empty() && lines.pv.front() == best) {
        v.pv = lines.pv;
        v.isMate = lines.isMate;
        // With the mate flag the reported score is used as the distance in moves directly, while
        // the fallback below has to convert its score with movesToMate().
        if (v.isMate)
            v.mate = lines.score;
        else
            v.cp = lines.score;
    } else {
        // No line reported for the answer: its score from the root moves.
        v.pv = {best};
        // The score carried by the move itself stands in if no root move equals it.
        int s = best.score;
        for (const Move& m : moves)
            if (m == best)
                s = m.score;
        v.isMate = Score::isMateScore(s);
        if (v.isMate)
            v.mate = Score::movesToMate(s);
        else
            v.cp = s;
    }
    // chances() takes mate > 0 as won, so a 0 left here would turn a found mate into a loss. The
    // mated side returned further up and is not touched.
    if (v.isMate && v.mate == 0)
        v.mate = 1; // a mate found is at least one move away: 0 is a mated side to move
    return v;
}

double Annotator::chances(const Verdict& v, const Position& pos) const {
    if (v.isMate)
        return v.mate > 0 ? 1.0 : -1.0;
    return winningChances(v.cp, settings.curve, WinDrawLoss::material(pos));
}

// A mate counts as a full 1000 cp either way, with mate 0 on the losing side, so one mate score
// cannot swamp the average.
int Annotator::clampedCp(const Verdict& v) {
    if (v.isMate)
        return v.mate > 0 ? CP_CLAMP : -CP_CLAMP;
    return std::clamp(v.cp, -CP_CLAMP, CP_CLAMP);
}

// Black to move at +50 becomes -50. A mate of 0 stays 0 under either sign, so the value alone does
// not tell who was mated.
GameTree::Eval Annotator::whiteEval(const Verdict& v, const Position& pos) {
    const int sign = pos.isWhiteMove() ? 1 : -1;
    GameTree::Eval e;
    e.mate = v.isMate;
    e.value = sign * (v.isMate ? v.mate : v.cp);
    return e;
}

std::string Annotator::engineText() const {
    std::string s = "Quorvex, ";
    s += searchModeName(settings.mode);
    s += " search, ";
    s += settings.network ? "neural" : "classic";
    s += " evaluation, ";
    s += settings.nodes >= 0 ? std::to_string(settings.nodes) + " nodes"
                             : std::to_string(settings.moveTimeMillis) + " ms";
    s += " a move";
    return s;
}

std::string Annotator::sideText(const char* name, const Side& s) {
    // For the sides annotate() fills in, the averages reach at most 100.0 % and 2000 cp, which
    // makes 30 characters; snprintf would cut anything beyond the buffer.
    char avg[64];
    std::snprintf(avg, sizeof avg, "average loss %.1f %% (%.0f cp)", s.averageLoss(), s.averageCpLoss());
    return std::string(name) + ": " + plural(s.inaccuracies, "inaccuracy", "inaccuracies") + ", " +
           plural(s.mistakes, "mistake", "mistakes") + ", " + plural(s.blunders, "blunder", "blunders") + ", " + avg;
}

Annotator::Summary Annotator::annotate(GameTree& tree, const Progress& progress) {
    Summary summary;
    // Results left from an earlier pass would steer this one. Clearing the table and the pool's
    // memory is needed for a node-limited pass to repeat itself.
    tt.clear();
    pool.forgetSearchMemory();

    // The main line's positions: positions[k] after k moves.
    const std::vector<GameTree::NodeId> line = tree.mainLine();
    std::vector<Position> positions{tree.startPosition()};
    positions.reserve(line.size() + 1);
    for (GameTree::NodeId id : line) {
        Position p(positions.back());
        UndoInfo ui;
        p.makeMove(tree.node(id).move, ui);
        positions.push_back(p);
    }
    size_t first = 0; // the first move judged on
    // From the normal start, fromMove = 3 gives first = 4, since four plies bring the counter to
    // 3. If the line ends sooner, the return below comes before beginStep() and leaves the tree
    // untouched.
    while (first < line.size() && positions[first].fullMoveCounter < settings.fromMove)
        first++;
    if (first >= line.size())
        return summary;

    // The keys of the positions before each one searched, for repetitions.
    std::vector<uint64_t> hashes;
    for (size_t k = 0; k < first; k++)
        hashes.push_back(positions[k].hashKey);

    tree.beginStep();
    // One more than the moves to judge, for the position before the first: 40 plies with first = 4
    // make 37 searches.
    const int total = static_cast<int>(line.size() - first + 1);
    Verdict before = judge(positions[first], hashes);
    int done = 1;
    // Nothing has been written yet, but the step is open and has to be closed on this way out too.
    if (cancelRequested.load(std::memory_order_relaxed) || (progress && !progress(done, total))) {
        summary.complete = false;
        tree.endStep();
        return summary;
    }
    for (size_t i = first; i < line.size(); i++) {
        // Added before the search of positions[i + 1], so the list holds the positions up to i and
        // not the one being searched.
        hashes.push_back(positions[i].hashKey);
        const Verdict after = judge(positions[i + 1], hashes);
        if (cancelRequested.load(std::memory_order_relaxed)) {
            summary.complete = false; // the search was cut short: no verdict
            break;
        }
        const GameTree::NodeId id = line[i];
        const GameTree::NodeId parent = tree.node(id).parent;
        const Move played = tree.node(id).move;
        // Stands ahead of the test for the side, so the moves of a side that is not judged get
        // their eval as well.
        tree.setEval(id, whiteEval(after, positions[i + 1]));

        const bool white = positions[i].isWhiteMove();
        if (white ? settings.white : settings.black) {
            // An earlier pass's mark and sentence go; this pass judges anew.
            const std::string& oldText = tree.node(id).notes.after;
            // Marks are removed only along with the sentence of an earlier pass; a "?" without
            // that sentence is kept. oldText refers into the node, so it must not be read once the
            // comment has been replaced.
            if (const size_t cut = earlierMarkSentence(oldText); cut != std::string::npos) {
                tree.setCommentAfter(id, oldText.substr(0, cut));
                std::vector<int> kept;
                for (int n : tree.node(id).notes.nags)
                    if (n != 2 && n != 4 && n != 6)
                        kept.push_back(n);
                tree.setNags(id, kept);
            }
            Side& side = white ? summary.white : summary.black;
            const bool engineMove = !before.pv.empty() && before.pv.front() == played;
            // The verdict after the move is the opponent's, hence the plus. Example: +100 cp for
            // the mover, then +100 cp for the opponent, is 0.18 + 0.18 = 0.36, a blunder. max()
            // drops the gain when the later search likes the move better than the earlier one did.
            const double loss =
                engineMove ? 0.0 : std::max(0.0, chances(before, positions[i]) + chances(after, positions[i + 1]));
            // Clamped before adding: from +1500 for the mover to -1200 for the opponent is 1000 -
            // 1000 = 0, so a won game that stays won costs nothing.
            const int cpLoss = engineMove ? 0 : std::max(0, clampedCp(before) + clampedCp(after));
            side.moves++;
            side.loss += loss;
            side.cpLoss += cpLoss;
            const int mark = markFor(loss);
            if (mark != 0) {
                (mark == 4 ? side.blunders : mark == 2 ? side.mistakes : side.inaccuracies)++;
                std::vector<int> nags;
                nags.push_back(mark);
                // The new mark replaces glyphs 1 to 9, whoever set them; a move that earns no mark
                // keeps its own.
                for (int n : tree.node(id).notes.nags)
                    if (n < 1 || n > 9)
                        nags.push_back(n); // another kind of glyph stays
                tree.setNags(id, nags);
                std::vector<Move> better(before.pv.begin(),
                                         before.pv.begin() + std::min<size_t>(before.pv.size(), LINE_PLIES));
                const GameTree::NodeId alt = better.empty() ? GameTree::NONE : tree.addLine(parent, better);
                if (alt != GameTree::NONE && alt != parent) {
                    // The path's entry 0 is taken as the node of ply 1, so with the parent at ply
                    // 12, index 12 is the first move of the better line.
                    const GameTree::NodeId altFirst = tree.pathTo(alt)[static_cast<size_t>(tree.ply(parent))];
                    // The score before the move is that of best play, so it belongs to the
                    // position the better move leads to.
                    tree.setEval(altFirst, whiteEval(before, positions[i]));
                    std::string text = tree.node(id).notes.after;
                    // Appended piece by piece: g++ 12 warns wrongly on " " + text.
                    if (!text.empty())
                        text += ' ';
                    text += markName(mark);
                    text += ". ";
                    text += tree.node(altFirst).san;
                    // earlierMarkSentence() looks for exactly this wording; change both together
                    // or a second pass will add instead of replace.
                    text += " was best.";
                    tree.setCommentAfter(id, text);
                }
            }
        }
        // Done for both sides, since the next move is measured from this verdict whoever made this
        // one.
        before = after;
        if (progress && !progress(++done, total)) {
            summary.complete = false;
            break;
        }
    }

    // Also reached after a cancel inside the loop: the marks set so far stay, and the summary says
    // that it is incomplete.
    const std::string text = withoutEarlierSummary(tree.node(GameTree::ROOT).notes.after);
    std::string note = "Annotated by " + engineText() + ".";
    for (const auto& [judged, name, side] :
         {std::tuple{settings.white, "White", &summary.white}, std::tuple{settings.black, "Black", &summary.black}})
        if (judged) {
            note += ' ';
            note += sideText(name, *side);
            note += '.';
        }
    if (!summary.complete)
        note += " Cancelled before the end of the game.";
    tree.setCommentAfter(GameTree::ROOT, text + (text.empty() ? "" : " ") + note);
    tree.setTag("Annotator", "Quorvex");
    tree.endStep();
    return summary;
}

} // namespace chess
