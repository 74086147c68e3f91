#pragma once

// The program's entry: makes the application, hands the command line's files to a running
// instance or to the delegate, and runs the event loop. Returns the exit status.
int HVAppMain(int argc, char** argv);
