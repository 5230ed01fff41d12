#include "chess/game/Pgn.hpp"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <unordered_map>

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
// Variations inside variations, at most: the tree is written and freed by
// recursion, and a file is no reason to run out of stack.
constexpr size_t maxNesting = 64;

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
    [[noreturn]] void fail(const std::string& what) const { failAt(line, what); }
    [[noreturn]] void failAt(int at, const std::string& what) const {
        throw ChessParseError("PGN line " + std::to_string(at) + ": " + what);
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

// Where the blank line before the next game's tags starts ("\n\n[" or
// "\n\r\n["), from `from` on; npos when there is none. One pass over the
// text: looking for each form to the end of the file after every game that
// could not be read would be quadratic in a file of such games.
size_t nextGameStart(const std::string& text, size_t from) {
    for (size_t k = text.find('\n', from); k != std::string::npos; k = text.find('\n', k + 1))
        if (text.compare(k, 3, "\n\n[") == 0 || text.compare(k, 4, "\n\r\n[") == 0)
            return k;
    return std::string::npos;
}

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

namespace {

// The move text in lines of at most maxLine characters.
class MoveTextWriter {
public:
    explicit MoveTextWriter(std::string& out) : out(out) {}

    void add(const std::string& token) {
        const std::string t = prefix + token;
        prefix.clear();
        if (!line.empty() && line.size() + 1 + t.size() > maxLine) {
            out += line + "\n";
            line.clear();
        }
        if (!line.empty())
            line += ' ';
        line += t;
    }
    // Glued to the next token / to the last one.
    void openParen() { prefix += "("; }
    void closeParen() {
        if (line.empty() || line.size() + 1 > maxLine)
            add(")");
        else
            line += ')';
    }
    // A comment in braces, broken between its words where the line is full.
    void comment(const std::string& text) {
        std::istringstream words(text);
        std::vector<std::string> w;
        std::string word;
        while (words >> word) {
            word.erase(std::remove(word.begin(), word.end(), '}'), word.end());
            if (!word.empty())
                w.push_back(word);
        }
        if (w.empty())
            return;
        w.front() = "{" + w.front();
        w.back() += "}";
        for (const std::string& x : w)
            add(x);
    }
    void finish() {
        if (!line.empty())
            out += line + "\n";
        line.clear();
    }

private:
    std::string& out;
    std::string line;
    std::string prefix;
};

void writeLine(MoveTextWriter& w, Position pos, const std::vector<Pgn::Node>& line, bool needNumber) {
    for (const Pgn::Node& node : line) {
        if (!node.before.empty()) {
            w.comment(node.before);
            needNumber = true;
        }
        const Position before(pos);
        const std::string san = Pgn::toSan(pos, node.move);
        if (pos.isWhiteMove())
            w.add(std::to_string(pos.fullMoveCounter) + ". " + san);
        else if (needNumber)
            w.add(std::to_string(pos.fullMoveCounter) + "... " + san);
        else
            w.add(san);
        needNumber = false;
        for (int nag : node.nags) {
            std::string glyph = "$"; // built in two steps: g++ 12 warns wrongly on "$" + text
            glyph += std::to_string(nag);
            w.add(glyph);
        }
        if (!node.after.empty()) {
            w.comment(node.after);
            needNumber = true;
        }
        for (const std::vector<Pgn::Node>& variation : node.variations) {
            if (variation.empty())
                continue;
            w.openParen();
            writeLine(w, before, variation, true);
            w.closeParen();
            needNumber = true;
        }
        UndoInfo ui;
        pos.makeMove(node.move, ui);
    }
}

// The annotated line when it is the game's main line, else the bare moves.
std::vector<Pgn::Node> mainLine(const Pgn::Record& game) {
    bool same = game.line.size() == game.moves.size();
    for (size_t i = 0; same && i < game.moves.size(); i++)
        same = game.line[i].move == game.moves[i];
    if (same)
        return game.line;
    std::vector<Pgn::Node> line;
    for (const Move& m : game.moves)
        line.push_back(Pgn::Node{m, "", {}, "", {}});
    return line;
}

} // namespace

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

    MoveTextWriter w(out);
    w.comment(game.comment);
    writeLine(w, game.start, mainLine(game), true);
    w.add(game.result.empty() ? "*" : game.result);
    w.finish();
    return out;
}

