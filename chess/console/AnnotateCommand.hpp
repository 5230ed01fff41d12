// AnnotateCommand: "chess annotate IN.pgn OUT.pgn [options]", the whole-game
// annotation for files, as scripts and other programs call it.
//
// Reads every game of IN, annotates each with an Annotator (see there for
// what a move's marks mean) and writes them to OUT as standard PGN: the
// annotated games in their order, written to a temporary file beside OUT
// that then takes its name, so that OUT is never left half written. A game
// of IN that cannot be read is named on the error output and left out; the
// others are annotated. Each game's summary per side goes to the output.
//
// Options: --movetime MS (1000), --nodes N (a node count a position
// instead, the same on every run), --search strong|classic, --eval
// neural|classic, --side white|black|both, --from N (the first move
// number judged on), --curve lichess|wdl, --threads N.
//
// Exit status: 0 when every game was annotated and written, 1 when some
// game could not be read, 2 for a usage error or a file that cannot be
// read or written (OUT then stays as it was).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace chess {

class AnnotateCommand {
public:
    // args: the words after "annotate".
    static int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
    static const char* usage();
};

} // namespace chess
