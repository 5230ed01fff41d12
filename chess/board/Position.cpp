/*
 * Builds the Zobrist key tables from SHA-1 at program start, and compares, hashes and castles
 * positions that use them. The inline makeMove saves the undo data and only then hands a
 * king-takes-own-rook move to makeCastle960; unMakeMove flips the side to move back before it
 * calls unMakeCastle960. Making a move goes through setters that update the key by XOR, while
 * unmaking moves pieces without touching the key and copies the saved one back.
 */
#include "chess/board/Position.hpp"

#include <openssl/evp.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace chess {

uint64_t Position::psHashKeys[Piece::nPieceTypes][64];
uint64_t Position::whiteHashKey;
uint64_t Position::castleHashKeys[16];
uint64_t Position::epHashKeys[9];
uint64_t Position::moveCntKeys[101];
uint64_t Position::castleRookKeys[64];

namespace {

[[noreturn]] void sha1Missing() {
    std::fputs("SHA-1 not available\n", stderr);
    std::exit(1);
}

// Constant-initialised, so it already reads false when a Position built by another file's static
// initialiser calls initTables first.
bool tablesReady = false;

// Built before main() so the tables exist before any thread can look at them.
struct TableInit {
    TableInit() { Position::initTables(); }
} tableInit;

} // namespace

uint64_t Position::getRandomHashVal(int n) {
    const EVP_MD* md = EVP_sha1();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (md == nullptr || ctx == nullptr)
        sha1Missing();
    unsigned char input[4];
    // The index is hashed as four little-endian bytes whatever the host's byte order, so the keys
    // are the same on every machine.
    for (int i = 0; i < 4; i++)
        input[i] = static_cast<unsigned char>((static_cast<uint32_t>(n) >> (8 * i)) & 0xFF);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestInit_ex(ctx, md, nullptr) != 1 || EVP_DigestUpdate(ctx, input, 4) != 1 ||
        EVP_DigestFinal_ex(ctx, digest, &len) != 1 || len < 8) {
        EVP_MD_CTX_free(ctx);
        sha1Missing();
    }
    EVP_MD_CTX_free(ctx);
    uint64_t ret = 0;
    for (int i = 0; i < 8; i++) {
        // Sign extension is part of the key definition: a byte >= 0x80 also
        // flips every bit above its own position.
        const int64_t b = static_cast<int8_t>(digest[i]);
        // For example, first bytes 0x80 and 0x01 give 0xFFFFFFFFFFFFFF80, then 0xFFFFFFFFFFFFFE80.
        ret ^= static_cast<uint64_t>(b) << (8 * i);
    }
    return ret;
}

// The running index fixes every key: piece-squares take 0 to 831, the side key 832, castling masks
// 833 to 848, en passant 849 to 857, move counts 858 to 958 and rook squares 959 to 1022.
// Reordering or resizing a table changes the keys of those after it.
void Position::initTables() {
    if (tablesReady)
        return;
    int rndNo = 0;
    for (int p = 0; p < Piece::nPieceTypes; p++)
        for (int sq = 0; sq < 64; sq++)
            psHashKeys[p][sq] = getRandomHashVal(rndNo++);
    whiteHashKey = getRandomHashVal(rndNo++);
    for (auto& k : castleHashKeys)
        k = getRandomHashVal(rndNo++);
    for (auto& k : epHashKeys)
        k = getRandomHashVal(rndNo++);
    for (auto& k : moveCntKeys)
        k = getRandomHashVal(rndNo++);
    for (auto& k : castleRookKeys)
        k = getRandomHashVal(rndNo++);
    tablesReady = true;
}

Position::Position()
    : whiteMove(true), castleMask(0), epSquare(-1), halfMoveClock(0), fullMoveCounter(1), wKingSq(-1), bKingSq(-1),
      hashKey(0) {
    initTables();
    for (int& s : squares)
        s = Piece::EMPTY;
    for (uint64_t& b : pieceBB)
        b = 0;
    pieceBB[Piece::EMPTY] = ~uint64_t(0);
    // Not zero even for an empty board: EMPTY has keys of its own on each square, which setPiece
    // XORs out when a piece arrives.
    hashKey = computeZobristHash();
}

