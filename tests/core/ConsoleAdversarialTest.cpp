// Hostile console commands, as the console fuzz target under fuzz/ produces
// them: test suites that are no test suites (devices, binaries, a
// directory, a named pipe, a file without line ends), negative and oversized times. Each
// must end with its message, quickly, and leave the console playing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "chess/console/ConsoleGame.hpp"
#include "chess/game/ComputerPlayer.hpp"
#include "chess/game/Player.hpp"
#include "tests/support/Watchdog.hpp"

using namespace chess;

namespace {

class Human : public Player {
public:
    void useBook(bool) override {}
    void timeLimit(int) override {}
    bool isHumanPlayer() const override { return true; }
    std::string getCommand(Position, bool, const std::vector<Position>&) override { return "quit"; }
};

class ConsoleAdversarial : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quorvex-console-XXXXXX";
        dir = mkdtemp(tmpl);
        computer->verbose = false;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    std::string file(const std::string& name, const std::string& text) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // The command's result and everything it printed.
    std::pair<bool, std::string> run(const std::string& cmd) {
        testing::internal::CaptureStdout();
        const bool ok = game.processString(cmd);
        std::fflush(stdout);
        return {ok, testing::internal::GetCapturedStdout()};
    }

    Watchdog watchdog{std::chrono::seconds(120), "a console command did not return"};
    std::string dir;
    std::shared_ptr<ComputerPlayer> computer = std::make_shared<ComputerPlayer>();
    ConsoleGame game{std::make_shared<Human>(), computer};
};

} // namespace

TEST_F(ConsoleAdversarial, TestSuitesThatAreNoTestSuites) {
    std::string binary;
    for (int i = 0; i < 5000; i++)
        binary += static_cast<char>((i * 7919) % 251 + 1);
    const std::string noLineEnd(200000, 'r');
    const std::string fifo = dir + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string arg;
        bool result;
        std::string output; // start of what is printed
    };
    const Case cases[] = {
        {"/dev/null 5", true, ""},
        {file("binary", binary) + " 5", true, "Parse error, line 1: "},
        {"/dev/zero 5", true, "Parse error, line 1: line longer than"},
        {file("long", noLineEnd) + " 5", true, "Parse error, line 1: line longer than"},
        {dir + " 5", true, "IO error: "},
        {dir + "/missing 5", false, "File not found: "},
        {fifo + " 5", true, "IO error: " + fifo + " is not a regular file"}, // no writer: would wait for ever
        {file("empty", "") + " 99999999999", false, "Number format exception: "},
        {file("empty2", "") + " -", false, "Number format exception: "},
        {file("empty3", ""), true, "Parse error, line -1: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        const auto [ok, out] = run("testsuite " + c.arg);
        EXPECT_EQ(ok, c.result);
        EXPECT_EQ(out.substr(0, c.output.size()), c.output) << out.substr(0, 200);
    }
    // "testsuite" alone is no command and no move.
    EXPECT_FALSE(run("testsuite").first);
    EXPECT_TRUE(run("e4").first); // still playing
}

TEST_F(ConsoleAdversarial, NegativeTimesMeanTheShortestSearch) {
    // A position without a quick mate: with no time limit and no depth limit
    // its search would never end.
    const std::string suite =
        file("start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - bm e4 d4 Nf3 c4; id \"start\";\n");
    const auto [ok, out] = run("testsuite " + suite + " -1");
    EXPECT_TRUE(ok);
    EXPECT_EQ(out.substr(0, 6), "  1 : ") << out;

    EXPECT_TRUE(run("time -1").first);
    EXPECT_FALSE(run("time 99999999999").first);
    computer->useBook(false);
    EXPECT_TRUE(run("a3").first);
    const std::string reply = computer->getCommand(game.pos, false, game.getHistory());
    EXPECT_TRUE(run(reply).first) << reply;
}
