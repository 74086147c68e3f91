// Shuffle and repeat: the two buttons, the four repeat commands and the button images.
#include "app/HVPlayerWindowController.h"
#include "app/HVRepeatModes.h"

#include "app/HVPlayerWindowUi.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/ui/NamedImage.h"

#include <QPushButton>

namespace hvplayer {

// Steps the repeat mode through 0, 1, 2, 3 and back to 0, and sends any value outside 0 to 2 to 0:
// for example 2 gives 3, 3 gives 0, and -5 gives 0.
int nextRepeatMode(int mode)
{
    return mode >= 0 && mode < 3 ? mode + 1 : 0;
}

const char* repeatModeImage(int mode, bool dark)
{
    // The row is picked by the repeat mode and the column by the dark flag: column 0 holds the
    // light image name, column 1 the dark one.
    static const char* const images[4][2] = {{"Repeatallbutton", "RepeatallbuttonDark"},
                                             {"Repeatonebutton", "RepeatonebuttonDark"},
                                             {"Repeatnonebutton", "RepeatnonebuttonDark"},
                                             {"Repeatallnonebutton", "RepeatallnonebuttonDark"}};
    // A mode outside 0 to 3 falls back to row 0, so a stray stored value such as 7 still shows a
    // valid image.
    const int m = mode >= 0 && mode <= 3 ? mode : 0;
    return images[m][dark ? 1 : 0];
}

const char* shuffleImage(bool on, bool dark)
{
    if (on)
        return dark ? "ShufflebuttonDark" : "Shufflebutton";
    // When shuffle is off, the button shows the "Repeatbutton" image pair.
    return dark ? "RepeatbuttonDark" : "Repeatbutton";
}

} // namespace hvplayer

void HVPlayerWindowController::shufflePlayToggle()
{
    auto& g = HVGlobalData::theGlobalData();
    // Shuffle is on only when the stored value is 0, so any nonzero stored value turns it off.
    const bool on = g.isShuffle() == 0;
    g.setIsShuffle(on ? 1 : 0);
    platform::ui::setImage(ui_->buttonShuffleMode, QString::fromLatin1(hvplayer::shuffleImage(on, g.isDarkMode())));
    HVGlobalData::saveSetupData();
    post(platform::notification::menuupdate);
}

void HVPlayerWindowController::repeatModeToggle()
{
    // setRepeatMode updates both the button and the stored mode before the setup is saved, so the
    // saved data holds the new mode.
    setRepeatMode(hvplayer::nextRepeatMode(HVGlobalData::theGlobalData().repeatMode()));
    HVGlobalData::saveSetupData();
    post(platform::notification::menuupdate);
}

void HVPlayerWindowController::setRepeatMode(int mode)
{
    auto& g = HVGlobalData::theGlobalData();
    platform::ui::setImage(ui_->buttonRepeatMode, QString::fromLatin1(hvplayer::repeatModeImage(mode, g.isDarkMode())));
    g.setRepeatMode(mode);
}
