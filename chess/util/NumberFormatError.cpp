#include "chess/util/NumberFormatError.hpp"

#include <algorithm>
#include <climits>

namespace chess {

namespace {

// Where the digits of text begin after an optional sign, which sets neg;
// a text with no digits after it is not a number.
size_t digitsStart(const std::string& text, bool& neg) {
    size_t i = 0;
    neg = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        neg = text[i] == '-';
        i++;
    }
    if (i >= text.size())
        throw NumberFormatError(text);
    return i;
}

} // namespace

long long parseLong(const std::string& text) {
    bool neg = false;
    size_t i = digitsStart(text, neg);
    unsigned long long v = 0;
    const unsigned long long limit = neg ? 9223372036854775808ULL : 9223372036854775807ULL;
    for (; i < text.size(); i++) {
        const char c = text[i];
        if (c < '0' || c > '9')
            throw NumberFormatError(text);
        const unsigned d = static_cast<unsigned>(c - '0');
        if (v > (limit - d) / 10)
            throw NumberFormatError(text);
        v = v * 10 + d;
    }
    if (neg)
        return v == 9223372036854775808ULL ? LLONG_MIN : -static_cast<long long>(v);
    return static_cast<long long>(v);
}

long long parseClamped(const std::string& text, long long low, long long high) {
    bool neg = false;
    size_t i = digitsStart(text, neg);
    // Past 2^63 every bound is exceeded: the digits after that are only
    // checked to be digits.
    constexpr unsigned long long beyond = 9223372036854775808ULL;
    unsigned long long v = 0;
    for (; i < text.size(); i++) {
        const char c = text[i];
        if (c < '0' || c > '9')
            throw NumberFormatError(text);
        const unsigned d = static_cast<unsigned>(c - '0');
        v = v > beyond / 10 ? beyond + 1 : std::min(v * 10 + d, beyond + 1);
    }
    if (neg)
        return v >= beyond ? low : std::max(-static_cast<long long>(v), low);
    return v >= beyond ? high : std::min(static_cast<long long>(v), high);
}

int parseInt(const std::string& text) {
    const long long v = parseLong(text);
    if (v < INT_MIN || v > INT_MAX)
        throw NumberFormatError(text);
    return static_cast<int>(v);
}

} // namespace chess
