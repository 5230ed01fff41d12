/*
 * Builds a form around one game setup and translates both ways: setSetup() spreads a Setup over
 * the widgets and setup() gathers a new one from them, so the widgets themselves are the only
 * state. Both directions rest on the row numbers of the players box, 0 to 3 in the order the
 * constructor adds them. A row added or moved has to be followed in both switches and in the test
 * that enables the strength boxes. The signals between widgets only grey out what the current
 * choice does not use.
 */
#include "gui/NewGameDialog.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QConcatenateTablesProxyModel>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "gui/StrengthList.hpp"

namespace gui {

using Mode = ChessController::Mode;

NewGameDialog::NewGameDialog(QAbstractItemModel* levels, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("New game"));
    players = new QComboBox(this);
    players->addItem(QStringLiteral("You play White against the computer"));
    players->addItem(QStringLiteral("You play Black against the computer"));
    players->addItem(QStringLiteral("Two people, engine off"));
    players->addItem(QStringLiteral("Computer against computer (watch)"));

    perMove = new QRadioButton(QStringLiteral("Thinking time per move (the slider)"), this);
    clock = new QRadioButton(QStringLiteral("Clock for both sides:"), this);
    perMove->setChecked(true);
    minutes = new QSpinBox(this);
    minutes->setRange(1, 180);
    minutes->setValue(5);
    minutes->setSuffix(QStringLiteral(" min"));
    increment = new QSpinBox(this);
    increment->setRange(0, 60);
    increment->setValue(3);
    increment->setPrefix(QStringLiteral("+ "));
    increment->setSuffix(QStringLiteral(" s a move"));
    // Listening to the clock button alone is enough: the two radio buttons share a parent and so
    // exclude each other, and choosing the other one switches this one off. The direct call sets
    // the first state, which no signal announces.
    const auto enableClock = [this] {
        minutes->setEnabled(clock->isChecked());
        increment->setEnabled(clock->isChecked());
    };
    connect(clock, &QRadioButton::toggled, this, enableClock);
    enableClock();

    auto* clockRow = new QHBoxLayout;
    clockRow->addWidget(clock);
    clockRow->addWidget(minutes);
    clockRow->addWidget(increment);
    clockRow->addStretch(1);

    chess960 = new QCheckBox(QStringLiteral("Chess960: a random start position"), this);
    chess960->setToolTip(
        QStringLiteral("Fischer random chess: the pieces behind the pawns are shuffled, "
                       "the king between the rooks; castling puts king and rook on the "
                       "g and f (or c and d) files"));

    // Each computer's strength, when two play: the window's list under
    // one more choice, the window's own setting.
    auto* windowChoice = new QStandardItemModel(this);
    // Becomes row 0 of both strength boxes, so the levels start at row 1. findData() and
    // currentData() read Qt::UserRole by default, so the way through setSetup() and setup() rests
    // on EloRole being that role.
    auto* item = new QStandardItem(QStringLiteral("As set in the window"));
    item->setData(-1, StrengthList::EloRole);
    windowChoice->appendRow(item);
    // One joined model serves both boxes, since each box keeps its own current row. The proxy does
    // not take ownership of levels.
    auto* choices = new QConcatenateTablesProxyModel(this);
    choices->addSourceModel(windowChoice);
    choices->addSourceModel(levels);
    whiteStrength = new QComboBox(this);
    blackStrength = new QComboBox(this);
    for (QComboBox* b : {whiteStrength, blackStrength}) {
        b->setModel(choices);
        // Counted once, here, so that the popup shows the whole list without scrolling. The box's
        // width comes from 16 characters instead of the longest text.
        b->setMaxVisibleItems(choices->rowCount());
        b->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        b->setMinimumContentsLength(16);
    }
    // Row 3 is the computer playing itself. A change made by setSetup() arrives here too, because
    // setCurrentIndex() emits the signal when the row changes.
    const auto enableStrengths = [this] {
        const bool both = players->currentIndex() == 3;
        whiteStrength->setEnabled(both);
        blackStrength->setEnabled(both);
    };
    connect(players, &QComboBox::currentIndexChanged, this, enableStrengths);
    enableStrengths();
    // One above the other, room for the list's long texts.
    auto* strengthRow = new QGridLayout;
    strengthRow->addWidget(new QLabel(QStringLiteral("White:"), this), 0, 0);
    strengthRow->addWidget(whiteStrength, 0, 1);
    strengthRow->addWidget(new QLabel(QStringLiteral("Black:"), this), 1, 0);
    strengthRow->addWidget(blackStrength, 1, 1);
    strengthRow->setColumnStretch(1, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Start"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Players:"), players);
    form->addRow(QStringLiteral("Computers:"), strengthRow);
    auto* time = new QVBoxLayout;
    time->addWidget(perMove);
    time->addLayout(clockRow);
    form->addRow(QStringLiteral("Time:"), time);
    form->addRow(QStringLiteral("Start:"), chess960);
    auto* main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addWidget(buttons);
}

// Checking one radio button is what clears the other; an exclusive button cannot simply be
// unchecked.
void NewGameDialog::setSetup(const ChessController::Setup& s) {
    switch (s.mode) {
    case Mode::HumanComputer: players->setCurrentIndex(s.humanWhite ? 0 : 1); break;
    case Mode::HumanHuman: players->setCurrentIndex(2); break;
    case Mode::ComputerComputer: players->setCurrentIndex(3); break;
    }
    (s.clock ? clock : perMove)->setChecked(true);
    // Whole minutes only: 300 seconds show as 5, while 30 seconds divide to 0 and are lifted to 1.
    minutes->setValue(std::max(1, s.baseSeconds / 60));
    increment->setValue(s.incrementSeconds);
    chess960->setChecked(s.chess960);
    for (const auto& [box, elo] : {std::pair{whiteStrength, s.whiteElo}, std::pair{blackStrength, s.blackElo}}) {
        // An Elo that is not in the list gives -1 and falls back to row 0, the window's own
        // setting.
        const int i = box->findData(elo);
        box->setCurrentIndex(i < 0 ? 0 : i);
    }
}

// Rows 0 and 1 leave the mode at Setup's default, and row 0 leaves humanWhite there as well, so
// those defaults are part of the mapping.
ChessController::Setup NewGameDialog::setup() const {
    ChessController::Setup s;
    switch (players->currentIndex()) {
    case 1: s.humanWhite = false; break;
    case 2: s.mode = Mode::HumanHuman; break;
    case 3: s.mode = Mode::ComputerComputer; break;
    default: break;
    }
    // Greyed fields are read like the others: minutes, increment and strengths are filled in even
    // when the chosen mode does not use them.
    s.clock = clock->isChecked();
    s.baseSeconds = minutes->value() * 60;
    s.incrementSeconds = increment->value();
    s.chess960 = chess960->isChecked();
    s.whiteElo = whiteStrength->currentData().toInt();
    s.blackElo = blackStrength->currentData().toInt();
    return s;
}

} // namespace gui
