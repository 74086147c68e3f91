#pragma once

// The repeat modes: 0 the whole list, 1 the current entry, 2 none, 3 the list once.
namespace hvplayer {

// The mode after a press of the repeat button: 0, 1, 2, 3, then 0 again; any other value
// gives 0.
int nextRepeatMode(int mode);
// The repeat button's image; values outside 0 to 3 show that of mode 0.
const char* repeatModeImage(int mode, bool dark);
const char* shuffleImage(bool on, bool dark);

} // namespace hvplayer
