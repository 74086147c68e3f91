/*
 * Builds the album-art window: a square picture label with a strip of buttons overlaid on its
 * lower edge, then the title and a read-only lyrics box. The buttons only post notifications, and
 * the play button's icon changes only when the artplay or artpause notification comes back. Those
 * notifications are handled on the main queue through a QPointer guard. Pointer Enter and Leave on
 * the picture show and hide the strip. Activating the window and closing it from the title bar
 * update the shared globals and post the close notifications.
 */
#include "app/HVAlbumArtWindowController.h"

#include "core/HVGlobalData.h"
#include "core/HVImage.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/ui/Localized.h"
#include "platform/ui/NamedImage.h"
#include "platform/ui/WindowLevel.h"

#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

using platform::ui::localized;
namespace note = platform::notification;

namespace {

// The picture is a fixed square of this many pixels, and the lyrics box has the same width; the
// strip is kStripHeight high and holds kStripButton-square buttons with 24 px icons.
constexpr int kArtSize = 400;
constexpr int kStripHeight = 44;
constexpr int kStripButton = 32;

// Makes a flat, fixed-size button that takes no keyboard focus; with an empty image name it gets
// no icon, which is why the close button shows text instead.
QPushButton* stripButton(QWidget* parent, const QString& image, const QString& tip)
{
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setFixedSize(kStripButton, kStripButton);
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tip);
    button->setFocusPolicy(Qt::NoFocus);
    if (!image.isEmpty())
        platform::ui::setImage(button, image);
    return button;
}

} // namespace

// The window is built, its level set and its contents filled before any observer is added, so a
// notification never finds the widgets missing.
HVAlbumArtWindowController::HVAlbumArtWindowController(HVGlobalData& global, platform::NotificationCenter& center)
    : window_(std::make_unique<QWidget>()), global_(global), center_(center)
{
    buildWindow();
    // As the window comes out of its interface file: level first, then the controls.
    didReceiveTopOfWindowNotification();
    initControls();

    // Posted work can run after this controller is destroyed; the QPointer becomes null then and
    // the call is skipped. onMain turns a member function into an observer that posts that call to
    // the main queue.
    QPointer<HVAlbumArtWindowController> self(this);
    const auto onMain = [self](void (HVAlbumArtWindowController::*method)()) {
        return [self, method](const platform::Notification&) {
            platform::mainQueue().post([self, method] {
                if (self)
                    (self.data()->*method)();
            });
        };
    };
    // This observer changes the window level inside the observer call itself, without posting to
    // the main queue.
    observers_.push_back(center_.addObserver(note::topwindow2, [this](const platform::Notification&) {
        didReceiveTopOfWindowNotification();
    }));
    // Sent from the player, the delegate and the engine on their own threads.
    observers_.push_back(center_.addObserver(note::artpause, onMain(&HVAlbumArtWindowController::setPlayButton)));
    observers_.push_back(center_.addObserver(note::artplay, onMain(&HVAlbumArtWindowController::setPauseButton)));
}

// Each observer id is removed so the center cannot call into this object after it is gone.
HVAlbumArtWindowController::~HVAlbumArtWindowController()
{
    for (const auto id : observers_)
        center_.removeObserver(id);
}

