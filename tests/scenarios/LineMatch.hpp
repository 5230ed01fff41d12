// LineMatch: which output lines a scenario step is about: lines starting with
// a text, equal to it, containing it, or matching a regular expression; or
// the lines that do not. Carries a description for failure messages.
#pragma once

#include <memory>
#include <regex>
#include <string>

class LineMatch {
public:
    // Implicit, and a prefix: most steps are about a kind of line
    // ("bestmove", "info depth 3"), and the table stays readable.
    LineMatch(const char* prefix);

    static LineMatch startsWith(const std::string& text);
    static LineMatch equals(const std::string& text);
    static LineMatch contains(const std::string& text);
    static LineMatch matches(const std::string& regex); // the whole line, ECMAScript syntax

    LineMatch operator!() const;

    bool operator()(const std::string& line) const;
    std::string describe() const { return (negated ? "not " : "") + description; }

private:
    enum class Kind { PREFIX, EXACT, CONTAINS, REGEX };
    LineMatch(Kind kind, std::string text);

    Kind kind;
    std::string text;
    bool negated = false;
    std::shared_ptr<const std::regex> re; // shared: scenarios are copied into the test parameters
    std::string description;
};
