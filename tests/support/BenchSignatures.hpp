// The node totals the bench commands must print: the one place the tests
// keep them, so that a change of a search's signature is a one-line edit
// here (and in the documents that quote it).
#pragma once

#include <cstdint>

namespace benchsig {

// tools/bench without options, and "chess bench": the classic search.
constexpr int64_t CLASSIC = 5469278;
// "quorvex bench": the strong search with the built-in network.
constexpr int64_t QUORVEX = 4446505;

} // namespace benchsig
