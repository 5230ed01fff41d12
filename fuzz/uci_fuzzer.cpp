// Fuzz target: the UCI command loop. Each line of the input is handed to
// UCIProtocol::handleCommand as the loop would, up to a "quit", then "stop".
// Searches run on their own threads as in the real program; to keep them
// tiny, numbers after the "go" limits and the Hash option are capped (only
// numbers that parse: malformed ones reach the parser untouched). Checked:
// no exception escapes, every reply line is whole and well-formed, every
// "isready" is answered, and every "go" that parses gets exactly one
// "bestmove" by the time "stop" or "quit" returns.
//
// One protocol object serves all inputs: building the engine's default
// 16 MB table for every input would take most of the run time. Each input
// starts from the same state instead: a fresh 1 MB table, default options,
// the start position.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "chess/util/NumberFormatError.hpp"
#include "fuzz/FuzzCheck.hpp"
#include "tests/support/UciLines.hpp"
#include "uci/UCIProtocol.hpp"

namespace {

class CheckedWriter : public uci::LineWriter {
public:
    CheckedWriter() : uci::LineWriter(sink) {}
    void writeLine(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex);
        if (!ucilines::wellFormed(text))
            bad = text;
        if (text.rfind("bestmove ", 0) == 0)
            bestmoves++;
        if (text == "readyok")
            readyoks++;
    }
    void reset() {
        std::lock_guard<std::mutex> lock(mutex);
        bestmoves = readyoks = 0;
        bad.clear();
    }
    int bestmoves = 0, readyoks = 0;
    std::string bad;
    std::mutex mutex;

private:
    std::ostringstream sink;
};

std::string join(const std::vector<std::string>& t) {
    std::string s;
    for (size_t i = 0; i < t.size(); i++)
        s += (i ? " " : "") + t[i];
    return s;
}

// Caps the numbers that would make a search or a table large.
std::string tame(const std::string& line) {
    std::vector<std::string> t = uci::UCIProtocol::tokenize(line);
    auto cap = [&](size_t i, int max) {
        if (i >= t.size())
            return;
        try {
            if (chess::parseInt(t[i]) > max)
                t[i] = std::to_string(max);
        } catch (const chess::NumberFormatError&) {
        }
    };
    if (t[0] == "go") {
        for (size_t i = 1; i < t.size(); i++) {
            const std::string& w = t[i];
            if (w == "depth")
                cap(i + 1, 2);
            else if (w == "mate")
                cap(i + 1, 1);
            else if (w == "movetime" || w == "winc" || w == "binc")
                cap(i + 1, 2);
            else if (w == "nodes")
                cap(i + 1, 150);
            else if (w == "wtime" || w == "btime")
                cap(i + 1, 1002);
        }
        return join(t);
    }
    if (t[0] == "setoption") {
        for (size_t i = 1; i + 1 < t.size(); i++)
            if (t[i] == "value")
                cap(i + 1, 4);
        return join(t);
    }
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 2048)
        return 0;
    static CheckedWriter out;
    static uci::UCIProtocol uci(out);
    for (const char* reset : {"stop", "setoption name Hash value 1", "setoption name OwnBook value false",
                              "setoption name UCI_AnalyseMode value false", "setoption name UCI_ShowWDL value false",
                              "setoption name BookFile value", "position startpos"})
        uci.handleCommand(reset);
    out.reset();

    const std::string input(reinterpret_cast<const char*>(data), size);
    int gos = 0, isreadys = 0;
    std::string ctx = "lines:";
    size_t start = 0;
    while (start <= input.size()) {
        size_t nl = input.find('\n', start);
        if (nl == std::string::npos)
            nl = input.size();
        const std::string line = tame(input.substr(start, nl - start));
        start = nl + 1;
        ctx += " [" + line + "]";
        const std::vector<std::string> tokens = uci::UCIProtocol::tokenize(line);
        bool ponder = false;
        if (tokens[0] == "go" && uci::UCIProtocol::parseGo(tokens, ponder))
            gos++;
        if (tokens[0] == "isready")
            isreadys++;
        uci.handleCommand(line);
        if (tokens[0] == "quit")
            break;
    }
    uci.handleCommand("stop");
    std::lock_guard<std::mutex> lock(out.mutex);
    FUZZ_CHECK(out.bad.empty(), ctx + " bad line '" + out.bad + "'");
    FUZZ_CHECK(out.bestmoves == gos,
               ctx + " bestmoves " + std::to_string(out.bestmoves) + " for " + std::to_string(gos) + " searches");
    FUZZ_CHECK(out.readyoks == isreadys, ctx);
    return 0;
}
