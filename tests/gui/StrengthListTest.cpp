// The window's strength list: strongest first, every entry naming its Elo
// and the engine it plays, the Engine menu kept in step with it, the same
// list in the new-game dialog, and the level remembered with its engine.
#include <QAction>
#include <QComboBox>
#include <QSettings>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chess/search/Strength.hpp"
#include "gui/AppletGUI.hpp"
#include "gui/ChessController.hpp"
#include "gui/NewGameDialog.hpp"
#include "gui/StrengthList.hpp"
#include "tests/support/GuiEvents.hpp"

using chess::SearchMode;
using gui::AppletGUI;
using gui::StrengthList;

namespace {

constexpr SearchMode S = SearchMode::STRONG;
constexpr SearchMode C = SearchMode::CLASSIC;

struct Entry {
    const char* text;
    int elo;           // the entry's data, its Elo on the UCI_Elo scale
    SearchMode engine; // what the Engine menu shows and the computer plays
    int played;        // the computer player's Elo (0: full strength)
};

// The whole list, top to bottom.
const Entry LIST[] = {
    {"Strong engine, full strength (about 2600)", 2600, S, 0},
    {"Strong engine, Elo 2500", 2500, S, 2500},
    {"Strong engine, Elo 2400", 2400, S, 2400},
    {"Strong engine, Elo 2300", 2300, S, 2300},
    {"Strong engine, Elo 2200", 2200, S, 2200},
    {"Strong engine, Elo 2100", 2100, S, 2100},
    {"Strong engine, Elo 2000", 2000, S, 2000},
    {"Classic engine, full strength (about 1900)", 1900, C, 0},
    {"Classic engine, Elo 1800", 1800, C, 1800},
    {"Classic engine, Elo 1700", 1700, C, 1700},
    {"Classic engine, Elo 1600", 1600, C, 1600},
    {"Classic engine, Elo 1500", 1500, C, 1500},
    {"Classic engine, Elo 1400", 1400, C, 1400},
    {"Classic engine, Elo 1300", 1300, C, 1300},
    {"Classic engine, Elo 1200", 1200, C, 1200},
    {"Classic engine, Elo 1100", 1100, C, 1100},
    {"Classic engine, Elo 1000", 1000, C, 1000},
};
constexpr int LIST_SIZE = sizeof(LIST) / sizeof(LIST[0]);

std::vector<std::string> texts(const QComboBox* box, int from) {
    std::vector<std::string> t;
    for (int i = from; i < box->count(); i++)
        t.push_back(box->itemText(i).toStdString());
    return t;
}

} // namespace

// A first run selects the classic engine at full strength, the program's
// default; the list above it starts with the strongest opponent there is.
TEST(StrengthList, StrongestFirstAndEachEntryPlaysWhatItSays) {
    clearSettings();
    AppletGUI w;
    ASSERT_TRUE(w.init());
    w.show();
    QComboBox* box = w.strengthBox();
    gui::ChessController& ctrl = w.controller();
    EXPECT_EQ(box->currentText().toStdString(), "Classic engine, full strength (about 1900)");
    EXPECT_TRUE(w.classicEngineAction()->isChecked());
    EXPECT_EQ(ctrl.searchMode(), C);
    EXPECT_EQ(ctrl.strength(), 0);
    // The measured tops head the list and its classic part.
    EXPECT_EQ(LIST[0].elo, chess::Strength::MAX_ELO);
    ASSERT_EQ(box->count(), LIST_SIZE);
    for (int i = 0; i < LIST_SIZE; i++) {
        const Entry& e = LIST[i];
        SCOPED_TRACE(e.text);
        if (i > 0) {
            EXPECT_LT(box->itemData(i).toInt(), box->itemData(i - 1).toInt()); // weaker down the list
        }
        box->setCurrentIndex(i);
        EXPECT_EQ(box->currentText().toStdString(), e.text);
        EXPECT_EQ(box->currentData().toInt(), e.elo);
        EXPECT_EQ(w.strongEngineAction()->isChecked(), e.engine == S);
        EXPECT_EQ(w.classicEngineAction()->isChecked(), e.engine == C);
        EXPECT_EQ(ctrl.searchMode(), e.engine);
        EXPECT_EQ(ctrl.strength(), e.played);
        const chess::ComputerPlayer& player = ctrl.getComputerPlayer();
        EXPECT_EQ(player.strength(), e.played);
        // A level plays the engine it was measured with; at full strength
        // the engine chosen plays.
        const SearchMode plays =
            player.strength() > 0 ? chess::Strength(player.strength()).engine() : player.searchMode();
        EXPECT_EQ(plays, e.engine);
        EXPECT_EQ(player.neural(), e.engine == S);
    }
    clearSettings();
}

