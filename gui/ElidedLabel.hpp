// ElidedLabel: a word-wrapped label of a fixed number of lines that never
// shows a line cut through its glyphs.
//
// A text longer than the room wraps as a QLabel's would, and its last line
// that fits ends in "…"; the whole text is then the tooltip. text() stays
// the whole text. Holds the line count and the tooltip set from outside
// (shown while nothing is elided). Event thread only.
#pragma once

#include <QLabel>

namespace gui {

class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(int lines, QWidget* parent = nullptr);

    // The tooltip while the whole text fits.
    void setPlainToolTip(const QString& tip);
    // The text is too long for the room and ends in "…".
    bool elided() const { return isElided; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The lines as painted at the current width.
    QStringList shownLines();

    int maxLines;
    bool isElided = false;
    QString plainTip;
};

} // namespace gui
