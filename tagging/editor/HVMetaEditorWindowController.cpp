/*
 * Builds the tag editor window and keeps it in step with the shared HVGlobalData: one caption and
 * one control per MetaField, with art, navigation, Save and Close buttons. The constructor builds
 * the widgets first and then fills their texts in initControls. Reads and saves run on one
 * background thread started by startBackground and guarded by busy_. They reach the controller
 * only through Worker::onMain, which runs a task on the main thread while a weak copy of self_
 * still locks. The editing_ flag is raised while work runs and cleared by Cancel or by
 * hideProgressView.
 */
#include "tagging/editor/HVMetaEditorWindowController.h"

#include "core/HVFolderGrant.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/ui/DesktopServices.h"
#include "platform/ui/Localized.h"
#include "platform/ui/Modal.h"
#include "tagging/editor/HVComboBox.h"
#include "tagging/editor/HVImageView.h"
#include "tagging/editor/HVMetaImage.h"
#include "tagging/editor/HVMetaProgressOverlay.h"
#include "tagging/editor/HVTextField.h"
#include "tagging/editor/HVMetaTagReader.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

using platform::ui::localized;
using platform::ui::uiText;

namespace {

// Captions in field order (MetaField).
constexpr std::array<const char*, kMetaFieldCount> kCaptions = {
    uiText("Title"),     uiText("Artist"),   uiText("Album"),    uiText("Composer"),     uiText("Conductors"),
    uiText("Genre"),     uiText("Disc"),     uiText("Track"),    uiText("Year"),         uiText("Comments"),
    uiText("Copyright"), uiText("Album Artist"), uiText("Publisher")};

bool isComboField(std::size_t i)
{
    // The fields from Artist to Genre are contiguous in MetaField order and get combo boxes; every
    // other field gets a text field. kCaptions must keep the same order.
    return i >= index(MetaField::Artist) && i <= index(MetaField::Genre);
}

} // namespace

HVMetaEditorWindowController::HVMetaEditorWindowController(HVGlobalData& globalData,
                                                           platform::NotificationCenter& center)
    : g_(globalData), center_(center), self_(std::make_shared<HVMetaEditorWindowController*>(this))
{
    g_.setArtWorkDone(false);
    buildWindow();
    initControls();
}

HVMetaEditorWindowController::~HVMetaEditorWindowController()
{
    // Order matters: editing_ is cleared and self_ reset before waiting, so pending main-thread
    // tasks find the controller gone. The window goes last, and with it the child widgets it
    // parents.
    editing_->store(false);
    self_.reset();
    // A running read or save only reaches the controller through main-thread tasks, which find
    // it gone; the thread ends by itself.
    if (worker_.joinable()) {
        if (busy_->load())
            worker_.detach();
        else
            worker_.join();
    }
    delete window_;
}

