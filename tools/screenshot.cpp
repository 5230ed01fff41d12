// screenshot: renders the main window and saves it as PNG pictures, for the
// README. Runs on any Qt platform (offscreen by default) with its settings in
// a temporary directory, so the user's are neither read nor changed.
//   screenshot out.png [seconds the computer thinks] [game-over.png]
// The first picture is a game on a 5 + 3 clock in the middle of the
// computer's thinking; the second, when asked for, the end of a short game
// with the game-over message over the window.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>

#include <cstdlib>
#include <iostream>

#include "chess/board/TextIO.hpp"
#include "gui/AppletGUI.hpp"
#include "gui/ChessBoardPainter.hpp"
#include "gui/ChessController.hpp"

namespace {

void spin(double seconds) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < seconds * 1000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

chess::Move move(const char* from, const char* to) {
    return chess::Move(chess::TextIO::getSquare(from), chess::TextIO::getSquare(to), 0);
}

bool save(const QPixmap& pm, const char* path) {
    if (pm.save(QString::fromLocal8Bit(path)))
        return true;
    std::cerr << "screenshot: cannot write " << path << "\n";
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: screenshot out.png [seconds] [game-over.png]\n";
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QApplication app(argc, argv);
    const double wait = argc > 2 ? std::atof(argv[2]) : 3.0;

    {
        gui::AppletGUI window;
        if (!window.init())
            return 1;
        window.show();
        gui::ChessController& ctrl = window.controller();
        window.showThinkingBox()->setChecked(true);
        gui::ChessController::Setup setup;
        setup.clock = true;
        ctrl.newGame(setup);

        // A quiet Italian opening, then the person's d4 and the computer's turn.
        for (const char* mv : {"e4", "e5", "Nf3", "Nc6", "Bc4", "Bc5", "c3", "Nf6"})
            ctrl.getGame().processString(mv);
        ctrl.clock().reset(300000 - 41000, 3000); // as if some minutes had gone
        ctrl.updateGUI();
        ctrl.humanMove(move("d2", "d4"));
        spin(wait);
        if (!save(window.grab(), argv[1]))
            return 1;
    }

    if (argc > 3) {
        gui::AppletGUI window;
        if (!window.init())
            return 1;
        window.show();
        gui::ChessController& ctrl = window.controller();
        window.thinkingTimeSlider()->setValue(1);
        window.showThinkingBox()->setChecked(true);
        // The person (White) walks into the fool's mate; the computer finds Qh4#.
        for (const char* mv : {"f3", "e5"})
            ctrl.getGame().processString(mv);
        ctrl.updateGUI();
        ctrl.humanMove(move("g2", "g4"));
        QElapsedTimer t;
        t.start();
        while (!ctrl.isGameOver() && t.elapsed() < 20000)
            spin(0.05);
        spin(0.3);
        QPixmap shot = window.grab();
        if (QMessageBox* box = window.gameOverMessage(); box && box->isVisible()) {
            const QPixmap dialog = box->grab();
            QPainter p(&shot);
            // Over the middle of the board, where a window manager would
            // put it over a window of this shape.
            const QPoint mid = window.board()->mapTo(&window, window.board()->rect().center());
            const QPoint at(mid.x() - dialog.width() / 2, mid.y() - dialog.height() / 2 + 40);
            p.fillRect(QRect(at + QPoint(4, 4), dialog.size()), QColor(0, 0, 0, 70)); // a soft shadow
            p.drawPixmap(at, dialog);
            p.setPen(QColor(90, 90, 90));
            p.drawRect(QRect(at, dialog.size()).adjusted(0, 0, -1, -1));
        }
        if (!save(shot, argv[3]))
            return 1;
    }
    return 0;
}
