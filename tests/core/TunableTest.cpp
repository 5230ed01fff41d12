// The registry of the tuning build's search constants (chess::Tunable):
// names in any case, values clamped, doubles by hundredths, the UCI option
// lines; and that the ordinary build registers nothing, so that its
// programs announce no option of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chess/search/Tunable.hpp"

using chess::Tunable;

TEST(Tunable, SetFindsAnyCaseClampsAndRefusesWhatIsNoInteger) {
    Tunable registry;
    Tunable::Value margin("RFP_MARGIN", 65, 20, 200, 1, registry);
    Tunable::Value other("NMP_BASE", 4, 1, 8, 1, registry);
    struct Case {
        const char* name;
        const char* text;
        bool accepted;
        int value;
    };
    const Case cases[] = {
        {"RFP_MARGIN", "80", true, 80},
        {"rfp_margin", "81", true, 81},
        {"RFP_MARGIN", "19", true, 20},
        {"RFP_MARGIN", "-5", true, 20},
        {"RFP_MARGIN", "999999999999", true, 200},
        {"RFP_MARGIN", "7x", false, 200},
        {"RFP_MARGIN", "", false, 200},
        {"RFP_MARGINS", "50", false, 200},
        {"NMP_BASE", "6", true, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.text);
        EXPECT_EQ(registry.set(c.name, c.text), c.accepted);
        EXPECT_EQ(margin.value, c.value);
        EXPECT_EQ(margin.asInt, c.value);
    }
    EXPECT_EQ(other.asInt, 6); // only the value named changes
    registry.reset();
    EXPECT_EQ(margin.asInt, 65);
    EXPECT_EQ(other.asInt, 4);
    EXPECT_EQ(registry.find("nmp_base"), &other);
    EXPECT_EQ(registry.find("NMP"), nullptr);
}

// A double is its option value / 100, the same double as its literal, so
// that a tuning build at its defaults searches as the ordinary one.
TEST(Tunable, DoublesAreHundredthsOfTheirOption) {
    Tunable registry;
    Tunable::Value base("LMR_BASE", 78, 0, 200, 100, registry);
    Tunable::Value divisor("LMR_DIVISOR", 247, 100, 500, 100, registry);
    EXPECT_EQ(base.asDouble, 0.78);
    EXPECT_EQ(divisor.asDouble, 2.47);
    ASSERT_TRUE(registry.set("LMR_BASE", "247"));
    EXPECT_EQ(base.asDouble, 2.00); // clamped to the maximum
    ASSERT_TRUE(registry.set("LMR_BASE", "147"));
    EXPECT_EQ(base.asDouble, 1.47);
    EXPECT_EQ(base.asInt, 147);
    registry.reset();
    EXPECT_EQ(base.asDouble, 0.78);
}

// A value that ends (one of a test) leaves its registry.
TEST(Tunable, AValueLeavesItsRegistryWhenItEnds) {
    Tunable registry;
    Tunable::Value kept("KEPT", 1, 0, 9, 1, registry);
    {
        Tunable::Value brief("BRIEF", 2, 0, 9, 1, registry);
        EXPECT_EQ(registry.values().size(), 2u);
    }
    EXPECT_EQ(registry.find("BRIEF"), nullptr);
    EXPECT_FALSE(registry.set("BRIEF", "3"));
    EXPECT_EQ(registry.values().size(), 1u);
}

TEST(Tunable, OptionLinesAreUciSpinOptions) {
    Tunable registry;
    Tunable::Value a("LMR_DIVISOR", 247, 100, 500, 100, registry);
    Tunable::Value b("QS_DELTA", 200, 50, 600, 1, registry);
    registry.set("QS_DELTA", "300"); // the default stays the one announced
    const std::vector<std::string> expected = {
        "option name LMR_DIVISOR type spin default 247 min 100 max 500",
        "option name QS_DELTA type spin default 200 min 50 max 600",
    };
    EXPECT_EQ(registry.optionLines(), expected);
}

#ifndef QUORVEX_TUNE
// The ordinary build's constants are constexpr: nothing registers, and the
// programs' option lists are their own.
TEST(Tunable, TheOrdinaryBuildRegistersNothing) {
    EXPECT_TRUE(Tunable::global().values().empty());
    QUORVEX_TUNABLE_INT(SOME_CONSTANT, 5, 0, 9);
    static_assert(SOME_CONSTANT == 5);
    EXPECT_TRUE(Tunable::global().values().empty());
}
#endif
