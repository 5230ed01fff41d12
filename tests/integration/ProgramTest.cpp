// The programs as a tester or a testing framework runs them: "chess bench"
// and "quorvex bench" (the node count that is a search's signature, in the
// lines OpenBench reads), and "quorvex" as the strong engine's UCI program.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "chess/bench/Bench.hpp"
#include "tests/integration/ChildProcess.hpp"
#include "tests/support/BenchSignatures.hpp"
#include "uci/UCIProtocol.hpp"

using namespace std::chrono_literals;

namespace {

constexpr auto LONG = 300s; // far above what a bench takes, even under load

struct ProgramRun {
    std::vector<std::string> lines;
    int status = -1;
};

// The whole output of program with args and its exit status.
ProgramRun runToEnd(const std::string& program, const std::vector<std::string>& args) {
    ChildProcess p(program, args);
    p.closeInput();
    ProgramRun r;
    while (const std::optional<std::string> line = p.readLine(LONG))
        r.lines.push_back(*line);
    r.status = p.wait(LONG);
    return r;
}

// What OpenBench takes from a bench's output: from the last line upwards,
// the first "N nodes" or "nodes N" and the first "N nps" or "nps N", any
// letter case, with every character other than a letter, a digit or a space
// read as a space.
struct OpenBenchFigures {
    std::optional<int64_t> nodes, nps;
};

OpenBenchFigures openBenchParse(const std::vector<std::string>& lines) {
    OpenBenchFigures f;
    const std::regex nodesRe("([0-9]+ NODES)|(NODES +[0-9]+)"), npsRe("([0-9]+ NPS)|(NPS +[0-9]+)"), digits("[0-9]+");
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        std::string line = *it;
        for (char& c : line) {
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            else if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' '))
                c = ' ';
        }
        std::smatch m, d;
        for (auto [re, field] : {std::pair{&nodesRe, &f.nodes}, std::pair{&npsRe, &f.nps}}) {
            const std::string s = line;
            if (!*field && std::regex_search(s, m, *re)) {
                const std::string group = m.str();
                std::regex_search(group, d, digits);
                *field = std::stoll(d.str());
            }
        }
    }
    return f;
}

// The lines of one bench: a line per position, whose node counts add up to
// the total, then the closing lines, each of which must match its pattern.
// The total, or nothing (with a failure) when the output is not of that form.
std::optional<int64_t> benchTotal(const ProgramRun& r, const std::vector<std::string>& closing) {
    EXPECT_EQ(r.status, 0);
    const size_t cases = chess::Bench::CASES.size();
    if (r.lines.size() != cases + closing.size()) {
        ADD_FAILURE() << r.lines.size() << " lines, expected " << cases + closing.size();
        return std::nullopt;
    }
    const std::regex caseRe("(.{12}) depth +([0-9]+)  best [^ ]+ +score +-?[0-9]+  nodes +([0-9]+) +[0-9]+ ms");
    int64_t sum = 0;
    for (size_t i = 0; i < cases; i++) {
        std::smatch m;
        if (!std::regex_match(r.lines[i], m, caseRe)) {
            ADD_FAILURE() << "not a position's line: " << r.lines[i];
            return std::nullopt;
        }
        EXPECT_EQ(m.str(1).substr(0, m.str(1).find_last_not_of(' ') + 1), chess::Bench::CASES[i].name);
        sum += std::stoll(m.str(3));
    }
    for (size_t i = 0; i < closing.size(); i++)
        EXPECT_TRUE(std::regex_match(r.lines[cases + i], std::regex(closing[i]))) << r.lines[cases + i];
    int64_t total = -1;
    std::smatch m;
    if (std::regex_match(r.lines[cases], m, std::regex("Nodes: ([0-9]+)")))
        total = std::stoll(m.str(1));
    EXPECT_EQ(total, sum) << "the total is not the sum of the positions' nodes";
    return total;
}

} // namespace

TEST(ProgramBench, QuorvexBenchGivesItsSignatureInOpenBenchsLinesOnEveryRun) {
    const std::vector<std::string> closing = {"Nodes: [0-9]+", "Time: [0-9]+ ms", "[0-9]+ nps"};
    std::optional<int64_t> first;
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        const ProgramRun r = runToEnd(QUORVEX_BINARY, {"bench"});
        const std::optional<int64_t> total = benchTotal(r, closing);
        ASSERT_TRUE(total);
        EXPECT_EQ(*total, benchsig::QUORVEX);
        if (first) {
            EXPECT_EQ(*total, *first);
        }
        first = total;
        const OpenBenchFigures f = openBenchParse(r.lines);
        EXPECT_EQ(f.nodes, total);
        ASSERT_TRUE(f.nps);
        EXPECT_GT(*f.nps, 0);
    }
}

TEST(ProgramBench, ChessBenchGivesTheClassicSignature) {
    const ProgramRun r = runToEnd(CHESS_BINARY, {"bench"});
    const std::optional<int64_t> total = benchTotal(r, {"Nodes: [0-9]+", "Time: [0-9]+ ms", "NPS: [0-9]+"});
    EXPECT_EQ(total, benchsig::CLASSIC);
    EXPECT_EQ(openBenchParse(r.lines).nodes, benchsig::CLASSIC);
}

// quorvex announces the options of "chess uci", the same but for the
// defaults of Search and Evaluation, with or without the word "uci".
TEST(ProgramQuorvex, SpeaksUciWithTheStrongDefaults) {
    std::vector<std::string> expected = uci::UCIProtocol::uciReply();
    for (std::string& line : expected) {
        if (line.rfind("option name Search ", 0) == 0)
            line = "option name Search type combo default Strong var Classic var Strong";
        else if (line.rfind("option name Evaluation ", 0) == 0)
            line = "option name Evaluation type combo default Neural var Classic var Neural";
    }
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"uci"}}) {
        SCOPED_TRACE(args.empty() ? "quorvex" : "quorvex uci");
        ChildProcess quorvex(QUORVEX_BINARY, args);
        EXPECT_EQ(quorvex.readLine(500ms), std::nullopt) << "spoke before it was asked";
        quorvex.send("uci");
        const std::optional<std::vector<std::string>> reply = quorvex.readUntil("uciok", LONG);
        ASSERT_TRUE(reply);
        EXPECT_EQ(*reply, expected);
        quorvex.send("position startpos moves e2e4");
        quorvex.send("go depth 6");
        const std::optional<std::vector<std::string>> search = quorvex.readUntil("bestmove", LONG);
        ASSERT_TRUE(search);
        quorvex.send("quit");
        EXPECT_EQ(quorvex.wait(LONG), 0);
    }
}

TEST(ProgramQuorvex, OtherArgumentsAreRefused) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"gui"}, {"bench", "16"}, {"uci", "bench"}, {"--help"}}) {
        SCOPED_TRACE(args[0]);
        const ProgramRun r = runToEnd(QUORVEX_BINARY, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.lines.empty()); // the usage goes to standard error
    }
}
