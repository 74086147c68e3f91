// The now-playing display and its clipboard copies.
#include "app/HVPlayerWindowController.h"
#include "app/HVDropTargets.h"

#include "app/HVPlayerWindowUi.h"
#include "app/HVSliderKnob.h"
#include "core/HVGlobalData.h"
#include "core/HVImage.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/NamedImage.h"
#include "platform/ui/PathText.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QByteArray>
#include <QLabel>
#include <QPixmap>
#include <QSlider>

#include <thread>

namespace note = platform::notification;

namespace {

QString qs(const std::string& s)
{
    return platform::ui::shownText(s);
}

void setTextAndTip(QLabel* label, const std::string& text, const std::string& tip)
{
    label->setText(qs(text));
    label->setToolTip(qs(tip));
}

} // namespace

std::shared_ptr<HVPlayerWindowController::TagRead> HVPlayerWindowController::readTags(
    const std::shared_ptr<HVAudioPlayer>& player, const std::string& path)
{
    // On a thread of its own: a disk that hangs (spun down, a network disk gone) holds the read,
    // not the window, which goes on serving its events meanwhile. The thread keeps the player and
    // the result; nothing waits for it at quit.
    auto read = std::make_shared<TagRead>();
    std::thread([read, player, path] {
        read->result = player->mAudioDecoder().getAudioInfo(path, read->meta, read->art);
        read->done = true;
    }).detach();
    while (!read->done) {
        // A row chosen meanwhile is not held by a disk that hangs.
        if (isExitThread_ || mAudioPlayer() != player || sequencer_.choiceWaiting())
            return nullptr;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        deps_.roadSleeper->sleepFor(std::chrono::milliseconds(2));
    }
    return read;
}

void HVPlayerWindowController::displayAudioInfo()
{
    auto& g = HVGlobalData::theGlobalData();
    const auto player = mAudioPlayer();
    if (!player)
        return;
    player->setIsStartReady(false);
    auto& u = *ui_;
    for (QLabel* l : {u.mTitleLabel, u.mArtistLabel, u.mSeekLabel}) {
        l->clear();
        l->setToolTip(QString());
    }
    u.mSeekSlider->setValue(0);
    u.mArtWork->setToolTip(QString());
    isSeeking_ = false;
    metaGenre_.clear();
    labels_ = {};
    const std::string playing = player->mPlayingFilePath();
    const std::string shownFile = hvplayer::lastPathComponent(isISODSD_ ? isoFilePath_ : playing);
    setTextAndTip(u.mFileNameLabel, shownFile, shownFile);

    // Tags that cannot be read leave the labels to the file name; the row is still the one
    // playing, and a decoder that cannot open the file reports that itself. A stream the player
    // could not reach is not asked again (another wait for the network).
    const bool unreached = HVGlobalData::checkInternetUrl(playing) &&
                           player->inputState() != HVAudioPlayer::InputState::Open;
    auto read = unreached ? std::make_shared<TagRead>() : readTags(player, playing);
    if (!read)
        return;  // replaced meanwhile, or the window quits: the later request shows its own
    nlohmann::json meta = std::move(read->meta);
    const std::vector<std::uint8_t> art = std::move(read->art);
    if (read->result < 0 && !player->isCue())
        meta = nlohmann::json();

    std::shared_ptr<const HVImage> image;
    if (!art.empty())
        image = HVImage::fromData(std::string(art.begin(), art.end()));
    if (!image) {
        platform::log("Artwork searching : ");
        image = HVGlobalData::getArtworkImageFromPath(isISODSD_ ? isoFilePath_ : playing);
    }
    QPixmap pixmap;
    if (image && pixmap.loadFromData(reinterpret_cast<const uchar*>(image->bytes.data()),
                                     static_cast<uint>(image->bytes.size()))) {
        u.mArtWork->setPixmap(pixmap);
        platform::ui::rememberImageName(u.mArtWork, QString());
        g.setAlbumArt(image);
    } else {
        showDefaultArtwork(true);
    }

    mMetaData_ = meta.is_object() ? meta : nlohmann::json();
    hvplayer::NowPlayingSource source;
    source.playingPath = playing;
    source.isCue = player->isCue();
    source.isISODSD = isISODSD_;
    source.isoCurIndex = isoCurIndex_;
    source.isoTrackCount = isoTrackCount_;
    source.isDSDFormat = player->mAudioDecoder().isDSDFormat();
    labels_ = hvplayer::deriveNowPlaying(mMetaData_, source);
    metaGenre_ = labels_.genre;
    setTextAndTip(u.mTitleLabel, labels_.title, labels_.titleTip);
    setTextAndTip(u.mArtistLabel, labels_.artist, labels_.artistTip);
    u.mArtWork->setToolTip(qs(labels_.artworkTip));
    u.labelType->setText(qs(labels_.formatLine));

    if (isPlaylist_) {
        isPlaylistNeedUpdate_ = true;
        isPlaylistNeedAdd_ = false;
        refreshPlaylistTable();
    } else {
        isPlaylistNeedAdd_ = true;
    }
    isPlaylist_ = false;
    displayOutFormat();
    player->setIsStartReady(true);
    post(note::updatealbumart);
}

void HVPlayerWindowController::copyToClipboardTrackInfo()
{
    if (mMetaData_.is_null())
        return;
    platform::ui::setClipboardText(qs(platform::json::dumpText(mMetaData_, 2)));
}

void HVPlayerWindowController::copyToClipboardPlaylist()
{
    const auto list = HVGlobalData::theGlobalData().curPlayList();
    platform::ui::setClipboardText(qs(platform::json::dumpText(list ? list->snapshot() : nlohmann::json::array(), 2)));
}

void HVPlayerWindowController::showDefaultArtwork(bool setAlbumArt)
{
    platform::ui::setImage(ui_->mArtWork, QStringLiteral("Defaultart"));
    if (!setAlbumArt)
        return;
    // The album-art window shows the same picture as the view: its bytes, as PNG.
    QByteArray png;
    QBuffer buffer(&png);
    const QPixmap pixmap = ui_->mArtWork->pixmap();
    const bool saved = !pixmap.isNull() && buffer.open(QIODevice::WriteOnly) && pixmap.save(&buffer, "PNG");
    HVGlobalData::theGlobalData().setAlbumArt(saved ? HVImage::fromData(png.toStdString()) : nullptr);
}

void HVPlayerWindowController::copyToClipboardAlbumArt()
{
    const QPixmap pixmap = ui_->mArtWork->pixmap();
    if (!pixmap.isNull())
        platform::ui::setClipboardImage(pixmap.toImage());
}
