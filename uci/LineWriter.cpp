#include "uci/LineWriter.hpp"

namespace uci {

void LineWriter::writeLine(const std::string& text) {
    // Nothing is allocated here: a "bestmove" must go out when the heap is
    // exhausted, too. The lock keeps text and line feed together.
    std::lock_guard<std::mutex> lock(mutex);
    os.write(text.data(), static_cast<std::streamsize>(text.size()));
    os.put('\n');
    os.flush();
}

} // namespace uci
