#include "GuiMain.hpp"

#include <QApplication>

#include "AppletGUI.hpp"

namespace gui {

int runGui(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvex"));
    AppletGUI window;
    if (!window.init())
        return 1;
    window.show();
    return QApplication::exec();
}

} // namespace gui
