// EngineDefaults: the options an engine program starts with, and that its
// reply to "uci" announces as their defaults: the classic engine for
// "chess uci", the strong one (strong search, neural evaluation) for
// "quorvex". Two plain fields; everything else starts the same in both.
#pragma once

#include "chess/search/SearchMode.hpp"

namespace uci {

struct EngineDefaults {
    chess::SearchMode search = chess::SearchMode::CLASSIC;
    bool neural = false; // Evaluation Neural

    static EngineDefaults strong() { return {chess::SearchMode::STRONG, true}; }
};

} // namespace uci
