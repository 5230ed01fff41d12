// The window's Engine menu: one choice between the classic and the strong
// engine, reaching the computer and the hint player, remembered by the
// next window.
#include <QAction>
#include <QSettings>

#include <gtest/gtest.h>

#include "gui/AppletGUI.hpp"
#include "gui/ChessController.hpp"
#include "tests/support/GuiEvents.hpp"

using chess::SearchMode;
using gui::AppletGUI;

TEST(EngineMenu, SelectsTheSearchAndIsRemembered) {
    clearSettings();
    {
        AppletGUI w;
        ASSERT_TRUE(w.init());
        w.show();
        EXPECT_TRUE(w.classicEngineAction()->isChecked());
        EXPECT_EQ(w.controller().searchMode(), SearchMode::CLASSIC);
        w.strongEngineAction()->trigger();
        EXPECT_TRUE(w.strongEngineAction()->isChecked());
        EXPECT_FALSE(w.classicEngineAction()->isChecked());
        EXPECT_EQ(w.controller().searchMode(), SearchMode::STRONG);
        EXPECT_EQ(w.controller().getComputerPlayer().searchMode(), SearchMode::STRONG);
        // The strong engine evaluates with the built-in network.
        EXPECT_TRUE(w.controller().getComputerPlayer().neural());
        w.classicEngineAction()->trigger();
        EXPECT_FALSE(w.controller().getComputerPlayer().neural());
        w.strongEngineAction()->trigger();
    }
    {
        AppletGUI w;
        ASSERT_TRUE(w.init());
        w.show();
        EXPECT_TRUE(w.strongEngineAction()->isChecked());
        EXPECT_EQ(w.controller().getComputerPlayer().searchMode(), SearchMode::STRONG);
        w.classicEngineAction()->trigger();
        EXPECT_EQ(w.controller().getComputerPlayer().searchMode(), SearchMode::CLASSIC);
    }
    AppletGUI w;
    ASSERT_TRUE(w.init());
    EXPECT_TRUE(w.classicEngineAction()->isChecked());
    clearSettings();
}

// The analysis runs on the engine chosen, and a change of engine while it
// runs starts it again on the new one.
TEST(EngineMenu, TheAnalysisFollowsTheEngine) {
    clearSettings();
    AppletGUI w;
    ASSERT_TRUE(w.init());
    w.show();
    gui::ChessController& ctrl = w.controller();
    const gui::Analyser& analyser = ctrl.getAnalyser();
    ctrl.setAnalysis(true);
    ASSERT_TRUE(analyser.running());
    EXPECT_EQ(analyser.searchMode(), SearchMode::CLASSIC);
    EXPECT_FALSE(analyser.neural());
    w.strongEngineAction()->trigger();
    EXPECT_TRUE(analyser.running());
    EXPECT_EQ(analyser.searchMode(), SearchMode::STRONG);
    EXPECT_TRUE(analyser.neural());
    w.classicEngineAction()->trigger();
    EXPECT_EQ(analyser.searchMode(), SearchMode::CLASSIC);
    ctrl.setAnalysis(false);
    EXPECT_FALSE(analyser.running());
    clearSettings();
}
