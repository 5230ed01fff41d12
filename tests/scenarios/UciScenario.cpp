/*
 * Builds UCI conversations as lists of closures and plays them against a driver. The builder
 * methods append named steps and return the scenario for chaining; nothing reaches the engine
 * until run, which makes a fresh Session and hands it to the steps in order. The Session holds
 * what the steps share: the mark, the number of "isready" commands sent and whether "quit" has
 * gone out. A failed expectation is recorded and the conversation goes on, while a step that
 * returns false ends it without the final checks in finish.
 */
#include "tests/scenarios/UciScenario.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/game/Resources.hpp"
#include "tests/support/UciLines.hpp"
#include "uci/UCIProtocol.hpp"

namespace {

using Lines = UciDriver::Lines;

std::string show(const Lines& lines) {
    // The tail is where a fault shows; a search can print thousands of lines.
    constexpr size_t MAX_SHOWN = 40;
    std::ostringstream os;
    // With 100 lines this is 60, so the last 40 are shown; the size test keeps the unsigned
    // subtraction from wrapping when there are fewer.
    const size_t from = lines.size() > MAX_SHOWN ? lines.size() - MAX_SHOWN : 0;
    os << lines.size() << " lines" << (from > 0 ? ", the last of them" : "") << ":\n";
    for (size_t i = from; i < lines.size(); i++)
        os << "  " << lines[i].substr(0, 200) << "\n";
    return os.str();
}

size_t countOf(const Lines& lines, const LineMatch& m) {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return m(l); }));
}

} // namespace

// Made anew by each run, so the scenario itself stays const and can be run again with another
// driver.
class UciScenario::Session {
public:
    explicit Session(UciDriver& driver) : driver(driver) {}

    void send(const std::string& line) {
        // Looking at the first token here counts an "isready" written as a scenario step as well
        // as those from sync, so later syncs expect its answer too.
        const std::string command = uci::UCIProtocol::tokenize(line)[0];
        if (command == "isready")
            isreadys++;
        if (command == "quit")
            open = false;
        driver.send(line);
    }

    bool sync() {
        if (!open)
            return true; // nothing would answer: take what has arrived
        send("isready");
        // The target is a total over the whole output, not since the mark, so an answer to an
        // earlier "isready" cannot pass for this one: the third sync waits for three "readyok"
        // lines.
        const size_t want = isreadys;
        if (driver.waitUntil([&](const Lines& all) { return countOf(all, LineMatch::equals("readyok")) >= want; },
                             DEADLINE))
            return true;
        ADD_FAILURE() << "no readyok for isready number " << want << "; " << show(driver.lines());
        return false;
    }

    void setMark() { markAt = driver.lines().size(); }

    // The lines since the mark, without the answers to "isready".
    Lines view() { return viewOf(driver.lines()); }
    // The mark indexes the unfiltered list, so the cut has to come before the "readyok" lines are
    // dropped.
    Lines viewOf(const Lines& all) const { return from(all, markAt); }
    static Lines from(const Lines& all, size_t first) {
        Lines v;
        for (size_t i = std::min(first, all.size()); i < all.size(); i++)
            if (all[i] != "readyok")
                v.push_back(all[i]);
        return v;
    }

    // Lines since the mark that have already arrived count too: after one "bestmove", waiting for
    // 2 needs just one more. No sync is sent, so this works while a search is still running.
    bool waitFor(const LineMatch& m, size_t n) {
        if (driver.waitUntil([&](const Lines& all) { return countOf(viewOf(all), m) >= n; }, DEADLINE))
            return true;
        ADD_FAILURE() << "fewer than " << n << " lines " << m.describe() << "; " << show(view());
        return false;
    }

    bool quiet(const LineMatch& m, std::chrono::milliseconds wait) {
        if (!sync())
            return false;
        // Taken after the sync, so matching lines that came earlier, even since the mark, are not
        // held against the engine.
        const size_t before = driver.lines().size();
        driver.waitUntil([](const Lines&) { return false; }, wait);
        const Lines v = from(driver.lines(), before);
        EXPECT_EQ(countOf(v, m), 0u) << "within " << wait.count() << " ms came lines " << m.describe() << "; "
                                     << show(v);
        return true;
    }

