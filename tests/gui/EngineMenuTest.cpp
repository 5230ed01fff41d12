// The window's Engine menu: one choice between the classic and the strong
// engine, reaching the computer and the hint player, remembered by the
// next window.
#include <QAction>
#include <QSettings>

#include <gtest/gtest.h>

#include "gui/AppletGUI.hpp"
#include "gui/ChessController.hpp"

using chess::SearchMode;
using gui::AppletGUI;

namespace {

void clearSettings() { QSettings(QStringLiteral("Quorvex"), QStringLiteral("Quorvex")).clear(); }

} // namespace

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
