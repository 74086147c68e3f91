/*
 * Lays out one playlist row horizontally: the play mark, a stretching column with the title above
 * the artist, then the time, the format image and the format button. Clicking the button posts the
 * showcontext notification to the given center.
 */
#include "app/HVPlaylistCellView.h"

#include "app/HVElidedLabel.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationNames.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

HVPlaylistCellView::HVPlaylistCellView(QWidget* parent, platform::NotificationCenter& center)
    : QWidget(parent), center_(center), imagePlay_(new QLabel(this)), labelArtist_(new HVElidedLabel(this)),
      labelTitle_(new HVElidedLabel(this)), labelTime_(new QLabel(this)), imageFormat_(new QLabel(this)),
      buttonFormat_(new QPushButton(this))
{
    imagePlay_->setFixedSize(12, 12);
    imageFormat_->setFixedSize(28, 20);
    buttonFormat_->setFlat(true);
    buttonFormat_->setCheckable(true);
    buttonFormat_->setFixedSize(28, 20);
    // The artist line uses the palette's placeholder role, so it takes that role's colour instead
    // of the normal text colour.
    labelArtist_->setForegroundRole(QPalette::PlaceholderText);
    labelTime_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(labelTitle_);
    texts->addWidget(labelArtist_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(imagePlay_);
    row->addLayout(texts, 1);
    row->addWidget(labelTime_);
    row->addWidget(imageFormat_);
    row->addWidget(buttonFormat_);
    connect(buttonFormat_, &QPushButton::clicked, this, [this] { showContextMenu(); });
}

void HVPlaylistCellView::showContextMenu()
{
    // The button is checkable, so a click leaves it checked; unchecking it here returns it to its
    // normal look.
    buttonFormat_->setChecked(false);
    center_.post(platform::notification::showcontext);
    platform::log("showContextMenu");
}
