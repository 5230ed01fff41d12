// The training data: a record's bytes, the file's header and its whole
// games, and the games datagen plays (the result it gives each side).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "chess/board/Piece.hpp"
#include "chess/board/TextIO.hpp"
#include "tools/training/SelfPlay.hpp"
#include "tools/training/TrainingFile.hpp"
#include "tools/training/TrainingRecord.hpp"

using namespace chess;

namespace {

// The board of a record, square by square.
std::vector<int> boardOf(const TrainingRecord& r) {
    // Squares that forEachPiece does not report stay EMPTY, so the result can be compared with a
    // full 64-square board.
    std::vector<int> board(64, Piece::EMPTY);
    r.forEachPiece([&](int sq, int piece) { board[sq] = piece; });
    return board;
}

// Removes what an earlier run may have left under this name; otherwise openForAppend would resume
// that file instead of starting a new one. The result of remove is ignored because the file is
// normally absent.
std::string tempPath(const std::string& name) {
    const std::string path = testing::TempDir() + name;
    std::remove(path.c_str());
    return path;
}

} // namespace

// Every field survives the bytes, whatever the position and the signs.
TEST(TrainingRecord, RoundTripsThroughItsBytes) {
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", // 32 men
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
        "8/8/8/8/8/8/8/K6k w - - 0 1",
    };
    // Varies the fields from one position to the next: n = 0, 1, 2 gives scores 1234, -31999,
    // 1234, results 0, 1, 2 and plies 399, 400, 401. The negative score checks the sign, and the
    // plies are too large for a single byte.
    int n = 0;
    for (const char* fen : fens) {
        const Position pos = TextIO::readFEN(fen);
        TrainingRecord r = TrainingRecord::fromBoard(pos.squares, pos.whiteMove);
        r.score = static_cast<int16_t>(n == 1 ? -31999 : 1234);
        r.result = static_cast<uint8_t>(n % 3);
        // Uses |= so that the flags fromBoard has already set are kept.
        r.flags |= TrainingRecord::IN_CHECK | TrainingRecord::LAST_OF_GAME;
        r.ply = static_cast<uint16_t>(399 + n);
        uint8_t bytes[TrainingRecord::SIZE];
        r.write(bytes);
        // The array starts uninitialised, so these two bytes are reliably zero only if write
        // stores them itself.
        EXPECT_EQ(bytes[30], 0);
        EXPECT_EQ(bytes[31], 0);
        const TrainingRecord back = TrainingRecord::read(bytes);
        EXPECT_EQ(back.occupied, r.occupied) << fen;
        EXPECT_EQ(back.score, r.score) << fen;
        EXPECT_EQ(back.result, r.result) << fen;
        EXPECT_EQ(back.flags, r.flags) << fen;
        EXPECT_EQ(back.ply, r.ply) << fen;
        EXPECT_EQ(back.whiteToMove(), pos.whiteMove) << fen;
        // Compares with the position rather than with r, so a piece misplaced by fromBoard is
        // caught as well as one lost in write or read.
        EXPECT_EQ(boardOf(back), std::vector<int>(pos.squares, pos.squares + 64)) << fen;
        EXPECT_TRUE(back.plausible()) << fen;
        n++;
    }
}

