// screenshot: renders the main window in the middle of a game and saves it
// as a PNG, for the README. Runs on any Qt platform (offscreen by default).
//   screenshot out.png [seconds the computer thinks before the picture]
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPixmap>
#include <QSlider>

#include <cstdlib>
#include <iostream>

#include "chess/TextIO.hpp"
#include "gui/AppletGUI.hpp"
#include "gui/ChessController.hpp"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: screenshot out.png [seconds]\n";
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double wait = argc > 2 ? std::atof(argv[2]) : 3.0;

    gui::AppletGUI window;
    if (!window.init())
        return 1;
    window.show();
    gui::ChessController& ctrl = window.controller();
    window.thinkingTimeSlider()->setValue(30);
    window.showThinkingBox()->setChecked(true);

    // A quiet Italian opening, then the person's d4 and the computer's turn.
    for (const char* mv : {"e4", "e5", "Nf3", "Nc6", "Bc4", "Bc5", "c3", "Nf6"})
        ctrl.getGame().processString(mv);
    ctrl.updateGUI();
    ctrl.humanMove(chess::Move(chess::TextIO::getSquare("d2"), chess::TextIO::getSquare("d4"), 0));

    QElapsedTimer t;
    t.start();
    while (t.elapsed() < wait * 1000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!window.grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::cerr << "screenshot: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
