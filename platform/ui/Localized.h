#pragma once

#include <QString>
#include <QStringList>

class QTranslator;

namespace platform::ui {

// The application's localized strings: one translation context for every text.
inline constexpr const char* kStringsContext = "Localizable";

QString localized(const char* text);
// Marks a text that is translated later, where it is kept before being shown.
constexpr const char* uiText(const char* text)
{
    return text;
}
// "%@ :" form of a label: the localized word followed by " :".
QString localizedLabel(const char* text);

// The languages the application ships, as stored under "AppleLanguages".
QStringList supportedLanguages();

// Installs the translation for a language code ("ko", "zh-Hans", ...) from `folder`
// (a resource folder by default). English needs none. Returns true when one was installed.
bool installTranslation(const QString& code, const QString& folder = QStringLiteral(":/vorn/i18n"));

// File base name of a language's translation ("vorn_ko").
QString translationFileName(const QString& code);

} // namespace platform::ui
