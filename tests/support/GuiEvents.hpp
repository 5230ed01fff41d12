// GuiEvents: what the window's tests share to let the event loop run and to
// start from a first run's settings. Event thread only.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QString>

#include <functional>

// Runs the event loop until cond holds (true) or ms milliseconds have
// passed (false).
inline bool waitFor(const std::function<bool()>& cond, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The window's settings as on a first run.
inline void clearSettings() { QSettings(QStringLiteral("Quorvex"), QStringLiteral("Quorvex")).clear(); }
