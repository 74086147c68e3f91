#pragma once

#include "platform/foundation/UserDefaults.h"

#include <QString>

// The interface language: the first code stored under "AppleLanguages" (chosen in the
// preferences), else "en". Applied once, at start.
QString storedLanguage(const platform::UserDefaults& defaults);
// Installs the stored language's translation; returns the code in use.
QString installStoredLanguage(const platform::UserDefaults& defaults);
