// Program entry: "gui" opens the window (full build), "uci" runs the UCI
// engine, anything else starts the text console.
#include <iostream>
#include <string>

#ifdef QUORVEX_GUI
#include "gui/GuiMain.hpp"
#endif

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "gui") {
#ifdef QUORVEX_GUI
        return gui::runGui(argc, argv);
#else
        std::cerr << "chess: this is the console build; the graphical front end (\"gui\") is not included\n";
#endif
        return 2;
    }
    std::cout << "Quorvex: the console is not available yet\n";
    return 0;
}
