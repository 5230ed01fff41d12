/*
 * Reads and writes training data files: a fixed header with the run's settings, then records of
 * equal size, a game's last one flagged. openForAppend locks the file, starts it or checks its
 * settings against the caller's, cuts an unfinished game off the end and leaves the offset there,
 * which append relies on. readAll hands the records to a callback and takes no lock. Existing
 * files go through readHeader and scanRecords either way, and the read and write helpers retry
 * calls that a signal interrupts.
 */
#include "tools/training/TrainingFile.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace chess {

namespace {

constexpr char MAGIC[4] = {'Q', 'V', 'T', 'D'};
constexpr size_t CHUNK_RECORDS = 1 << 15;

// Lowest byte first, whatever the host's own order: 0x01020304 is stored as 04 03 02 01.
void putU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t getU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads up to size bytes at offset; the count read, or -1.
ssize_t readAt(int fd, uint8_t* out, size_t size, off_t offset) {
    // pread leaves the descriptor's offset alone and may return less than asked, hence the loop. A
    // count below size means the end of the file was reached.
    size_t got = 0;
    while (got < size) {
        const ssize_t n = pread(fd, out + got, size - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

bool writeAll(int fd, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        // A write may take only part of the bytes, so the rest is offered again. On failure the
        // part already written stays in the file.
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Calls f(index, record) for each whole record from the header on; false
// with error when one cannot be a position.
bool scanRecords(int fd, int64_t count, const std::function<void(int64_t, const TrainingRecord&)>& f,
                 std::string& error) {
    std::vector<uint8_t> buf(CHUNK_RECORDS * TrainingRecord::SIZE);
    for (int64_t done = 0; done < count;) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(count - done, CHUNK_RECORDS));
        const off_t at = TrainingFile::HEADER_BYTES + static_cast<off_t>(done) * TrainingRecord::SIZE;
        const ssize_t got = readAt(fd, buf.data(), n * TrainingRecord::SIZE, at);
        if (got < 0) {
            error = std::strerror(errno);
            return false;
        }
        const size_t whole = static_cast<size_t>(got) / TrainingRecord::SIZE;
        for (size_t i = 0; i < whole; i++) {
            const TrainingRecord r = TrainingRecord::read(&buf[i * TrainingRecord::SIZE]);
            if (!r.plausible()) {
                error = "record " + std::to_string(done + static_cast<int64_t>(i) + 1) +
                        " is not a position (the file is damaged)";
                return false;
            }
            f(done + static_cast<int64_t>(i), r);
        }
        // A short file is no error: f has had the whole records there were, and the scan returns
        // true.
        if (whole < n) // the file was cut meanwhile
            break;
        done += static_cast<int64_t>(n);
    }
    return true;
}

} // namespace

std::string TrainingFile::Settings::describe() const {
    std::string s = (flags & STRONG_SEARCH) ? "strong search" : "classic search";
    s += ", ";
    s += (flags & NEURAL_EVALUATION) ? "network " + std::to_string(networkTag) : std::string("classic evaluation");
    s += ", " + std::to_string(nodes) + " nodes, seed " + std::to_string(seed);
    return s;
}

void TrainingFile::writeHeader(const Settings& s, uint8_t* out) {
    std::memcpy(out, MAGIC, 4);
    putU32(out + 4, VERSION);
    putU32(out + 8, TrainingRecord::SIZE);
    putU32(out + 12, s.flags);
    putU32(out + 16, static_cast<uint32_t>(s.seed));
    putU32(out + 20, static_cast<uint32_t>(s.seed >> 32));
    putU32(out + 24, s.nodes);
    putU32(out + 28, s.networkTag);
}

bool TrainingFile::readHeader(const uint8_t* in, size_t size, Settings& s, std::string& error) {
    // The size is tested first, so that a short header is not compared or decoded beyond its
    // bytes.
    if (size < HEADER_BYTES || std::memcmp(in, MAGIC, 4) != 0) {
        error = "not a training data file (no QVTD header)";
        return false;
    }
    const uint32_t version = getU32(in + 4), recordSize = getU32(in + 8);
    if (version != VERSION) {
        error = "training data version " + std::to_string(version) + " is not supported (this program reads version " +
                std::to_string(VERSION) + ")";
        return false;
    }
    if (recordSize != TrainingRecord::SIZE) {
        error = "records of " + std::to_string(recordSize) + " bytes, expected " + std::to_string(TrainingRecord::SIZE);
        return false;
    }
    s.flags = getU32(in + 12);
    s.seed = uint64_t(getU32(in + 16)) | uint64_t(getU32(in + 20)) << 32;
    s.nodes = getU32(in + 24);
    s.networkTag = getU32(in + 28);
    // Seed 0 cannot be a stored seed, because openForAppend takes it in the caller's settings to
    // mean the file's own seed, or a new one for an empty file.
    if ((s.flags & ~(STRONG_SEARCH | NEURAL_EVALUATION)) != 0 || s.seed == 0 || s.nodes == 0) {
        error = "damaged training data header";
        return false;
    }
    return true;
}

bool TrainingFile::openForAppend(const std::string& path, Settings& settings, std::string& error) {
    file = RegularFile::open(path, O_RDWR | O_CREAT, error);
    if (!file.isOpen())
        return false;
    const int fd = file.descriptor();
    // Held for the whole run: two runs appending to one file would each
    // count and trim it as if it were their own.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? "being written by another run" : std::strerror(errno);
        file.close();
        return false;
    }
    // Measured under the lock, so no other run that takes it is appending between here and the
    // trim below.
    const int64_t size = file.size();
    if (size < 0) {
        error = std::strerror(errno);
        return false;
    }
    if (size == 0) {
        // Seed 0 asks for a fresh one. The final | 1 keeps it from being 0, which readHeader would
        // refuse, and the caller gets it back in settings.
        if (settings.seed == 0)
            settings.seed = (static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
                             (static_cast<uint64_t>(std::random_device{}()) << 32)) |
                            1;
        uint8_t header[HEADER_BYTES];
        writeHeader(settings, header);
        if (!writeAll(fd, header, sizeof header)) {
            error = std::strerror(errno);
            return false;
        }
        gameCount = recordCount = 0;
        return true;
    }
    uint8_t header[HEADER_BYTES];
    const ssize_t got = readAt(fd, header, sizeof header, 0);
    Settings stored;
    // Tested before the cast, which would turn -1 into a huge size. A short count passes on and
    // readHeader refuses it.
    if (got < 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!readHeader(header, static_cast<size_t>(got), stored, error))
        return false;
    Settings wanted = settings;
    if (wanted.seed == 0)
        wanted.seed = stored.seed;
    if (!(wanted == stored)) {
        error = "its games were played with " + stored.describe() + ", not " + wanted.describe() +
                " (use another file for other settings)";
        return false;
    }
    settings = stored;
    // Whole games only: what follows the last game's last record is a game
    // a kill cut short, played again from its start by this run.
    int64_t wholeRecords = 0;
    gameCount = 0;
    // The division drops a record cut short at the end.
    const int64_t count = (size - HEADER_BYTES) / TrainingRecord::SIZE;
    if (!scanRecords(
            fd, count,
            [&](int64_t i, const TrainingRecord& r) {
                // With seven records and the flag on the third and the fifth, wholeRecords ends at
                // 5 and gameCount at 2; the last two records are cut off.
                if (r.flags & TrainingRecord::LAST_OF_GAME) {
                    wholeRecords = i + 1;
                    gameCount++;
                }
            },
            error))
        return false;
    recordCount = wholeRecords;
    const off_t end = HEADER_BYTES + static_cast<off_t>(wholeRecords) * TrainingRecord::SIZE;
    // The seek is needed even when nothing is cut: the reads above used pread, which does not move
    // the offset, and append writes wherever the offset stands.
    if ((end != size && ftruncate(fd, end) != 0) || lseek(fd, end, SEEK_SET) != end) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

// Needs a successful openForAppend, which sets the offset. If a write fails midway, a game left
// without its last record is trimmed by the next openForAppend.
bool TrainingFile::append(const uint8_t* bytes, size_t size) { return writeAll(file.descriptor(), bytes, size); }

// settings is filled before the first call of f. Records after the last whole game are passed on
// as well, and when a damaged record stops the scan, f has already had those before it.
bool TrainingFile::readAll(const std::string& path, const std::function<void(const TrainingRecord&)>& f,
                           Settings& settings, std::string& error) {
    RegularFile in = RegularFile::open(path, O_RDONLY, error);
    if (!in.isOpen())
        return false;
    uint8_t header[HEADER_BYTES];
    const ssize_t got = readAt(in.descriptor(), header, sizeof header, 0);
    if (got < 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!readHeader(header, static_cast<size_t>(got), settings, error))
        return false;
    const int64_t size = in.size();
    if (size < 0) {
        error = std::strerror(errno);
        return false;
    }
    return scanRecords(
        in.descriptor(), (size - HEADER_BYTES) / TrainingRecord::SIZE, [&](int64_t, const TrainingRecord& r) { f(r); },
        error);
}

} // namespace chess
