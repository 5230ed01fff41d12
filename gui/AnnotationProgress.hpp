// AnnotationProgress: the small window that shows how far an AnnotationRun
// has come (positions searched of all), with Cancel. It opens without
// blocking (show()), asks the run to stop when cancelled or closed, and
// closes itself when the run has finished. It shows the run and tells it
// only to cancel. Event thread only.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace gui {

class AnnotationRun;

class AnnotationProgress : public QDialog {
    Q_OBJECT

public:
    explicit AnnotationProgress(AnnotationRun& run, QWidget* parent = nullptr);

    QProgressBar* bar() const { return progress; }
    QLabel* label() const { return text; }
    QPushButton* cancelButton() const { return cancelBtn; }

private:
    void progressed(int done, int total);

    AnnotationRun& run;
    QLabel* text = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* cancelBtn = nullptr;
};

} // namespace gui
