/*
 * Chooses the interface language from the first stored "AppleLanguages" entry and installs its
 * translation. It falls back to "en" when that entry is missing, is not a string, or is not a
 * supported code.
 */
#include "app/HVAppLanguage.h"

#include "platform/ui/Localized.h"

QString storedLanguage(const platform::UserDefaults& defaults)
{
    const auto codes = defaults.value("AppleLanguages");
    if (codes && codes->is_array() && !codes->empty() && codes->front().is_string()) {
        const QString code = QString::fromStdString(codes->front().get<std::string>());
        if (platform::ui::supportedLanguages().contains(code))
            return code;
    }
    return QStringLiteral("en");
}

QString installStoredLanguage(const platform::UserDefaults& defaults)
{
    const QString code = storedLanguage(defaults);
    // A failed install reports "en", so the returned code is the language actually on screen.
    return platform::ui::installTranslation(code) ? code : QStringLiteral("en");
}
