// RegularFile: a file opened only when its path names a regular file.
//
// Opening a named pipe waits for the other end, which may never come, and a
// device such as /dev/zero never ends, so anything but a regular file is
// refused. The path is opened without blocking (O_NONBLOCK) and the opened
// file itself is checked with fstat, so nothing can swap the path between a
// check and the open; blocking is then turned back on for the reads and
// writes. The object owns the descriptor and closes it when destroyed; it
// can be moved, not copied.
#pragma once

#include <cstdint>
#include <string>

namespace chess {

class RegularFile {
public:
    RegularFile() = default;
    RegularFile(RegularFile&& other) noexcept : fd(other.fd) { other.fd = -1; }
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    // Opens path with open(2)'s flags (O_RDONLY, O_RDWR | O_CREAT, ...). On
    // failure the result is not open and error says why: the system's
    // reason, or "not a regular file".
    static RegularFile open(const std::string& path, int flags, std::string& error);

    bool isOpen() const { return fd >= 0; }
    int descriptor() const { return fd; }
    // The size now, or -1 when fstat fails.
    int64_t size() const;
    void close();

private:
    explicit RegularFile(int f) : fd(f) {}
    int fd = -1;
};

} // namespace chess
