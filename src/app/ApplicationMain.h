#pragma once
// The program's body, shared by main() and the tests that run the whole
// application: makes the application object, the delegate and the main
// window, runs the event loop and ends in a fixed order, so that nothing
// holding GL objects, clip readers or sound players outlives the
// application object.
//
// Threads: the main thread, once per process.

#include <functional>

namespace tessaly {

class AppDelegate;

// Runs the application; answers the exit status. Bundles named on the
// command line open once the launch has finished. `launched`, when given,
// runs on the main thread once the window is shown and the launch has
// finished (tests drive the application from there). `quitEnded`, when
// given, runs on the main thread once the quit's last save is on disk,
// before anything is freed and before a program with threads left ends at
// once; it is handed the event loop's status and answers the program's
// (tests look at what the quit left there).
int applicationMain(int& argc, char** argv, const std::function<void(AppDelegate&)>& launched = {},
                    const std::function<int(AppDelegate&, int status)>& quitEnded = {});

}  // namespace tessaly
