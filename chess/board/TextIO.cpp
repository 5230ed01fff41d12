/*
 * Converts positions and moves to text and back: FEN, a plain-text board diagram, long and short
 * algebraic move text, and UCI coordinate moves. readFEN builds a Position through its setters, so
 * that the hash and piece sets stay in step, then rejects impossible king situations and drops an
 * en passant square that no legal capture can use. Algebraic moves are not parsed by grammar:
 * stringToMove writes out the legal moves with the same helper that moveToString uses and compares
 * the input with those texts, so a change to the output format also changes what is accepted. UCI
 * moves are read without a position and are therefore not tested for legality. Nothing is
 * remembered between calls, but the algebraic functions take a mutable Position because they play
 * a move on it and take it back.
 */
#include "chess/board/TextIO.hpp"

#include <cctype>
#include <vector>

#include "chess/board/ChessParseError.hpp"
#include "chess/board/MoveGen.hpp"
#include "chess/util/NumberFormatError.hpp"

namespace chess {

const std::string TextIO::startPosFEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

namespace {

// Returns -1 for a character that is no piece letter. EMPTY cannot serve as that signal, because
// it is itself a valid Piece value (0).
int fenPiece(char c) {
    switch (c) {
    case 'K': return Piece::WKING;
    case 'Q': return Piece::WQUEEN;
    case 'R': return Piece::WROOK;
    case 'B': return Piece::WBISHOP;
    case 'N': return Piece::WKNIGHT;
    case 'P': return Piece::WPAWN;
    case 'k': return Piece::BKING;
    case 'q': return Piece::BQUEEN;
    case 'r': return Piece::BROOK;
    case 'b': return Piece::BBISHOP;
    case 'n': return Piece::BKNIGHT;
    case 'p': return Piece::BPAWN;
    default: return -1;
    }
}

// Indexed by Piece value, so the letters must stay in the order of the Piece enum:
// fenChars[Piece::BKING] is index 7, 'k'. The leading space only fills the slot of EMPTY, which
// toFEN writes as a digit instead.
constexpr char fenChars[] = " KQRBNPkqrbnp";

std::string toLower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

// Splits at every single space, so neighbouring spaces give empty words in between, while empty
// words at the end are dropped: "a  b " gives "a", "", "b". Callers that index the result must
// expect an empty word in the middle.
std::vector<std::string> TextIO::splitWords(const std::string& s) {
    std::vector<std::string> words;
    std::string cur;
    for (char c : s) {
        if (c == ' ') {
            words.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    words.push_back(cur);
    while (!words.empty() && words.back().empty())
        words.pop_back();
    return words;
}

// Tests the target before touching the board, so a throw leaves pos as it was. The row test must
// come first in effect: a negative row would otherwise give a square index below 0 and write
// outside the arrays.
void TextIO::safeSetPiece(Position& pos, int col, int row, int piece) {
    if (row < 0)
        throw ChessParseError("Too many rows");
    if (col > 7)
        throw ChessParseError("Too many columns");
    if ((piece == Piece::WPAWN || piece == Piece::BPAWN) && (row == 0 || row == 7))
        throw ChessParseError("Pawn on first/last rank");
    pos.setPiece(Position::getSquare(col, row), piece);
}

Position TextIO::readFEN(const std::string& fen) { return readFEN(fen, false); }

// Reads the castling word of a Chess960 FEN, in which a right is either K/Q (the outermost rook on
// that side) or the file letter of the rook; upper case is White. A letter whose king or rook is
// not in place is ignored, while a character outside this alphabet throws. The pieces must already
// be on the board, because the rights are worked out from them.
void TextIO::readCastling960(Position& pos, const std::string& word) {
    int mask = 0;
    int rookSq[4] = {0, 7, 56, 63};
    for (char c : word) {
        if (c == '-')
            continue;
        const bool white = (c >= 'A' && c <= 'Z');
        // Folds the letter to upper case so that one set of tests serves both colours. A character
        // that is no letter ends up outside A to H, K and Q and is rejected below.
        const char u = static_cast<char>(white ? c : c - 'a' + 'A');
        const bool named = u >= 'A' && u <= 'H';
        if (!named && u != 'K' && u != 'Q')
            throw ChessParseError("Invalid castling flags");
        const int backRank = white ? 0 : 56;
        const int king = white ? Piece::WKING : Piece::BKING, rook = white ? Piece::WROOK : Piece::BROOK;
        // The king has to be searched for here because readFEN counts the kings only later; at
        // this point a colour may still have none.
        int kSq = -1;
        for (int x = 0; x < 8; x++)
            if (pos.getPiece(backRank + x) == king)
                kSq = backRank + x;
        if (kSq < 0)
            continue; // no king on the back rank: no right to castle
        int rSq = -1;
        if (named) {
            rSq = backRank + (u - 'A');
            if (pos.getPiece(rSq) != rook || rSq == kSq)
                continue;
        } else {
            // The outermost rook on that side.
            const bool kingSide = u == 'K';
            // Walks from the corner towards the king and stops at the first rook. With the king on
            // e1 (square 4), K tries squares 7, 6, 5 and Q tries 0, 1, 2, 3.
            for (int x = kingSide ? 7 : 0; kingSide ? backRank + x > kSq : backRank + x < kSq; x += kingSide ? -1 : 1)
                if (pos.getPiece(backRank + x) == rook) {
                    rSq = backRank + x;
                    break;
                }
            if (rSq < 0)
                continue;
        }
        // A file letter does not say which side it means, so the side comes from comparing rook
        // and king. With the king on f1 (5) and a rook on g1 (6), 'G' sets the H1_CASTLE bit and
        // stores 6 as its rook square. If two letters name the same side, the later one replaces
        // the rook square.
        const bool kingSide = rSq > kSq;
        const int bit = white ? (kingSide ? Position::H1_CASTLE : Position::A1_CASTLE)
                              : (kingSide ? Position::H8_CASTLE : Position::A8_CASTLE);
        mask |= 1 << bit;
        rookSq[bit] = rSq;
    }
    // The rook squares are stored before the mask is set, because setCastleMask mixes them into
    // the hash through castleKey. Set in the other order, the key would be made from the old
    // squares and no longer agree with the position.
    for (int b = 0; b < 4; b++)
        pos.castleRookSq[b] = rookSq[b];
    pos.setCastleMask(mask);
}

// Needs at least the board and the side to move; the remaining fields may be absent. The order of
// the steps matters: pieces first, then the castling rights, which in Chess960 are looked up on
// the board, and the checks that need a complete position last.
Position TextIO::readFEN(const std::string& fen, bool chess960) {
    const std::vector<std::string> words = splitWords(fen);
    if (words.size() < 2)
        throw ChessParseError("Too few spaces");
    Position pos;

    // FEN starts at the eighth rank and runs down, hence row 7. In "3p4" the digit moves col to 3,
    // the pawn lands on the d-file and col becomes 4, then the last digit takes it to 8. Being one
    // past the board is normal at the end of a rank; safeSetPiece throws if a piece follows there.
    int row = 7, col = 0;
    for (char c : words[0]) {
        if (c == '/') {
            row--;
            col = 0;
        } else if (c >= '1' && c <= '8') {
            col += c - '0';
        } else {
            const int p = fenPiece(c);
            if (p < 0)
                throw ChessParseError("Invalid piece");
            safeSetPiece(pos, col, row, p);
            col++;
        }
    }

    // Two spaces after the board field make this word empty, so it is tested before its first
    // character is read.
    if (words[1].empty())
        throw ChessParseError("Invalid side");
    // Only the first character counts, and anything other than 'w' means Black.
    pos.setWhiteMove(words[1][0] == 'w');

    // Must be set before any castle mask: castleKey includes the rook squares only when this flag
    // is on.
    pos.chess960 = chess960;
    int mask = 0;
    if (chess960) {
        readCastling960(pos, words.size() > 2 ? words[2] : std::string());
        mask = pos.castleMask;
    } else if (words.size() > 2) {
        for (char c : words[2]) {
            switch (c) {
            case '-': break;
            case 'K': mask |= 1 << Position::H1_CASTLE; break;
            case 'Q': mask |= 1 << Position::A1_CASTLE; break;
            case 'k': mask |= 1 << Position::H8_CASTLE; break;
            case 'q': mask |= 1 << Position::A8_CASTLE; break;
            default: throw ChessParseError("Invalid castling flags");
            }
        }
    }
    // After readCastling960 this sets the same mask again, which leaves the hash unchanged because
    // the two equal keys cancel in the XOR.
    pos.setCastleMask(mask);

    if (words.size() > 3) {
        const std::string& ep = words[3];
        if (ep != "-") {
            if (ep.size() < 2)
                throw ChessParseError("Invalid en passant square");
            // getSquare gives -1 for text that names no square, which is also the value for "no en
            // passant square".
            pos.setEpSquare(getSquare(ep));
        }
    }

    if (words.size() > 4)
        pos.halfMoveClock = parseInt(words[4]);
    if (words.size() > 5)
        pos.fullMoveCounter = parseInt(words[5]);

    // Exactly one king each is required before the check test and move generation below. It also
    // makes wKingSq and bKingSq reliable, as each is simply the square where that king was last
    // placed.
    if (pos.nPieces(Piece::WKING) != 1)
        throw ChessParseError("White must have exactly one king");
    if (pos.nPieces(Piece::BKING) != 1)
        throw ChessParseError("Black must have exactly one king");

    {
        // Turns the move over on a copy and asks whether that side is in check. If so, the side
        // really to move could take the king, which no legal game allows. The copy keeps pos and
        // its hash untouched.
        Position tmp(pos);
        tmp.setWhiteMove(!tmp.whiteMove);
        if (MoveGen::inCheck(tmp))
            throw ChessParseError("King capture possible");
    }

    const int ep = pos.getEpSquare();
    if (ep >= 0) {
        // Only a square a double step just passed over can be captured onto:
        // third rank with black to move or sixth with white to move, the
        // enemy pawn standing in front of it, the square and the one the
        // pawn came from empty. Anything else would make makeMove remove an
        // arbitrary piece, or a capture onto an occupied square take the
        // pawn beside it as well.
        const bool wtm = pos.whiteMove;
        const bool plausible = pos.getPiece(ep) == Piece::EMPTY &&
                               (wtm ? (Position::getY(ep) == 5 && pos.getPiece(ep - 8) == Piece::BPAWN &&
                                       pos.getPiece(ep + 8) == Piece::EMPTY)
                                    : (Position::getY(ep) == 2 && pos.getPiece(ep + 8) == Piece::WPAWN &&
                                       pos.getPiece(ep - 8) == Piece::EMPTY));
        // The square is kept only if a legal pawn move reaches it. Such a move must be a capture,
        // since the enemy pawn in front of the square blocks a push. After e2-e4 with no black
        // pawn on d4 or f4, for example, "e3" is dropped, so the position hashes the same as one
        // given with "-".
        bool keep = false;
        if (plausible) {
            const int pawn = wtm ? Piece::WPAWN : Piece::BPAWN;
            const MoveList moves = MoveGen::legalMoves(pos);
            for (const Move& m : moves)
                if (m.to == ep && pos.getPiece(m.from) == pawn) {
                    keep = true;
                    break;
                }
        }
        if (!keep)
            pos.setEpSquare(-1);
    }
    return pos;
}

// Writes all six fields. The digits count runs of empty squares and must be flushed both before a
// piece and at the end of a rank: a lone pawn on d gives "3p4".
std::string TextIO::toFEN(const Position& pos) {
    std::string ret;
    for (int r = 7; r >= 0; r--) {
        int numEmpty = 0;
        for (int c = 0; c < 8; c++) {
            const int p = pos.getPiece(Position::getSquare(c, r));
            if (p == Piece::EMPTY) {
                numEmpty++;
            } else {
                if (numEmpty > 0) {
                    ret += std::to_string(numEmpty);
                    numEmpty = 0;
                }
                ret += fenChars[p];
            }
        }
        if (numEmpty > 0)
            ret += std::to_string(numEmpty);
        if (r > 0)
            ret += '/';
    }
    // The spaces around the side letter separate it from the board and from the castling field,
    // which is appended directly.
    ret += pos.whiteMove ? " w " : " b ";
    bool anyCastle = false;
    if (pos.chess960) {
        // X-FEN: the letter K, Q, k or q when no other rook stands between
        // the castling rook and its corner, else the rook's file.
        for (const int bit : {Position::H1_CASTLE, Position::A1_CASTLE, Position::H8_CASTLE, Position::A8_CASTLE}) {
            if (!((pos.castleMask >> bit) & 1))
                continue;
            const bool white = bit == Position::H1_CASTLE || bit == Position::A1_CASTLE;
            const bool kingSide = bit == Position::H1_CASTLE || bit == Position::H8_CASTLE;
            const int rSq = pos.castleRookSq[bit];
            const int rook = white ? Piece::WROOK : Piece::BROOK;
            bool outermost = true;
            // Looks from the castling rook outwards to its corner. The test sq >= 0 is needed
            // besides the rank test, because -1 / 8 is 0 in C++ and would pass for the first rank.
            // With the king on e1, rooks on f1 and h1 and the right belonging to f1, the h1 rook
            // is found and 'F' is written; a 'K' would be read back as the h1 rook.
            for (int sq = rSq + (kingSide ? 1 : -1); sq >= 0 && sq < 64 && Position::getY(sq) == Position::getY(rSq);
                 sq += kingSide ? 1 : -1)
                if (pos.getPiece(sq) == rook)
                    outermost = false;
            const char letter = outermost ? (kingSide ? 'K' : 'Q') : static_cast<char>('A' + Position::getX(rSq));
            ret += white ? letter : static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
            anyCastle = true;
        }
    } else {
        if (pos.h1Castle()) {
            ret += 'K';
            anyCastle = true;
        }
        if (pos.a1Castle()) {
            ret += 'Q';
            anyCastle = true;
        }
        if (pos.h8Castle()) {
            ret += 'k';
            anyCastle = true;
        }
        if (pos.a8Castle()) {
            ret += 'q';
            anyCastle = true;
        }
    }
    if (!anyCastle)
        ret += '-';
    ret += ' ';
    if (pos.getEpSquare() >= 0)
        ret += squareToString(pos.getEpSquare());
    else
        ret += '-';
    ret += ' ';
    ret += std::to_string(pos.halfMoveClock);
    ret += ' ';
    ret += std::to_string(pos.fullMoveCounter);
    return ret;
}

// Each square takes five characters including its right border, matching the "----+" of the border
// line: a space, two characters for the contents, a space and the bar. Black pieces carry a '*',
// and dark empty squares show "..".
std::string TextIO::asciiBoard(const Position& pos) {
    const std::string nl = "\n";
    const std::string border = "    +----+----+----+----+----+----+----+----+";
    std::string ret = border + nl;
    for (int y = 7; y >= 0; y--) {
        ret += "    |";
        for (int x = 0; x < 8; x++) {
            ret += ' ';
            const int p = pos.getPiece(Position::getSquare(x, y));
            if (p == Piece::EMPTY) {
                ret += Position::darkSquare(x, y) ? ".. |" : "   |";
            } else {
                ret += Piece::isWhite(p) ? ' ' : '*';
                const std::string pc = pieceToChar(p);
                // pieceToChar returns an empty string for pawns, as move text wants, so the
                // diagram supplies the 'P' itself.
                ret += pc.empty() ? std::string("P") : pc;
                ret += " |";
            }
        }
        ret += nl + border + nl;
    }
    return ret;
}

// Expects a square from 0 to 63; -1 must be handled by the caller, as toFEN does.
std::string TextIO::squareToString(int square) {
    std::string ret;
    ret += static_cast<char>('a' + Position::getX(square));
    ret += static_cast<char>('1' + Position::getY(square));
    return ret;
}

// Reads the first two characters and ignores the rest. "e3" gives x = 4, y = 2 and so square 20;
// anything off the board gives -1.
int TextIO::getSquare(const std::string& text) {
    if (text.size() < 2)
        return -1;
    const int x = text[0] - 'a';
    const int y = text[1] - '1';
    if (x < 0 || x > 7 || y < 0 || y > 7)
        return -1;
    return Position::getSquare(x, y);
}

// Upper case for both colours; pawns and EMPTY give an empty string, so pawn moves start directly
// with a square or file.
std::string TextIO::pieceToChar(int piece) {
    switch (piece) {
    case Piece::WKING:
    case Piece::BKING: return "K";
    case Piece::WQUEEN:
    case Piece::BQUEEN: return "Q";
    case Piece::WROOK:
    case Piece::BROOK: return "R";
    case Piece::WBISHOP:
    case Piece::BBISHOP: return "B";
    case Piece::WKNIGHT:
    case Piece::BKNIGHT: return "N";
    default: return "";
    }
}

// Must be asked before the move is made, since it reads the target square and the en passant
// square. A Chess960 castling lands on the king's own rook and so is excluded from the
// occupied-target rule.
bool TextIO::isCapture(const Position& pos, const Move& move) {
    if (pos.getPiece(move.to) != Piece::EMPTY)
        return !pos.isCastle960(move);
    const int p = pos.getPiece(move.from);
    return p == (pos.whiteMove ? Piece::WPAWN : Piece::BPAWN) && move.to == pos.getEpSquare();
}

namespace {

// The move's text without its check mark. Disambiguation needs the legal
// moves of pos: `legal` when given, else generated here (only short forms of
// piece moves need them).
std::string moveTextNoMark(Position& pos, const Move& move, bool longForm, const MoveList* legal) {
    const int from = move.from, to = move.to;
    const int p = pos.getPiece(from);
    // This has to come before the ordinary text: the move is stored as king onto rook, so the
    // direction from king to rook tells the side, not a distance of two squares.
    if (pos.isCastle960(move))
        return to > from ? "O-O" : "O-O-O";
    if (from == 4 && p == Piece::WKING && to == 6)
        return "O-O";
    if (from == 4 && p == Piece::WKING && to == 2)
        return "O-O-O";
    if (from == 60 && p == Piece::BKING && to == 62)
        return "O-O";
    if (from == 60 && p == Piece::BKING && to == 58)
        return "O-O-O";
    std::string ret = TextIO::pieceToChar(p);
    const bool capture = TextIO::isCapture(pos, move);
    if (longForm) {
        ret += TextIO::squareToString(from);
        ret += capture ? 'x' : '-';
    } else if (p == (pos.whiteMove ? Piece::WPAWN : Piece::BPAWN)) {
        // A pawn capture always names its starting file, as in "exd5". File and target together
        // fix the pawn, so pawns need no disambiguation.
        if (capture) {
            ret += static_cast<char>('a' + Position::getX(from));
            ret += 'x';
        }
    } else {
        MoveList generated;
        if (!legal) {
            generated = MoveGen::legalMoves(pos);
            legal = &generated;
        }
        // The counts include the move itself, so 2 or more means another piece of the same kind
        // can reach the square. The file is preferred, then the rank, then the full square.
        // Knights on b1 and f3 going to d2 give "Nbd2"; rooks on a1 and a5 going to a3 share the
        // file but not the rank, giving "R1a3".
        int numSameTarget = 0, numSameFile = 0, numSameRow = 0;
        for (const Move& m : *legal) {
            if (pos.getPiece(m.from) == p && m.to == to) {
                numSameTarget++;
                if (Position::getX(m.from) == Position::getX(from))
                    numSameFile++;
                if (Position::getY(m.from) == Position::getY(from))
                    numSameRow++;
            }
        }
        if (numSameTarget >= 2) {
            if (numSameFile < 2)
                ret += static_cast<char>('a' + Position::getX(from));
            else if (numSameRow < 2)
                ret += static_cast<char>('1' + Position::getY(from));
            else
                ret += TextIO::squareToString(from);
        }
        if (capture)
            ret += 'x';
    }
    ret += TextIO::squareToString(to);
    // The piece letter follows without '=', as in "e8Q"; stringToMove removes any '=' from its
    // input to match.
    if (move.promoteTo != Piece::EMPTY)
        ret += TextIO::pieceToChar(move.promoteTo);
    return ret;
}

// '#' when the move mates, '+' when it checks otherwise, 0 when neither.
char checkMarkOf(Position& pos, const Move& move) {
    char mark = 0;
    UndoInfo ui;
    pos.makeMove(move, ui);
    if (MoveGen::inCheck(pos)) {
        const MoveList replies = MoveGen::legalMoves(pos);
        mark = replies.empty() ? '#' : '+';
    }
    pos.unMakeMove(move, ui);
    return mark;
}

} // namespace

std::string TextIO::moveToString(Position& pos, const Move& move, bool longForm) {
    std::string ret = moveTextNoMark(pos, move, longForm, nullptr);
    if (const char mark = checkMarkOf(pos, move))
        ret += mark;
    return ret;
}

std::string TextIO::normalizeMoveString(const std::string& text) {
    if (!text.empty()) {
        const char last = text.back();
        if (last == '#' || last == '+')
            return text.substr(0, text.size() - 1);
    }
    return text;
}

// Finds the legal move that the text names, in long or short form, with or without '='. It tries
// whole texts first and beginnings of texts second, each first with exact case and then without
// regard to case. Returns nullopt when nothing matches or a beginning fits several moves.
std::optional<Move> TextIO::stringToMove(Position& pos, const std::string& text) {
    std::string str;
    for (char c : text)
        if (c != '=')
            str += c;
    if (str.empty())
        return std::nullopt;

    const MoveList legal = MoveGen::legalMoves(pos);
    struct Cand {
        Move move;
        std::string lng, shrt;
    };
    std::vector<Cand> cands;
    cands.reserve(legal.size);
    const char mark = str.back();
    const bool checkMark = mark == '#' || mark == '+';
    // The texts are compared without their check marks, so those are only
    // worked out (a make, a check test, perhaps a reply generation) when the
    // input carries one; disambiguation reuses the one legal list.
    for (const Move& m : legal) {
        // A mark in the input must be the right one: "Qh5+" keeps only moves that check without
        // mating, and '#' only moves that mate. Without a mark, checking moves are accepted as
        // well.
        if (checkMark && checkMarkOf(pos, m) != mark)
            continue;
        cands.push_back({m, moveTextNoMark(pos, m, true, &legal), moveTextNoMark(pos, m, false, &legal)});
    }
    if (checkMark)
        str = normalizeMoveString(str);

    // Whole matches go before prefixes because one text can begin another: "O-O" would otherwise
    // be ambiguous whenever "O-O-O" is also legal. Exact case goes first because "bxc3" is a pawn
    // move and "Bxc3" a bishop move, which look alike in lower case.
    for (int pass = 0; pass < 2; pass++) {
        const std::string s = pass == 0 ? str : toLower(str);
        for (const Cand& c : cands) {
            if (pass == 0 ? (s == c.lng || s == c.shrt) : (s == toLower(c.lng) || s == toLower(c.shrt)))
                return c.move;
        }
    }
    for (int pass = 0; pass < 2; pass++) {
        const std::string s = pass == 0 ? str : toLower(str);
        const Cand* found = nullptr;
        for (const Cand& c : cands) {
            const bool match = pass == 0 ? (startsWith(c.lng, s) || startsWith(c.shrt, s))
                                         : (startsWith(toLower(c.lng), s) || startsWith(toLower(c.shrt), s));
            if (match) {
                // A second match ends the search at once, as ignoring case could only add more.
                // Typing "e8" for a promoting pawn fits e8Q, e8R, e8B and e8N, so no move is
                // chosen.
                if (found)
                    return std::nullopt;
                found = &c;
            }
        }
        if (found)
            return found->move;
    }
    return std::nullopt;
}

// The promotion letter is lower case for both colours. Castling comes out just as the move is
// stored: e1g1 in standard chess, but king square to rook square, such as e1h1, in Chess960.
std::string TextIO::moveToUCIString(const Move& move) {
    std::string s = squareToString(move.from) + squareToString(move.to);
    switch (move.promoteTo) {
    case Piece::WQUEEN:
    case Piece::BQUEEN: s += 'q'; break;
    case Piece::WROOK:
    case Piece::BROOK: s += 'r'; break;
    case Piece::WBISHOP:
    case Piece::BBISHOP: s += 'b'; break;
    case Piece::WKNIGHT:
    case Piece::BKNIGHT: s += 'n'; break;
    default: break;
    }
    return s;
}

// Checks only the form of the text: the result may be illegal in the current position, so callers
// must test it against the legal moves.
std::optional<Move> TextIO::uciStringToMove(const std::string& text) {
    if (text.size() != 4 && text.size() != 5)
        return std::nullopt;
    auto square = [&](size_t i) {
        const char f = text[i], r = text[i + 1];
        if (f < 'a' || f > 'h' || r < '1' || r > '8')
            return -1;
        return Position::getSquare(f - 'a', r - '1');
    };
    const int from = square(0), to = square(2);
    if (from < 0 || to < 0)
        return std::nullopt;
    int promoteTo = Piece::EMPTY;
    if (text.size() == 5) {
        // With no position at hand, the promoting colour comes from the target rank: "e7e8q" ends
        // on the eighth rank and gives WQUEEN, "e2e1q" gives BQUEEN. A fifth character is refused
        // for a target on any other rank.
        const int rank = Position::getY(to);
        if (rank != 7 && rank != 0)
            return std::nullopt;
        const bool white = rank == 7;
        switch (text[4]) {
        case 'q': promoteTo = white ? Piece::WQUEEN : Piece::BQUEEN; break;
        case 'r': promoteTo = white ? Piece::WROOK : Piece::BROOK; break;
        case 'b': promoteTo = white ? Piece::WBISHOP : Piece::BBISHOP; break;
        case 'n': promoteTo = white ? Piece::WKNIGHT : Piece::BKNIGHT; break;
        // A trailing space counts as no promotion, leaving promoteTo at EMPTY.
        case ' ': break;
        default: return std::nullopt;
        }
    }
    return Move(from, to, promoteTo);
}

} // namespace chess
