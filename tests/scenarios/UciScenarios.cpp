#include "tests/scenarios/UciScenarios.hpp"

#include <string>

using namespace std::chrono_literals;

namespace {

const std::string START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const STALEMATE = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";
// Legal's mate: Nf6+ forces gxf6, then Bxf7 mates.
const char* const MATE_IN_TWO = "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1";
const char* const CHECKMATE = "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1";

LineMatch is(const std::string& line) { return LineMatch::equals(line); }
LineMatch has(const std::string& text) { return LineMatch::contains(text); }
LineMatch re(const std::string& regex) { return LineMatch::matches(regex); }

std::vector<UciScenario> build() {
    std::vector<UciScenario> all;
    auto scenario = [&](const char* name) -> UciScenario& { return all.emplace_back(name); };

    scenario("UciNamesTheEngineAndItsOptions")
        .send("uci")
        .waitFor("uciok")
        .exactly({
            is("id name Quorvex"),
            is("id author Ovid Palaske"),
            is("option name Hash type spin default 16 min 1 max 2048"),
            is("option name Threads type spin default 1 min 1 max 256"),
            is("option name Clear Hash type button"),
            is("option name OwnBook type check default false"),
            is("option name Ponder type check default true"),
            is("option name MultiPV type spin default 1 min 1 max 64"),
            is("option name Move Overhead type spin default 0 min 0 max 5000"),
            is("option name Evaluation type combo default Classic var Classic var Neural"),
            is("option name EvalFile type string default <built-in>"),
            is("option name Search type combo default Classic var Classic var Strong"),
            is("option name UCI_AnalyseMode type check default false"),
            is("option name UCI_Chess960 type check default false"),
            is("option name UCI_ShowWDL type check default false"),
            is("option name BookFile type string default <empty>"),
            is("option name UCI_LimitStrength type check default false"),
            is("option name UCI_Elo type spin default 1500 min 1000 max 2600"),
            re("option name UCI_EngineAbout type string default Quorvex by Ovid Palaske, see \\S+"),
            is("uciok"),
        });

    {
        UciScenario& s = scenario("MalformedAndUnknownCommandsPrintNothing");
        for (const char* line :
             {"position", "position fen", "position fen 8/8/8 w - - 0 1",
              "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - x 1", "setoption",
              "setoption name Hash value lots", "go wtime 1000 btime", "go wtime abc", "go depth 1e9", "ISREADY",
              "debug on", "register later", "", "  \t ", "stop", "ponderhit", "ucinewgame", "position startpos"})
            s.send(line);
        s.silent();
        // Leading and trailing blanks do not hide a command.
        s.mark().send("   isready  ").sync().silent();
    }

    scenario("GoDepthPrintsWellFormedInfoLinesAndALegalBestmove")
        .send("position startpos moves e2e4 e7e5")
        .send("go depth 3")
        .waitFor("bestmove")
        .countBetween(re("info depth \\d+"), 1, 3)
        .every("info depth ", re("info depth \\d+( score (cp|mate) -?\\d+( upperbound| lowerbound)? time \\d+ "
                                 "nodes \\d+ nps \\d+ pv( [a-h][1-8][a-h][1-8][qrbn]?)+)?"))
        .every("info currmove ", re("info currmove [a-h][1-8][a-h][1-8][qrbn]? currmovenumber \\d+"))
        .every("info nodes ", re("info nodes \\d+ nps \\d+ time \\d+"))
        .count("bestmove", 1)
        .last("bestmove")
        .bestmoveLegal(START, {"e2e4", "e7e5"});

    // Each list is cut at its first text that is no move, or at its first
    // illegal move: the search runs on the position before it.
    scenario("MoveListsAreCut")
        .send("position startpos moves e2e4 xx e7e5")
        .send("go depth 2")
        .waitFor("bestmove", 1)
        .bestmoveLegal(START, {"e2e4"})
        .send("position startpos moves e2e4 e2e4 e7e5")
        .send("go depth 2")
        .waitFor("bestmove", 2)
        .bestmoveLegal(START, {"e2e4"})
        .send("position startpos moves e2e4 e7e5 e1e3 g1f3")
        .send("go depth 2")
        .waitFor("bestmove", 3)
        .bestmoveLegal(START, {"e2e4", "e7e5"})
        .send("position startpos moves e2e4 e7e5 e7e8q")
        .send("go depth 2")
        .waitFor("bestmove", 4)
        .bestmoveLegal(START, {"e2e4", "e7e5"})
        // No "moves" token: no moves.
        .send("position startpos e2e4")
        .send("go depth 2")
        .waitFor("bestmove", 5)
        .bestmoveLegal(START);

    // A command that fails leaves the position of the last good one.
    scenario("RejectedPositionCommandsKeepThePreviousPosition")
        .send("position fen 8/4P3/8/8/8/8/k6K/8 w - - 3 40 moves e7e8q a2a1")
        .send("position fen 8/8/8/8 w - - 0 1 moves e2e4")
        .send("position fenn")
        .send("position moves e2e4")
        .send("go depth 1")
        .waitFor("bestmove")
        .bestmoveLegal("8/4P3/8/8/8/8/k6K/8 w - - 3 40", {"e7e8q", "a2a1"});

    scenario("SearchMovesRestrictTheSearch")
        .send("position startpos")
        .send("go depth 3 searchmoves a2a3 zz e2e4") // the list ends at zz
        .waitFor("bestmove", 1)
        .bestmove("bestmove a2a3")
        .send("go searchmoves h2h4 wtime 3000 btime 3000")
        .waitFor("bestmove", 2)
        .bestmove("bestmove h2h4");

    scenario("PromotionsAreWrittenInLowerCase")
        .send("position fen 8/4P3/8/8/8/8/k6K/8 w - - 0 1")
        .send("go depth 1")
        .waitFor("bestmove", 1)
        .bestmove("bestmove e7e8q")
        .send("go depth 1 searchmoves e7e8r")
        .waitFor("bestmove", 2)
        .bestmove("bestmove e7e8r")
        .send("position fen 8/8/8/8/8/K6k/4p3/8 b - - 0 1")
        .send("go depth 1")
        .waitFor("bestmove", 3)
        .bestmove("bestmove e2e1q")
        .send("go depth 1 searchmoves e2e1n")
        .waitFor("bestmove", 4)
        .bestmove("bestmove e2e1n")
        .send("go depth 1 searchmoves e2e1b")
        .waitFor("bestmove", 5)
        .bestmove("bestmove e2e1b");

    scenario("InfiniteRunsUntilStopAndIsReadyIsAnsweredMeanwhile")
        .send("position startpos moves e2e4 e7e5")
        .send("go infinite")
        .waitFor("info depth 2")
        .sync()
        .quiet("bestmove", 200ms)
        .send("stop")
        // The bestmove comes before the answer to the next command, and
        // nothing of the search after it.
        .count("bestmove", 1)
        .last("bestmove ")
        .bestmoveLegal(START, {"e2e4", "e7e5"})
        .send("stop") // nothing running: nothing happens
        .count("bestmove", 1);

    // A number beyond 32 bits is its field's largest value: a 30-day clock
    // (a fortieth of it is still half a day), and limits that only "stop"
    // reaches.
    {
        UciScenario& s = scenario("NumbersBeyond32BitsStillStartASearch");
        s.send("position startpos moves e2e4 e7e5");
        for (const char* go : {"go wtime 2592000000 btime 2592000000", "go movetime 2147483648", "go nodes 5000000000",
                               "go depth 99999999999", "go wtime 99999999999999999999 winc 9999999999 movestogo 1"})
            s.mark()
                .send(go)
                .waitFor("info depth 2")
                .quiet("bestmove", 100ms)
                .send("stop")
                .count("bestmove", 1)
                .bestmoveLegal(START, {"e2e4", "e7e5"});
    }

    // The search takes its limits when it starts; a stop or ponderhit that
    // arrives before then must still end it.
    scenario("StopAndPonderhitRightAfterGoAreNotLost")
        .repeat(20, UciScenario("round")
                        .mark()
                        .send("go infinite")
                        .send("stop")
                        .count("bestmove", 1)
                        .send("go ponder movetime 1")
                        .send("ponderhit")
                        .waitFor("bestmove", 2));

    scenario("PonderHoldsBestmoveUntilPonderhitOrStop")
        .send("position startpos moves e2e4")
        .send("go ponder wtime 3000 btime 3000") // 50 ms once the ponder move is played
        .waitFor("info depth 1")
        .quiet("bestmove", 400ms)
        .send("ponderhit")
        .waitFor("bestmove")
        .bestmoveLegal(START, {"e2e4"})
        // A ponder search whose "go" had no limits becomes an infinite one.
        .mark()
        .send("go ponder infinite")
        .send("ponderhit")
        .quiet("bestmove", 200ms)
        .send("stop")
        .count("bestmove", 1)
        // "stop" ends a ponder search too.
        .mark()
        .send("go ponder wtime 60000 btime 60000")
        .quiet("bestmove", 200ms)
        .send("stop")
        .count("bestmove", 1)
        .last("bestmove");

    // The search began without limits; after ponderhit it must end at the
    // depth the "go ponder" asked for, whether it is below or past it.
    scenario("PonderhitAppliesTheDepthLimitOfGoPonder")
        .send("position startpos moves e2e4")
        .send("go ponder depth 30")
        .waitFor("info depth 1")
        .send("ponderhit")
        .quiet("bestmove", 100ms)
        .send("stop")
        .count("bestmove", 1)
        .mark()
        .send("go ponder depth 2")
        .waitFor("info depth 4")
        .send("ponderhit")
        .waitFor("bestmove")
        .mark()
        // The ponderhit is meant to come before depth 6 is done; on a busy
        // machine the strong search can pass depth 6 before the command
        // thread reads it, and then ends at once. Either way the search
        // ends: without the limit it would run until "stop".
        .send("go ponder depth 6")
        .send("ponderhit")
        .waitFor("bestmove")
        .count(is("info depth 6"), 1);

    scenario("NewGoStopsTheRunningSearchFirst")
        .send("go infinite")
        .waitFor("info depth 1")
        .send("go depth 1")
        // The infinite search's bestmove is printed before the new search
        // begins; the depth-1 search may already have answered too.
        .atLeast("bestmove", 1)
        .waitFor("bestmove", 2)
        .count("bestmove", 2)
        .last("bestmove")
        .send("go ponder")
        .send("go infinite")
        .count("bestmove", 3)
        .send("stop")
        .count("bestmove", 4);

    scenario("PonderMoveComesFromTheSearchsTable")
        .send("position startpos moves e2e4 e7e5")
        .send("go depth 4")
        .waitFor("bestmove")
        .bestmove(has(" ponder "))
        // A Hash change during the search puts an empty table in place for
        // the next one; the ponder move still comes from the table this
        // search filled. A forced mate in two keeps the line, and so the
        // table's reply, the same whenever the stop arrives (a stop in the
        // middle of an iteration elsewhere may leave a new best move whose
        // reply the table does not hold yet).
        .mark()
        .send(std::string("position fen ") + MATE_IN_TWO)
        .send("go infinite")
        .waitFor(has(" score mate 2 "))
        .send("setoption name Hash value 8")
        .send("stop")
        .count("bestmove", 1)
        .bestmove(has("bestmove d5f6 ponder g7f6"))
        .mark()
        .send("go infinite")
        .waitFor(has(" score mate 2 "))
        .send("setoption name Clear Hash") // ignored during a search
        .send("setoption name Hash value 1")
        .send("stop")
        .count("bestmove", 1)
        .bestmove(has("bestmove d5f6 ponder g7f6"))
        .send("position startpos moves e2e4 e7e5")
        // The engine goes on with the new table.
        .send("go depth 3")
        .waitFor("bestmove", 2)
        .bestmoveLegal(START, {"e2e4", "e7e5"});

    scenario("NoLegalRootMoveGivesANullMoveAndTheEngineStaysUsable")
        .send(std::string("position fen ") + STALEMATE)
        .send("go wtime 60000 btime 60000")
        .waitFor("bestmove", 1)
        .bestmove(is("bestmove 0000"))
        .send("go wtime 1000 btime 1000") // a clock that leaves no time at all
        .waitFor("bestmove", 2)
        .bestmove(is("bestmove 0000"))
        .send(std::string("position fen ") + CHECKMATE)
        .send("go infinite") // held until "stop" like any infinite search
        .quiet("bestmove", 200ms)
        .send("stop")
        .count("bestmove", 3)
        .bestmove(is("bestmove 0000"))
        .send("go ponder wtime 60000 btime 60000")
        .quiet("bestmove", 100ms)
        .send("ponderhit")
        .waitFor("bestmove", 4)
        .bestmove(is("bestmove 0000"))
        .send("position startpos")
        .send("go depth 2 searchmoves e2e5 a1a8") // converts, but matches no legal move
        .waitFor("bestmove", 5)
        .bestmove(is("bestmove 0000"))
        .count("info", 0)
        .send("go depth 3 searchmoves e2e5")
        .waitFor("bestmove", 6)
        .bestmove(is("bestmove 0000"))
        .send("go depth 2 searchmoves e2e5 g1h3")
        .waitFor("bestmove", 7)
        .bestmove("bestmove g1h3")
        .send("go depth 2")
        .waitFor("bestmove", 8)
        .bestmoveLegal(START);

    // A clock of more than a day: only answering at once finishes in time.
    scenario("SingleLegalMoveAnswersAtOnceUnlessInfinite")
        .send("position fen 7k/8/8/8/8/8/5PPq/6RK w - - 0 1") // only Kxh2
        .send("go wtime 100000000 btime 100000000")
        .waitFor("bestmove")
        .bestmove("bestmove h1h2")
        .send("go infinite")
        .quiet("bestmove", 100ms)
        .send("stop")
        .count("bestmove", 2);

    // "go mate n" searches 2n - 1 plies; every mate score printed counts
    // the moves to mate, negative for the side that is mated.
    scenario("MateScoresCountMovesToMate")
        .send("position fen r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1")
        .send("go mate 3")
        .waitFor("bestmove")
        .bestmove(re("bestmove f6a6( ponder \\S+)?"))
        .every(has(" score mate "), has(" score mate 3 "))
        .atLeast(has(" score mate 3 "), 1)
        .mark()
        .send("position fen 1k6/8/1K6/8/8/8/8/7R b - - 0 1")
        .send("go depth 8")
        .waitFor("bestmove")
        .every(has(" score mate "), has(" score mate -2 "))
        .atLeast(has(" score mate -2 "), 1);

    // The strong search prunes: "go mate n" cannot stop it after 2n - 1
    // plies, which used to give "score cp 727" and a queen move for a mate
    // in two with the network. It searches on until it has a mate within n
    // moves.
    scenario("StrongSearchFindsTheMateGoMateAsksFor")
        .send("setoption name Search value Strong")
        .send("setoption name Evaluation value Neural")
        .send("position fen 1k6/8/8/1K6/8/8/8/2Q5 w - - 0 1")
        .send("go mate 2")
        .waitFor("bestmove")
        .bestmove(re("bestmove b5b6( ponder \\S+)?"))
        .atLeast(has(" score mate 2 "), 1)
        .mark()
        .send("position fen k7/8/2K5/8/8/8/8/7R w - - 0 1") // two moves mate in two
        .send("go mate 2")
        .waitFor("bestmove")
        .bestmove(re("bestmove c6(b6|c7)( ponder \\S+)?"))
        .atLeast(has(" score mate 2 "), 1);

    scenario("QuitDuringASearchPrintsItsBestmove")
        .send("go infinite")
        .waitFor("info depth 1")
        .send("quit")
        .waitFor("bestmove")
        .quiet("bestmove", 200ms)
        .bestmoveLegal(START);

    {
        // Castling crosses the wire as the king taking its rook, and only
        // with UCI_Chess960 on does a FEN name rooks by their files.
        const std::string fen960 = "1r4kr/6p1/8/8/8/8/6P1/1R3KR1 w GBhb - 0 1";
        scenario("Chess960CastlesAsKingTakesRook")
            .send("position fen " + fen960) // not read: the start position stays
            .send("go depth 1 searchmoves e2e4")
            .waitFor("bestmove", 1)
            .bestmove(re("bestmove e2e4( ponder \\S+)?"))
            .send("setoption name UCI_Chess960 value true")
            .send("position fen " + fen960)
            .send("go depth 1 searchmoves f1g1") // O-O: king and rook change squares
            .waitFor("bestmove", 2)
            .bestmove(re("bestmove f1g1( ponder \\S+)?"))
            .send("go depth 1 searchmoves f1b1") // O-O-O
            .waitFor("bestmove", 3)
            .bestmove(re("bestmove f1b1( ponder \\S+)?"))
            .send("position fen " + fen960 + " moves f1g1")
            .send("go depth 1 searchmoves g8h8") // O-O, the king stays on g8
            .waitFor("bestmove", 4)
            .bestmove(re("bestmove g8h8( ponder \\S+)?"))
            .send("go depth 1 searchmoves g8b8") // O-O-O would cross f8, which the f1 rook sees
            .waitFor("bestmove", 5)
            .bestmove(is("bestmove 0000"))
            .send("position fen " + fen960 + " moves f1g1 g8h8")
            .send("go depth 3")
            .waitFor("bestmove", 6)
            .bestmove(re("bestmove [a-h][1-8][a-h][1-8]( ponder \\S+)?"));
    }

    scenario("OwnBookAnswersWithoutSearchingUnlessAnalysing")
        .needsBook()
        .send("setoption name OwnBook value true")
        .send("go depth 3")
        .waitFor("bestmove", 1)
        .count("info", 0)
        .bestmoveLegal(START)
        .send("setoption name UCI_AnalyseMode value true")
        .send("go depth 3")
        .waitFor("bestmove", 2)
        .atLeast("info", 1);

    scenario("ShowWDLAddsTheChancesToEveryScore")
        .send("setoption name UCI_ShowWDL value true")
        .send("position startpos moves e2e4 e7e5")
        .send("go depth 3")
        .waitFor("bestmove", 1)
        .atLeast(has(" score "), 1)
        .every(has(" score "), re("info depth \\d+ score (cp|mate) -?\\d+ wdl \\d+ \\d+ \\d+( upperbound| lowerbound)? "
                                  "time \\d+ nodes \\d+ nps \\d+ pv( [a-h][1-8][a-h][1-8][qrbn]?)+"))
        // A mate: certain win for the side that mates.
        .mark()
        .send("position fen 7k/8/6K1/8/8/8/8/1Q6 w - - 0 1")
        .send("go depth 4")
        .waitFor("bestmove")
        .atLeast(has("score mate 1 wdl 1000 0 0 "), 1)
        .mark()
        .send("setoption name UCI_ShowWDL value false")
        .send("go depth 2")
        .waitFor("bestmove")
        .count(has(" wdl "), 0);

    // Scholar's mate: the queen on f7 gives check.
    scenario("DAndEvalShowTheBoardAndTheEvaluation")
        .send("position startpos moves e2e4 e7e5 d1h5 b8c6 f1c4 g8f6 h5f7")
        .send("d")
        .count(is("    +----+----+----+----+----+----+----+----+"), 9)
        .count(is("Fen: r1bqkb1r/pppp1Qpp/2n2n2/4p3/2B1P3/8/PPPP1PPP/RNB1K1NR b KQkq - 0 4"), 1)
        .count(re("Key: [0-9A-F]{16}"), 1)
        .count(re("Polyglot key: [0-9A-F]{16}"), 1)
        .count(is("Checkers: f7"), 1)
        .mark()
        .send("eval")
        .count(is("        material |    48.00 |    47.00 |     1.00"), 1)
        .count(re(" +(piece-square|castle|pawns|rooks|king safety|bishops) \\| +-?\\d+\\.\\d\\d \\| +-?\\d+\\.\\d\\d "
                  "\\| +-?\\d+\\.\\d\\d"),
               6)
        .count(re(" +(trade|endgame) \\| +---- \\| +---- \\| +-?\\d+\\.\\d\\d"), 2)
        .count(re("Total: -?\\d+\\.\\d\\d \\(White's view\\), -?\\d+\\.\\d\\d for the side to move"), 1)
        // Neither starts the engine or changes the position.
        .mark()
        .send("position startpos")
        .send("d")
        .count(is("Checkers:"), 1)
        .count(is("Fen: " + START), 1);

    // A book that polyglot built from Quorvex's games; its first moves.
    scenario("BookFileReplacesTheBuiltInBookAndABadFileKeepsIt")
        .send("setoption name OwnBook value true")
        .send(std::string("setoption name BookFile value ") + QUORVEX_TEST_DATA + "/polyglot/quorvex-games.bin")
        .count(re("info string Book file .*quorvex-games\\.bin: 1229 entries"), 1)
        .send("position startpos")
        .send("go depth 3")
        .waitFor("bestmove", 1)
        .count("info depth", 0)
        .bestmove(re("bestmove (e2e4|g1f3|d2d4|c2c4|b1c3|f2f4|g2g3)( ponder .*)?"))
        .mark()
        .send("setoption name BookFile value /nonexistent/book.bin")
        .count(
            re("info string Cannot use book file /nonexistent/book\\.bin: .*; keeping book file .*quorvex-games\\.bin"),
            1)
        .send("go depth 3")
        .waitFor("bestmove")
        .count("info depth", 0)
        .mark()
        .send("setoption name BookFile value <empty>")
        .count(is("info string Using the built-in book"), 1);

    // A network file named in its own case, refused with the reason; the
    // search goes on with the evaluation it had.
    scenario("EvalFileThatCannotBeUsedKeepsTheEvaluation")
        .send("setoption name Evaluation value Neural")
        .send("setoption name EvalFile value /NoSuch/Quorvex Net.nnue")
        .count(re("info string Cannot use network file /NoSuch/Quorvex Net\\.nnue: cannot open the file; keeping .*"),
               1)
        .send("position startpos")
        .send("go depth 2")
        .waitFor("bestmove")
        .bestmove(re("bestmove [a-h][1-8][a-h][1-8].*"));

    return all;
}

} // namespace

const std::vector<UciScenario>& uciScenarios() {
    static const std::vector<UciScenario> scenarios = build();
    return scenarios;
}
