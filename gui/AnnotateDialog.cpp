/*
 * Fills a form with four choices for an annotation run and turns them back into an
 * Annotator::Settings. setSettings() keeps the whole struct in base and sets the boxes from it;
 * settings() starts from that copy and overwrites what the boxes cover, so fields without a box
 * pass through unchanged. The constructor ends with setSettings(), so the boxes show the default
 * time before a caller supplies anything.
 */
#include "gui/AnnotateDialog.hpp"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

#include "gui/ChessController.hpp"

namespace gui {

using chess::SearchMode;

AnnotateDialog::AnnotateDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Annotate game"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    seconds = new QDoubleSpinBox(this);
    seconds->setRange(MIN_SECONDS, MAX_SECONDS);
    seconds->setDecimals(1);
    seconds->setSingleStep(0.5);
    seconds->setSuffix(QStringLiteral(" s"));
    form->addRow(QStringLiteral("Time a move:"), seconds);

    sides = new QComboBox(this);
    sides->addItem(QStringLiteral("Both sides"));
    sides->addItem(QStringLiteral("White"));
    sides->addItem(QStringLiteral("Black"));
    form->addRow(QStringLiteral("Moves of:"), sides);

    fromMove = new QSpinBox(this);
    fromMove->setRange(1, 999);
    form->addRow(QStringLiteral("From move:"), fromMove);

    engine = new QComboBox(this);
    engine->addItem(QStringLiteral("Classic engine"), static_cast<int>(SearchMode::CLASSIC));
    engine->addItem(QStringLiteral("Strong engine"), static_cast<int>(SearchMode::STRONG));
    form->addRow(QStringLiteral("Engine:"), engine);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    chess::Annotator::Settings s;
    s.moveTimeMillis = static_cast<int64_t>(DEFAULT_SECONDS * 1000);
    setSettings(s);
}

void AnnotateDialog::setSettings(const chess::Annotator::Settings& s) {
    base = s;
    seconds->setValue(static_cast<double>(s.moveTimeMillis) / 1000.0);
    // Index 0 is both sides, 1 White alone, 2 Black alone. With neither flag set the box falls
    // back to 0, and settings() then returns both as true.
    sides->setCurrentIndex(s.white && !s.black ? 1 : s.black && !s.white ? 2 : 0);
    fromMove->setValue(s.fromMove);
    const int at = engine->findData(static_cast<int>(s.mode));
    engine->setCurrentIndex(at < 0 ? 0 : at);
}

chess::Annotator::Settings AnnotateDialog::settings() const {
    chess::Annotator::Settings s = base;
    // Rounded rather than cut, because a tenth of a second has no exact double and the product may
    // fall just under the whole millisecond.
    s.moveTimeMillis = std::llround(seconds->value() * 1000.0);
    s.white = sides->currentIndex() != 2;
    s.black = sides->currentIndex() != 1;
    s.fromMove = fromMove->value();
    s.mode = static_cast<SearchMode>(engine->currentData().toInt());
    s.network = ChessController::networkFor(s.mode);
    return s;
}

} // namespace gui
