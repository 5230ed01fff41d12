// SearchMode: which tree search a front end asks for below the shared root.
//
// CLASSIC is the engine's own search (Search::negaScout), the default
// everywhere; STRONG is StrongSearch, an optional mode with modern
// pruning and history-driven ordering. Names are the lower-case words the
// console, the tools and the UCI option use ("classic", "strong").
#pragma once

#include <optional>
#include <string>

namespace chess {

enum class SearchMode { CLASSIC, STRONG };

// "classic" / "strong", as typed and shown.
inline const char* searchModeName(SearchMode m) { return m == SearchMode::STRONG ? "strong" : "classic"; }

// The mode a lower-case name stands for, or none.
inline std::optional<SearchMode> parseSearchMode(const std::string& name) {
    if (name == "classic")
        return SearchMode::CLASSIC;
    if (name == "strong")
        return SearchMode::STRONG;
    return std::nullopt;
}

} // namespace chess
