// UciScenario: one UCI conversation written as a list of steps, run the same
// way through any UciDriver. Steps send a line, wait for output, or check
// the output so far:
//
//   send     a command line
//   sync     "isready", then wait for its "readyok": everything the engine
//            printed before answering is in
//   mark     sync, then later waits and checks look only at what follows
//   waitFor  until n lines since the mark match
//   quiet    sync, wait a while, and no new line may match
//   count, atLeast, countBetween, last, bestmove, bestmoveLegal, every,
//   silent, exactly: checks of the lines since the mark; each syncs first
//
// The checks leave out "readyok" lines (the answers to the syncs), so a
// scenario reads the same with or without them; that every "isready" got
// one "readyok" and that every line is a well-formed UCI line is checked
// at the end of every scenario. After "quit" nothing more is read, so
// checks then look at what has arrived. Waits have one generous deadline;
// a wait that runs out ends the scenario, since later steps would only
// wait in vain too. Nothing is timed: a slow engine passes, a wrong one
// fails.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/scenarios/LineMatch.hpp"
#include "tests/scenarios/UciDriver.hpp"

class UciScenario {
public:
    // How long a wait may take before the scenario counts the line as
    // missing: long enough for a loaded machine running ThreadSanitizer.
    static constexpr std::chrono::seconds DEADLINE{120};

    explicit UciScenario(std::string name);
    const std::string& name() const { return scenarioName; }

    // Skipped in builds that ship an empty opening book.
    UciScenario& needsBook();

    UciScenario& send(const std::string& line);
    UciScenario& sync();
    UciScenario& mark();
    UciScenario& waitFor(const LineMatch& m, size_t n = 1);
    UciScenario& quiet(const LineMatch& m, std::chrono::milliseconds wait);

    UciScenario& count(const LineMatch& m, size_t n);
    UciScenario& atLeast(const LineMatch& m, size_t n);
    UciScenario& countBetween(const LineMatch& m, size_t lo, size_t hi);
    // The last line matches.
    UciScenario& last(const LineMatch& m);
    // The last "bestmove" line matches.
    UciScenario& bestmove(const LineMatch& m);
    // The move of the last "bestmove" line is legal in fen after moves
    // (UCI coordinate texts).
    UciScenario& bestmoveLegal(const std::string& fen, const std::vector<std::string>& moves = {});
    // Every line that filter takes matches m.
    UciScenario& every(const LineMatch& filter, const LineMatch& m);
    // No line at all.
    UciScenario& silent();
    // Exactly these lines, in this order.
    UciScenario& exactly(const std::vector<LineMatch>& lines);

    // Appends the steps of body n times.
    UciScenario& repeat(int n, const UciScenario& body);

    void run(UciDriver& driver) const;

private:
    class Session;
    struct Step {
        std::string what;
        std::function<bool(Session&)> run; // false: a wait ran out, the scenario ends
    };
    UciScenario& add(std::string what, std::function<bool(Session&)> run);

    std::string scenarioName;
    bool bookNeeded = false;
    std::vector<Step> steps;
};

// For GoogleTest's messages about a parameter.
void PrintTo(const UciScenario& scenario, std::ostream* os);
