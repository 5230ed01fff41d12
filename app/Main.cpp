// Program entry: "gui" opens the window (full build), "uci" runs the UCI
// engine, "bench" prints the classic search's signature as tools/bench
// does, "annotate IN OUT ..." annotates a PGN file with the engine,
// anything else starts the text console. It sits above the front
// ends it chooses between: the console's "uci" command ends the console
// loop, and it is this function that then hands the process to the UCI
// loop, so the engine core never depends on the UCI front end.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "chess/bench/Bench.hpp"
#include "chess/console/AnnotateCommand.hpp"
#include "chess/console/ConsoleGame.hpp"
#include "chess/console/HumanPlayer.hpp"
#include "chess/game/ComputerPlayer.hpp"
#include "uci/UCIProtocol.hpp"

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
    if (argc == 2 && std::string(argv[1]) == "bench") {
        chess::Bench::printSummary(chess::Bench::run(chess::Bench::Settings(), std::cout), std::cout);
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "uci") {
        uci::UCIProtocol::main({argv[1]});
        return 0;
    }
    if (argc >= 2 && std::string(argv[1]) == "annotate")
        return chess::AnnotateCommand::run(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
    chess::ConsoleGame::Exit exit;
    {
        auto human = std::make_shared<chess::HumanPlayer>();
        auto computer = std::make_shared<chess::ComputerPlayer>();
        chess::ConsoleGame game(human, computer);
        exit = game.playGame();
    } // the console's players and table are gone before the engine starts
    if (exit == chess::ConsoleGame::Exit::SWITCH_TO_UCI) {
        std::cout.flush();
        uci::UCIProtocol::main({});
    }
    return 0;
}
