#include "gui/GuiMain.hpp"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "gui/AppletGUI.hpp"

namespace gui {

namespace {

bool isSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// Why no window can be opened, or empty when a display may be there. Qt
// itself would abort the process (status 134) when its platform plugin
// finds no display.
std::string noDisplayReason() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string p = platform ? platform : "";
    if (p.empty())
        return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") ? "" : "neither DISPLAY nor WAYLAND_DISPLAY is set";
    if (p.rfind("xcb", 0) == 0 && !isSet("DISPLAY"))
        return "QT_QPA_PLATFORM is " + p + " but DISPLAY is not set";
    if (p.rfind("wayland", 0) == 0 && !isSet("WAYLAND_DISPLAY"))
        return "QT_QPA_PLATFORM is " + p + " but WAYLAND_DISPLAY is not set";
    return "";
}

// A display that is named but cannot be reached still makes Qt give up
// with a fatal message while the application is created: the message is
// passed on and the program ends with the same status as above.
void startupMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "chess: cannot open the window: no usable display\n");
        std::fflush(stderr);
        std::_Exit(2);
    }
}

} // namespace

int runGui(int argc, char** argv) {
    const std::string reason = noDisplayReason();
    if (!reason.empty()) {
        std::cerr << "chess: cannot open the window: no display (" << reason
                  << "); run it in a graphical session, or use the console (chess) or UCI mode (chess uci)"
                  << std::endl;
        return 2;
    }
    const QtMessageHandler previous = qInstallMessageHandler(startupMessages);
    QApplication app(argc, argv);
    qInstallMessageHandler(previous);
    QApplication::setApplicationName(QStringLiteral("Quorvex"));
    QApplication::setOrganizationName(QStringLiteral("Quorvex"));
    AppletGUI window;
    if (!window.init())
        return 1;
    window.show();
    return QApplication::exec();
}

} // namespace gui