    // Sync, then hand the lines since the mark to a check.
    bool check(const std::function<void(const Lines&)>& body) {
        if (!sync())
            return false;
        // The body returns void, so a fatal assertion in it leaves only the body; the step still
        // returns true and the scenario continues.
        body(view());
        return true;
    }

    void finish() {
        if (!sync())
            return;
        const Lines all = driver.lines();
        const size_t readyoks = countOf(all, LineMatch::equals("readyok"));
        // After "quit" sync no longer waits, so an answer may not have arrived; then only a
        // surplus of "readyok" lines is an error.
        if (open)
            EXPECT_EQ(readyoks, isreadys) << "one readyok per isready; " << show(all);
        else
            EXPECT_LE(readyoks, isreadys) << "one readyok per isready; " << show(all);
        for (const std::string& l : all)
            EXPECT_TRUE(ucilines::wellFormed(l)) << "not a UCI line: " << l.substr(0, 200);
    }

private:
    UciDriver& driver;
    size_t markAt = 0;
    size_t isreadys = 0;
    bool open = true;
};

UciScenario::UciScenario(std::string name) : scenarioName(std::move(name)) {}

UciScenario& UciScenario::needsBook() {
    bookNeeded = true;
    return *this;
}

UciScenario& UciScenario::add(std::string what, std::function<bool(Session&)> run) {
    steps.push_back({std::move(what), std::move(run)});
    return *this;
}

UciScenario& UciScenario::send(const std::string& line) {
    // The line is captured by copy because the step runs after the caller's string may be gone.
    // Only the description is cut to 80 characters.
    return add("send '" + line.substr(0, 80) + "'", [line](Session& s) {
        s.send(line);
        return true;
    });
}

UciScenario& UciScenario::sync() {
    return add("sync", [](Session& s) { return s.sync(); });
}

UciScenario& UciScenario::mark() {
    return add("mark", [](Session& s) {
        // Syncing first puts the output of earlier commands before the mark; a search still
        // running can go on printing after it.
        if (!s.sync())
            return false;
        s.setMark();
        return true;
    });
}

UciScenario& UciScenario::waitFor(const LineMatch& m, size_t n) {
    return add("wait for " + std::to_string(n) + " lines " + m.describe(),
               [m, n](Session& s) { return s.waitFor(m, n); });
}

UciScenario& UciScenario::quiet(const LineMatch& m, std::chrono::milliseconds wait) {
    return add("for " + std::to_string(wait.count()) + " ms no line " + m.describe(),
               [m, wait](Session& s) { return s.quiet(m, wait); });
}

UciScenario& UciScenario::count(const LineMatch& m, size_t n) { return countBetween(m, n, n); }

UciScenario& UciScenario::atLeast(const LineMatch& m, size_t n) { return countBetween(m, n, SIZE_MAX); }

UciScenario& UciScenario::countBetween(const LineMatch& m, size_t lo, size_t hi) {
    // The bounds are inclusive, and SIZE_MAX stands for no upper bound: 2 and 2 read "2", 1 and 3
    // read "1 to 3", 1 and SIZE_MAX read "at least 1".
    const std::string range = lo == hi         ? std::to_string(lo)
                              : hi == SIZE_MAX ? "at least " + std::to_string(lo)
                                               : std::to_string(lo) + " to " + std::to_string(hi);
    return add(range + " lines " + m.describe(), [m, lo, hi](Session& s) {
        return s.check([&](const Lines& lines) {
            const size_t n = countOf(lines, m);
            EXPECT_TRUE(n >= lo && n <= hi) << n << " lines " << m.describe() << "; " << show(lines);
        });
    });
}

UciScenario& UciScenario::last(const LineMatch& m) {
    return add("the last line " + m.describe(), [m](Session& s) {
        // The emptiness test must come first, since back() needs an element; no output at all is a
        // failure.
        return s.check([&](const Lines& lines) { EXPECT_TRUE(!lines.empty() && m(lines.back())) << show(lines); });
    });
}

namespace {

// The last "bestmove" line, or nothing.
const std::string* lastBestmove(const Lines& lines) {
    // Searches from the end, and rfind at position 0 is a prefix test. The pointer refers into
    // lines and is valid only as long as they are.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->rfind("bestmove", 0) == 0)
            return &*it;
    return nullptr;
}

} // namespace

