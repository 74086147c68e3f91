/*
 * Checks the translation files against the sources. textsInSources collects the literal arguments
 * of localized, localizedLabel and uiText from the app's source folders, and every supported
 * language's file must translate each of them. installTranslation must change what localized
 * returns, and each language's file must be in the application's resources.
 */
#include "platform/ui/Localized.h"
#include "tests/support/QtTestApp.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// Every text the sources hand to the translation system: the literal arguments of
// localized(), localizedLabel() and uiText(), adjacent literals joined.
QSet<QString> textsInSources()
{
    QSet<QString> texts;
    // Group 1 captures one or more string literals separated only by whitespace and closed by ')',
    // each allowing escaped characters; a call with any non-literal argument does not match and is
    // left out.
    const QRegularExpression call(R"re(\b(?:localized|localizedLabel|uiText)\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\))re");
    const QRegularExpression piece(R"re("((?:[^"\\]|\\.)*)")re");
    for (const char* folder : {"app", "platform/ui", "Converter/ui", "tagging"}) {
        QDirIterator files(QStringLiteral(VORN_SOURCE_DIR "/") + folder, {"*.cpp", "*.h"}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString source = QString::fromUtf8(file.readAll());
            for (auto match = call.globalMatch(source); match.hasNext();) {
                QString text;
                // Joins adjacent literals, so "Open " "file" becomes "Open file".
                for (auto part = piece.globalMatch(match.next().captured(1)); part.hasNext();)
                    text += part.next().captured(1);
                // Undoes the escapes for quote, backslash and newline, so the text matches the key
                // the translation file is looked up by.
                text.replace(QStringLiteral("\\\""), QStringLiteral("\""));
                text.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
                text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
                if (!text.isEmpty())
                    texts.insert(text);
            }
        }
    }
    return texts;
}

TEST(Translations, EveryLanguageLoadsAndCoversEveryText)
{
    vorn::test::qtApp();
    const QSet<QString> texts = textsInSources();
    // The windows of this build show at least these many texts; a broken scan finds none.
    ASSERT_GT(texts.size(), 80);
    for (const QString& code : platform::ui::supportedLanguages()) {
        SCOPED_TRACE(code.toStdString());
        QTranslator translator;
        ASSERT_TRUE(translator.load(platform::ui::translationFileName(code), VORN_TRANSLATIONS_DIR));
        for (const QString& text : texts) {
            // QTranslator::translate returns an empty string when it has no entry for the text,
            // which marks it as missing.
            const QString translated = translator.translate(platform::ui::kStringsContext, text.toUtf8().constData());
            EXPECT_FALSE(translated.isEmpty()) << "missing: " << text.toStdString();
        }
    }
}

TEST(Translations, TheInstalledLanguageChangesTheTexts)
{
    vorn::test::qtApp();
    ASSERT_TRUE(platform::ui::installTranslation("de", VORN_TRANSLATIONS_DIR));
    EXPECT_EQ(platform::ui::localized("Preferences"), "Einstellungen");
    EXPECT_EQ(platform::ui::localizedLabel("Language"), "Sprache :");
    ASSERT_TRUE(platform::ui::installTranslation("ko", VORN_TRANSLATIONS_DIR));
    EXPECT_EQ(platform::ui::localized("Hide Vorn Player"), QString::fromUtf8("Vorn Player 숨기기"));
    // Asking for "en" returns false, and afterwards localized gives the source text again, so the
    // German and Korean translations installed before no longer apply.
    EXPECT_FALSE(platform::ui::installTranslation("en", VORN_TRANSLATIONS_DIR));
    EXPECT_EQ(platform::ui::localized("Preferences"), "Preferences");
}

TEST(Translations, TheApplicationCarriesItsTranslations)
{
    // The resource folder the program loads from at start.
    vorn::test::qtApp();
    for (const QString& code : platform::ui::supportedLanguages())
        EXPECT_TRUE(QFile::exists(":/vorn/i18n/" + platform::ui::translationFileName(code) + ".qm")) << code.toStdString();
}

} // namespace
