// TrainingFile: the file datagen writes and train reads, a header and then
// TrainingRecords game after game.
//
// Header, 32 bytes, little-endian:
//   0   magic "QVTD"
//   4   u32 format version (2; version 1 was the bare records, without a
//       header, of the earliest generations)
//   8   u32 record size (32)
//   12  u32 settings: bit 0 the strong search, bit 1 a network evaluated
//   16  u64 the run's seed
//   24  u32 the soft node limit of each move's search
//   28  u32 the evaluating network's tag (the low half of its file
//       checksum; 0 for the hand-written evaluation)
// The settings are those every game of the file was played with: game n of
// a file follows from them and n alone, so a run resumed on the file goes
// on with game n as if it had never stopped, and a run with other settings
// is refused. Records follow from byte 32; the last of each game has the
// LAST_OF_GAME flag.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "chess/util/RegularFile.hpp"
#include "tools/training/TrainingRecord.hpp"

namespace chess {

class TrainingFile {
public:
    static constexpr uint32_t VERSION = 2;
    static constexpr int HEADER_BYTES = 32;
    static constexpr uint32_t STRONG_SEARCH = 1, NEURAL_EVALUATION = 2;

    struct Settings {
        uint32_t flags = 0;
        uint64_t seed = 0;
        uint32_t nodes = 0;
        uint32_t networkTag = 0;
        bool operator==(const Settings&) const = default;
        std::string describe() const;
    };

    static void writeHeader(const Settings& s, uint8_t* out);
    // The settings of a header, or false with the reason (not this kind of
    // file, another version or record size).
    static bool readHeader(const uint8_t* in, size_t size, Settings& s, std::string& error);

    // For appending: creates the file with a header, or checks the one it
    // has. `settings`: what this run plays with; a field given as 0 (the
    // seed) is taken from the file. Cuts off whatever follows the last whole
    // game (a run killed while writing) and counts the games and records
    // before it. False with the reason when the file is not a regular file,
    // not ours or was played with other settings, or cannot be written.
    bool openForAppend(const std::string& path, Settings& settings, std::string& error);
    // Appends bytes (whole records); false on a failed write.
    bool append(const uint8_t* bytes, size_t size);
    int64_t games() const { return gameCount; }
    int64_t records() const { return recordCount; }
    int descriptor() const { return file.descriptor(); }

    // Reads every whole record of the file at path in order, calling f for
    // each (a partial record at the end, one being written, is left out).
    // False with the reason when the file cannot be read, is not ours, or
    // holds a record that is no position (damaged or foreign data).
    static bool readAll(const std::string& path, const std::function<void(const TrainingRecord&)>& f,
                        Settings& settings, std::string& error);

private:
    RegularFile file;
    int64_t gameCount = 0, recordCount = 0;
};

} // namespace chess