void HVMetaEditorWindowController::buildWindow()
{
    // The window has no parent, so only the destructor deletes it.
    window_ = new QWidget(nullptr, Qt::Window);
    window_->setObjectName(QStringLiteral("HVMetaEditorWindow"));
    window_->resize(720, 560);
    // The filter routes the window's activation and close events to windowDidBecomeMain and
    // windowWillClose.
    window_->installEventFilter(this);

    txtFilePath_ = new QLineEdit(window_);
    txtFilePath_->setReadOnly(true);
    albumaArt_ = new HVImageView(g_, window_);
    albumaArt_->setFixedSize(220, 220);
    albumaArt_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    lblAlbumArt_ = new QLabel(window_);
    btnAddArt_ = new QPushButton(window_);
    btnRemove_ = new QPushButton(window_);
    btnSave_ = new QPushButton(window_);
    btnClose_ = new QPushButton(window_);
    btnNext_ = new QPushButton(QStringLiteral("▶"), window_);
    btnPrev_ = new QPushButton(QStringLiteral("◀"), window_);
    lblPlayIndex_ = new QLabel(window_);
    lblClearAll_ = new QLabel(window_);
    lblClearAll_->setWordWrap(true);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The form rows follow the MetaField order, and so do captions_ and controls_.
    for (std::size_t i = 0; i < kMetaFieldCount; ++i) {
        captions_[i] = new QLabel(window_);
        if (isComboField(i))
            controls_[i] = new HVComboBox(g_, window_);
        else
            controls_[i] = new HVTextField(g_, window_);
        form->addRow(captions_[i], controls_[i]);
    }

    auto* artColumn = new QVBoxLayout;
    artColumn->addWidget(lblAlbumArt_);
    artColumn->addWidget(albumaArt_);
    artColumn->addWidget(btnAddArt_);
    artColumn->addWidget(btnRemove_);
    artColumn->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnPrev_);
    buttons->addWidget(btnNext_);
    buttons->addWidget(lblPlayIndex_, 1);
    buttons->addWidget(btnSave_);
    buttons->addWidget(btnClose_);

    auto* grid = new QGridLayout(window_);
    grid->addWidget(txtFilePath_, 0, 0, 1, 2);
    grid->addLayout(artColumn, 1, 0);
    grid->addLayout(form, 1, 1);
    grid->addWidget(lblClearAll_, 2, 0, 1, 2);
    grid->addLayout(buttons, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    connect(btnSave_, &QPushButton::clicked, this, &HVMetaEditorWindowController::saveMetaInfo);
    connect(btnClose_, &QPushButton::clicked, this, &HVMetaEditorWindowController::closeMetaEditorWindow);
    connect(btnNext_, &QPushButton::clicked, this, &HVMetaEditorWindowController::nextMetaShow);
    connect(btnPrev_, &QPushButton::clicked, this, &HVMetaEditorWindowController::prevMetaShow);
    connect(btnAddArt_, &QPushButton::clicked, this, &HVMetaEditorWindowController::addAlbumArt);
    connect(btnRemove_, &QPushButton::clicked, this, &HVMetaEditorWindowController::removeAlbumArt);
}

void HVMetaEditorWindowController::initControls()
{
    for (QStringList& list : lists_)
        list.clear();
    maxProgress_ = 1;
    curProgress_ = 0;
    window_->setWindowTitle(localized("Vorn Meta Editor"));
    btnSave_->setText(localized("Save"));
    btnClose_->setText(localized("Close"));
    lblAlbumArt_->setText(localized("Album Art"));
    btnRemove_->setText(localized("Remove"));
    btnAddArt_->setText(localized("Add from Image File"));
    for (std::size_t i = 0; i < kMetaFieldCount; ++i)
        captions_[i]->setText(localized(kCaptions[i]));
    // Save is hidden under the same osVersion test that makes saveMetaInfo return early.
    btnSave_->setVisible(g_.osVersion() >= 10);
    lblClearAll_->setVisible(false);
    lblClearAll_->setText(QStringLiteral("[Ctrl]+[Backspace] → %1")
                              .arg(localized("Deletes the meta-entry for all selected songs.")));
    // The text that, typed into a field, clears that field in every selected file.
    multiSelectClearAll_ = HVTextField::deleteAllMarker();
}

void HVMetaEditorWindowController::showWindow()
{
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void HVMetaEditorWindowController::close()
{
    window_->close();
}

QString HVMetaEditorWindowController::fieldText(MetaField field) const
{
    QWidget* control = controls_[index(field)];
    if (auto* combo = qobject_cast<HVComboBox*>(control))
        return combo->text();
    // Any non-combo control is cast to QLineEdit, which relies on buildWindow creating only
    // HVComboBox and HVTextField.
    return static_cast<QLineEdit*>(control)->text();
}

void HVMetaEditorWindowController::setFieldText(MetaField field, const QString& text)
{
    QWidget* control = controls_[index(field)];
    if (auto* combo = qobject_cast<HVComboBox*>(control))
        combo->setText(text);
    else
        static_cast<QLineEdit*>(control)->setText(text);
    // The tooltip mirrors the text, so long values can be read in full.
    control->setToolTip(text);
}

HVRowsRef HVMetaEditorWindowController::playList() const
{
    return g_.curPlayList();
}

bool HVMetaEditorWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::WindowActivate: windowDidBecomeMain(); break;
        case QEvent::Close: windowWillClose(); break;
        case QEvent::Resize: platform::log("windowDidResize"); break;
        default: break;
        }
    }
    // The base handler's result is returned, so the watched events still reach the window.
    return QObject::eventFilter(watched, event);
}

// --- focus and closing ---

void HVMetaEditorWindowController::windowDidBecomeMain()
{
    g_.setIsMetaEditorOpened(true);
    g_.setIsMetaWindowFocused(true);
    // Return then activates Close.
    btnClose_->setShortcut(QKeySequence(Qt::Key_Return));
}

