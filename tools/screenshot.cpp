// screenshot: renders the main window and saves it as PNG pictures, for the
// README. Runs on any Qt platform (offscreen by default) with its settings in
// a temporary directory, so the user's are neither read nor changed.
//   screenshot out.png [seconds the computer thinks] [game-over.png]
//              [analysis.png] [game-list.png] [editor.png]
// The first picture is a game on a 5 + 3 clock in the middle of the
// computer's thinking; the second, when asked for, the end of a short game
// with the game-over message over the window; the third the analysis of a
// Spanish opening with three lines and the score graph; the fourth the
// list of games of a small annotated file; the fifth the position editor
// with a position that it refuses, and why.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>

#include <cstdlib>
#include <iostream>

#include "chess/board/Piece.hpp"
#include "chess/board/TextIO.hpp"
#include "gui/AppletGUI.hpp"
#include "gui/ChessBoardPainter.hpp"
#include "gui/ChessController.hpp"
#include "gui/GameListDialog.hpp"
#include "gui/PositionEditor.hpp"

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

    if (argc > 4) {
        gui::AppletGUI window;
        if (!window.init())
            return 1;
        window.show();
        gui::ChessController& ctrl = window.controller();
        ctrl.loadPgn("[Event \"Analysis\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 {The Spanish} a6 4. Ba4 Nf6 5. O-O *");
        window.analysisLinesBox()->setValue(3);
        window.analyseButton()->setChecked(true);
        // Through the game once, so that the graph has a score for each position.
        for (int ply = 0; ply <= 9; ply++) {
            ctrl.showPly(ply);
            spin(0.4);
        }
        ctrl.viewLive();
        spin(wait);
        if (!save(window.grab(), argv[4]))
            return 1;
    }

    if (argc > 5) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("club.pgn"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        const char* const players[] = {"Quorvex 1000", "Quorvex 1400", "Quorvex 1800", "Quorvex"};
        const char* const games[] = {"1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0",
                                     "1. d4 d5 2. c4 e6 3. Nc3 Nf6 1/2-1/2",
                                     "1. e4 c5 {Sicilian} 2. Nf3 d6 (2... Nc6) 3. d4 0-1",
                                     "1. c4 e5 2. Nc3 1-0",
                                     "1. e4 e6 2. d4 d5 $1 1/2-1/2",
                                     "1. Nf3 d5 2. g3 0-1"};
        for (int i = 0; i < 12; i++) {
            const std::string header = "[Event \"Club night\"]\n[Round \"" + std::to_string(i + 1) + "\"]\n[White \"" +
                                       players[i % 4] + "\"]\n[Black \"" + players[(i + 1 + i / 4) % 4] + "\"]\n\n";
            f.write((header + games[i % 6] + "\n\n").c_str());
        }
        f.write("[Event \"Club night\"]\n[Round \"13\"]\n\n1. e4 e5 2. Ke3 *\n");
        f.close();
        gui::AppletGUI window;
        if (!window.init())
            return 1;
        window.show();
        window.loadPgnFrom(path);
        spin(0.3);
        QPixmap shot = window.grab();
        if (QWidget* list = window.gameListDialog()) {
            const QPixmap dialog = list->grab();
            QPainter p(&shot);
            const QPoint at((shot.width() - dialog.width()) / 2, (shot.height() - dialog.height()) / 2);
            p.fillRect(QRect(at + QPoint(4, 4), dialog.size()), QColor(0, 0, 0, 70));
            p.drawPixmap(at, dialog);
            p.setPen(QColor(90, 90, 90));
            p.drawRect(QRect(at, dialog.size()).adjusted(0, 0, -1, -1));
        }
        if (!save(shot, argv[5]))
            return 1;
    }

    if (argc > 6) {
        gui::AppletGUI window;
        if (!window.init())
            return 1;
        window.show();
        window.openPositionEditor();
        gui::PositionEditor* e = window.positionEditor();
        e->clear();
        e->choosePiece(chess::Piece::WKING);
        e->clickSquare(chess::TextIO::getSquare("g1"));
        e->choosePiece(chess::Piece::WROOK);
        e->clickSquare(chess::TextIO::getSquare("e1"));
        e->choosePiece(chess::Piece::WPAWN);
        for (const char* s : {"f2", "g2", "h2"})
            e->clickSquare(chess::TextIO::getSquare(s));
        e->choosePiece(chess::Piece::BKING);
        e->clickSquare(chess::TextIO::getSquare("e8"));
        e->choosePiece(chess::Piece::BPAWN);
        for (const char* s : {"a7", "b7"})
            e->clickSquare(chess::TextIO::getSquare(s));
        spin(0.3);
        if (!save(e->grab(), argv[6]))
            return 1;
    }
    return 0;
}
