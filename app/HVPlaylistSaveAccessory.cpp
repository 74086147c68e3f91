/*
 * Builds the save dialog's accessory view and keeps its shared choice in step with the name field
 * and the format pop-up. The widgets start from the choice's values, with a format outside 0 to 3
 * clamped. Each edit is written straight back into the choice, so the choice always holds the
 * latest name and format index.
 */
#include "app/HVPlaylistSaveAccessory.h"

#include "platform/ui/Localized.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <array>

namespace {

constexpr std::array<const char*, 4> kExtensions = {"vnl", "m3u", "pls", "xspf"};

// A frame given from the bottom-left corner of the 56-point-high view.
QRect frame(int x, int y, int w, int h)
{
    // Converts the bottom-up layout into Qt's top-down one: a field 22 high placed at y 30 gets a
    // top of 4.
    return {x, 56 - y - h, w, h};
}

} // namespace

std::string HVPlaylistSaveChoice::extension() const
{
    return kExtensions[static_cast<std::size_t>(std::clamp(format, 0, 3))];
}

HVPlaylistSaveAccessory::HVPlaylistSaveAccessory(std::shared_ptr<HVPlaylistSaveChoice> choice, QWidget* parent)
    : QWidget(parent), choice_(std::move(choice))
{
    setFixedSize(400, 56);
    auto* label = new QLabel(platform::ui::localized("Playlist"), this);
    label->setGeometry(frame(0, 28, 60, 22));
    name_ = new QLineEdit(choice_->name, this);
    name_->setGeometry(frame(50, 30, 200, 22));
    format_ = new QComboBox(this);
    format_->addItems({QStringLiteral("VNL (*.vnl)"), QStringLiteral("M3U (*.m3u)"), QStringLiteral("PLS (*.pls)"),
                       QStringLiteral("XSPF (*.xspf)")});
    format_->setCurrentIndex(std::clamp(choice_->format, 0, 3));
    format_->setGeometry(frame(50, 2, 140, 22));
    connect(name_, &QLineEdit::textChanged, this, [c = choice_](const QString& t) { c->name = t; });
    connect(format_, &QComboBox::currentIndexChanged, this, [c = choice_](int i) { c->format = i; });
}
