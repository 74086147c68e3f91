#pragma once

// SIGINT, SIGTERM and SIGHUP (the terminal closed) end the program through its normal quit, so
// nothing is lost: from the call on, each such signal only writes a byte into a pipe that the
// event loop reads. The pipe's read end; -1 when no pipe could be made (the signals then keep
// their default action). SIGXFSZ is ignored: a write beyond the file size limit fails and is
// reported like a full disk, instead of ending the program with nothing saved.
int catchQuitSignals();