// An engine chosen in the menu keeps a level that engine plays: the same
// one when it does, its full strength for a full strength, else its level
// nearest in Elo.
TEST(StrengthList, AnEngineChosenKeepsALevelOfIt) {
    clearSettings();
    AppletGUI w;
    ASSERT_TRUE(w.init());
    w.show();
    const struct {
        int from;
        SearchMode chosen;
        int to;
    } cases[] = {
        {1900, S, 2600}, {2600, C, 1900}, {1500, S, 2000}, {1000, S, 2000}, {2200, C, 1900},
        {2400, C, 1900}, {1800, C, 1800}, {2300, S, 2300}, {2600, S, 2600}, {1900, C, 1900},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " then " << chess::searchModeName(c.chosen));
        w.strengthBox()->setCurrentIndex(w.strengthBox()->findData(c.from));
        (c.chosen == S ? w.strongEngineAction() : w.classicEngineAction())->trigger();
        EXPECT_EQ(w.strengthBox()->currentData().toInt(), c.to);
        EXPECT_EQ(w.strongEngineAction()->isChecked(), c.chosen == S);
        EXPECT_EQ(w.controller().searchMode(), c.chosen);
        EXPECT_EQ(w.controller().strength(), StrengthList::playedElo(c.to));
    }
    clearSettings();
}

// The new-game dialog offers the window's list under "As set in the
// window", and each computer plays its entry's engine at its strength.
TEST(StrengthList, TheNewGameDialogSharesItAndEachSidePlaysItsEntry) {
    clearSettings();
    AppletGUI w;
    ASSERT_TRUE(w.init());
    w.show();
    w.openNewGameDialog();
    gui::NewGameDialog* d = w.newGameDialog();
    ASSERT_NE(d, nullptr);
    for (bool white : {true, false}) {
        QComboBox* side = d->strengthBox(white);
        EXPECT_EQ(side->itemText(0).toStdString(), "As set in the window");
        EXPECT_EQ(side->itemData(0).toInt(), -1);
        EXPECT_EQ(texts(side, 1), texts(w.strengthBox(), 0));
        EXPECT_EQ(side->model()->rowCount(), w.strengthList()->rowCount() + 1);
    }
    d->playersBox()->setCurrentIndex(3);
    d->strengthBox(true)->setCurrentIndex(d->strengthBox(true)->findData(2600));
    d->strengthBox(false)->setCurrentIndex(d->strengthBox(false)->findData(1300));
    d->accept();
    gui::ChessController& ctrl = w.controller();
    ASSERT_TRUE(ctrl.computerThinking()); // White's search, set up as its entry says
    EXPECT_EQ(ctrl.getComputerPlayer().searchMode(), S);
    EXPECT_EQ(ctrl.getComputerPlayer().strength(), 0);
    EXPECT_TRUE(ctrl.getComputerPlayer().neural());
    ctrl.setPaused(true);
    EXPECT_EQ(ctrl.engineFor(true), S);
    EXPECT_EQ(ctrl.strengthFor(true), 0);
    EXPECT_EQ(ctrl.engineFor(false), C);
    EXPECT_EQ(ctrl.strengthFor(false), 1300);
    // The window's own level stays the classic full strength.
    EXPECT_EQ(ctrl.searchMode(), C);
    clearSettings();
}

// The level is remembered with its engine. 0 is what windows saved before
// the list named engines: full strength on the engine saved beside it, as
// is a level the list lacks; a level saved against the wrong engine brings
// its own.
TEST(StrengthList, TheLevelRememberedBringsItsEngine) {
    const struct {
        int saved;
        const char* engine;
        int elo;
        SearchMode shown;
    } cases[] = {
        {2300, "strong", 2300, S}, {0, "strong", 2600, S},    {0, "classic", 1900, C},    {2400, "classic", 2400, S},
        {1200, "strong", 1200, C}, {1234, "strong", 2600, S}, {1234, "classic", 1900, C},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.saved << " " << c.engine);
        clearSettings();
        {
            QSettings s(QStringLiteral("Quorvex"), QStringLiteral("Quorvex"));
            s.setValue(QStringLiteral("strength"), c.saved);
            s.setValue(QStringLiteral("engine"), QString::fromLatin1(c.engine));
        }
        {
            AppletGUI w;
            ASSERT_TRUE(w.init());
            EXPECT_EQ(w.strengthBox()->currentData().toInt(), c.elo);
            EXPECT_EQ(w.strongEngineAction()->isChecked(), c.shown == S);
            EXPECT_EQ(w.controller().searchMode(), c.shown);
            EXPECT_EQ(w.controller().strength(), StrengthList::playedElo(c.elo));
        }
        const QSettings s(QStringLiteral("Quorvex"), QStringLiteral("Quorvex"));
        EXPECT_EQ(s.value(QStringLiteral("strength")).toInt(), c.elo);
        EXPECT_EQ(s.value(QStringLiteral("engine")).toString().toStdString(), c.shown == S ? "strong" : "classic");
    }
    clearSettings();
}
