/*
 * Sets up the application's look. Two fixed palettes give explicit colours per role, and
 * applyPalette installs one of them application-wide. setupApplication resets the numeric locale,
 * selects the Fusion style, installs the palette and initialises the image resources, in that
 * order.
 */
#include "platform/ui/UiApplication.h"

#include "platform/ui/NamedImage.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

#include <clocale>

namespace platform::ui {

namespace {

QPalette lightPalette()
{
    // Starts from a default QPalette; setColor without a group sets the role for every colour
    // group, and roles not listed keep their defaults.
    QPalette p;
    p.setColor(QPalette::Window, QColor(236, 236, 236));
    p.setColor(QPalette::WindowText, QColor(30, 30, 30));
    p.setColor(QPalette::Base, QColor(255, 255, 255));
    p.setColor(QPalette::AlternateBase, QColor(244, 245, 245));
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
    p.setColor(QPalette::ToolTipText, QColor(30, 30, 30));
    p.setColor(QPalette::Text, QColor(30, 30, 30));
    p.setColor(QPalette::Button, QColor(246, 246, 246));
    p.setColor(QPalette::ButtonText, QColor(30, 30, 30));
    p.setColor(QPalette::BrightText, QColor(255, 255, 255));
    p.setColor(QPalette::Highlight, QColor(10, 130, 130));
    p.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    p.setColor(QPalette::Link, QColor(10, 110, 160));
    p.setColor(QPalette::PlaceholderText, QColor(120, 120, 120));
    p.setColor(QPalette::Light, QColor(255, 255, 255));
    p.setColor(QPalette::Midlight, QColor(226, 226, 226));
    p.setColor(QPalette::Mid, QColor(196, 196, 196));
    p.setColor(QPalette::Dark, QColor(170, 170, 170));
    p.setColor(QPalette::Shadow, QColor(120, 120, 120));
    // Set after the all-group colours, so only the Disabled group changes: disabled text is grey
    // (160) while active text stays near black (30).
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(160, 160, 160));
    return p;
}

QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(44, 44, 46));
    p.setColor(QPalette::WindowText, QColor(226, 226, 226));
    p.setColor(QPalette::Base, QColor(30, 30, 32));
    p.setColor(QPalette::AlternateBase, QColor(38, 38, 40));
    p.setColor(QPalette::ToolTipBase, QColor(60, 60, 62));
    p.setColor(QPalette::ToolTipText, QColor(226, 226, 226));
    p.setColor(QPalette::Text, QColor(226, 226, 226));
    p.setColor(QPalette::Button, QColor(58, 58, 60));
    p.setColor(QPalette::ButtonText, QColor(226, 226, 226));
    p.setColor(QPalette::BrightText, QColor(255, 255, 255));
    p.setColor(QPalette::Highlight, QColor(40, 140, 140));
    p.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    p.setColor(QPalette::Link, QColor(90, 180, 220));
    p.setColor(QPalette::PlaceholderText, QColor(150, 150, 152));
    p.setColor(QPalette::Light, QColor(74, 74, 76));
    p.setColor(QPalette::Midlight, QColor(64, 64, 66));
    p.setColor(QPalette::Mid, QColor(52, 52, 54));
    p.setColor(QPalette::Dark, QColor(28, 28, 30));
    p.setColor(QPalette::Shadow, QColor(16, 16, 16));
    // Disabled text at 110 is dimmer than the 226 of active text against the dark backgrounds.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(110, 110, 110));
    return p;
}

} // namespace

void resetNumericLocale()
{
    // Only the numeric category is reset, so numbers use '.' as the decimal point while other
    // categories keep what was set.
    std::setlocale(LC_NUMERIC, "C");
}

void applyPalette(bool dark)
{
    QApplication::setPalette(dark ? darkPalette() : lightPalette());
}

void setupApplication(QApplication& app, bool dark)
{
    resetNumericLocale();
    // Fusion draws with the application palette, so the light and dark palettes apply to its
    // widgets.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    applyPalette(dark);
    initImageResources();
}

} // namespace platform::ui
