#include "chess/util/RegularFile.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace chess {

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
        close();
        fd = other.fd;
        other.fd = -1;
    }
    return *this;
}

RegularFile::~RegularFile() { close(); }

void RegularFile::close() {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

RegularFile RegularFile::open(const std::string& path, int flags, std::string& error) {
    // Opening a pipe for writing without a reader fails (ENXIO) instead of
    // waiting; for reading it succeeds at once, and fstat tells.
    const int f = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0644);
    if (f < 0) {
        // A pipe without a reader (ENXIO) or a directory opened for
        // writing (EISDIR) is refused as any other file that is not regular.
        error = errno == ENXIO || errno == EISDIR ? "not a regular file" : std::strerror(errno);
        return RegularFile();
    }
    RegularFile file(f);
    struct stat st {};
    if (fstat(f, &st) != 0) {
        error = std::strerror(errno);
        return RegularFile();
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return RegularFile();
    }
    const int fl = fcntl(f, F_GETFL);
    if (fl < 0 || fcntl(f, F_SETFL, fl & ~O_NONBLOCK) != 0) {
        error = std::strerror(errno);
        return RegularFile();
    }
    return file;
}

int64_t RegularFile::size() const {
    struct stat st {};
    return fd >= 0 && fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

} // namespace chess
