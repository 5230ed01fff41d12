// AnnotateDialog: the choices for annotating a game with the engine: the
// time a move, whose moves are judged (both sides, White's or Black's), the
// move number to begin at, and the engine (classic or strong). It only
// edits an Annotator::Settings; the window opens it without blocking
// (open()) and starts an AnnotationRun with settings() when it is accepted.
// Event thread only.
#pragma once

#include <QDialog>

#include "chess/game/Annotator.hpp"

class QComboBox;
class QDoubleSpinBox;
class QSpinBox;

namespace gui {

class AnnotateDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr double MIN_SECONDS = 0.5;
    static constexpr double MAX_SECONDS = 60.0;
    static constexpr double DEFAULT_SECONDS = 2.0;

    explicit AnnotateDialog(QWidget* parent = nullptr);

    // Shows these settings (the window's engine and threads, say); what the
    // boxes do not show (threads, nodes, curve) is handed on by settings().
    void setSettings(const chess::Annotator::Settings& settings);
    // The settings chosen, with the evaluation the chosen engine plays with.
    chess::Annotator::Settings settings() const;

    QDoubleSpinBox* secondsBox() const { return seconds; }
    // Items: both sides, White, Black.
    QComboBox* sidesBox() const { return sides; }
    QSpinBox* fromMoveBox() const { return fromMove; }
    // Items' data: the chess::SearchMode as an int.
    QComboBox* engineBox() const { return engine; }

private:
    chess::Annotator::Settings base;
    QDoubleSpinBox* seconds = nullptr;
    QComboBox* sides = nullptr;
    QSpinBox* fromMove = nullptr;
    QComboBox* engine = nullptr;
};

} // namespace gui
