// LineReader: reads text lines of bounded length from a stream.
//
// Every front end reads its commands a line at a time from input it does not
// control: a pipe from a chess interface, a terminal, a test-suite file, or
// /dev/zero. std::getline would keep a line without an end in memory however
// long it grows; this reader keeps at most MAX_LINE characters of a line,
// reads a longer one to its end (or to the end of input) without storing the
// rest, and reports it as too long, so memory stays flat.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

namespace chess {

class LineReader {
public:
    // Longer than any FEN, move list or command a person or interface sends.
    static constexpr size_t MAX_LINE = size_t(1) << 16;

    enum class Status {
        LINE,     // line holds the next line, without its line feed
        TOO_LONG, // the line had more than maxLength characters; line is empty
        END,      // no more input (or a read error); line is empty
    };

    // What happens to the rest of a line that is too long: read and thrown
    // away up to its line feed (the next read gets the next line), or left
    // unread (a file that is no text file may never end its line).
    enum class Rest { SKIP, LEAVE };

    // The last line of a stream may lack its line feed; it still counts as a
    // line. A read error sets the stream's badbit, as std::getline does.
    static Status read(std::istream& in, std::string& line, size_t maxLength = MAX_LINE, Rest rest = Rest::SKIP);
};

} // namespace chess
