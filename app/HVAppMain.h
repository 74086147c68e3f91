#pragma once

// The program's entry: makes the application, hands the command line's files to a running
// instance or to the delegate, and runs the event loop; a byte on `quitFd` (the quit signals'
// pipe, -1 for none) quits through the normal quit. Returns the exit status.
int HVAppMain(int argc, char** argv, int quitFd);
