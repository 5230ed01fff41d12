// LineWriter: the one way UCI replies reach the output stream.
//
// The command loop and the search thread both print; a reply is one line, so
// each call writes a whole line (text plus line feed) and flushes it while
// holding the writer's mutex. Lines from the two threads therefore never
// interleave and the interface sees each line at once. Writing allocates
// nothing, so a line already built always goes out.
#pragma once

#include <mutex>
#include <ostream>
#include <string>

namespace uci {

class LineWriter {
public:
    explicit LineWriter(std::ostream& os) : os(os) {}
    virtual ~LineWriter() = default;
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // Writes text followed by a line feed and flushes, as one unit.
    // Virtual so tests can collect the lines of both threads.
    virtual void writeLine(const std::string& text);

private:
    std::ostream& os;
    std::mutex mutex;
};

} // namespace uci