TEST(TrainingRecord, BytesThatAreNoPositionAreNotPlausible) {
    const Position pos = TextIO::readFEN("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    // The undamaged record has to pass first; otherwise a plausible() that refused everything
    // would satisfy all the cases below.
    const TrainingRecord good = TrainingRecord::fromBoard(pos.squares, true);
    ASSERT_TRUE(good.plausible());
    struct Case {
        const char* what;
        void (*damage)(TrainingRecord&);
    };
    // The men are stored as 4-bit codes in square order, low nibble first: e1 (square 4) is the
    // low half of pieces[0], e2 (12) its high half, e8 (60) the low half of pieces[1]. Code 1
    // there turns the black king into a second white one. Moving bit 12 to bit 59 puts the pawn on
    // d8, still between the two kings in square order, so the codes keep their men and only the
    // pawn's rank is wrong.
    const Case cases[] = {
        {"result 3", [](TrainingRecord& r) { r.result = 3; }},
        {"unknown flag", [](TrainingRecord& r) { r.flags |= 0x40; }},
        {"no men", [](TrainingRecord& r) { r.occupied = 0; }},
        {"piece code 13", [](TrainingRecord& r) { r.pieces[0] = static_cast<uint8_t>((r.pieces[0] & 0xF0) | 13); }},
        {"a nibble beyond the men", [](TrainingRecord& r) { r.pieces[15] = 0x10; }},
        {"two white kings", [](TrainingRecord& r) { r.pieces[1] = static_cast<uint8_t>((r.pieces[1] & 0xF0) | 1); }},
        {"a pawn on the last rank", [](TrainingRecord& r) { r.occupied = (r.occupied & ~(1ull << 12)) | 1ull << 59; }},
    };
    for (const Case& c : cases) {
        // Each case damages its own copy, so a refusal comes from that one change.
        TrainingRecord r = good;
        c.damage(r);
        EXPECT_FALSE(r.plausible()) << c.what;
    }
}

TEST(TrainingFile, HeaderRoundTripsAndForeignHeadersAreRefused) {
    TrainingFile::Settings s;
    s.flags = TrainingFile::STRONG_SEARCH | TrainingFile::NEURAL_EVALUATION;
    s.seed = 0x123456789abcdefull;
    s.nodes = 5000;
    s.networkTag = 0xdeadbeef;
    uint8_t h[TrainingFile::HEADER_BYTES];
    TrainingFile::writeHeader(s, h);
    TrainingFile::Settings back;
    std::string error;
    ASSERT_TRUE(TrainingFile::readHeader(h, sizeof h, back, error)) << error;
    EXPECT_EQ(back, s);
    // Each row overwrites the byte at offset `at` of a good header and passes `size` as its
    // length. The last row passes 31 in place of the full header size.
    struct Case {
        int at;
        uint8_t value;
        size_t size;
        const char* reason;
    };
    const Case cases[] = {
        {0, 'X', sizeof h, "not a training data file"}, {4, 1, sizeof h, "version 1 is not supported"},
        {8, 30, sizeof h, "records of 30 bytes"},       {12, 8, sizeof h, "damaged"},
        {0, 'Q', 31, "not a training data file"},
    };
    for (const Case& c : cases) {
        uint8_t bad[TrainingFile::HEADER_BYTES];
        std::copy(h, h + sizeof h, bad);
        bad[c.at] = c.value;
        // Clears the previous row's message, which could otherwise satisfy the search below.
        error.clear();
        EXPECT_FALSE(TrainingFile::readHeader(bad, c.size, back, error)) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// A game cut short (no last-of-game record) is dropped when the file is
// opened again for appending, and a run with other settings is refused.
TEST(TrainingFile, AppendingKeepsWholeGamesOnly) {
    const std::string path = tempPath("games.bin");
    const Position pos = TextIO::readFEN(TextIO::startPosFEN);
    TrainingRecord r = TrainingRecord::fromBoard(pos.squares, true);
    // Packs the records back to back, record i at byte i * SIZE, which is the layout append is
    // given.
    auto bytesOf = [](std::vector<TrainingRecord> game) {
        std::vector<uint8_t> bytes(game.size() * TrainingRecord::SIZE);
        for (size_t i = 0; i < game.size(); i++)
            game[i].write(&bytes[i * TrainingRecord::SIZE]);
        return bytes;
    };
    TrainingRecord last = r;
    last.flags |= TrainingRecord::LAST_OF_GAME;
    TrainingFile::Settings s;
    s.seed = 9;
    s.nodes = 100;
    std::string error;
    {
        // The block ends this object's life before the same path is opened again.
        TrainingFile f;
        ASSERT_TRUE(f.openForAppend(path, s, error)) << error;
        const auto whole = bytesOf({r, r, last});
        const auto cut = bytesOf({r, r});
        ASSERT_TRUE(f.append(whole.data(), whole.size()));
        ASSERT_TRUE(f.append(cut.data(), cut.size()));
        // Three bytes are less than a record, like a write that was interrupted partway. The file
        // now holds a whole game of three records, two records without an end, and this fragment.
        ASSERT_TRUE(f.append(reinterpret_cast<const uint8_t*>("abc"), 3));
    }
    {
        TrainingFile f;
        // Seed 0 accepts whatever seed the file has, and openForAppend stores that seed, 9, back
        // into the settings. The other fields still match the file's.
        TrainingFile::Settings fromFile = s;
        fromFile.seed = 0; // the file's
        ASSERT_TRUE(f.openForAppend(path, fromFile, error)) << error;
        EXPECT_EQ(f.games(), 1);
        EXPECT_EQ(f.records(), 3);
        EXPECT_EQ(fromFile.seed, 9u);
    }
    std::FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    std::fseek(in, 0, SEEK_END);
    // The length on disk shows that reopening really cut off the two loose records and the three
    // bytes, and did not merely leave them out of the counts.
    EXPECT_EQ(std::ftell(in), TrainingFile::HEADER_BYTES + 3 * TrainingRecord::SIZE);
    std::fclose(in);

    // Only the node limit differs, 200 against 100, so it alone must cause the refusal.
    TrainingFile::Settings other = s;
    other.nodes = 200;
    TrainingFile f;
    EXPECT_FALSE(f.openForAppend(path, other, error));
    EXPECT_NE(error.find("played with"), std::string::npos) << error;

    // The callback runs once per record. Three calls and settings equal to s also show that the
    // refused open left the file as it was.
    int read = 0;
    TrainingFile::Settings seen;
    ASSERT_TRUE(TrainingFile::readAll(
        path, [&](const TrainingRecord&) { read++; }, seen, error))
        << error;
    EXPECT_EQ(read, 3);
    EXPECT_EQ(seen, s);
    std::remove(path.c_str());
}

// The mated side loses, whichever colour it is; every record carries the
// game's result from White's side, the scores are from White's side too,
// and only the last record ends the game.
TEST(SelfPlay, TheMatedSideLosesTheGame) {
    // The second position is the first with the colours swapped, so a result given from the
    // mover's side instead of White's would fail there.
    const struct {
        const char* fen;
        uint8_t result;
    } cases[] = {
        {"k7/8/1K6/8/8/8/8/6Q1 w - - 0 1", TrainingRecord::WIN},  // Qg8 mates Black
        {"K7/8/1k6/8/8/8/8/6q1 b - - 0 1", TrainingRecord::LOSS}, // ...Qg8 mates White
        {"6k1/8/6K1/8/8/8/8/R7 w - - 0 1", TrainingRecord::WIN},  // Ra8 mates Black
    };
    for (const bool strong : {false, true}) {
        SelfPlay::Settings s;
        s.nodes = 2000;
        s.strong = strong;
        const SelfPlay play(s);
        for (const auto& c : cases) {
            std::vector<TrainingRecord> records;
            // The 20 is the ply of the starting position and comes back as the ply of the first
            // record.
            play.playFrom(TextIO::readFEN(c.fen), {}, 20, records);
            // Stops the test here if there are no records, since records[0] is read below.
            ASSERT_FALSE(records.empty()) << c.fen;
            // One record is the position before the mating move; the mated position itself adds
            // none.
            EXPECT_EQ(records.size(), 1u) << c.fen << ": the mate in one is played";
            for (size_t i = 0; i < records.size(); i++) {
                EXPECT_EQ(records[i].result, c.result) << c.fen;
                EXPECT_EQ((records[i].flags & TrainingRecord::LAST_OF_GAME) != 0, i + 1 == records.size());
            }
            // In the LOSS case Black is to move and winning, yet the score must not be positive.
            EXPECT_EQ(records[0].score > 0, c.result == TrainingRecord::WIN) << c.fen << ": " << records[0].score;
            EXPECT_EQ(records[0].ply, 20);
        }
    }
}

// A game follows from the seed and its number alone.
TEST(SelfPlay, GameNumberAndSeedDecideTheGame) {
    SelfPlay::Settings s;
    s.nodes = 200;
    s.seed = 42;
    const SelfPlay play(s);
    // Turns a whole game into one string, so a single comparison covers every record and the
    // game's length.
    auto bytes = [&](const SelfPlay& p, uint64_t n) {
        std::vector<TrainingRecord> records;
        p.play(n, records);
        std::string out(records.size() * TrainingRecord::SIZE, '\0');
        for (size_t i = 0; i < records.size(); i++)
            records[i].write(reinterpret_cast<uint8_t*>(&out[i * TrainingRecord::SIZE]));
        return out;
    };
    const std::string first = bytes(play, 3);
    EXPECT_FALSE(first.empty());
    // Replaying game 3 on the same object shows that nothing from an earlier game carries over
    // into the next.
    EXPECT_EQ(bytes(play, 3), first);
    EXPECT_NE(bytes(play, 4), first);
    s.seed = 43;
    // Needs a new SelfPlay built from the changed settings; the game number stays 3, so only the
    // seed can make the difference.
    EXPECT_NE(bytes(SelfPlay(s), 3), first);
}
