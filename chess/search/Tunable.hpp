// Tunable: the search constants a tuning build can change at run time.
//
// A constant of a tuning block is declared with QUORVEX_TUNABLE_INT(NAME,
// value, min, max) or QUORVEX_TUNABLE_DOUBLE(NAME, value, min, max). In the
// ordinary build that is a plain constexpr, so the search compiles exactly
// as with a literal. Built with -DQUORVEX_TUNE=ON (QUORVEX_TUNE defined) each
// one is instead a const reference to a value held by a Tunable::Value,
// which registers itself in Tunable::global() when the program starts; the
// UCI front end lists every registered value as a spin option (optionLines)
// and sets it with "setoption" (set), so that a match driver such as
// tools/spsa can play two settings of the same binary against each other.
//
// A UCI spin option is an integer: a double is held as an integer hundred
// times its value (LMR_BASE 0.78 is the option value 78), and the search
// reads the double, value / 100. Set values are clamped to [min, max], whose
// bounds keep divisors positive.
//
// Tables computed from these values (the late-move reductions) are built
// when a search object is made, once per search and thread, so a value set
// between searches is in the next search's tables. Values are plain
// memory: set them only while no search runs (the UCI front end does).
//
// Layout: the registry holds pointers to Values, in order of registration
// (the order of the tuning block, within one source file); a Value holds
// its name, its integer option value and bounds, the scale (1 or 100) and
// the value as the search reads it (asInt or asDouble), and its registry.
#pragma once

#include <string>
#include <vector>

namespace chess {

class Tunable {
public:
    struct Value {
        // Registers itself in registry, and leaves it when it ends.
        Value(const char* name, int value, int min, int max, int scale, Tunable& registry = global());
        ~Value();
        Value(const Value&) = delete;
        Value& operator=(const Value&) = delete;

        const char* name;
        int value; // the option's integer
        int defaultValue, min, max;
        int scale;       // the option's integer is scale times the search's value
        int asInt;       // value, for an integer constant
        double asDouble; // value / scale, for a double constant
        Tunable* registry;
    };

    // The registry the tuning block's macros fill.
    static Tunable& global();

    // The value called name (in any letter case), or nullptr.
    Value* find(const std::string& name) const;
    // Sets name to text clamped to its bounds; false (nothing changed) when
    // no value has that name or text is no integer.
    bool set(const std::string& name, const std::string& text);
    // Every value back to its default.
    void reset();
    // "option name NAME type spin default D min A max B", one per value.
    std::vector<std::string> optionLines() const;
    const std::vector<Value*>& values() const { return entries; }

private:
    std::vector<Value*> entries;
};

} // namespace chess

#ifdef QUORVEX_TUNE
#define QUORVEX_TUNABLE_INT(NAME, VALUE, MIN, MAX)                                                                     \
    ::chess::Tunable::Value NAME##_tunable(#NAME, VALUE, MIN, MAX, 1);                                                 \
    const int& NAME = NAME##_tunable.asInt
// Rounded to the nearest hundredth, as the option holds it.
#define QUORVEX_TUNABLE_DOUBLE(NAME, VALUE, MIN, MAX)                                                                  \
    ::chess::Tunable::Value NAME##_tunable(#NAME, static_cast<int>((VALUE)*100 + 0.5),                                 \
                                           static_cast<int>((MIN)*100 + 0.5), static_cast<int>((MAX)*100 + 0.5), 100); \
    const double& NAME = NAME##_tunable.asDouble
#else
#define QUORVEX_TUNABLE_INT(NAME, VALUE, MIN, MAX) constexpr int NAME = VALUE
#define QUORVEX_TUNABLE_DOUBLE(NAME, VALUE, MIN, MAX) constexpr double NAME = VALUE
#endif
