#pragma once

#include <functional>

class TForm1;

// The whole program as `main` runs it: the command line (an export or import ends there without
// a display), the application with its translator and font substitutions, the dialogs and the
// main window, then the message loop. Returns the exit code.
//
// `windowShown`, when given, is called once the window has been shown, before the message loop
// starts; the start-up measurements hook in there to watch the first card being painted.
int runProgram(int argc, char** argv, const std::function<void(TForm1&)>& windowShown = {});
