/*
 * Turns a command line into Annotator settings, reads one PGN file whole, annotates its games in
 * order and writes them to a second file. The options are checked before either file is opened, so
 * a usage error is reported before any search starts. The annotated text gathers in one string
 * while the games are worked through, and reaches the disk only after the last of them. Summaries
 * go to one stream and complaints to the other.
 */
#include "chess/console/AnnotateCommand.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "chess/board/ChessParseError.hpp"
#include "chess/game/Annotator.hpp"
#include "chess/game/GameTree.hpp"
#include "chess/game/Pgn.hpp"
#include "chess/nnue/EmbeddedNetwork.hpp"

namespace chess {

namespace {

// A whole number option value within [lo, hi], or false.
bool number(const std::string& text, int64_t lo, int64_t hi, int64_t& value) {
    // An empty text has to be refused here: it would pass the digit loop and make stoll throw.
    // Twelve digits fit in an int64_t, so the conversion cannot overflow either.
    if (text.empty() || text.size() > 12)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    value = std::stoll(text);
    // value is set even when it is out of range, so a caller has to go by the result: "0" with lo
    // 1 stores 0 and returns false.
    return value >= lo && value <= hi;
}

} // namespace

const char* AnnotateCommand::usage() {
    return "usage: chess annotate IN.pgn OUT.pgn [--movetime MS] [--nodes N] [--search strong|classic]\n"
           "       [--eval neural|classic] [--side white|black|both] [--from N] [--curve lichess|wdl]\n"
           "       [--threads N]\n";
}

int AnnotateCommand::run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> files;
    Annotator::Settings settings;
    bool neural = false;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& a = args[i];
        // rfind with position 0 tests for a prefix only. A word without the two dashes counts as a
        // file name, so names and options may be mixed in any order.
        if (a.rfind("--", 0) != 0) {
            files.push_back(a);
            continue;
        }
        // This comes before the option's name is looked at, since each known option takes a value.
        if (i + 1 >= args.size()) {
            err << "chess annotate: " << a << " needs a value\n" << usage();
            return 2;
        }
        // Stepping i here uses up the value, so the loop does not take it for a file name or an
        // option.
        const std::string& v = args[++i];
        int64_t n = 0;
        bool ok = true;
        if (a == "--movetime") {
            // The setting is stored before ok is tested. A refused value goes no further, because
            // the test after the chain returns before an Annotator is built.
            ok = number(v, 1, 86'400'000, n);
            settings.moveTimeMillis = n;
        } else if (a == "--nodes") {
            ok = number(v, 1, 1'000'000'000'000, n);
            settings.nodes = n;
        } else if (a == "--from") {
            ok = number(v, 1, 100'000, n);
            settings.fromMove = static_cast<int>(n);
        } else if (a == "--threads") {
            ok = number(v, 1, ThreadPool::MAX_THREADS, n);
            settings.threads = static_cast<int>(n);
        } else if (a == "--search") {
            const std::optional<SearchMode> m = parseSearchMode(v);
            ok = m.has_value();
            if (ok)
                settings.mode = *m;
        } else if (a == "--eval") {
            ok = v == "neural" || v == "classic";
            neural = v == "neural";
        } else if (a == "--side") {
            ok = v == "white" || v == "black" || v == "both";
            // Each colour is switched off only by the other's name: "white" gives true and false,
            // "both" leaves the two true.
            settings.white = v != "black";
            settings.black = v != "white";
        } else if (a == "--curve") {
            ok = v == "lichess" || v == "wdl";
            settings.curve = v == "wdl" ? Annotator::Curve::WDL : Annotator::Curve::LICHESS;
        } else {
            err << "chess annotate: unknown option " << a << "\n" << usage();
            return 2;
        }
        if (!ok) {
            err << "chess annotate: bad value for " << a << ": " << v << "\n" << usage();
            return 2;
        }
    }
    if (files.size() != 2) {
        err << usage();
        return 2;
    }
    if (neural) {
        settings.network = embeddedNetwork();
        // Asking for the network without having one is an error here rather than a quiet fall back
        // to the classic evaluation.
        if (!settings.network) {
            err << "chess annotate: no network built in for --eval neural\n";
            return 2;
        }
    }
    const std::string& inName = files[0];
    const std::string& outName = files[1];

    std::ifstream in(inName, std::ios::binary);
    if (!in) {
        err << "chess annotate: cannot read " << inName << "\n";
        return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        err << "chess annotate: cannot read " << inName << "\n";
        return 2;
    }
    const Pgn::File file = Pgn::readAll(text.str());
    for (const Pgn::Failure& f : file.failures)
        err << "chess annotate: " << inName << ": game " << f.game << " (line " << f.line << ") left out: " << f.message
            << "\n";
    // When each game failed to parse, the run ends here with 2 and not with 1, and the output file
    // is not touched.
    if (file.games.empty()) {
        err << "chess annotate: no game to annotate in " << inName << "\n";
        return 2;
    }

    Annotator annotator(settings);
    std::string written;
    for (size_t g = 0; g < file.games.size(); g++) {
        GameTree tree = GameTree::fromRecord(file.games[g]);
        const Annotator::Summary s = annotator.annotate(tree);
        // The extra line end goes between games only: three games get two of them.
        if (!written.empty())
            written += "\n";
        written += tree.toPgn();
        auto player = [&](const char* side) {
            const std::string name = tree.tag(side);
            return name.empty() ? std::string("?") : name;
        };
        out << "Game " << g + 1 << ": " << player("White") << " - " << player("Black") << " " << tree.result() << "\n";
        if (settings.white)
            out << "  " << Annotator::sideText("White", s.white) << "\n";
        if (settings.black)
            out << "  " << Annotator::sideText("Black", s.black) << "\n";
        // A game can take long to annotate, so its summary is pushed out before the next one
        // starts.
        out.flush();
    }

    // A temporary file in OUT's directory, renamed over OUT once complete.
    const std::filesystem::path target(outName);
    std::filesystem::path temp = target;
    // This appends to the name without a separator: out.pgn becomes out.pgn.annotate-tmp. Staying
    // in the same directory keeps the rename within one file system.
    temp += ".annotate-tmp";
    {
        // The stream lives only in this block, so the file is closed before it is renamed.
        std::ofstream o(temp, std::ios::binary | std::ios::trunc);
        o << written;
        // Buffered text is forced out first, so that a full disk shows in the stream's state when
        // it is tested.
        o.flush();
        if (!o) {
            // A failed removal is ignored: the write error is what gets reported.
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            err << "chess annotate: cannot write " << outName << "\n";
            return 2;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, target, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        err << "chess annotate: cannot write " << outName << "\n";
        return 2;
    }
    return file.failures.empty() ? 0 : 1;
}

} // namespace chess
