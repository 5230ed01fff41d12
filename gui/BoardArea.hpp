// BoardArea: the left part of the main window, the board panel (a 1-pixel
// black frame around the board component) with the evaluation bar beside
// it and the game-over banner over it.
//
// It keeps the panel square and just large enough for the board's squares
// and rim, so the frame hugs the board at any window size; the rest of the
// area stays empty around it, centred. The panel asks for a 500 x 500 inside
// (62-pixel squares). The banner, hidden while a game goes on, lies across
// the top of the board in one line where it fits, hides itself when
// clicked and stays hidden while an earlier position is looked at. Event thread only.
#pragma once

#include <QWidget>

class QFrame;
class QLabel;

namespace gui {

class ChessBoardPainter;
class EvalBar;

class BoardArea : public QWidget {
    Q_OBJECT

public:
    explicit BoardArea(QWidget* parent = nullptr);

    ChessBoardPainter* board() const { return cbp; }
    QFrame* panel() const { return boardPanel; }
    EvalBar* evalBar() const { return bar; }
    QLabel* banner() const { return bannerLabel; }

    // Shows the banner with text (empty: hides it).
    void setBanner(const QString& text);
    // While held (an earlier position of the game is looked at) the banner
    // stays out of the way; it comes back when released.
    void holdBanner(bool hold);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int boardSize = 500;
    static constexpr int minBoardSize = 8 * 32 + 4;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeChildren();

    QFrame* boardPanel = nullptr;
    ChessBoardPainter* cbp = nullptr;
    EvalBar* bar = nullptr;
    QLabel* bannerLabel = nullptr;
    QString bannerText;
    bool bannerHeld = false;
};

} // namespace gui
