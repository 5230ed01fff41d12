/*
 * Ties a modeless progress dialog to an AnnotationRun by signals. Reports from the run move the
 * bar and the text, and its end accepts the dialog; Cancel or closing rejects the dialog, which
 * cancels a run still going. The run is held by reference, so it has to exist as long as the
 * dialog uses it.
 */
#include "gui/AnnotationProgress.hpp"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/AnnotationRun.hpp"

namespace gui {

AnnotationProgress::AnnotationProgress(AnnotationRun& r, QWidget* parent) : QDialog(parent), run(r) {
    setWindowTitle(QStringLiteral("Annotating"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    text = new QLabel(QStringLiteral("Annotating the game…"), this);
    layout->addWidget(text);
    progress = new QProgressBar(this);
    progress->setRange(0, 0); // busy until the first position is done
    layout->addWidget(progress);
    cancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    layout->addWidget(cancelBtn, 0, Qt::AlignRight);
    connect(cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Closed or cancelled, the run stops after the position it is on.
    connect(this, &QDialog::rejected, this, [this] {
        if (run.running())
            run.cancel();
    });
    connect(&run, &AnnotationRun::progressed, this, &AnnotationProgress::progressed);
    connect(&run, &AnnotationRun::finished, this, [this] { accept(); });
}

void AnnotationProgress::progressed(int done, int total) {
    // The first report ends the busy state, as the range 0 to 0 becomes 0 to total.
    progress->setRange(0, total);
    progress->setValue(done);
    text->setText(QStringLiteral("Annotating the game: %1 of %2 positions").arg(done).arg(total));
}

} // namespace gui
