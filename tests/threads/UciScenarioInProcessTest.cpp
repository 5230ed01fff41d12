// The shared UCI scenarios (tests/scenarios/UciScenarios.cpp) on the
// protocol object in this process, where ThreadSanitizer sees the command
// thread and the search threads.
#include <gtest/gtest.h>

#include "tests/scenarios/UciScenarios.hpp"
#include "tests/support/Watchdog.hpp"
#include "tests/threads/InProcessUciDriver.hpp"

class UciScenarioInProcess : public ::testing::TestWithParam<UciScenario> {};

TEST_P(UciScenarioInProcess, Runs) {
    const Watchdog watchdog(std::chrono::seconds(500), "UCI scenario " + GetParam().name() + " hangs");
    InProcessUciDriver driver;
    GetParam().run(driver);
}

INSTANTIATE_TEST_SUITE_P(InProcess, UciScenarioInProcess, ::testing::ValuesIn(uciScenarios()),
                         [](const ::testing::TestParamInfo<UciScenario>& info) { return info.param.name(); });

// The same conversations with the strong search switched on first: every
// scenario holds in both modes.
class UciScenarioInProcessStrong : public ::testing::TestWithParam<UciScenario> {};

TEST_P(UciScenarioInProcessStrong, Runs) {
    const Watchdog watchdog(std::chrono::seconds(500), "UCI scenario " + GetParam().name() + " hangs");
    InProcessUciDriver driver;
    driver.send("setoption name Search value Strong");
    GetParam().run(driver);
}

INSTANTIATE_TEST_SUITE_P(InProcess, UciScenarioInProcessStrong, ::testing::ValuesIn(uciScenarios()),
                         [](const ::testing::TestParamInfo<UciScenario>& info) { return info.param.name(); });