void HVAlbumArtWindowController::buildWindow()
{
    QWidget* w = window_.get();
    w->setWindowTitle(localized("Album Art"));

    imageAlbumArt_ = new QLabel(w);
    imageAlbumArt_->setFixedSize(kArtSize, kArtSize);
    imageAlbumArt_->setAlignment(Qt::AlignCenter);
    imageAlbumArt_->setMouseTracking(true);
    imageAlbumArt_->installEventFilter(this);

    // The strip is a child of the picture label, so it is drawn over the artwork;
    // WA_StyledBackground lets the #viewControl style sheet paint a background on a plain QWidget.
    viewControl_ = new QWidget(imageAlbumArt_);
    viewControl_->setAttribute(Qt::WA_StyledBackground);
    viewControl_->setObjectName(QStringLiteral("viewControl"));
    auto* strip = new QHBoxLayout(viewControl_);
    strip->setContentsMargins(8, 4, 8, 4);
    auto* prev = stripButton(viewControl_, QStringLiteral("Previbutton"), localized("Previous"));
    buttonPlay_ = stripButton(viewControl_, QStringLiteral("artplaybutton"), localized("Play"));
    auto* next = stripButton(viewControl_, QStringLiteral("Nextibutton"), localized("Next"));
    auto* meta = stripButton(viewControl_, QStringLiteral("EditoriImage"), localized("Tag Editor"));
    auto* closeButton = stripButton(viewControl_, QString(), localized("Close"));
    closeButton->setText(QStringLiteral("✕"));
    closeButton->setStyleSheet(QStringLiteral("color: rgb(220, 220, 220); font-size: 16px;"));
    strip->addWidget(prev);
    strip->addWidget(buttonPlay_);
    strip->addWidget(next);
    // The stretch pushes the tag-editor and close buttons to the strip's right end.
    strip->addStretch();
    strip->addWidget(meta);
    strip->addWidget(closeButton);
    connect(prev, &QPushButton::clicked, this, [this] { prevAudio(); });
    connect(buttonPlay_, &QPushButton::clicked, this, [this] { playAudio(); });
    connect(next, &QPushButton::clicked, this, [this] { nextAudio(); });
    connect(meta, &QPushButton::clicked, this, [this] { metaWindow(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { closeWindow(); });
    placeStrip();

    textTitle_ = new QLabel(w);
    textTitle_->setAlignment(Qt::AlignCenter);
    textTitle_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont titleFont = textTitle_->font();
    titleFont.setBold(true);
    textTitle_->setFont(titleFont);

    textLyrics_ = new QTextEdit(w);
    textLyrics_->setReadOnly(true);
    textLyrics_->setFixedWidth(kArtSize);
    textLyrics_->setMinimumHeight(160);

    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(6);
    layout->addWidget(imageAlbumArt_, 0, Qt::AlignHCenter);
    layout->addWidget(textTitle_);
    layout->addWidget(textLyrics_, 1, Qt::AlignHCenter);
    w->installEventFilter(this);
}

void HVAlbumArtWindowController::placeStrip()
{
    // With the 400×400 label the strip sits at y = 400 − 44 = 356, spanning the full 400 px width;
    // raise keeps it above the label's pixmap.
    viewControl_->setGeometry(0, imageAlbumArt_->height() - kStripHeight, imageAlbumArt_->width(), kStripHeight);
    viewControl_->raise();
}

QWidget* HVAlbumArtWindowController::window() const
{
    return window_.get();
}

void HVAlbumArtWindowController::showWindow()
{
    // If the window is not yet active right after activateWindow, the globals are set here at
    // once; a later WindowActivate sets the same values again.
    window_->show();
    window_->raise();
    window_->activateWindow();
    if (!window_->isActiveWindow())
        windowDidBecomeMain();
}

void HVAlbumArtWindowController::close()
{
    window_->close();
}

bool HVAlbumArtWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // Only a close coming from the window system is spontaneous; the one that closeWindow triggers
    // is not, so tellClosed runs once per close.
    if (watched == window_.get()) {
        if (event->type() == QEvent::WindowActivate)
            windowDidBecomeMain();
        else if (event->type() == QEvent::Close && event->spontaneous())
            tellClosed();  // the title bar's close button
    } else if (watched == imageAlbumArt_) {
        // The strip shows while the pointer is over the picture.
        if (event->type() == QEvent::Enter)
            showControl();
        else if (event->type() == QEvent::Leave)
            hideControl();
    }
    // Events are only observed and always passed on.
    return QObject::eventFilter(watched, event);
}

void HVAlbumArtWindowController::initControls()
{
    // The strip starts out visible and is first hidden when the pointer leaves the picture.
    showControl();
    resetAlbumArt();
}

void HVAlbumArtWindowController::windowDidBecomeMain()
{
    global_.setIsAlbumArtOpened(true);
    global_.setIsMetaWindowFocused(false);
}

void HVAlbumArtWindowController::showArtwork()
{
    // Missing art, or bytes that do not decode, clear the label. Otherwise the image is scaled to
    // fit while keeping its aspect ratio, so 800×600 becomes 400×300.
    const auto art = global_.albumArt();
    QPixmap picture;
    if (art && picture.loadFromData(reinterpret_cast<const uchar*>(art->bytes.data()),
                                    static_cast<uint>(art->bytes.size()))) {
        imageAlbumArt_->setPixmap(
            picture.scaled(imageAlbumArt_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        imageAlbumArt_->clear();
    }
}

void HVAlbumArtWindowController::resetAlbumArt()
{
    showArtwork();
    // The style sheet, font and palette are applied again on every reset, along with the lyrics
    // and title read from the globals.
    viewControl_->setStyleSheet(QStringLiteral("#viewControl { background-color: rgba(10, 10, 10, 128); }"));
    QFont font = textLyrics_->font();
    font.setPointSize(12);
    textLyrics_->setFont(font);
    QPalette palette = textLyrics_->palette();
    palette.setColor(QPalette::Text, QColor(220, 220, 220));
    palette.setColor(QPalette::Base, QColor(40, 40, 40));
    textLyrics_->setPalette(palette);
    textLyrics_->setPlainText(QString::fromStdString(global_.lyrics()));
    textTitle_->setText(QString::fromStdString(global_.musicTitle()));
}

void HVAlbumArtWindowController::didReceiveTopOfWindowNotification()
{
    // The window floats above others while the global top-window flag is set, and sits at the
    // normal level otherwise.
    platform::ui::setWindowLevel(window_.get(), global_.isTopWindow() ? platform::ui::kFloatingWindowLevel
                                                                       : platform::ui::kNormalWindowLevel);
}

void HVAlbumArtWindowController::setPlayButton()
{
    platform::ui::setImage(buttonPlay_, QStringLiteral("artplaybutton"));
}

void HVAlbumArtWindowController::setPauseButton()
{
    platform::ui::setImage(buttonPlay_, QStringLiteral("artpausebutton"));
}

// Only the notification is posted; the button's icon changes when artplay or artpause comes back.
void HVAlbumArtWindowController::playAudio()
{
    center_.post(note::play);
}

void HVAlbumArtWindowController::prevAudio()
{
    center_.post(note::prev);
}

void HVAlbumArtWindowController::nextAudio()
{
    center_.post(note::next);
}

void HVAlbumArtWindowController::metaWindow()
{
    center_.post(note::openmetaeditor);
}

void HVAlbumArtWindowController::closeWindow()
{
    // This close is not spontaneous, so eventFilter does not also call tellClosed.
    window_->close();
    tellClosed();
}

void HVAlbumArtWindowController::tellClosed()
{
    // The scroll request is posted before the close notification.
    center_.post(note::scrollCurrentplaying);
    center_.post(note::closealbumart);
}

void HVAlbumArtWindowController::hideControl()
{
    viewControl_->hide();
}

void HVAlbumArtWindowController::showControl()
{
    viewControl_->show();
}