UciScenario& UciScenario::bestmove(const LineMatch& m) {
    return add("the last bestmove " + m.describe(), [m](Session& s) {
        return s.check([&](const Lines& lines) {
            const std::string* best = lastBestmove(lines);
            EXPECT_TRUE(best && m(*best)) << show(lines);
        });
    });
}

UciScenario& UciScenario::bestmoveLegal(const std::string& fen, const std::vector<std::string>& moves) {
    std::string what = "the last bestmove legal in " + fen;
    if (!moves.empty())
        what += " after";
    for (const std::string& t : moves)
        what += " " + t;
    return add(what, [fen, moves](Session& s) {
        return s.check([&](const Lines& lines) {
            // The position is rebuilt here from fen and the moves, independently of what the
            // engine was told, so a scenario must pass the moves it expects the engine to have
            // accepted.
            chess::Position pos = chess::TextIO::readFEN(fen);
            chess::UndoInfo ui;
            for (const std::string& t : moves) {
                const std::optional<chess::Move> m = chess::TextIO::uciStringToMove(t);
                ASSERT_TRUE(m && chess::MoveGen::legalMoves(pos).contains(*m)) << "bad scenario move " << t;
                pos.makeMove(*m, ui);
            }
            const std::string* best = lastBestmove(lines);
            ASSERT_TRUE(best) << "no bestmove; " << show(lines);
            const std::vector<std::string> tokens = uci::UCIProtocol::tokenize(*best);
            // Only the second token is judged, so a ponder move after it is ignored; a bare
            // "bestmove" yields no move and fails.
            const std::optional<chess::Move> m =
                tokens.size() >= 2 ? chess::TextIO::uciStringToMove(tokens[1]) : std::nullopt;
            EXPECT_TRUE(m && chess::MoveGen::legalMoves(pos).contains(*m)) << *best;
        });
    });
}

// Passes when filter takes no line, so a scenario that needs such lines must also ask for them
// with atLeast.
UciScenario& UciScenario::every(const LineMatch& filter, const LineMatch& m) {
    return add("every line " + filter.describe() + " " + m.describe(), [filter, m](Session& s) {
        return s.check([&](const Lines& lines) {
            for (const std::string& l : lines) {
                if (filter(l)) {
                    EXPECT_TRUE(m(l)) << l;
                }
            }
        });
    });
}

UciScenario& UciScenario::silent() {
    return add("no line", [](Session& s) {
        return s.check([&](const Lines& lines) { EXPECT_TRUE(lines.empty()) << show(lines); });
    });
}

UciScenario& UciScenario::exactly(const std::vector<LineMatch>& want) {
    return add(std::to_string(want.size()) + " given lines", [want](Session& s) {
        return s.check([&](const Lines& lines) {
            // Must be fatal: the loop below indexes both lists with the same i.
            ASSERT_EQ(lines.size(), want.size()) << show(lines);
            for (size_t i = 0; i < want.size(); i++)
                EXPECT_TRUE(want[i](lines[i]))
                    << "line " << i + 1 << " '" << lines[i] << "' is not " << want[i].describe();
        });
    });
}

// Copies the steps, not the body's name or its need for a book. A body of 7 steps repeated 20
// times adds 140, each labelled with its round, counted from 1.
UciScenario& UciScenario::repeat(int n, const UciScenario& body) {
    for (int i = 0; i < n; i++)
        for (const Step& step : body.steps)
            steps.push_back({"round " + std::to_string(i + 1) + ": " + step.what, step.run});
    return *this;
}

void UciScenario::run(UciDriver& driver) const {
    if (bookNeeded && chess::resource_book().empty())
        GTEST_SKIP() << "this build ships an empty opening book";
    Session session(driver);
    for (size_t i = 0; i < steps.size(); i++) {
        // The trace lasts for one pass of the loop, so failures inside a step are reported with
        // its number and description.
        SCOPED_TRACE("step " + std::to_string(i + 1) + " of " + scenarioName + ": " + steps[i].what);
        // Returning here also passes over finish, whose sync could only spend another deadline
        // waiting.
        if (!steps[i].run(session))
            return;
    }
    SCOPED_TRACE("after the last step of " + scenarioName);
    session.finish();
}

// GoogleTest finds this by argument-dependent lookup and prints the scenario's name instead of the
// object's bytes.
void PrintTo(const UciScenario& scenario, std::ostream* os) { *os << scenario.name(); }
