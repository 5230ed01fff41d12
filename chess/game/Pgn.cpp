#include "chess/game/Pgn.hpp"

#include <cctype>

#include "chess/board/ChessParseError.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/util/NumberFormatError.hpp"

namespace chess {

namespace {

// The Variant tag values other programs write for Chess960.
bool isChess960Variant(std::string v) {
    for (char& c : v)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return v == "chess960" || v == "chess 960" || v == "fischerandom" || v == "fischer random" ||
           v == "fischer random chess" || v == "960";
}

constexpr size_t maxLine = 79;

bool isResult(const std::string& s) { return s == "1-0" || s == "0-1" || s == "1/2-1/2" || s == "*"; }

std::string quoted(const std::string& value) {
    std::string s = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\')
            s += '\\';
        // A tag value is one line: a line break would end the tag early.
        s += (c == '\n' || c == '\r') ? ' ' : c;
    }
    return s + '"';
}

std::string defaultValue(const std::string& name) {
    if (name == "Date")
        return "????.??.??";
    if (name == "Result")
        return "*";
    return "?";
}

// Where a reader is in the text, for messages.
struct Cursor {
    const std::string& text;
    size_t i = 0;
    int line = 1;

    bool atEnd() const { return i >= text.size(); }
    char peek() const { return text[i]; }
    char next() {
        const char c = text[i++];
        if (c == '\n')
            line++;
        return c;
    }
    [[noreturn]] void fail(const std::string& what) const {
        throw ChessParseError("PGN line " + std::to_string(line) + ": " + what);
    }
};

// The game's start position from its FEN tag (or the initial position), as
// the game's variant reads it; a FEN it cannot read fails at the tag's line.
Position startOf(const Cursor& in, const std::string& fen, int fenLine, bool chess960) {
    try {
        return TextIO::readFEN(fen, chess960);
    } catch (const ChessParseError& e) {
        Cursor at = in;
        at.line = fenLine;
        at.fail("bad FEN tag (" + std::string(e.what()) + ")");
    } catch (const NumberFormatError& e) {
        Cursor at = in;
        at.line = fenLine;
        at.fail("bad FEN tag (" + std::string(e.what()) + ")");
    }
}

// A symbol token runs to white space or to a character that starts a token
// of its own.
bool endsSymbol(char c) {
    return std::isspace(static_cast<unsigned char>(c)) || c == '{' || c == '}' || c == '(' || c == ')' || c == '[' ||
           c == ']' || c == ';' || c == '$' || c == '"';
}

void skipLine(Cursor& in) {
    while (!in.atEnd() && in.peek() != '\n')
        in.next();
}

void skipComment(Cursor& in) {
    const int startLine = in.line;
    in.next(); // '{'
    while (!in.atEnd())
        if (in.next() == '}')
            return;
    in.line = startLine;
    in.fail("comment '{' not closed");
}

std::pair<std::string, std::string> readTag(Cursor& in) {
    in.next(); // '['
    while (!in.atEnd() && (in.peek() == ' ' || in.peek() == '\t'))
        in.next();
    std::string name;
    while (!in.atEnd() && (std::isalnum(static_cast<unsigned char>(in.peek())) || in.peek() == '_'))
        name += in.next();
    if (name.empty())
        in.fail("tag without a name");
    while (!in.atEnd() && (in.peek() == ' ' || in.peek() == '\t'))
        in.next();
    if (in.atEnd() || in.peek() != '"')
        in.fail("tag " + name + " has no quoted value");
    in.next();
    std::string value;
    for (;;) {
        if (in.atEnd() || in.peek() == '\n')
            in.fail("value of tag " + name + " not closed");
        char c = in.next();
        if (c == '"')
            break;
        if (c == '\\' && !in.atEnd() && (in.peek() == '"' || in.peek() == '\\'))
            c = in.next();
        value += c;
    }
    while (!in.atEnd() && (in.peek() == ' ' || in.peek() == '\t'))
        in.next();
    if (in.atEnd() || in.peek() != ']')
        in.fail("tag " + name + " not closed with ']'");
    in.next();
    return {name, value};
}

// The move text of a symbol token: move number and suffix annotations off,
// castling with zeros as with letters. Empty for a bare move number.
std::string moveText(std::string s) {
    size_t k = 0;
    while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k])))
        k++;
    if (k > 0 && k < s.size() && s[k] == '.') {
        while (k < s.size() && s[k] == '.')
            k++;
        s = s.substr(k);
    } else if (k == s.size()) {
        return s; // digits alone: refused as a move by the caller
    }
    while (!s.empty() && (s.back() == '!' || s.back() == '?'))
        s.pop_back();
    if (s == "0-0" || s == "0-0+" || s == "0-0#" || s == "0-0-0" || s == "0-0-0+" || s == "0-0-0#")
        for (char& c : s)
            if (c == '0')
                c = 'O';
    return s;
}

std::string sideName(const Position& pos) { return pos.isWhiteMove() ? "white" : "black"; }

} // namespace

const std::vector<std::string> Pgn::sevenTagRoster = {"Event", "Site", "Date", "Round", "White", "Black", "Result"};

std::string Pgn::Record::tag(const std::string& name) const {
    for (const auto& [n, v] : tags)
        if (n == name)
            return v;
    return "";
}

void Pgn::Record::setTag(const std::string& name, const std::string& value) {
    for (auto& [n, v] : tags)
        if (n == name) {
            v = value;
            return;
        }
    tags.emplace_back(name, value);
}

