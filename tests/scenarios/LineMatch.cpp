/*
 * Builds matchers of four kinds and tests lines against them; negation is applied to the finished
 * result, so it works alike for each kind.
 */
#include "tests/scenarios/LineMatch.hpp"

LineMatch::LineMatch(const char* prefix) : LineMatch(Kind::PREFIX, prefix) {}

LineMatch::LineMatch(Kind kind, std::string text) : kind(kind), text(std::move(text)) {
    // The parameter text was moved from in the initializer list, so the member must be read
    // through this->.
    switch (kind) {
    case Kind::PREFIX: description = "starting with '" + this->text + "'"; break;
    case Kind::EXACT: description = "equal to '" + this->text + "'"; break;
    case Kind::CONTAINS: description = "containing '" + this->text + "'"; break;
    case Kind::REGEX:
        description = "matching /" + this->text + "/";
        re = std::make_shared<const std::regex>(this->text);
        break;
    }
}

LineMatch LineMatch::startsWith(const std::string& text) { return LineMatch(Kind::PREFIX, text); }
LineMatch LineMatch::equals(const std::string& text) { return LineMatch(Kind::EXACT, text); }
LineMatch LineMatch::contains(const std::string& text) { return LineMatch(Kind::CONTAINS, text); }
LineMatch LineMatch::matches(const std::string& regex) { return LineMatch(Kind::REGEX, regex); }

LineMatch LineMatch::operator!() const {
    // The copy shares the compiled expression, and negating twice gives back the original test.
    LineMatch m = *this;
    m.negated = !negated;
    return m;
}

bool LineMatch::operator()(const std::string& line) const {
    bool hit = false;
    switch (kind) {
    // A line shorter than the text is no match, because compare stops at the line's end.
    case Kind::PREFIX: hit = line.compare(0, text.size(), text) == 0; break;
    case Kind::EXACT: hit = line == text; break;
    case Kind::CONTAINS: hit = line.find(text) != std::string::npos; break;
    case Kind::REGEX: hit = std::regex_match(line, *re); break;
    }
    return hit != negated;
}
