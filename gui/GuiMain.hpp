// Entry of the graphical front end, kept free of Qt so that the program
// entry can call it without seeing the toolkit.
#pragma once

namespace gui {

// Creates the application and the main window and runs the event loop until
// the window is closed; returns the process exit status.
int runGui(int argc, char** argv);

} // namespace gui
