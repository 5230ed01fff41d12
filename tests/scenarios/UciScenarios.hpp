// The UCI conversations that every driver runs: the in-process one in the
// thread tests (also under ThreadSanitizer) and the real program in the
// integration tests. A case that makes sense for both drivers goes here,
// once; cases about one driver only (exit status, end of input, process
// limits, the engine's internal state) stay in that driver's own suite.
#pragma once

#include <vector>

#include "tests/scenarios/UciScenario.hpp"

const std::vector<UciScenario>& uciScenarios();
