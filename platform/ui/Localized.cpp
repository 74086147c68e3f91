/*
 * Looks texts up in the single translation context and keeps at most one installed translator at a
 * time, held in a function-local static.
 */
#include "platform/ui/Localized.h"

#include <QCoreApplication>
#include <QTranslator>

#include <memory>

namespace platform::ui {

QString localized(const char* text)
{
    return QCoreApplication::translate(kStringsContext, text);
}

QString localizedLabel(const char* text)
{
    return localized(text) + QStringLiteral(" :");
}

QStringList supportedLanguages()
{
    return {"en", "ko", "ja", "zh-Hans", "zh-Hant", "de", "fr", "es"};
}

QString translationFileName(const QString& code)
{
    QString name = code;
    // Dashes become underscores: "zh-Hans" gives "vorn_zh_Hans".
    name.replace('-', '_');
    return QStringLiteral("vorn_") + name;
}

bool installTranslation(const QString& code, const QString& folder)
{
    static std::unique_ptr<QTranslator> installed;
    // The previous translator is removed before the code is checked, so asking for English or an
    // unsupported code returns the application to untranslated texts.
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    if (code == QLatin1String("en") || !supportedLanguages().contains(code))
        return false;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(translationFileName(code), folder))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}

} // namespace platform::ui