void HVMetaEditorWindowController::closeMetaEditorWindow()
{
    // Typed values join the shared lists before the window closes.
    setMetaInfoHistory();
    close();
}

void HVMetaEditorWindowController::windowWillClose()
{
    g_.setIsMetaWindowLoaded(false);
    // Dropping the selection means the next open starts as a single-entry edit.
    g_.setMetaIndexSet(std::nullopt);
    center_.post(platform::notification::scrollCurrentplaying);
    center_.post(platform::notification::closemetaeditor);
}

// --- album art ---

void HVMetaEditorWindowController::addAlbumArt()
{
    // A refusal (see setRefusal) stops this before the file panel opens.
    if (!albumaArt_->mayChange())
        return;
    platform::ui::OpenPanelRequest request;
    request.chooseFiles = true;
    request.fileTypes = {QStringLiteral("png"), QStringLiteral("jpg")};
    request.startFolder = QString::fromStdString(g_.lastOpenDir());
    const auto result = platform::ui::modal()->runOpenPanel(request);
    // A cancelled panel or an empty choice changes nothing.
    if (!result || result->paths.isEmpty())
        return;
    const QString path = result->paths.first();
    g_.setLastOpenDir(QFileInfo(path).absolutePath().toStdString());
    QFile file(path);
    dataArtWork_ = file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    // The art is marked for writing before the well changes, so the next save takes the new image.
    g_.setArtWorkDone(true);
    albumaArt_->changeImage(metaedit::resizeImage(metaedit::imageFromBytes(dataArtWork_)));
}

void HVMetaEditorWindowController::removeAlbumArt()
{
    if (!albumaArt_->mayChange())
        return;
    dataArtWork_.clear();
    albumaArt_->changeImage({});
    g_.setArtWorkDone(true);
}

void HVMetaEditorWindowController::updateArtImage(const QImage& image)
{
    albumaArt_->setImage(image);
}

// --- progress overlay ---

std::vector<QWidget*> HVMetaEditorWindowController::overlaidControls() const
{
    // These controls are disabled while work runs and re-enabled afterwards.
    std::vector<QWidget*> list = {btnClose_, btnSave_, btnNext_, btnPrev_, btnRemove_, btnAddArt_, albumaArt_,
                                  txtFilePath_};
    for (MetaField f : {MetaField::Title, MetaField::Artist, MetaField::Album, MetaField::Composer,
                        MetaField::Conductors, MetaField::Genre, MetaField::Disc, MetaField::Track, MetaField::Year,
                        MetaField::Comment})
        list.push_back(controls_[index(f)]);
    list.push_back(lblPlayIndex_);
    for (MetaField f : {MetaField::Copyright, MetaField::AlbumArtist, MetaField::Publisher})
        list.push_back(controls_[index(f)]);
    return list;
}

void HVMetaEditorWindowController::showProgressView()
{
    for (QWidget* control : overlaidControls())
        control->setEnabled(false);
    // Any earlier overlay is replaced; deleting a null pointer does nothing.
    delete progressView_;
    progressView_ = new HVMetaProgressOverlay(window_, g_.isDarkMode(), [this] { clickCancelButton(); });
    maxProgress_ = 1;
    curProgress_ = 0;
    updateProgressBar();
}

void HVMetaEditorWindowController::updateProgressBar()
{
    if (progressView_)
        progressView_->update(maxProgress_, curProgress_, titleProgress_,
                              QFileInfo(QString::fromStdString(metaFilePath_)).fileName());
}

// metaFilePath_ is overwritten with the file now being worked on, whose name the overlay shows.
void HVMetaEditorWindowController::setProgress(double maxProgress, double curProgress, QString title, std::string path)
{
    maxProgress_ = maxProgress;
    curProgress_ = curProgress;
    titleProgress_ = std::move(title);
    metaFilePath_ = std::move(path);
    updateProgressBar();
}

void HVMetaEditorWindowController::clickCancelButton()
{
    // Only lowers the flag. The background loops test for cancellation between files.
    editing_->store(false);
}

void HVMetaEditorWindowController::hideProgressView()
{
    for (QWidget* control : overlaidControls())
        control->setEnabled(true);
    // In multi-edit, Next and Prev stay disabled after the work ends, as showEntry set them.
    if (isMultiEdit_) {
        btnNext_->setEnabled(false);
        btnPrev_->setEnabled(false);
    }
    delete progressView_;
    editing_->store(false);
}

