#pragma once

class QApplication;

namespace platform::ui {

// Prepares a freshly made QApplication: the Fusion style with our palette, the numeric locale
// back to "C" (Qt may have set it from the environment) and the image resources.
void setupApplication(QApplication& app, bool dark);

// Switches the whole application between the light and the dark palette.
void applyPalette(bool dark);

// LC_NUMERIC back to "C"; numbers in files and option texts never follow the user's locale.
void resetNumericLocale();

} // namespace platform::ui
