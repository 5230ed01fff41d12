// UciLines: the shape of every line the UCI front end may print, for tests
// that check output they did not script line by line (stress, hostile
// input). A line that two writers interleaved fails it.
#pragma once

#include <string>

namespace ucilines {

inline bool isMove(const std::string& m) {
    auto square = [&](size_t i) { return m[i] >= 'a' && m[i] <= 'h' && m[i + 1] >= '1' && m[i + 1] <= '8'; };
    if (m.size() != 4 && m.size() != 5)
        return false;
    return square(0) && square(2) && (m.size() == 4 || std::string("qrbn").find(m[4]) != std::string::npos);
}

inline bool startsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// The replies to "d" (the board diagram, Fen, Key, Polyglot key, Checkers)
// and "eval" (a table of 49-character rows, then the total and the
// neural score).
inline bool debugReply(const std::string& line) {
    const std::string border = "    +----+----+----+----+----+----+----+----+";
    if (line == border)
        return true;
    if (line.size() == border.size() && startsWith(line, "    |") && line.back() == '|')
        return true;
    for (const char* p : {"Fen: ", "Key: ", "Polyglot key: ", "Total: ", "Neural: "})
        if (startsWith(line, p))
            return true;
    if (startsWith(line, "Checkers:"))
        return true;
    return line.size() == 49 && line.compare(16, 3, " | ") == 0 && line.compare(27, 3, " | ") == 0 &&
           line.compare(38, 3, " | ") == 0;
}

inline bool wellFormed(const std::string& line) {
    for (char c : line)
        if (c < ' ' || c > '~')
            return false;
    if (line == "uciok" || line == "readyok")
        return true;
    if (startsWith(line, "info string ") || debugReply(line))
        return true;
    for (const char* p : {"id name ", "id author ", "option name ", "info depth ", "info currmove ", "info nodes "})
        if (startsWith(line, p) && line.size() > std::string(p).size())
            return true;
    if (!startsWith(line, "bestmove "))
        return false;
    const std::string rest = line.substr(9);
    const size_t sp = rest.find(' ');
    const std::string best = rest.substr(0, sp);
    if (!isMove(best) && best != "0000")
        return false;
    if (sp == std::string::npos)
        return true;
    return startsWith(rest.substr(sp), " ponder ") && isMove(rest.substr(sp + 8));
}

} // namespace ucilines
