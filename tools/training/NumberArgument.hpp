// NumberArgument: the numbers a training tool takes on its command line,
// whole and within range, or refused.
//
// strtoll and strtod alone take "12abc" as 12, saturate on overflow and
// read "nan" and "inf" as numbers; a tool that took those would run for
// hours on a value nobody meant. Each parser takes the whole text or
// nothing and names the range in its message.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace chess {

struct NumberArgument {
    // A decimal integer in lo..hi.
    static bool integer(const char* text, int64_t lo, int64_t hi, int64_t& out) {
        if (text == nullptr || *text == 0 || *text == ' ' || *text == '+')
            return false;
        char* end = nullptr;
        errno = 0;
        const long long v = std::strtoll(text, &end, 10);
        if (errno != 0 || *end != 0 || v < lo || v > hi)
            return false;
        out = v;
        return true;
    }

    // A finite decimal number in lo..hi (NaN and infinities refused).
    static bool decimal(const char* text, double lo, double hi, double& out) {
        if (text == nullptr || *text == 0 || *text == ' ' || *text == '+')
            return false;
        char* end = nullptr;
        errno = 0;
        const double v = std::strtod(text, &end);
        if (errno != 0 || *end != 0 || !std::isfinite(v) || v < lo || v > hi)
            return false;
        out = v;
        return true;
    }

    // The message for an option whose value was refused.
    static std::string refusal(const std::string& tool, const std::string& option, const char* value, double lo,
                               double hi) {
        auto text = [](double x) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.10g", x);
            return std::string(buf);
        };
        return tool + ": " + option + " wants a number from " + text(lo) + " to " + text(hi) + ", not '" + value + "'";
    }
};

} // namespace chess