std::string Pgn::toSan(Position& pos, const Move& move) {
    std::string s = TextIO::moveToString(pos, move, false);
    if (move.promoteTo != Piece::EMPTY) {
        // The short form writes the piece right after the target square.
        const size_t at = s.rfind(TextIO::squareToString(move.to));
        if (at != std::string::npos)
            s = s.substr(0, at + 2) + "=" + s.substr(at + 2);
    }
    return s;
}

std::string Pgn::write(const Record& game) {
    std::string out;
    const std::string fen = TextIO::toFEN(game.start);
    const bool chess960 = game.start.chess960;
    const bool setUp = chess960 || fen != TextIO::startPosFEN;
    for (const std::string& name : sevenTagRoster) {
        std::string value = name == "Result" ? game.result : game.tag(name);
        if (value.empty())
            value = defaultValue(name);
        out += "[" + name + " " + quoted(value) + "]\n";
    }
    if (chess960)
        out += "[Variant \"Chess960\"]\n";
    if (setUp) {
        out += "[SetUp \"1\"]\n";
        out += "[FEN " + quoted(fen) + "]\n";
    }
    for (const auto& [name, value] : game.tags) {
        bool written = name == "SetUp" || name == "FEN" || (chess960 && name == "Variant");
        for (const std::string& r : sevenTagRoster)
            written = written || name == r;
        if (!written)
            out += "[" + name + " " + quoted(value) + "]\n";
    }
    out += "\n";

    std::string line;
    const auto add = [&](const std::string& token) {
        if (!line.empty() && line.size() + 1 + token.size() > maxLine) {
            out += line + "\n";
            line.clear();
        }
        if (!line.empty())
            line += ' ';
        line += token;
    };
    Position pos(game.start);
    bool first = true;
    for (const Move& m : game.moves) {
        if (pos.isWhiteMove())
            add(std::to_string(pos.fullMoveCounter) + ". " + toSan(pos, m));
        else if (first)
            add(std::to_string(pos.fullMoveCounter) + "... " + toSan(pos, m));
        else
            add(toSan(pos, m));
        first = false;
        UndoInfo ui;
        pos.makeMove(m, ui);
    }
    add(game.result.empty() ? "*" : game.result);
    out += line + "\n";
    return out;
}

Pgn::Record Pgn::read(const std::string& text) {
    Record game;
    Cursor in{text};
    // Editors on some systems start a UTF-8 file with a byte-order mark.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        in.i = 3;
    bool inMoves = false;
    bool haveFen = false;
    bool chess960 = false; // a Variant tag names Chess960
    std::string fenText;
    int fenLine = 0;
    bool ended = false;
    int depth = 0;         // nesting of variations being skipped
    int variationLine = 0; // where the outermost open one began
    Position pos;
    while (!in.atEnd() && !ended) {
        const char c = in.peek();
        if (c == '%' && (in.i == 0 || text[in.i - 1] == '\n')) {
            skipLine(in); // an escaped line, for other programs
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            in.next();
        } else if (c == '{') {
            skipComment(in);
        } else if (c == ';') {
            skipLine(in);
        } else if (c == '[') {
            if (inMoves) {
                if (depth == 0)
                    break; // the next game's tags: this game had no result
                in.fail("'[' inside a variation");
            }
            auto [name, value] = readTag(in);
            if (name == "Variant")
                chess960 = isChess960Variant(value);
            if (name == "FEN") {
                // Read once the tags are over: a Variant tag may follow.
                fenText = value;
                fenLine = in.line;
                haveFen = true;
            }
            game.setTag(name, value);
        } else {
            if (!inMoves) {
                inMoves = true;
                game.start = startOf(in, haveFen ? fenText : TextIO::startPosFEN, fenLine, chess960);
                pos = game.start;
            }
            if (c == '(') {
                if (depth == 0)
                    variationLine = in.line;
                depth++;
                in.next();
                continue;
            }
            if (c == ')') {
                if (depth == 0)
                    in.fail("')' without a variation to close");
                depth--;
                in.next();
                continue;
            }
            if (c == '$') {
                in.next();
                if (in.atEnd() || !std::isdigit(static_cast<unsigned char>(in.peek())))
                    in.fail("'$' without a number");
                while (!in.atEnd() && std::isdigit(static_cast<unsigned char>(in.peek())))
                    in.next();
                continue;
            }
            if (c == ']' || c == '}' || c == '"')
                in.fail(std::string("unexpected '") + c + "'");
            std::string token;
            while (!in.atEnd() && !endsSymbol(in.peek()))
                token += in.next();
            if (depth > 0)
                continue;
            if (isResult(token)) {
                game.result = token;
                ended = true;
                continue;
            }
            const std::string mt = moveText(token);
            if (mt.empty() || mt == "e.p.")
                continue; // a move number, or an old en passant mark
            if (mt == "--")
                in.fail("null move \"--\" is not supported");
            const std::optional<Move> m = TextIO::stringToMove(pos, mt);
            if (!m)
                in.fail("\"" + token + "\" is no legal move for " + sideName(pos) + " at move " +
                        std::to_string(pos.fullMoveCounter));
            game.moves.push_back(*m);
            UndoInfo ui;
            pos.makeMove(*m, ui);
        }
    }
    if (depth > 0) {
        in.line = variationLine;
        in.fail("variation '(' not closed");
    }
    if (!inMoves && game.tags.empty())
        throw ChessParseError("no PGN game found");
    if (!inMoves)
        game.start = startOf(in, haveFen ? fenText : TextIO::startPosFEN, fenLine, chess960);
    if (!ended) {
        const std::string r = game.tag("Result");
        game.result = isResult(r) ? r : "*";
    }
    return game;
}

} // namespace chess
