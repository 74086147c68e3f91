#pragma once

namespace driver {

// The terminal of standard input, for the metadata program's keyboard commands. Only the
// command-line program calls terminal_setup; inside the application the terminal is never touched.

// When standard input and standard error are terminals: saves standard input's attributes and
// switches it to raw single-key input.
void terminal_setup();
// Gives the saved attributes back when terminal_setup changed them; safe inside a signal handler.
void terminal_restore();

} // namespace driver
