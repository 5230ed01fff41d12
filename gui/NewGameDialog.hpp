// NewGameDialog: the choices for the next game: who plays (the person
// against the computer with either colour, two people with the engine off,
// or the computer against itself to watch), the time control (the
// thinking time per move, or a clock with base minutes and an increment) and
// whether the game starts from a random Chess960 position, and with two
// computers each one's strength, from the window's strength list.
//
// It only edits a ChessController::Setup; the window opens it without
// blocking (open()) and starts the game from setup() when it is accepted.
// Event thread only.
#pragma once

#include <QDialog>

#include "gui/ChessController.hpp"

class QAbstractItemModel;
class QCheckBox;
class QComboBox;
class QRadioButton;
class QSpinBox;

namespace gui {

class NewGameDialog : public QDialog {
    Q_OBJECT

public:
    // levels: the window's strength list, which each side's box shows.
    explicit NewGameDialog(QAbstractItemModel* levels, QWidget* parent = nullptr);

    void setSetup(const ChessController::Setup& setup);
    ChessController::Setup setup() const;

    QComboBox* playersBox() const { return players; }
    QRadioButton* perMoveButton() const { return perMove; }
    QRadioButton* clockButton() const { return clock; }
    QSpinBox* minutesBox() const { return minutes; }
    QSpinBox* incrementBox() const { return increment; }
    QCheckBox* chess960Box() const { return chess960; }
    // Computer against computer: each side's strength (data: the level's
    // Elo, -1 the window's setting).
    QComboBox* strengthBox(bool white) const { return white ? whiteStrength : blackStrength; }

private:
    QComboBox* players = nullptr;
    QRadioButton* perMove = nullptr;
    QRadioButton* clock = nullptr;
    QSpinBox* minutes = nullptr;
    QSpinBox* increment = nullptr;
    QCheckBox* chess960 = nullptr;
    QComboBox* whiteStrength = nullptr;
    QComboBox* blackStrength = nullptr;
};

} // namespace gui
