/*
 * Takes characters straight from the stream's buffer, which means the loop itself has to set the
 * state bits that formatted input would set.
 */
#include "chess/console/LineReader.hpp"

namespace chess {

LineReader::Status LineReader::read(std::istream& in, std::string& line, size_t maxLength, Rest rest) {
    line.clear();
    std::istream::sentry ok(in, true); // keeps leading white space
    if (!ok)
        return Status::END;
    std::streambuf* buf = in.rdbuf();
    using Traits = std::istream::traits_type;
    bool tooLong = false;
    bool any = false;
    for (;;) {
        int c;
        try {
            c = buf->sbumpc();
        } catch (...) {
            in.setstate(std::ios::badbit);
            break;
        }
        if (Traits::eq_int_type(c, Traits::eof())) {
            in.setstate(std::ios::eofbit);
            // A last line without a line feed sets just eofbit and is returned; the next call's
            // sentry then fails and gives END.
            if (!any)
                in.setstate(std::ios::failbit);
            break;
        }
        any = true;
        if (c == '\n')
            break;
        if (tooLong)
            continue;
        // Exactly maxLength characters still fit. The character that goes over is already
        // consumed, even with LEAVE.
        if (line.size() >= maxLength) {
            tooLong = true;
            std::string().swap(line); // give the memory back at once
            if (rest == Rest::LEAVE)
                break;
            continue;
        }
        line += Traits::to_char_type(c);
    }
    if (tooLong)
        return Status::TOO_LONG;
    return any ? Status::LINE : Status::END;
}

} // namespace chess
