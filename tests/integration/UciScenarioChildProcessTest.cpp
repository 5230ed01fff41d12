// The shared UCI scenarios (tests/scenarios/UciScenarios.cpp) on the real
// program over pipes.
#include <gtest/gtest.h>

#include "tests/integration/ChildProcessUciDriver.hpp"
#include "tests/scenarios/UciScenarios.hpp"

class UciScenarioChildProcess : public ::testing::TestWithParam<UciScenario> {};

TEST_P(UciScenarioChildProcess, Runs) {
    ChildProcessUciDriver driver;
    GetParam().run(driver);
}

INSTANTIATE_TEST_SUITE_P(ChildProcess, UciScenarioChildProcess, ::testing::ValuesIn(uciScenarios()),
                         [](const ::testing::TestParamInfo<UciScenario>& info) { return info.param.name(); });

// The same conversations with the strong search switched on first.
class UciScenarioChildProcessStrong : public ::testing::TestWithParam<UciScenario> {};

TEST_P(UciScenarioChildProcessStrong, Runs) {
    ChildProcessUciDriver driver;
    driver.send("setoption name Search value Strong");
    GetParam().run(driver);
}

INSTANTIATE_TEST_SUITE_P(ChildProcess, UciScenarioChildProcessStrong, ::testing::ValuesIn(uciScenarios()),
                         [](const ::testing::TestParamInfo<UciScenario>& info) { return info.param.name(); });
