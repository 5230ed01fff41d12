#include "uci/UCIProtocol.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string_view>

#include "chess/board/ChessParseError.hpp"
#include "chess/board/MoveGen.hpp"
#include "chess/board/Piece.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/console/LineReader.hpp"
#include "chess/eval/EvalTerms.hpp"
#include "chess/game/PolyglotKey.hpp"
#include "chess/nnue/Accumulators.hpp"
#include "chess/nnue/EmbeddedNetwork.hpp"
#include "chess/search/TimeAllocation.hpp"
#include "chess/search/Tunable.hpp"
#include "chess/util/NumberFormatError.hpp"

#ifndef QUORVEX_ENGINE_ABOUT
#error "QUORVEX_ENGINE_ABOUT (the web address shown in UCI_EngineAbout) is set by the build"
#endif

using chess::Move;
using chess::Piece;
using chess::TextIO;

namespace uci {

namespace {

// A command or sub-command needs a token beyond the end of the line.
struct MissingToken {};

// Turns an index past the end into MissingToken, which parseGo converts to an empty result and
// handleCommand swallows. The returned reference points into the vector, so it is valid only while
// the tokens live.
const std::string& tokenAt(const std::vector<std::string>& tokens, size_t i) {
    if (i >= tokens.size())
        throw MissingToken();
    return tokens[i];
}

// Plain ASCII comparison: unlike std::isspace it depends on no locale and accepts negative char
// values, so bytes above 127 stay part of a token.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Changes A to Z only; other bytes, including those of multi-byte characters, pass through
// unchanged. It works on its own copy of the argument.
std::string toLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The first word of line, in place (no copy, so no allocation): what
// tokenize would give as its first token.
std::string_view firstWord(const std::string& line) {
    size_t i = 0;
    while (i < line.size() && isSpace(line[i]))
        i++;
    size_t j = i;
    while (j < line.size() && !isSpace(line[j]))
        j++;
    return std::string_view(line).substr(i, j - i);
}

// Whether word is one of the words of line; allocates nothing.
bool hasWord(const std::string& line, std::string_view word) {
    std::string_view rest(line);
    for (;;) {
        size_t i = 0;
        while (i < rest.size() && isSpace(rest[i]))
            i++;
        if (i == rest.size())
            return false;
        size_t j = i;
        while (j < rest.size() && !isSpace(rest[j]))
            j++;
        if (rest.substr(i, j - i) == word)
            return true;
        rest.remove_prefix(j);
    }
}

// Reads the stream to the end of the current line, keeping nothing.
void skipRestOfLine(std::istream& in) {
    using Traits = std::istream::traits_type;
    std::streambuf* buf = in.rdbuf();
    for (;;) {
        const int c = buf->sbumpc();
        if (Traits::eq_int_type(c, Traits::eof())) {
            in.setstate(std::ios::eofbit);
            return;
        }
        if (c == '\n')
            return;
    }
}

// Joins the half-open range [from, to) with single spaces; an empty range gives an empty string.
// With the tokens of "setoption name Clear Hash", the range 2 to 4 in lower case gives "clear
// hash".
std::string join(const std::vector<std::string>& tokens, size_t from, size_t to, bool lower) {
    std::string s;
    for (size_t i = from; i < to; i++) {
        if (i > from)
            s += ' ';
        s += lower ? toLower(tokens[i]) : tokens[i];
    }
    return s;
}

// A number of a "go": one too large (or too small) for its 32 bits is the
// field's largest (smallest) value, so that a 30-day clock still gets its
// move. Only a text that is no number is malformed.
int clampedInt(const std::string& text) { return static_cast<int>(chess::parseClamped(text, INT_MIN, INT_MAX)); }

} // namespace

const std::vector<std::string>& UCIProtocol::uciReply() {
    static const std::vector<std::string> lines = uciReply(Defaults());
    return lines;
}

std::vector<std::string> UCIProtocol::uciReply(const Defaults& defaults) {
    const std::string evaluation = defaults.neural ? "Neural" : "Classic";
    const std::string search = defaults.search == chess::SearchMode::STRONG ? "Strong" : "Classic";
    std::vector<std::string> lines = {
        "id name Quorvex",
        "id author Ovid Palaske",
        "option name Hash type spin default 16 min 1 max 2048",
        "option name Threads type spin default 1 min 1 max 256",
        "option name Clear Hash type button",
        "option name OwnBook type check default false",
        "option name Ponder type check default true",
        "option name MultiPV type spin default 1 min 1 max 64",
        "option name Move Overhead type spin default 0 min 0 max " +
            std::to_string(chess::TimeAllocation::MAX_OVERHEAD_MILLIS),
        "option name Evaluation type combo default " + evaluation + " var Classic var Neural",
        "option name EvalFile type string default <built-in>",
        "option name Search type combo default " + search + " var Classic var Strong",
        "option name UCI_AnalyseMode type check default false",
        "option name UCI_Chess960 type check default false",
        "option name UCI_ShowWDL type check default false",
        "option name BookFile type string default <empty>",
        "option name UCI_LimitStrength type check default false",
        "option name UCI_Elo type spin default " + std::to_string(uci::EngineControl::DEFAULT_ELO) + " min " +
            std::to_string(chess::Strength::MIN_ELO) + " max " + std::to_string(chess::Strength::MAX_ELO),
        std::string("option name UCI_EngineAbout type string default Quorvex by Ovid Palaske, see ") +
            QUORVEX_ENGINE_ABOUT,
    };
    // The tuning build's search constants (none in the ordinary build).
    for (std::string& line : chess::Tunable::global().optionLines())
        lines.push_back(std::move(line));
    lines.push_back("uciok");
    return lines;
}

void UCIProtocol::main(const std::vector<std::string>& args, const Defaults& defaults) {
    // Reading must not flush std::cout behind the writer's lock: the search
    // thread may be printing at that moment.
    std::cin.tie(nullptr);
    run(std::cin, std::cout, args.empty(), defaults);
}

void UCIProtocol::run(std::istream& in, std::ostream& os, bool sendUciFirst, const Defaults& defaults) {
    UCIProtocol protocol(os, defaults);
    if (sendUciFirst)
        protocol.handleCommand("uci");
    protocol.mainLoop(in);
}

UCIProtocol::UCIProtocol(std::ostream& os, const Defaults& defaults)
    : ownOut(std::make_unique<LineWriter>(os)), out(*ownOut), pos(TextIO::readFEN(TextIO::startPosFEN)),
      posFEN(TextIO::startPosFEN), defaults(defaults) {}

UCIProtocol::UCIProtocol(LineWriter& out, const Defaults& defaults)
    : out(out), pos(TextIO::readFEN(TextIO::startPosFEN)), posFEN(TextIO::startPosFEN), defaults(defaults) {}

UCIProtocol::~UCIProtocol() {
    if (engine)
        engine->stopSearch();
}

void UCIProtocol::mainLoop(std::istream& in) {
    // The longest line's room is taken while there is memory, and again
    // after a line too long has given it back: a command can then still be
    // read when the heap is exhausted.
    std::string line;
    bool roomy = false;
    while (!quit) {
        if (!roomy) {
            try {
                line.reserve(chess::LineReader::MAX_LINE);
                roomy = true;
            } catch (const std::bad_alloc&) {
            }
        }
        chess::LineReader::Status status;
        try {
            status = chess::LineReader::read(in, line);
        } catch (const std::bad_alloc&) {
            // The line outgrew what it had: what was read of it is all there
            // is of the command, and the rest is read away. A "go" is still
            // answered.
            skipRestOfLine(in);
            if (firstWord(line) == "go")
                answerWithoutEngine();
            roomy = false;
            continue;
        }
        if (status == chess::LineReader::Status::END)
            break;
        if (status == chess::LineReader::Status::LINE)
            handleCommand(line);
        else
            roomy = false; // too long: dropped silently, and its room went with it
    }
}

std::vector<std::string> UCIProtocol::tokenize(const std::string& line) {
    std::vector<std::string> tokens;
    size_t i = 0;
    const size_t n = line.size();
    // Leading white space is skipped once here; the loop below then starts each round on the first
    // character of a token.
    while (i < n && isSpace(line[i]))
        i++;
    while (i < n) {
        size_t j = i;
        while (j < n && !isSpace(line[j]))
            j++;
        tokens.push_back(line.substr(i, j - i));
        // Skipping the gap here also consumes trailing white space, so no empty token arises at
        // the end: " go  depth 5 " gives "go", "depth" and "5".
        while (j < n && isSpace(line[j]))
            j++;
        i = j;
    }
    // Guarantees at least one token, which lets handleCommand read tokens[0] without a check. The
    // empty token matches no command.
    if (tokens.empty())
        tokens.emplace_back();
    return tokens;
}

std::optional<SearchParams> UCIProtocol::parseGo(const std::vector<std::string>& tokens, bool& ponder) {
    SearchParams p;
    ponder = false;
    try {
        for (size_t i = 1; i < tokens.size(); i++) {
            const std::string& t = tokens[i];
            if (t == "searchmoves") {
                while (i + 1 < tokens.size()) {
                    const std::optional<Move> m = TextIO::uciStringToMove(tokens[i + 1]);
                    if (!m)
                        break; // examined next as a sub-command
                    p.searchMoves.push_back(*m);
                    i++;
                }
            } else if (t == "ponder") {
                ponder = true;
            } else if (t == "infinite") {
                p.infinite = true;
            } else if (t == "perft") {
                // A count needs a depth of 1 or more. Without one (missing,
                // 0, negative or not a number) the "go" is a plain search:
                // the next word is then read as a sub-command of its own.
                if (i + 1 < tokens.size()) {
                    try {
                        p.perft = std::max(clampedInt(tokens[i + 1]), 0);
                        i++;
                    } catch (const chess::NumberFormatError&) {
                        p.perft = 0;
                    }
                }
            } else if (t == "nodes") {
                p.nodes = chess::parseClamped(tokenAt(tokens, i + 1), INT64_MIN, INT64_MAX);
                i++;
            } else {
                int* field = t == "wtime"       ? &p.wTime
                             : t == "btime"     ? &p.bTime
                             : t == "winc"      ? &p.wInc
                             : t == "binc"      ? &p.bInc
                             : t == "movestogo" ? &p.movesToGo
                             : t == "depth"     ? &p.depth
                             : t == "mate"      ? &p.mate
                             : t == "movetime"  ? &p.moveTime
                                                : nullptr;
                if (field) {
                    *field = clampedInt(tokenAt(tokens, i + 1));
                    i++;
                }
                // any other token is skipped
            }
        }
    } catch (const MissingToken&) {
        return std::nullopt;
    } catch (const chess::NumberFormatError&) {
        return std::nullopt;
    }
    return p;
}

// Finds the value with the same scan as parseSetOption, so both agree on where the name ends.
// Without a "value" token, or with nothing after it, the result is empty.
std::string UCIProtocol::setOptionRawValue(const std::vector<std::string>& tokens) {
    size_t valueIdx = 2;
    while (valueIdx < tokens.size() && tokens[valueIdx] != "value")
        valueIdx++;
    return valueIdx < tokens.size() ? join(tokens, valueIdx + 1, tokens.size(), false) : "";
}

std::optional<std::pair<std::string, std::string>> UCIProtocol::parseSetOption(const std::vector<std::string>& tokens) {
    if (tokens.size() < 2)
        return std::nullopt;
    const std::string& second = tokens[1];
    // The length test comes first because size() - 4 would wrap around for a shorter token.
    if (second.size() < 4 || second.compare(second.size() - 4, 4, "name") != 0)
        return std::nullopt;
    size_t valueIdx = 2;
    while (valueIdx < tokens.size() && tokens[valueIdx] != "value")
        valueIdx++;
    // The name runs up to the first token that is exactly "value", so it may have several words.
    // "setoption name Move Overhead value 50" gives "move overhead" and "50"; a button such as
    // "Clear Hash" gives an empty value.
    std::string name = join(tokens, 2, valueIdx, true);
    std::string value = valueIdx < tokens.size() ? join(tokens, valueIdx + 1, tokens.size(), true) : "";
    return std::make_pair(std::move(name), std::move(value));
}

void UCIProtocol::handlePosition(const std::vector<std::string>& tokens) {
    const std::string& kind = tokenAt(tokens, 1);
    std::string fen;
    size_t idx;
    if (kind == "startpos") {
        fen = TextIO::startPosFEN;
        idx = 2;
    } else if (kind == "fen") {
        idx = 2;
        while (idx < tokens.size() && tokens[idx] != "moves")
            idx++;
        fen = join(tokens, 2, idx, false);
    } else {
        return;
    }
    // Everything that may fail (the FEN, the memory for the moves) comes
    // before the change, which then cannot fail half way.
    const chess::Position newPos = TextIO::readFEN(fen, chess960Mode);
    std::vector<Move> newMoves;
    if (idx < tokens.size() && tokens[idx] == "moves") {
        for (size_t i = idx + 1; i < tokens.size(); i++) {
            const std::optional<Move> m = TextIO::uciStringToMove(tokens[i]);
            if (!m)
                break;
            newMoves.push_back(*m);
        }
    }
    pos = newPos;
    posFEN = std::move(fen);
    moves = std::move(newMoves);
}

void UCIProtocol::setChess960(bool on) {
    if (on == chess960Mode)
        return;
    // The stored position in the new mode; its moves were written for the
    // old one, but an interface changes the variant only between games. A
    // FEN the new mode cannot read gives way to the start position. The mode
    // changes last, when nothing can fail any more.
    try {
        pos = TextIO::readFEN(posFEN, on);
        chess960Mode = on;
        return;
    } catch (const chess::ChessParseError&) {
    } catch (const chess::NumberFormatError&) {
    }
    std::string start = TextIO::startPosFEN;
    pos = TextIO::readFEN(start, on);
    posFEN = std::move(start);
    moves.clear();
    chess960Mode = on;
}

chess::Position UCIProtocol::currentPosition() const {
    // As a search would see it: the moves up to the first illegal one.
    chess::Position p = pos;
    for (const Move& m : moves) {
        // Legality is tested against the position reached so far, before the move is played. An
        // illegal move ends the replay instead of being skipped, since the later moves were
        // written for the position after it.
        if (!chess::MoveGen::legalMoves(p).contains(m))
            break;
        // Needed by makeMove but then dropped, because p is a copy and nothing is taken back.
        chess::UndoInfo ui;
        p.makeMove(m, ui);
    }
    return p;
}

namespace {

// Fills the string from the right, one hex digit per four bits, and keeps leading zeros so the
// result is 16 digits long: 0x1F becomes fourteen zeros followed by "1F".
std::string hex64(uint64_t v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s(16, '0');
    for (int i = 15; i >= 0; i--, v >>= 4)
        s[i] = digits[v & 15];
    return s;
}

// Squares of the pieces that give check to the side to move.
std::vector<int> checkers(const chess::Position& p) {
    using chess::Bitboard;
    std::vector<int> ret;
    // A negative square means that the side to move has no king, so nothing can give check.
    const int kSq = p.getKingSq(p.whiteMove);
    if (kSq < 0)
        return ret;
    // The slider attacks need the occupancy so that a piece standing in between blocks the line to
    // the king.
    const uint64_t occ = p.occupied();
    const uint64_t king = Bitboard::bit(kSq);
    for (int sq = 0; sq < 64; sq++) {
        const int piece = p.getPiece(sq);
        if (piece == Piece::EMPTY || Piece::isWhite(piece) == p.whiteMove)
            continue;
        uint64_t attacks = 0;
        // Folding both colours onto the white codes leaves one case per piece type. The pawn case
        // goes back to the original piece, since only pawns attack in a direction that depends on
        // colour.
        switch (Piece::makeWhite(piece)) {
        case Piece::WQUEEN: attacks = Bitboard::rookAttacks(sq, occ) | Bitboard::bishopAttacks(sq, occ); break;
        case Piece::WROOK: attacks = Bitboard::rookAttacks(sq, occ); break;
        case Piece::WBISHOP: attacks = Bitboard::bishopAttacks(sq, occ); break;
        case Piece::WKNIGHT: attacks = Bitboard::knightMask(sq); break;
        case Piece::WKING: attacks = Bitboard::kingMask(sq); break;
        case Piece::WPAWN: {
            // A white pawn on square 12 has ahead 20 and attacks 19 and 21; a black one on 52 has
            // ahead 44 and attacks 43 and 45. The tests on x stop an edge pawn from wrapping: from
            // square 8, ahead - 1 would be 15, on the opposite edge.
            const int x = sq & 7, ahead = Piece::isWhite(piece) ? sq + 8 : sq - 8;
            if (ahead >= 0 && ahead < 64) {
                if (x > 0)
                    attacks |= Bitboard::bit(ahead - 1);
                if (x < 7)
                    attacks |= Bitboard::bit(ahead + 1);
            }
            break;
        }
        default: break;
        }
        if (attacks & king)
            ret.push_back(sq);
    }
    return ret;
}

} // namespace

std::vector<std::string> UCIProtocol::boardLines(const chess::Position& p) {
    std::vector<std::string> lines;
    const std::string board = TextIO::asciiBoard(p);
    size_t start = 0;
    while (start < board.size()) {
        // A last line without a line feed still counts, and a line feed at the very end adds no
        // empty line. Blank lines inside the diagram are kept.
        size_t end = board.find('\n', start);
        if (end == std::string::npos)
            end = board.size();
        lines.push_back(board.substr(start, end - start));
        start = end + 1;
    }
    lines.push_back("Fen: " + TextIO::toFEN(p));
    lines.push_back("Key: " + hex64(p.hashKey));
    lines.push_back("Polyglot key: " + hex64(chess::PolyglotKey::compute(p)));
    std::string c = "Checkers:";
    for (int sq : checkers(p)) {
        c += ' ';
        c.append(TextIO::squareToString(sq));
    }
    lines.push_back(c);
    return lines;
}

std::vector<std::string> UCIProtocol::evalLines(const chess::Position& p, const chess::Network* net,
                                                const std::string& netName) {
    std::vector<std::string> lines = chess::EvalTerms(p).lines();
    if (net) {
        const int cp = chess::Accumulators::evaluateFromScratch(*net, p);
        char buf[64];
        // The sign is printed separately because integer division would lose it for small scores:
        // -50 / 100 is 0, yet the text must be "-0.50". Likewise -123 gives "-1.23" and 5 gives
        // "0.05".
        std::snprintf(buf, sizeof(buf), "%s%d.%02d", cp < 0 ? "-" : "", std::abs(cp) / 100, std::abs(cp) % 100);
        lines.push_back(std::string("Neural: ") + buf + " for the side to move (network: " + netName + ")");
    }
    return lines;
}

void UCIProtocol::initEngine() {
    if (!engine)
        engine = std::make_unique<EngineControl>(out, defaults);
}

void UCIProtocol::handleCommand(const std::string& cmdLine) {
    // The command word is looked at where it stands: the commands that need
    // nothing more ("stop", "quit", "isready", "ponderhit") are carried out
    // when the heap is exhausted, too.
    const std::string_view cmd = firstWord(cmdLine);
    try {
        if (cmd == "uci") {
            for (const std::string& line : uciReply(defaults))
                out.writeLine(line);
        } else if (cmd == "isready") {
            try {
                initEngine();
            } catch (const std::bad_alloc&) {
                // Ready all the same: a "go" without an engine is answered
                // from the position.
            }
            out.writeLine("readyok"); // within std::string's own small buffer
        } else if (cmd == "setoption") {
            initEngine();
            const std::vector<std::string> tokens = tokenize(cmdLine);
            if (const auto opt = parseSetOption(tokens)) {
                if (opt->first == "uci_chess960")
                    setChess960(opt->second == "true");
                // A file name keeps its letter case.
                else if (opt->first == "bookfile")
                    engine->setBookFile(setOptionRawValue(tokens));
                else if (opt->first == "evalfile")
                    engine->setEvalFile(setOptionRawValue(tokens));
                else
                    engine->setOption(opt->first, opt->second);
            }
        } else if (cmd == "ucinewgame") {
            // Nothing is reset: position, moves and table stay.
        } else if (cmd == "position") {
            handlePosition(tokenize(cmdLine));
        } else if (cmd == "go") {
            handleGo(cmdLine);
        } else if (cmd == "stop") {
            if (engine)
                engine->stopSearch();
        } else if (cmd == "ponderhit") {
            if (engine)
                engine->ponderHit();
        } else if (cmd == "d") {
            for (const std::string& line : boardLines(currentPosition()))
                out.writeLine(line);
        } else if (cmd == "eval") {
            // The network the neural evaluation would use now.
            const std::shared_ptr<const chess::Network> net = engine ? engine->evalNetwork() : chess::embeddedNetwork();
            const std::string name = engine && !engine->evalFileName().empty() ? engine->evalFileName() : "built-in";
            for (const std::string& line : evalLines(currentPosition(), net.get(), name))
                out.writeLine(line);
        } else if (cmd == "quit") {
            if (engine)
                engine->stopSearch();
            quit = true;
        }
        // anything else is ignored
    } catch (const MissingToken&) {
    } catch (const chess::ChessParseError&) {
    } catch (const chess::NumberFormatError&) {
    } catch (const std::bad_alloc&) {
        // No memory for the command: dropped as a malformed one is, and
        // what it had done stays done. A "go" has had its answer.
    }
}

void UCIProtocol::handleGo(const std::string& cmdLine) {
    bool handedOver = false; // from then on the engine answers, whatever fails
    try {
        initEngine();
        const std::vector<std::string> tokens = tokenize(cmdLine);
        bool ponder = false;
        if (const std::optional<SearchParams> params = parseGo(tokens, ponder)) {
            handedOver = true;
            if (params->perft > 0)
                engine->startPerft(pos, moves, params->perft);
            else if (ponder)
                engine->startPonder(pos, moves, *params);
            else
                engine->startSearch(pos, moves, *params);
        }
    } catch (const std::bad_alloc&) {
        // A count has no "bestmove" to give.
        if (!handedOver && !hasWord(cmdLine, "perft"))
            answerWithoutEngine();
    }
}

void UCIProtocol::answerWithoutEngine() {
    if (engine)
        engine->stopSearch(); // a search still running answers first
    answerText.writeFirstLegal(out, pos, moves, {});
}

} // namespace uci