bool Position::equals(const Position& o) const {
    if (!drawRuleEquals(o))
        return false;
    return halfMoveClock == o.halfMoveClock && fullMoveCounter == o.fullMoveCounter && hashKey == o.hashKey;
}

// Leaves out both clocks, which differ between repetitions of one position.
bool Position::drawRuleEquals(const Position& o) const {
    for (int i = 0; i < 64; i++)
        if (squares[i] != o.squares[i])
            return false;
    if (whiteMove != o.whiteMove || castleMask != o.castleMask || epSquare != o.epSquare)
        return false;
    // The same rights with other rooks (two rooks on one side of a chess960
    // king) are other rights.
    for (int b = 0; b < 4; b++)
        if ((castleMask >> b) & 1 && castleRookSq[b] != o.castleRookSq[b])
            return false;
    return true;
}

void Position::makeCastle960(int kingFrom, int rookFrom) {
    const bool wtm = whiteMove;
    const bool kingSide = rookFrom > kingFrom;
    const int king = squares[kingFrom], rook = squares[rookFrom];
    // Counts on although makeMove saw a rook on the target square: castling captures nothing.
    if (halfMoveClock != INT_MAX)
        halfMoveClock++;
    if (!wtm)
        fullMoveCounter = static_cast<int>(static_cast<unsigned>(fullMoveCounter) + 1u);
    setCastleMask(castleMask & (wtm ? ~((1 << A1_CASTLE) | (1 << H1_CASTLE)) : ~((1 << A8_CASTLE) | (1 << H8_CASTLE))));
    if (epSquare != -1)
        setEpSquare(-1);
    // Both off the board first: either may end on the other's square.
    setPiece(kingFrom, Piece::EMPTY);
    setPiece(rookFrom, Piece::EMPTY);
    // With king f1 and rook g1 the two swap, so their codes were read before the squares were
    // cleared. A king already on g1 is cleared and put back, and its key changes cancel.
    setPiece(castleKingTo(wtm, kingSide), king);
    setPiece(castleRookTo(wtm, kingSide), rook);
    setWhiteMove(!wtm);
}

void Position::unMakeCastle960(int kingFrom, int rookFrom, const UndoInfo& ui) {
    const bool wtm = whiteMove; // already the mover again
    const bool kingSide = rookFrom > kingFrom;
    const int kingTo = castleKingTo(wtm, kingSide), rookTo = castleRookTo(wtm, kingSide);
    const int king = squares[kingTo], rook = squares[rookTo];
    // Clears both destinations before refilling the origins, since these may be the same squares.
    placePiece(kingTo, Piece::EMPTY);
    placePiece(rookTo, Piece::EMPTY);
    placePiece(kingFrom, king);
    placePiece(rookFrom, rook);
    castleMask = ui.castleMask;
    epSquare = ui.epSquare;
    halfMoveClock = ui.halfMoveClock;
    if (!wtm)
        fullMoveCounter = static_cast<int>(static_cast<unsigned>(fullMoveCounter) - 1u);
    hashKey = ui.hashKey;
}

// Runs before the pieces move. The moving piece's type needs no test: while a right is held its
// rook stands on that square, and clearing a lost right again changes nothing. A white king move
// turns mask 15 into 12.
void Position::dropCastleRights960(bool kingMoved, int from, int to) {
    int mask = castleMask;
    if (kingMoved)
        mask &= whiteMove ? ~((1 << A1_CASTLE) | (1 << H1_CASTLE)) : ~((1 << A8_CASTLE) | (1 << H8_CASTLE));
    // A rook leaving its square, or taken on it.
    for (int b = 0; b < 4; b++)
        if (castleRookSq[b] == from || castleRookSq[b] == to)
            mask &= ~(1 << b);
    if (mask != castleMask)
        setCastleMask(mask);
}

int Position::nPieces(int piece) const {
    int n = 0;
    for (int s : squares)
        if (s == piece)
            n++;
    return n;
}

uint64_t Position::computeZobristHash() const {
    uint64_t hash = 0;
    for (int sq = 0; sq < 64; sq++)
        hash ^= psHashKeys[squares[sq]][sq];
    if (whiteMove)
        hash ^= whiteHashKey;
    hash ^= castleKey(castleMask);
    // Only the file counts: e3 (20) uses entry 5, and -1 uses entry 0.
    hash ^= epHashKeys[epIndex(epSquare)];
    return hash;
}

} // namespace chess
