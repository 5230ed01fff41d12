// AppletGUI: the main window of the graphical front end.
//
// Left, the board in a panel with a 1-pixel black border whose inside is
// 500 x 500 pixels (62-pixel squares); right, a column of controls: the
// status line, new game, the person's colour, flip board, the thinking-time
// slider with its value, show thinking, the move list with the thinking text,
// undo / redo and copying the position (FEN) or the moves to the clipboard.
// The window owns the controller and forwards the board's mouse events to it,
// but only while it is the person's turn.
#pragma once

#include <QWidget>

#include <memory>

class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTextEdit;

namespace gui {

class ChessBoardPainter;
class ChessController;

class AppletGUI : public QWidget {
    Q_OBJECT

public:
    explicit AppletGUI(QWidget* parent = nullptr);
    ~AppletGUI() override;

    // Builds the window and starts the game; reports a failure on the error
    // output and returns false.
    bool init();
    void initComponents();

    void setSelection(int square);

    ChessBoardPainter* board() const { return cbp; }
    QLineEdit* statusLine() const { return status; }
    QTextEdit* moveListArea() const { return moveList; }
    QCheckBox* showThinkingBox() const { return showThinking; }
    QCheckBox* flipBoardBox() const { return flipBoard; }
    QSlider* thinkingTimeSlider() const { return timeSlider; }
    QLabel* thinkingTimeLabel() const { return timeLabel; }
    QRadioButton* whiteButton() const { return playWhite; }
    QRadioButton* blackButton() const { return playBlack; }
    QPushButton* newGameButton() const { return newGame; }
    QPushButton* undoButton() const { return undo; }
    QPushButton* redoButton() const { return redo; }
    QPushButton* copyFenButton() const { return copyFen; }
    QPushButton* copyMovesButton() const { return copyMoves; }
    ChessController& controller() const { return *ctrl; }

    static constexpr int boardSize = 500;

protected:
    // The board's mouse listeners.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateTimeLabel();

    std::unique_ptr<ChessController> ctrl;
    QButtonGroup* colorGroup = nullptr;
    QFrame* boardPanel = nullptr;
    ChessBoardPainter* cbp = nullptr;
    QPushButton* newGame = nullptr;
    QRadioButton* playWhite = nullptr;
    QRadioButton* playBlack = nullptr;
    QLabel* timeLabel = nullptr;
    QSlider* timeSlider = nullptr;
    QCheckBox* showThinking = nullptr;
    QCheckBox* flipBoard = nullptr;
    QTextEdit* moveList = nullptr;
    QLineEdit* status = nullptr;
    QPushButton* undo = nullptr;
    QPushButton* redo = nullptr;
    QPushButton* copyFen = nullptr;
    QPushButton* copyMoves = nullptr;
};

} // namespace gui
