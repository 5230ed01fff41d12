// EmbeddedNetwork: the network built into the program (data/quorvex.nnue
// at build time), read once on first use and shared by every search.
// Null when the program was built without one.
#pragma once

#include <memory>

#include "chess/nnue/Network.hpp"

namespace chess {

std::shared_ptr<const Network> embeddedNetwork();

} // namespace chess
