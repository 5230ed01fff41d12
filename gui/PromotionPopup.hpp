// PromotionPopup: the promotion chooser, four piece pictures in a column over
// the board from the promotion square towards the board's middle, as on a
// real board where the new piece is put on the square.
//
// choose() shows it and runs a local event loop until a piece is picked (0
// queen, 1 rook, 2 bishop, 3 knight) or the choice is cancelled (Escape, a
// click elsewhere, the popup closed), which gives no piece. The buttons are
// in that order; the queen's has the focus, so Enter or Space takes it. The
// window title and tooltip carry the question. Event thread only.
#pragma once

#include <QWidget>

#include <array>
#include <optional>

class QEventLoop;
class QPushButton;

namespace gui {

class ChessBoardPainter;

class PromotionPopup : public QWidget {
    Q_OBJECT

public:
    explicit PromotionPopup(ChessBoardPainter& board);

    std::optional<int> choose(int square, bool white);
    bool isChoosing() const { return loop != nullptr; }
    const std::array<QPushButton*, 4>& choices() const { return buttons; }
    void pick(int index);
    void cancel();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void finish(std::optional<int> answer);

    ChessBoardPainter& board;
    std::array<QPushButton*, 4> buttons{};
    QEventLoop* loop = nullptr;
    std::optional<int> result;
};

} // namespace gui