namespace {

int suffixNag(const std::string& suffix) {
    static const char* const suffixes[] = {"!", "?", "!!", "??", "!?", "?!"};
    for (int i = 0; i < 6; i++)
        if (suffix == suffixes[i])
            return i + 1;
    return 0;
}

// A line being read: where its moves go and the positions around its last.
struct Level {
    std::vector<Pgn::Node>* line;
    Position pos;        // after its last move
    Position beforeLast; // before it: where a variation of that move starts
    std::string pending; // a comment before its next move
    int openedAt = 0;    // the text line of its '('
    // A variation of its last move was closed: a comment from here on is
    // one before the next move, as it is written after the variations.
    bool afterVariation = false;
};

void addComment(Level& level, std::string& gameComment, bool top, const std::string& text) {
    std::string& to = !level.line->empty() && !level.afterVariation ? level.line->back().after
                      : top && level.line->empty()                  ? gameComment
                                                                    : level.pending;
    if (!to.empty())
        to += ' ';
    to += text;
}

// A comment written after the variations of a line's last move, with no
// move after it, is the comment after that move.
void settlePending(Level& level) {
    if (level.pending.empty() || level.line->empty())
        return;
    std::string& after = level.line->back().after;
    after += (after.empty() ? "" : " ") + level.pending;
    level.pending.clear();
}

std::string readCommentText(Cursor& in) {
    const int startLine = in.line;
    in.next(); // '{'
    std::string text;
    while (!in.atEnd()) {
        const char c = in.next();
        if (c == '}') {
            // One line of words: line breaks inside are only the file's layout.
            std::istringstream words(text);
            std::string w, joined;
            while (words >> w)
                joined += (joined.empty() ? "" : " ") + w;
            return joined;
        }
        text += c;
    }
    in.failAt(startLine, "comment '{' not closed");
}

// Reads one game from the cursor on: true when there was one, false when
// only white space and comments were left. Stops after the game's result,
// or before the next game's tags.
bool readGame(Cursor& in, Pgn::Record& game) {
    const std::string& text = in.text;
    bool inMoves = false;
    bool haveFen = false;
    bool chess960 = false; // a Variant tag names Chess960
    std::string fenText;
    int fenLine = 0;
    std::string result; // from the termination marker
    std::vector<Level> levels;
    std::unordered_map<std::string, size_t> tagIndex; // name -> its place in game.tags
    while (!in.atEnd()) {
        const char c = in.peek();
        if (c == '%' && (in.i == 0 || text[in.i - 1] == '\n')) {
            skipLine(in); // an escaped line, for other programs
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            in.next();
        } else if (c == '{' || c == ';') {
            std::string comment;
            if (c == '{') {
                comment = readCommentText(in);
            } else {
                in.next();
                while (!in.atEnd() && in.peek() != '\n')
                    comment += in.next();
                while (!comment.empty() && std::isspace(static_cast<unsigned char>(comment.back())))
                    comment.pop_back();
                // Cut in one step: a character at a time would move the rest
                // of a long line once for every space before its text.
                size_t first = 0;
                while (first < comment.size() && std::isspace(static_cast<unsigned char>(comment[first])))
                    first++;
                comment.erase(0, first);
            }
            if (inMoves && !comment.empty())
                addComment(levels.back(), game.comment, levels.size() == 1, comment);
            else if (!comment.empty() && !game.tags.empty())
                game.comment += (game.comment.empty() ? "" : " ") + comment; // after the tags, before the moves
        } else if (c == '[') {
            if (inMoves) {
                if (levels.size() == 1)
                    break; // the next game's tags: this game had no result
                in.failAt(levels[1].openedAt, "variation '(' not closed");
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
            // A tag read again replaces its value where it first stood, as
            // setTag does; the index keeps a file of many tags from being
            // searched through once for every tag.
            const auto [at, added] = tagIndex.try_emplace(name, game.tags.size());
            if (added)
                game.tags.emplace_back(std::move(name), std::move(value));
            else
                game.tags[at->second].second = std::move(value);
        } else {
            if (!inMoves) {
                inMoves = true;
                game.start = startOf(in, haveFen ? fenText : TextIO::startPosFEN, fenLine, chess960);
                levels.push_back(Level{&game.line, game.start, game.start, "", 0});
            }
            Level& level = levels.back();
            if (c == '(') {
                if (level.line->empty())
                    in.fail("variation '(' before any move");
                if (levels.size() > maxNesting)
                    in.fail("variations nested more than " + std::to_string(maxNesting) + " deep");
                std::vector<Pgn::Node>& variation = level.line->back().variations.emplace_back();
                levels.push_back(Level{&variation, level.beforeLast, level.beforeLast, "", in.line});
                in.next();
                continue;
            }
            if (c == ')') {
                if (levels.size() == 1)
                    in.fail("')' without a variation to close");
                if (levels.back().line->empty())
                    levels[levels.size() - 2].line->back().variations.pop_back(); // "()": nothing in it
                else
                    settlePending(levels.back());
                levels.pop_back();
                levels.back().afterVariation = true;
                in.next();
                continue;
            }
            if (c == '$') {
                in.next();
                if (in.atEnd() || !std::isdigit(static_cast<unsigned char>(in.peek())))
                    in.fail("'$' without a number");
                std::string digits;
                while (!in.atEnd() && std::isdigit(static_cast<unsigned char>(in.peek())))
                    digits += in.next();
                if (!level.line->empty() && digits.size() <= 3)
                    level.line->back().nags.push_back(std::stoi(digits));
                continue;
            }
            if (c == ']' || c == '}' || c == '"')
                in.fail(std::string("unexpected '") + c + "'");
            std::string token;
            while (!in.atEnd() && !endsSymbol(in.peek()))
                token += in.next();
            if (isResult(token)) {
                if (levels.size() == 1) {
                    result = token;
                    break;
                }
                continue; // some programs end a variation with a result
            }
            size_t suffixAt = token.size();
            while (suffixAt > 0 && (token[suffixAt - 1] == '!' || token[suffixAt - 1] == '?'))
                suffixAt--;
            const std::string suffix = token.substr(suffixAt);
            const std::string mt = moveText(token);
            if (mt.empty() || mt == "e.p.")
                continue; // a move number, or an old en passant mark
            if (mt == "--")
                in.fail("null move \"--\" is not supported");
            const std::optional<Move> m = TextIO::stringToMove(level.pos, mt);
            if (!m)
                in.fail("\"" + token + "\" is no legal move for " + sideName(level.pos) + " at move " +
                        std::to_string(level.pos.fullMoveCounter));
            Pgn::Node node{*m, "", {}, "", {}};
            node.before = std::move(level.pending);
            level.pending.clear();
            level.afterVariation = false;
            if (const int nag = suffixNag(suffix))
                node.nags.push_back(nag);
            level.line->push_back(std::move(node));
            level.beforeLast = level.pos;
            UndoInfo ui;
            level.pos.makeMove(*m, ui);
        }
    }
    if (levels.size() > 1) {
        in.failAt(levels[1].openedAt, "variation '(' not closed");
    }
    if (!levels.empty())
        settlePending(levels.back());
    if (!inMoves && game.tags.empty())
        return false;
    if (!inMoves)
        game.start = startOf(in, haveFen ? fenText : TextIO::startPosFEN, fenLine, chess960);
    if (result.empty()) {
        // No termination marker: the Result tag counts.
        const std::string r = game.tag("Result");
        result = isResult(r) ? r : std::string(1, '*');
    }
    game.result = result;
    for (const Pgn::Node& n : game.line)
        game.moves.push_back(n.move);
    return true;
}

} // namespace

Pgn::Record Pgn::read(const std::string& text) {
    Record game;
    Cursor in{text};
    // Editors on some systems start a UTF-8 file with a byte-order mark.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        in.i = 3;
    if (!readGame(in, game))
        throw ChessParseError("no PGN game found");
    return game;
}

Pgn::File Pgn::readAll(const std::string& text) {
    File file;
    Cursor in{text};
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        in.i = 3;
    for (int number = 1;; number++) {
        while (!in.atEnd() && std::isspace(static_cast<unsigned char>(in.peek())))
            in.next();
        if (in.atEnd())
            break;
        const int startLine = in.line;
        const size_t startIndex = in.i;
        Record game;
        try {
            if (!readGame(in, game))
                break;
            file.games.push_back(std::move(game));
        } catch (const ChessParseError& e) {
            file.failures.push_back(Failure{number, startLine, e.what(), ""});
            // On to the next game: the next tag after a blank line.
            const size_t from = std::max(startIndex + 1, in.i >= 3 ? in.i - 3 : 0);
            const size_t at = nextGameStart(text, from);
            file.failures.back().text =
                text.substr(startIndex, at == std::string::npos ? std::string::npos : at + 1 - startIndex);
            if (at == std::string::npos)
                break;
            while (in.i < at)
                in.next();
        }
    }
    return file;
}

} // namespace chess
