#pragma once

#include <functional>

#include "app/Form1.h"

// Closes the window when the program is asked to end by a signal, then ends the event loop.
void CloseOnTerminationRequest(Form1& window);
// True once the program was asked to end.
bool EndRequested();

// The whole program: the application object, the window, its start-up, the event loop.
// `shown`, when given, runs once the window is on screen (the start-up benchmark uses it).
int RunApplication(int& argc, char* argv[], Form1Environment environment = {},
                   const std::function<void(Form1&)>& shown = {});
