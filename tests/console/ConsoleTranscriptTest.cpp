// Transcript tests: the real chess binary with scripted standard input; whole
// stretches of its standard output are compared.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What one finished run leaves behind; status stays -1 unless the command exited normally.
struct Transcript {
    std::string out, err;
    int status = -1;
};

std::string readFile(const std::string& path) {
    // A file that cannot be opened reads as empty text, so a run that wrote nothing shows up as a
    // failed comparison.
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string tempPath(const std::string& name) {
    static int n = 0;
    // The process id keeps test processes running side by side apart, and the counter keeps the
    // files of one process apart: the first run gets numbers 0, 1 and 2.
    return testing::TempDir() + "console_" + std::to_string(getpid()) + "_" + std::to_string(n++) + "_" + name;
}

// envPrefix goes before the program, e.g. "env -u DISPLAY".
Transcript runChess(const std::string& input, const std::string& args = "", const std::string& envPrefix = "") {
    const std::string in = tempPath("in"), out = tempPath("out"), err = tempPath("err");
    // The stream is a temporary, closed at the end of this statement, so the whole input is on
    // disk before the program starts.
    std::ofstream(in, std::ios::binary) << input;
    // The paths are quoted for the shell, but args and envPrefix are not: "one two" must reach the
    // program as two arguments.
    const std::string cmd =
        envPrefix + " '" + QUORVEX_CHESS_BINARY + "' " + args + " < '" + in + "' > '" + out + "' 2> '" + err + "'";
    const int rc = std::system(cmd.c_str());
    Transcript r;
    r.out = readFile(out);
    r.err = readFile(err);
    // std::system returns a wait status, not the exit code, so it has to be unpacked; -1 cannot be
    // mistaken for a real code, which lies between 0 and 255.
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

// The stretches must appear in this order, each after the previous one.
void expectStretches(const std::string& out, const std::vector<std::string>& stretches) {
    size_t at = 0;
    for (const std::string& s : stretches) {
        const size_t found = out.find(s, at);
        // A fatal assertion leaves this helper but not the test that called it, so later checks in
        // the test still run. The offset in the message tells how far the earlier stretches
        // matched.
        ASSERT_NE(found, std::string::npos) << "missing, after offset " << at << ":\n" << s << "\n--- output:\n" << out;
        // Going on behind the match means that two equal stretches need two occurrences in the
        // output, and text between stretches is ignored.
        at = found + s.size();
    }
}

// Black's pieces carry a star and empty dark squares show two dots. White is at the bottom, so a1
// is the lower left corner.
const std::string startBoard =
    "    +----+----+----+----+----+----+----+----+\n"
    "    | *R | *N | *B | *Q | *K | *B | *N | *R |\n"
    "    +----+----+----+----+----+----+----+----+\n"
    "    | *P | *P | *P | *P | *P | *P | *P | *P |\n"
    "    +----+----+----+----+----+----+----+----+\n"
    "    |    | .. |    | .. |    | .. |    | .. |\n"
    "    +----+----+----+----+----+----+----+----+\n"
    "    | .. |    | .. |    | .. |    | .. |    |\n"
    "    +----+----+----+----+----+----+----+----+\n"
    "    |    | .. |    | .. |    | .. |    | .. |\n"
    "    +----+----+----+----+----+----+----+----+\n"
    "    | .. |    | .. |    | .. |    | .. |    |\n"
    "    +----+----+----+----+----+----+----+----+\n"
    "    |  P |  P |  P |  P |  P |  P |  P |  P |\n"
    "    +----+----+----+----+----+----+----+----+\n"
    "    |  R |  N |  B |  Q |  K |  B |  N |  R |\n"
    "    +----+----+----+----+----+----+----+----+\n";

// Compared as one block by the help test, so any change to the program's help, even in its
// spacing, has to be made here too.
const std::string helpText =
    "Enter a move, or one of the following special commands:\n"
    "  new             - Start a new game\n"
    "  undo            - Undo last half-move\n"
    "  redo            - Redo next half-move\n"
    "  swap            - Swap sides\n"
    "  go              - Same as swap\n"
    "  list            - List all moves in current game\n"
    "  setpos FEN      - Set a position using a FEN string\n"
    "  getpos          - Print current position in FEN notation\n"
    "  draw rep [move] - Claim draw by repetition\n"
    "  draw 50 [move]  - Claim draw by 50-move rule\n"
    "  draw offer move - Play move and offer draw\n"
    "  draw accept     - Accept a draw offer\n"
    "  resign          - Resign the current game\n"
    "  testsuite filename maxtime\n"
    "  book on|off     - Turn opening book on/off\n"
    "  time t          - Set computer thinking time, ms\n"
    "  uci             - Switch to uci protocol.\n"
    "  help            - Show this help\n"
    "  quit            - Terminate program\n"
    // The commands added since, after the original list.
    "  threads n       - Set the number of search threads, 1 to 256\n"
    "  elo n|off       - Play at about n Elo (1000 to 2600), or at full strength\n"
    "  chess960 on|off - Let setpos take Chess960 positions\n"
    "  book file [F]   - Play from the Polyglot book file F (none: the built-in book)\n"
    "  evaluation classic|neural - Search with the hand-written evaluation or the network\n"
    "  search classic|strong - Search with the classic or the strong search\n";

// The computer answers at once and the same way every time: no book, and a
// zero time limit stops after the first (one-ply) iteration.
const std::string quickComputer = "book off\ntime 0\n";

} // namespace

TEST(Console, StartUpAndEndOfInput) {
    const Transcript r = runChess("");
    // Input that ends without "quit" is a normal way to finish, not an error.
    EXPECT_EQ(r.status, 0);
#ifdef QUORVEX_GUI
    const std::string bookLine = "Book moves:0 (parse time:";
#else
    const std::string bookLine = "Book moves:1806 (parse time:";
#endif
    // rfind with position 0 matches only at the very start. The line is compared up to the parse
    // time, which differs from run to run; the next check picks up at the closing bracket.
    ASSERT_EQ(r.out.rfind(bookLine, 0), 0u) << r.out;
    expectStretches(r.out, {")\nEval: 0.00\n" + startBoard + "Enter move (white):"});
    // Two arguments, or an unknown one, also start the console.
    EXPECT_EQ(runChess("quit\n", "one two").out.rfind("Book moves:", 0), 0u);
    EXPECT_EQ(runChess("quit\n", "console").out.rfind("Book moves:", 0), 0u);
}

TEST(Console, HelpListGetpos) {
    // The standard input is a file, so typed commands are not echoed and a command's output
    // follows the prompt on the same line. That is why the expected texts below begin with "Enter
    // move (white):". quickComputer comes before e4 because that move makes the computer answer.
    const Transcript r = runChess("help\nlist\ngetpos\n" + quickComputer + "e4\nlist\n");
    EXPECT_EQ(r.status, 0);
    expectStretches(r.out,
                    {
                        "Enter move (white):" + helpText + "Eval: 0.00\n" + startBoard,
                        // "list" in a new game prints nothing.
                        "Enter move (white):Eval: 0.00\n",
                        "Enter move (white):rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\nEval: 0.00\n",
                        "Last move: 1. e4\n",
                        "Last move: 1... ",
                        "Enter move (white):  1.  e4         ",
                    });
}

TEST(Console, SetposUndoRedoMessages) {
    // The three refused positions must leave the game untouched, so undo and redo find nothing to
    // do afterwards. The fourth is accepted, and getpos has to give it back unchanged.
    const Transcript r = runChess(
        "setpos nonsense\nsetpos 8/8/8/8/8/8/8/8 w\nsetpos 4k3/8/8/8/8/8/8/4K3 w - - x 1\n"
        "undo\nredo\nsetpos 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\ngetpos\n");
    // For the bad move counter only the opening bracket is compared, leaving the wording of the
    // reason free.
    expectStretches(r.out, {
                               "Invalid FEN: nonsense (Too few spaces)\n",
                               "Invalid FEN: 8/8/8/8/8/8/8/8 w (White must have exactly one king)\n",
                               "Invalid FEN: 4k3/8/8/8/8/8/8/4K3 w - - x 1 (",
                               "Nothing to undo\n",
                               "Nothing to redo\n",
                               "Enter move (white):4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\n",
                           });
}

// Only with chess960 on does setpos take rook files as castling letters;
// O-O then castles with the rook where it stands.
TEST(Console, Chess960Setpos) {
    // Closed files: whatever the computer answers, White's back rank stays.
    const std::string fen = "1r4kr/1p4pp/8/8/8/8/1P4PP/1R3KR1 w GBhb - 0 1";
    // The same FEN is sent twice: first with Chess960 off, where its castling letters are refused,
    // then with it on. The malformed "chess960 maybe" in between must not switch anything on.
    const Transcript r = runChess(quickComputer + "setpos " + fen + "\nchess960 maybe\nchess960 on\nsetpos " + fen +
                                  "\nO-O\ngetpos\nchess960 off\n");
    // White's king starts on f1 with rooks on b1 and g1. Castling short puts the king on g1 and
    // the rook on f1, so the rank changes from 1R3KR1 to 1R3RK1; "w" shows that the computer has
    // replied.
    expectStretches(r.out, {
                               "Invalid FEN: " + fen + " (Invalid castling flags)\n", "Invalid move: chess960 maybe\n",
                               "Last move: 1. O-O\n",
                               "Last move: 1... ", // the computer's answer
                               "/1R3RK1 w ",       // getpos: king g1, rook f1
                           });
}

TEST(Console, FoolsMateFromSetUpPosition) {
    // After setpos the person has the side to move; "go" hands it to the
    // computer, which finds the mate. The game is then over.
    const Transcript r = runChess(quickComputer +
                                  "setpos rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2\n"
                                  "go\nlist\ne4\n");
    // Even after the game is over the console reads on to the end of its input and exits normally.
    EXPECT_EQ(r.status, 0);
    // The set-up game starts with Black's second move, so the list shows dots in White's column.
    // The e4 sent after the mate is refused, and the last move is shown again.
    expectStretches(r.out, {
                               "Last move: 2... Qh4#\n",
                               "Game over, black mates!\n",
                               "  2.  ...        Qh4#      \n0-1\n",
                               "Enter move (white):Invalid move: e4\nLast move: 2... Qh4#\n",
                           });
}

TEST(Console, DrawOfferOnLastMoveLine) {
    // The offer travels with a move, so the move is played and the bracketed note is printed on
    // its line.
    const Transcript r = runChess(quickComputer + "draw offer e4\n");
    expectStretches(r.out, {"Last move: 1. e4 (offer draw)\n"});
}

TEST(Console, ComputerPlaysBookMoveAsWhite) {
#ifdef QUORVEX_GUI
    GTEST_SKIP() << "the full build ships an empty book";
#else
    // Without quickComputer the book stays on. The expected text stops right after "Last move: 1.
    // ", so the test does not depend on which book move is picked.
    const Transcript r = runChess("go\n");
    expectStretches(r.out, {"Book moves: e4(91) Nf3(6) d4(20) c4(10) Nc3(3) g3(5) f4(4) b3(1) \nLast move: 1. ",
                            "Enter move (black):"});
#endif
}

// A Polyglot book that polyglot built from Quorvex's games: the computer
// plays from it with its weights; a file that cannot serve leaves the book
// in use, and "book file" alone goes back to the built-in one.
TEST(Console, BookFileCommand) {
    const std::string bin = std::string(QUORVEX_TEST_DATA) + "/polyglot/quorvex-games.bin";
    // The order matters: the missing file is tried while the built-in book is in use, the text
    // file while the Polyglot book is, so each refusal must name a different book as the one kept.
    // The "go" between them shows the new book's moves and weights.
    const Transcript r = runChess("book file /no/such.bin\nbook file " + bin + "\ngo\nbook file " + QUORVEX_TEST_DATA +
                                  "/polyglot/dump-white.txt\nbook file\n");
    // Only the first refusal is compared with its reason; for the text file the check covers the
    // start of the message and the book that stays. The prompt has changed to black because the
    // computer has moved for White.
    expectStretches(r.out, {
                               "Enter move (white):Cannot use book file /no/such.bin: cannot open /no/such.bin: "
                               "No such file or directory; keeping the built-in book\n",
                               "Enter move (white):Book file " + bin + ": 1229 entries\n",
                               "Book moves: e4(26) Nf3(9) d4(8) c4(7) g3(4) f4(4) Nc3(3) \nLast move: 1. ",
                               "Enter move (black):Cannot use book file ",
                               "; keeping book file " + bin + "\n",
                               "Enter move (black):Using the built-in book\n",
                           });
}

TEST(Console, NegativeTimeMeansShortestSearch) {
    // A negative limit would otherwise mean no limit: a search to depth 100.
    const Transcript r = runChess("book off\ntime -1\ne4\n");
    expectStretches(r.out, {"Last move: 1. e4\n", "depth:1 nps:", "Last move: 1... "});
    // The space after the 2 limits the match to depth 2 itself, not 20 or above.
    EXPECT_EQ(r.out.find("depth:2 "), std::string::npos);
    // Out of range or malformed numbers are refused and the game goes on.
    const Transcript r2 = runChess("time 99999999999\ntime x\n");
    // 99999999999 does not fit in a 32-bit integer, whose largest value is 2147483647, so it is
    // reported like text that is no number at all.
    expectStretches(
        r2.out, {"Number format exception: 99999999999\nInvalid move: time 99999999999\n", "Invalid move: time x\n"});
}

TEST(Console, ThreadsAndEloOutOfRangeAreRefused) {
    // Refused with the range, like a malformed number; the game goes on.
    const Transcript r = runChess(quickComputer +
                                  "threads 0\nthreads 257\nthreads abc\nthreads 2\nelo 999\nelo 2601\nelo -5\n"
                                  "elo 1500\nelo off\nevaluation strong\nevaluation neural\nevaluation classic\ne4\n");
    expectStretches(r.out, {
                               "Out of range: 0 (1 to 256)\nInvalid move: threads 0\n",
                               "Out of range: 257 (1 to 256)\nInvalid move: threads 257\n",
                               "Number format exception: abc\nInvalid move: threads abc\n",
                               "Out of range: 999 (1000 to 2600, or off)\nInvalid move: elo 999\n",
                               "Out of range: 2601 (1000 to 2600, or off)\nInvalid move: elo 2601\n",
                               "Out of range: -5 (1000 to 2600, or off)\nInvalid move: elo -5\n",
                               "Unknown evaluation: strong (classic or neural)\nInvalid move: evaluation strong\n",
                               "Last move: 1. e4\n",
                           });
    // Accepted settings are checked by the absence of a refusal, since the stretches above do not
    // cover them.
    EXPECT_EQ(r.out.find("Invalid move: threads 2\n"), std::string::npos);
    EXPECT_EQ(r.out.find("Invalid move: elo 1500\n"), std::string::npos);
    EXPECT_EQ(r.out.find("Invalid move: elo off\n"), std::string::npos);
    EXPECT_EQ(r.out.find("Invalid move: evaluation neural\n"), std::string::npos);
    EXPECT_EQ(r.out.find("Invalid move: evaluation classic\n"), std::string::npos);
}

TEST(Console, TestSuiteCommand) {
    // One file name serves both runs: the suite is overwritten with faulty lines for the second
    // run and removed at the end.
    const std::string suite = testing::TempDir() + "console_suite.epd";
    std::ofstream(suite) << "# comment\n\n"
                         << "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1 bm Ra8#; id \"mate\";\n"
                         << "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1 bm Kf1 Ra8; id \"either\";\n"
                         << "4k3/8/8/8/8/8/8/4K3 w - - 0 1 bm Kd1 Ke2\n";
    // The four commands cover a suite that runs, a missing file, a time that is no number, and a
    // command with no time at all, which is reported as line -1.
    const Transcript r = runChess("testsuite " + suite +
                                  " 50\ntestsuite /nonexistent/x.epd 10\n"
                                  "testsuite " +
                                  suite + " fast\ntestsuite nospace\n");
    expectStretches(r.out, {
                               "  3 :   Ra8# ",
                               " 1 001/001 Ra8# : Ra8# \n",
                               "  4 :   Ra8# ",
                               " 1 002/002 Kf1 Ra8 : Ra8# \n",
                               "Parse error, line 5: ",
                               "File not found: /nonexistent/x.epd",
                               "Invalid move: testsuite /nonexistent/x.epd 10\n",
                               "Number format exception: fast\nInvalid move: testsuite " + suite + " fast\n",
                               "Parse error, line -1: ",
                           });
    // Illegal best moves and unreadable FENs name the line; binary files and
    // directories end the suite without crashing.
    std::ofstream(suite) << "4k3/8/8/8/8/8/8/4K3 w - - 0 1 bm Ra8;\nxx bm e4;\n";
    // The literals around QUORVEX_CHESS_BINARY are joined by the compiler, so the macro has to be
    // a string literal. The position with Black to move is set before the unusual files, so that
    // getpos can show it survived them.
    const Transcript bad =
        runChess("testsuite " + suite +
                 " 10\nsetpos 4k3/8/8/8/8/8/8/4K3 b - - 0 1\n"
                 "testsuite /dev/null 5\ntestsuite /tmp 5\ntestsuite " QUORVEX_CHESS_BINARY " 5\ngetpos\n");
    // A crash on the directory or the binary would show up here, as the status would not be 0.
    EXPECT_EQ(bad.status, 0);
    expectStretches(bad.out, {"Parse error, line 1: Invalid move Ra8\n",
                              "IO error: ", "Parse error, line 1: ", "Enter move (black):4k3/8/8/8/8/8/8/4K3 b"});
    std::remove(suite.c_str());
}

TEST(Console, SwitchToUci) {
    const Transcript r = runChess("uci\nisready\nquit\n");
    EXPECT_EQ(r.status, 0);
    // "isready" gets its UCI answer only if the rest of the input has passed from the console to
    // the UCI loop.
    expectStretches(r.out, {"Enter move (white):id name ", "uciok\n", "readyok\n"});
    // The search begins at "uciok" because the console has already printed an evaluation at
    // start-up; another one after that point would mean the console was still drawing boards.
    EXPECT_EQ(r.out.find("Eval:", r.out.find("uciok")), std::string::npos);
}

TEST(Console, GuiArgument) {
#ifdef QUORVEX_GUI
    // The full build opens the window for "gui"; with no display at all it
    // says so and ends with status 2 instead of Qt's abort.
    const Transcript r = runChess("", "gui", "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM");
    // Both display variables and Qt's platform choice are removed from the environment, so the
    // result does not depend on the machine that runs the test.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("chess: cannot open the window: no display"), std::string::npos) << r.err;
#else
    const Transcript r = runChess("quit\n", "gui");
    // A build without the window must refuse "gui" rather than fall back to the console as it does
    // for unknown arguments: the status is not 0, no board is printed, and the error text mentions
    // the argument.
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out.find("Eval:"), std::string::npos);
    EXPECT_NE(r.err.find("gui"), std::string::npos);
#endif
}
