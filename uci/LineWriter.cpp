/*
 * Builds the whole line before taking the lock, so the mutex covers just the write and flush.
 */
#include "uci/LineWriter.hpp"

namespace uci {

void LineWriter::writeLine(const std::string& text) {
    std::string line;
    line.reserve(text.size() + 1);
    line += text;
    line += '\n';
    std::lock_guard<std::mutex> lock(mutex);
    os.write(line.data(), static_cast<std::streamsize>(line.size()));
    os.flush();
}

} // namespace uci