// --- Finder and web searches ---

void HVMetaEditorWindowController::showInFinderAction()
{
    if (platform::fs::exists(metaFilePath_) && !platform::fs::isReadable(metaFilePath_))
        HVFolderGrant::doAllowPowerBox();
    platform::ui::revealFile(QString::fromStdString(metaFilePath_));
}

QString HVMetaEditorWindowController::removeSpecialCharWithNSString(const QString& text)
{
    QString result = text;
    // Each of the five characters becomes a space before the text is percent-encoded.
    for (QChar c : {QChar('&'), QChar('\''), QChar('`'), QChar('~'), QChar('"')})
        result.replace(c, QChar(' '));
    return result;
}

QString HVMetaEditorWindowController::searchUrl(const QString& host, const QString& path, const std::string& artist,
                                                const std::optional<std::string>& title)
{
    // The characters a URL path may hold unescaped, beside letters and digits.
    const QByteArray pathAllowed("!$&'()*+,-./:=@_~");
    auto encode = [&](const std::string& text) {
        // For example, "Tom & Jerry" becomes "Tom   Jerry" with three spaces, then
        // "Tom%20%20%20Jerry". A "/" stays, since it is in pathAllowed.
        return QString::fromLatin1(
            QUrl::toPercentEncoding(removeSpecialCharWithNSString(QString::fromStdString(text)), pathAllowed));
    };
    QString search = encode(artist);
    if (title)
        search += QStringLiteral("+") + encode(*title);
    return QStringLiteral("https://") + host + path + search;
}

void HVMetaEditorWindowController::openSearch(const QString& host, const char* path, bool withTitle)
{
    // The search uses values_, the last values read or saved, not the text now in the controls.
    const std::optional<std::string> title = withTitle ? std::optional(values_[index(MetaField::Title)]) : std::nullopt;
    platform::ui::openWebUrl(searchUrl(host, QString::fromLatin1(path), values_[index(MetaField::Artist)], title));
}

void HVMetaEditorWindowController::searchArtistYoutubeActionMain()
{
    // Each pair below differs only in whether the title is added after the artist.
    openSearch(searchHosts_.video, "/results?search_query=", false);
}

void HVMetaEditorWindowController::searchTitleYoutubeActionMain()
{
    openSearch(searchHosts_.video, "/results?search_query=", true);
}

void HVMetaEditorWindowController::searchArtistGoogleActionMain()
{
    openSearch(searchHosts_.web, "/search?q=", false);
}

void HVMetaEditorWindowController::searchTitleGoogleActionMain()
{
    openSearch(searchHosts_.web, "/search?q=", true);
}

void HVMetaEditorWindowController::searchArtistAmazonActionMain()
{
    openSearch(searchHosts_.store, "/s/ref=nb_sb_noss?field-keywords=", false);
}

void HVMetaEditorWindowController::searchTitleAmazonActionMain()
{
    openSearch(searchHosts_.store, "/s/ref=nb_sb_noss?field-keywords=", true);
}

// --- background work ---

HVMetaEditorWindowController::Worker HVMetaEditorWindowController::worker() const
{
    // Holds a weak path to the controller, plus the flag, global data and notification center the
    // work needs.
    return Worker{self_, editing_, &g_, &center_};
}

void HVMetaEditorWindowController::Worker::onMain(const std::function<void(HVMetaEditorWindowController&)>& task) const
{
    // runSync blocks the background thread until the task ends. The task is skipped once the
    // controller is gone.
    platform::mainQueue().runSync([weak = self, &task] {
        if (auto controller = weak.lock())
            task(**controller);
    });
}

bool HVMetaEditorWindowController::startBackground(std::function<void()> work)
{
    // One read or save at a time; the overlay keeps the user from asking for another.
    if (busy_->load())
        return false;
    // A finished thread must be joined before worker_ is reassigned, since assigning over a
    // joinable std::thread calls std::terminate.
    if (worker_.joinable())
        worker_.join();
    // busy_ is raised before the thread starts, so a second call made at once returns false.
    busy_->store(true);
    // The thread holds its own copy of busy_, so it can lower the flag even after the controller
    // has detached it.
    worker_ = std::thread([work = std::move(work), busy = busy_] {
        work();
        busy->store(false);
    });
    return true;
}
