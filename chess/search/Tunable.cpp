/*
 * Keeps a registry of named integer settings that can be looked up, changed from text, reset and
 * listed as UCI spin options. Each Value enters its own address on construction and removes it on
 * destruction, so the registry owns none of them and must outlive them all. Changes go through
 * assign, which keeps the integer and scaled forms in step.
 */
#include "chess/search/Tunable.hpp"

#include <algorithm>
#include <cctype>

#include "chess/util/NumberFormatError.hpp"

namespace chess {

namespace {

bool sameName(const std::string& a, const char* b) {
    const std::string other(b);
    // The casts matter because tolower is undefined for negative char values.
    return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A value of 150 with scale 100 reads as 1.5 in asDouble.
void assign(Tunable::Value& v, int value) {
    v.value = std::clamp(value, v.min, v.max);
    v.asInt = v.value;
    v.asDouble = static_cast<double>(v.value) / v.scale;
}

} // namespace

Tunable::Value::Value(const char* name, int value, int min, int max, int scale, Tunable& registry)
    : name(name), value(value), defaultValue(value), min(min), max(max), scale(scale), registry(&registry) {
    assign(*this, value);
    registry.entries.push_back(this);
}

Tunable::Value::~Value() {
    std::vector<Value*>& entries = registry->entries;
    entries.erase(std::remove(entries.begin(), entries.end(), this), entries.end());
}

// Built on first use, so static Values can register whatever the initialisation order between
// source files.
Tunable& Tunable::global() {
    static Tunable registry;
    return registry;
}

Tunable::Value* Tunable::find(const std::string& name) const {
    for (Value* v : entries)
        if (sameName(name, v->name))
            return v;
    return nullptr;
}

bool Tunable::set(const std::string& name, const std::string& text) {
    Value* v = find(name);
    if (!v)
        return false;
    try {
        // If parsing throws, assign is never reached and the old value stays.
        assign(*v, static_cast<int>(parseClamped(text, v->min, v->max)));
    } catch (const NumberFormatError&) {
        return false;
    }
    return true;
}

void Tunable::reset() {
    for (Value* v : entries)
        assign(*v, v->defaultValue);
}

std::vector<std::string> Tunable::optionLines() const {
    std::vector<std::string> lines;
    for (const Value* v : entries)
        lines.push_back(std::string("option name ") + v->name + " type spin default " +
                        std::to_string(v->defaultValue) + " min " + std::to_string(v->min) + " max " +
                        std::to_string(v->max));
    return lines;
}

} // namespace chess
