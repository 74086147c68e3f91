/*
 * Builds and drives the converter window. The constructor runs buildWindow, which creates, lays
 * out and wires the widgets, then initControls, which fills the combos and shows the stored
 * choices from the user defaults and HVGlobalData; only then is HVConverterJobs created with this
 * controller as its view. Actions collect the current choices in writableCheck and hand them to
 * the jobs object, which reports back through the HVConverterView callbacks (statusChanged,
 * progress, showProgressCount, enableControls, disableControls) that repaint rows and switch the
 * buttons between their start and "Cancel" roles. State is shared through HVGlobalData (convert
 * list, threads, format, same-folder flag, dark mode) and the defaults keys "converterThreads" and
 * "converterOutputDirectory". Deferred updates are posted to the main queue behind QPointer
 * guards, so they do nothing once their object is gone.
 */
#include "Converter/ui/HVConverterWindowController.h"

#include "Converter/encoder/ConvertFormat.h"
#include "Converter/ui/HVConvertlistCellView.h"
#include "Converter/ui/HVConvertlistTableView.h"
#include "Converter/ui/HVConvertlistView.h"
#include "Converter/ui/OutputFolderChoice.h"
#include "core/ConvertListEntry.h"
#include "core/HVFolderGrant.h"
#include "core/HVGlobalData.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/ui/DesktopServices.h"
#include "platform/ui/Localized.h"
#include "platform/ui/Modal.h"
#include "platform/ui/NamedImage.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdlib>

using platform::ui::localized;
using platform::ui::uiText;

namespace {

// The smallest size the window accepts; windowWillResize also uses it as the floor of the size it
// returns.
constexpr int kMinWidth = 600;
constexpr int kMinHeight = 200;

// Adds one label per entry of convertFormats, in table order, so a combo index matches the entry's
// position in that table.
QStringList formatLabels()
{
    QStringList labels;
    for (const auto& format : converter::convertFormats())
        labels.push_back(QString::fromUtf8(format.label));
    return labels;
}

// Shows the text when the combo holds it, else its first item.
void showText(QComboBox* combo, const std::string& text)
{
    // findText matches the whole text, case-sensitively, so a stored value the combo lacks falls
    // back to item 0; for example, a stored "88KHz" shows "44.1KHz".
    const int index = combo->findText(QString::fromStdString(text));
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

// For example, the word "Total Song(s)" with a count of 12 gives the localized word followed by "
// : 12".
QString countText(const char* word, uint64_t count)
{
    return QStringLiteral("%1 : %2").arg(localized(word)).arg(count);
}

// Returns nullopt when the entry is not an object, has no status, or has a non-integer status;
// viewForRow then shows no icon for that row, and paintRow never treats it as failed.
std::optional<int> statusOf(const nlohmann::json& entry)
{
    if (!entry.is_object() || !entry.contains(ConvertListEntry::status) ||
        !entry[ConvertListEntry::status].is_number_integer())
        return std::nullopt;
    return entry[ConvertListEntry::status].get<int>();
}

QColor rgb(int r, int g, int b)
{
    return QColor(r, g, b);
}

} // namespace

HVConverterWindowController::HVConverterWindowController(HVGlobalData& globals, Deps deps,
                                                         platform::UserDefaults& defaults,
                                                         platform::NotificationCenter& center)
    : globals_(globals), deps_(std::move(deps)), defaults_(defaults), center_(center),
      window_(std::make_unique<QWidget>())
{
    // The sleeper must exist before jobs_ is built, because it is passed to HVConverterJobs, and
    // closeConvertWindow dereferences it without a check.
    if (!deps_.sleeper)
        deps_.sleeper = platform::systemSleeper();
    // Every widget that initControls and the later calls touch is created here, so this must come
    // first.
    buildWindow();
    // As the window loads: the list, the combos' items, the stored choices, then the jobs.
    initControls();
    // The jobs object is made after the controls are filled. The sample combos are then shown or
    // hidden to match the format that was restored.
    jobs_ = std::make_unique<HVConverterJobs>(globals_, *this, deps_.sleeper);
    setEnableSampleButton();
    changeDarkModeUI();
}

HVConverterWindowController::~HVConverterWindowController()
{
    // The jobs object is destroyed in the destructor body, while the window, its widgets and this
    // view are still intact, because the jobs object was given this controller as its view.
    jobs_.reset();
}

void HVConverterWindowController::buildWindow()
{
    // The top-level widget is owned by window_. Every control is parented to it or to one of its
    // group boxes, so Qt deletes them along with it; the raw pointer fields never own anything.
    QWidget* w = window_.get();
    w->setWindowTitle(QStringLiteral("Vorn Converter"));
    w->setMinimumSize(kMinWidth, kMinHeight);
    w->resize(680, 560);
    // The filter sends this window's activate, close and resize events to windowDidBecomeMain,
    // windowWillClose and windowWillResize.
    w->installEventFilter(this);

    boxAudioFormat_ = new QGroupBox(w);
    lblFormat_ = new QLabel(boxAudioFormat_);
    comboFormat_ = new QComboBox(boxAudioFormat_);
    comboFormat_->addItems(formatLabels());
    lblSamplingFormat_ = new QLabel(boxAudioFormat_);
    comboSampleBit_ = new QComboBox(boxAudioFormat_);
    // These literal texts are what showText matches against stored values, and what
    // setEnableSampleButton forces ("16Bit", "44.1KHz").
    comboSampleBit_->addItems({"16Bit", "24Bit", "32Bit"});
    comboSampleRate_ = new QComboBox(boxAudioFormat_);
    comboSampleRate_->addItems({"44.1KHz", "48KHz", "96KHz", "192KHz"});
    lblThreads_ = new QLabel(boxAudioFormat_);
    comboThreads_ = new QComboBox(boxAudioFormat_);
    // The items are "1" to "5", so showStoredChoices shows a thread count n as index n-1.
    comboThreads_->addItems({"1", "2", "3", "4", "5"});
    btnDefaultFormat_ = new QPushButton(boxAudioFormat_);
    // Row 0 holds the format (spanning columns 1 and 2) and the thread count. Row 1 holds bit
    // depth, sample rate and the default-format button. Columns 1 and 2 take the extra width.
    auto* audio = new QGridLayout(boxAudioFormat_);
    audio->addWidget(lblFormat_, 0, 0);
    audio->addWidget(comboFormat_, 0, 1, 1, 2);
    audio->addWidget(lblThreads_, 0, 3);
    audio->addWidget(comboThreads_, 0, 4);
    audio->addWidget(lblSamplingFormat_, 1, 0);
    audio->addWidget(comboSampleBit_, 1, 1);
    audio->addWidget(comboSampleRate_, 1, 2);
    audio->addWidget(btnDefaultFormat_, 1, 3, 1, 2);
    audio->setColumnStretch(1, 1);
    audio->setColumnStretch(2, 1);

    boxFileLocation_ = new QGroupBox(w);
    lblOutputDirectory_ = new QLabel(boxFileLocation_);
    comboOutput_ = new QComboBox(boxFileLocation_);
    // The combo is editable so a path can be typed. NoInsert keeps typed text out of the item
    // list; items are added only by doSelectDirectory and showStoredChoices.
    comboOutput_->setEditable(true);
    comboOutput_->setInsertPolicy(QComboBox::NoInsert);
    comboOutput_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    btnBrowser_ = new QPushButton(boxFileLocation_);
    btnBrowser_->setFlat(true);
    btnBrowser_->setFixedSize(30, 26);
    btnBrowser_->setIconSize(QSize(20, 20));
    checkSameFolder_ = new QCheckBox(boxFileLocation_);
    lblOutputName_ = new QLabel(boxFileLocation_);
    comboFileFormat_ = new QComboBox(boxFileLocation_);
    btnRename_ = new QPushButton(boxFileLocation_);
    btnShowInFinder_ = new QPushButton(boxFileLocation_);
    auto* location = new QGridLayout(boxFileLocation_);
    location->addWidget(lblOutputDirectory_, 0, 0);
    location->addWidget(comboOutput_, 0, 1, 1, 2);
    location->addWidget(btnBrowser_, 0, 3);
    location->addWidget(btnShowInFinder_, 0, 4);
    location->addWidget(checkSameFolder_, 1, 1, 1, 4);
    location->addWidget(lblOutputName_, 2, 0);
    location->addWidget(comboFileFormat_, 2, 1);
    location->addWidget(btnRename_, 2, 2);
    location->setColumnStretch(1, 1);
    location->setColumnStretch(2, 1);

    listView_ = new HVConvertlistView(globals_, *this, w);
    // The table belongs to the list view; the controller only keeps a plain pointer to it.
    convertTable_ = listView_->table();

    labelMessage_ = new QLabel(w);
    labelAlert_ = new QLabel(w);
    // Red text for the read/write error count that showErrorCount sets.
    labelAlert_->setStyleSheet(QStringLiteral("color: rgb(200, 40, 40);"));
    auto* messages = new QHBoxLayout;
    messages->addWidget(labelMessage_, 1);
    messages->addWidget(labelAlert_);

    btnRemoveAll_ = new QPushButton(w);
    btnRemoveDone_ = new QPushButton(w);
    btnRemove_ = new QPushButton(w);
    btnConvertSelected_ = new QPushButton(w);
    btnConvertAll_ = new QPushButton(w);
    btnClose_ = new QPushButton(w);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnRemoveAll_);
    buttons->addWidget(btnRemoveDone_);
    buttons->addWidget(btnRemove_);
    buttons->addStretch();
    buttons->addWidget(btnConvertSelected_);
    buttons->addWidget(btnConvertAll_);
    buttons->addWidget(btnClose_);

    auto* layout = new QVBoxLayout(w);
    layout->addWidget(boxAudioFormat_);
    layout->addWidget(boxFileLocation_);
    layout->addWidget(listView_, 1);
    layout->addLayout(messages);
    layout->addLayout(buttons);

    // Connects a button to a member action with no parameters. The inner lambda drops the bool
    // that clicked carries.
    const auto click = [this](QPushButton* button, void (HVConverterWindowController::*action)()) {
        connect(button, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
    };
    click(btnConvertSelected_, &HVConverterWindowController::doConvertSelected);
    click(btnConvertAll_, &HVConverterWindowController::doConvertAll);
    click(btnRename_, &HVConverterWindowController::doRenameAll);
    click(btnRemoveDone_, &HVConverterWindowController::removeConvertedItem);
    click(btnRemove_, &HVConverterWindowController::removeItem);
    click(btnRemoveAll_, &HVConverterWindowController::removeAll);
    click(btnClose_, &HVConverterWindowController::closeConvertWindow);
    click(btnBrowser_, &HVConverterWindowController::selectDirectory);
    click(btnShowInFinder_, &HVConverterWindowController::showInFinderOutputFolder);
    click(btnDefaultFormat_, &HVConverterWindowController::setAsDefaultFormat);
    // clicked fires only on user clicks, not on setChecked, so initControls does not save the
    // setup when it restores the checkbox.
    connect(checkSameFolder_, &QCheckBox::clicked, this, [this] { setSameDirectory(); });
    // activated fires only on a user choice, not on setCurrentIndex, so restoring stored choices
    // never writes the defaults or reruns these handlers.
    connect(comboThreads_, &QComboBox::activated, this, [this] { setConvThreadsCount(); });
    connect(comboFileFormat_, &QComboBox::activated, this, [this] { fileNameFormatChanged(); });
    for (QComboBox* combo : {comboFormat_, comboSampleBit_, comboSampleRate_})
        connect(combo, &QComboBox::activated, this, [this] { comboBoxSelectionDidChange(); });
    // Each selection change updates the count label and repaints every row.
    connect(convertTable_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(); });
}

// Sets every visible title through localized, so a change of language shows after the next
// initControls or resetControls.
void HVConverterWindowController::setLocalizedTitles()
{
    lblThreads_->setText(localized("Multi Tasking"));
    lblFormat_->setText(localized("Format"));
    lblSamplingFormat_->setText(localized("Sampling Format"));
    btnDefaultFormat_->setText(localized("Set As Default Format"));
    lblOutputDirectory_->setText(localized("Output Directory"));
    lblOutputName_->setText(localized("Output File Name Format"));
    btnRemoveAll_->setText(localized("Remove All"));
    btnRemoveDone_->setText(localized("Remove Done"));
    btnRemove_->setText(localized("Remove"));
    btnClose_->setText(localized("Close"));
    btnConvertAll_->setText(localized("Convert All"));
    btnConvertSelected_->setText(localized("Convert Selected"));
    btnRename_->setText(localized("File Rename"));
    btnShowInFinder_->setText(localized("Show in Finder"));
    // "&" would mark a shortcut in a box title.
    const auto boxTitle = [](const char* text) { return localized(text).replace('&', QStringLiteral("&&")); };
    // For example, a title "A & B" is set as "A && B", which Qt shows with a single ampersand.
    boxAudioFormat_->setTitle(boxTitle(uiText("Audio Codec & Format")));
    boxFileLocation_->setTitle(boxTitle(uiText("Output Location & File Name")));
    checkSameFolder_->setText(localized("Save to Same Folder As Source"));
}

QWidget* HVConverterWindowController::window() const
{
    return window_.get();
}

// If activation does not make the window active at once, windowDidBecomeMain is called directly,
// so the globals flags and the table refresh still happen.
void HVConverterWindowController::showWindow()
{
    window_->show();
    window_->raise();
    window_->activateWindow();
    if (!window_->isActiveWindow())
        windowDidBecomeMain();
}

void HVConverterWindowController::close()
{
    window_->close();
}

// The event is always passed on to the base class, so nothing is consumed. The size that
// windowWillResize returns is discarded here; only its column width takes effect.
bool HVConverterWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_.get()) {
        if (event->type() == QEvent::WindowActivate)
            windowDidBecomeMain();
        else if (event->type() == QEvent::Close)
            windowWillClose();
        else if (event->type() == QEvent::Resize)
            windowWillResize(static_cast<QResizeEvent*>(event)->size());
    }
    return QObject::eventFilter(watched, event);
}

// --- loading and resetting ---

void HVConverterWindowController::initControls()
{
    // -1 means no row is converting; showProgressCount then clears the message instead of showing
    // progress.
    convertingIndex_ = -1;
    labelAlert_->clear();
    comboFileFormat_->clear();
    // Item 0 keeps the source name; setRenameButton and renameAllFiles compare against this same
    // localized text. writableCheck stores the index as choices_.fileType, so the order of these
    // items is what that number refers to.
    comboFileFormat_->addItems({localized("Same as source file"), "ARTIST-TITLE", "ALBUM-TITLE", "ARTIST-ALBUM-TITLE"});
    comboFileFormat_->setCurrentIndex(0);
    // Cleared first so that showStoredChoices does not add the stored folder a second time.
    comboOutput_->clear();
    showStoredChoices();
    checkSameFolder_->setChecked(globals_.isConvSameFolder());
    comboOutput_->setEnabled(!globals_.isConvSameFolder());
    btnBrowser_->setEnabled(!globals_.isConvSameFolder());
}

// Unlike initControls, this keeps the combo items and the checkbox state, but it clears the
// converting flag in the globals.
void HVConverterWindowController::resetControls()
{
    globals_.setIsFormatConverting(false);
    convertingIndex_ = -1;
    labelAlert_->clear();
    showStoredChoices();
    comboOutput_->setEnabled(!globals_.isConvSameFolder());
    btnBrowser_->setEnabled(!globals_.isConvSameFolder());
}

void HVConverterWindowController::showStoredChoices()
{
    // With no stored value, the thread count becomes 4. A non-empty string goes through atoi. Any
    // other value leaves the globals unchanged.
    if (const auto stored = defaults_.value("converterThreads"); !stored) {
        globals_.setConvThreads(4);
    } else if (stored->is_string() && !stored->get<std::string>().empty()) {
        globals_.setConvThreads(std::atoi(stored->get<std::string>().c_str()));
    }
    // For example, "9" gives 5 and index 4, and "abc" gives 0, which is clamped to 1 and shown as
    // index 0.
    const int threads = std::clamp(globals_.convThreads(), 1, 5);
    comboThreads_->setCurrentIndex(threads - 1);
    showText(comboFormat_, globals_.convSampleFormat());
    showText(comboSampleBit_, globals_.convSampleBit());
    showText(comboSampleRate_, globals_.convSampleRate());
    // A stored folder is added once, if it is non-empty, and then shown. An empty stored value
    // clears the shown text.
    if (const auto folder = defaults_.string("converterOutputDirectory")) {
        const QString text = QString::fromStdString(*folder);
        if (!text.isEmpty() && comboOutput_->findText(text) < 0)
            comboOutput_->addItem(text);
        comboOutput_->setCurrentText(text);
    }
    // The titles are refreshed here so that resetControls also picks up a change of language.
    setLocalizedTitles();
    setRenameButton();
    setEnableSampleButton();
}

// Marks the converter as open and the metadata window as unfocused, then clears the selection and
// rebuilds every row from the convert list.
void HVConverterWindowController::windowDidBecomeMain()
{
    globals_.setIsConverterOpened(true);
    globals_.setIsMetaWindowFocused(false);
    btnClose_->setDefault(true);
    convertTable_->clearSelection();
    refreshConvertlistTable();
}

// For example, a request of 500x150 returns 600x200 and sets the column to 558. A request 800 wide
// sets the column to 758.
QSize HVConverterWindowController::windowWillResize(QSize requested)
{
    const QSize bounded(std::max(requested.width(), kMinWidth), std::max(requested.height(), kMinHeight));
    convertTable_->setColumnWidth(0, requested.width() < kMinWidth ? 558 : requested.width() - 42);
    return bounded;
}

// Saves whatever folder text is shown, typed or browsed, then posts the closeconverter
// notification.
void HVConverterWindowController::windowWillClose()
{
    setOutputDirectoryDefault();
    center_.post(platform::notification::closeconverter);
}

void HVConverterWindowController::closeConvertWindow()
{
    // Waits 500 ms through the sleeper before cancelling the jobs.
    deps_.sleeper->sleepFor(std::chrono::milliseconds(500));
    jobs_->cancel();
    // resetControls is posted so it runs after the current event has been handled; the QPointer
    // skips it if the controller has been destroyed by then.
    QPointer<HVConverterWindowController> self(this);
    platform::mainQueue().post([self] {
        if (self)
            self->resetControls();
    });
    // Restores all three start buttons directly, so the window reopens with every control in its
    // idle state; closing then reaches windowWillClose through the event filter.
    enableConvetAllContols();
    enableConvetSelectedContols();
    enableRenameAllContols();
    window_->close();
}

// --- choices ---

void HVConverterWindowController::comboBoxSelectionDidChange()
{
    QPointer<HVConverterWindowController> self(this);
    // Posted so the check runs after the combo has finished handling the activation.
    platform::mainQueue().post([self] {
        if (self)
            self->setEnableSampleButton();
    });
}

// A format label containing "MP3" or "AAC" forces 16Bit and 44.1KHz and hides both combos. "Wave
// Pack(wv)" shows only the rate. Every other format shows both. Hidden combos keep their text, and
// writableCheck still reads them.
void HVConverterWindowController::setEnableSampleButton()
{
    const QString format = comboFormat_->currentText();
    if (format.contains("MP3") || format.contains("AAC")) {
        showText(comboSampleBit_, "16Bit");
        showText(comboSampleRate_, "44.1KHz");
        comboSampleBit_->hide();
        comboSampleRate_->hide();
        return;
    }
    comboSampleRate_->show();
    comboSampleBit_->setVisible(format != "Wave Pack(wv)");
}

void HVConverterWindowController::setRenameButton()
{
    // Rename is enabled only when a naming pattern other than "Same as source file" is chosen.
    btnRename_->setEnabled(comboFileFormat_->currentText() != localized("Same as source file"));
}

void HVConverterWindowController::setAsDefaultFormat()
{
    // Writes the shown choices to the globals only, not to the user defaults; saveSetupData is
    // called when one was given.
    globals_.setConvThreads(comboThreads_->currentText().toInt());
    globals_.setConvSampleFormat(comboFormat_->currentText().toStdString());
    globals_.setConvSampleBit(comboSampleBit_->currentText().toStdString());
    globals_.setConvSampleRate(comboSampleRate_->currentText().toStdString());
    if (deps_.saveSetupData)
        deps_.saveSetupData();
}

void HVConverterWindowController::setConvThreadsCount()
{
    // Stored as text in the defaults, which showStoredChoices reads back through atoi, and as an
    // int in the globals for the current session.
    defaults_.set("converterThreads", comboThreads_->currentText().toStdString());
    defaults_.synchronize();
    globals_.setConvThreads(comboThreads_->currentText().toInt());
}

void HVConverterWindowController::setSameDirectory()
{
    // Checked means output goes next to each source, so the folder combo and the browse button are
    // disabled.
    const bool same = checkSameFolder_->isChecked();
    globals_.setIsConvSameFolder(same);
    comboOutput_->setEnabled(!same);
    btnBrowser_->setEnabled(!same);
    if (deps_.saveSetupData)
        deps_.saveSetupData();
}

bool HVConverterWindowController::doSelectDirectory()
{
    // Returns false when the folder dialog is cancelled. A chosen path is added to the list once,
    // shown, and saved to the defaults at once.
    const auto path = chooseOutputFolder(globals_.lastOpenDir(), globals_, defaults_);
    if (!path)
        return false;
    const QString text = QString::fromStdString(*path);
    if (comboOutput_->findText(text) < 0)
        comboOutput_->addItem(text);
    comboOutput_->setCurrentText(text);
    setOutputDirectoryDefault();
    return true;
}

void HVConverterWindowController::setOutputDirectoryDefault()
{
    defaults_.set("converterOutputDirectory", comboOutput_->currentText().toStdString());
    defaults_.synchronize();
}

std::string HVConverterWindowController::getOutputDirectory() const
{
    // Returns the text exactly as shown, without the "~" expansion that writableCheck performs.
    return comboOutput_->currentText().toStdString();
}

void HVConverterWindowController::showInFinderOutputFolder()
{
    // Shown in the file manager; a typed path is never run or opened with a program.
    const QString folder = comboOutput_->currentText();
    // An empty folder text does nothing.
    if (!folder.isEmpty())
        platform::ui::revealFile(folder);
}

// --- batches ---

bool HVConverterWindowController::writableCheck()
{
    // Format and fileType are stored before any check, so they are updated even when this returns
    // false. It returns false when the folder is empty and the dialog is cancelled, or when the
    // folder is relative.
    choices_.format = comboFormat_->currentText().toStdString();
    choices_.fileType = comboFileFormat_->currentIndex();
    if (comboOutput_->currentText().isEmpty() && !doSelectDirectory())
        return false;
    // A typed folder: "~" is the home folder; a relative one would land in the working folder.
    QString folder = comboOutput_->currentText();
    // For example, "~" becomes the home path, and "~/Music" becomes the home path followed by
    // "/Music"; the combo shows the expanded text.
    if (folder == QStringLiteral("~") || folder.startsWith(QStringLiteral("~/"))) {
        folder = QDir::homePath() + folder.mid(1);
        comboOutput_->setCurrentText(folder);
    }
    // The relative-path check is skipped while jobs are running and when saving next to the
    // sources.
    if (!jobs_->isRunning() && !globals_.isConvSameFolder() && QDir::isRelativePath(folder)) {
        platform::ui::showAlert(localized("The output folder must be a full path."), folder);
        return false;
    }
    // The folder, bit depth and rate are stored only once the checks pass.
    choices_.outputFolder = folder.toStdString();
    choices_.sampleBit = comboSampleBit_->currentText().toStdString();
    choices_.sampleRate = comboSampleRate_->currentText().toStdString();
    return true;
}

std::set<size_t> HVConverterWindowController::selectedConvertlist() const
{
    // A set keeps the rows sorted and unique, so rbegin gives the highest selected row.
    std::set<size_t> rows;
    for (const QModelIndex& index : convertTable_->selectionModel()->selectedRows())
        rows.insert(static_cast<size_t>(index.row()));
    return rows;
}

void HVConverterWindowController::convertSelectedFiles()
{
    if (!writableCheck())
        return;
    labelAlert_->clear();
    const auto rows = selectedConvertlist();
    // totalCount_ changes only when the jobs report Started; for example, 3 selected rows give 3.
    if (jobs_->convertFiles(choices_, rows) == HVConverterJobs::Start::Started)
        totalCount_ = rows.size();
}

void HVConverterWindowController::convertAllFiles()
{
    if (!writableCheck())
        return;
    labelAlert_->clear();
    if (jobs_->convertFiles(choices_, std::nullopt) == HVConverterJobs::Start::Started)
        totalCount_ = globals_.convertList()->size();
}

void HVConverterWindowController::renameAllFiles()
{
    if (!writableCheck())
        return;
    labelAlert_->clear();
    // When nothing is running and no naming pattern is chosen, nothing is started. While running,
    // the call still goes to the jobs object.
    if (!jobs_->isRunning() && comboFileFormat_->currentText() == localized("Same as source file"))
        return;
    jobs_->renameAllFiles(choices_);
}

void HVConverterWindowController::removeConvertedPlaylist()
{
    jobs_->removeConvertedPlaylist();
    // The selection is cleared because removing rows shifts the row numbers it referred to.
    convertTable_->clearSelection();
}

void HVConverterWindowController::removeSelectedPlaylist()
{
    jobs_->removeSelectedPlaylist(selectedConvertlist());
    convertTable_->clearSelection();
}

void HVConverterWindowController::removeAll()
{
    jobs_->removeAll();
}

void HVConverterWindowController::selectConvertlistAll()
{
    platform::log("select all");
    convertTable_->selectAll();
    refreshConvertlistTable();
}

void HVConverterWindowController::scrollRowToVisibleConvertlist(int64_t row)
{
    // The row is checked now, and again inside the posted task, because the list can change before
    // that task runs; the QPointer skips the task if the table is gone.
    if (row < 0 || convertTable_->rowCount() == 0 || convertTable_->rowCount() <= row)
        return;
    QPointer<HVConvertlistTableView> table(convertTable_);
    platform::mainQueue().post([table, row] {
        if (table && row < table->rowCount())
            table->scrollToItem(table->item(static_cast<int>(row), 0));
    });
}

// --- the table ---

void HVConverterWindowController::refreshConvertlistTable()
{
    // Sets the row count to the list size, then fills each row; viewForRow reuses any existing
    // item and cell widget and creates only the missing ones.
    const int rows = static_cast<int>(globals_.convertList()->size());
    convertTable_->setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        viewForRow(r);
}

void HVConverterWindowController::viewForRow(int row)
{
    // A row whose entry is missing is left as it is.
    const auto entry = globals_.convertList()->at(static_cast<size_t>(row));
    if (!entry)
        return;
    if (!convertTable_->item(row, 0))
        convertTable_->setItem(row, 0, new QTableWidgetItem);
    auto* cell = convertTable_->cellView(row);
    if (!cell) {
        cell = new HVConvertlistCellView;
        convertTable_->setCellWidget(row, 0, cell);
    }
    const bool dark = globals_.isDarkMode();
    const std::optional<int> status = statusOf(*entry);
    const QString suffix = dark ? QStringLiteral("Dark") : QString();
    // Paints the base colour, without the light-red mark that a failed row gets after a selection
    // change.
    paintRow(row, false);
    // Only a converting row shows a progress bar. indicatorConvert_ then points at that bar, set
    // to 0 out of 1 until progress reports a duration.
    cell->prograssConvert()->setVisible(status == HVConverterJobs::kConverting);
    if (status == HVConverterJobs::kConverting) {
        platform::ui::setImage(cell->imageConvert(), "Encodeicon" + suffix);
        indicatorConvert_ = cell->prograssConvert();
        indicatorConvert_->setRange(0, 1);
        indicatorConvert_->setValue(0);
    } else if (status == HVConverterJobs::kDone) {
        platform::ui::setImage(cell->imageConvert(), "Encodedone" + suffix);
    } else if (status == HVConverterJobs::kFailed) {
        platform::ui::setImage(cell->imageConvert(), "Encodeerr" + suffix);
    } else {
        cell->imageConvert()->clear();
        platform::ui::rememberImageName(cell->imageConvert(), QString());
    }
    // A missing source key shows as empty text.
    const QString source = QString::fromStdString(entry->value(ConvertListEntry::source, std::string()));
    cell->labelSourceFile()->setText(source);
    cell->labelSourceFile()->setToolTip(source);
}

void HVConverterWindowController::paintRow(int row, bool afterSelection)
{
    auto* cell = convertTable_->cellView(row);
    const auto entry = globals_.convertList()->at(static_cast<size_t>(row));
    if (!cell || !entry)
        return;
    const bool dark = globals_.isDarkMode();
    const bool selected = convertTable_->selectionModel()->isRowSelected(row, QModelIndex());
    const std::optional<int> status = statusOf(*entry);
    // The colour is chosen from selected, odd and even rows. For example, unselected row 3 in
    // light mode gets (247, 246, 239).
    QColor colour;
    if (selected)
        colour = dark ? rgb(100, 70, 70) : rgb(207, 221, 203);
    else if (row % 2 == 1)
        colour = dark ? rgb(45, 45, 45) : rgb(247, 246, 239);
    else
        colour = dark ? rgb(50, 50, 50) : rgb(255, 255, 255);
    // A failed row overrides even the selection colour. After a selection change it is light red,
    // in dark mode too; otherwise it gets the plain even-row colour.
    if (status == HVConverterJobs::kFailed) {
        if (afterSelection)
            colour = rgb(255, 230, 230);
        else
            colour = dark ? rgb(50, 50, 50) : rgb(255, 255, 255);
    }
    cell->setBackground(colour);
}

void HVConverterWindowController::tableViewSelectionDidChange()
{
    const auto rows = selectedConvertlist();
    // The label changes only when rows are selected and the highest of them is inside the list; an
    // empty selection leaves the last message as it is.
    if (!rows.empty() && *rows.rbegin() < globals_.convertList()->size()) {
        seletedIndex_ = static_cast<int64_t>(convertTable_->currentRow());
        labelMessage_->setText(countText(uiText("Selected Song(s)"), rows.size()));
    }
    // Every row is repainted, since rows that lost the selection need their colour back.
    for (int r = 0; r < convertTable_->rowCount(); ++r)
        paintRow(r, true);
}

void HVConverterWindowController::changeDarkModeOnOff()
{
    // Runs the rebuild and the icon change through the main queue's runSync.
    platform::mainQueue().runSync([this] {
        refreshConvertlistTable();
        changeDarkModeUI();
    });
}

void HVConverterWindowController::changeDarkModeUI()
{
    platform::ui::setImage(btnBrowser_, globals_.isDarkMode() ? "FolderbuttonDark" : "Folderbutton");
}

void HVConverterWindowController::updateProgressbar(int32_t row, int32_t duration, int32_t position)
{
    // Reports for rows outside the table are ignored. A row without a cell widget is built first.
    if (row < 0 || row >= convertTable_->rowCount())
        return;
    auto* cell = convertTable_->cellView(row);
    if (!cell) {
        viewForRow(row);
        cell = convertTable_->cellView(row);
    }
    if (!cell)
        return;
    indicatorConvert_ = cell->prograssConvert();
    // A range of 0 to 0 would draw a busy bar.
    indicatorConvert_->setRange(0, std::max(duration, 1));
    indicatorConvert_->setValue(std::clamp(position, 0, std::max(duration, 1)));
}

// --- messages ---

void HVConverterWindowController::showErrorCount(uint64_t count)
{
    // A count of zero clears the alert.
    if (count == 0)
        labelAlert_->clear();
    else
        labelAlert_->setText(countText(uiText("File Read/write error"), count));
}

void HVConverterWindowController::showProgressCount(uint64_t converted, uint64_t total)
{
    totalCount_ = total;
    // For example, 5 of 5 shows "Total Song(s) : 5". 2 of 5 shows "Converting Song : 2 / 5", but
    // only while a row is marked as converting.
    if (converted >= total)
        showTotals(total);
    else if (convertingIndex_ < 0)
        labelMessage_->clear();
    else
        labelMessage_->setText(
            QStringLiteral("%1 : %2 / %3").arg(localized("Converting Song")).arg(converted).arg(total));
}

void HVConverterWindowController::showTotals(uint64_t total)
{
    labelMessage_->setText(countText(uiText("Total Song(s)"), total));
}

void HVConverterWindowController::statusChanged(int64_t row, int status)
{
    // The row is recorded as given, including -1. A row outside the table rebuilds every row
    // instead of one.
    convertingIndex_ = row;
    if (row < 0 || row >= convertTable_->rowCount()) {
        refreshConvertlistTable();
        return;
    }
    viewForRow(static_cast<int>(row));
    // Scrolling follows only a row that has just started converting.
    if (status == HVConverterJobs::kConverting)
        convertTable_->scrollToItem(convertTable_->item(static_cast<int>(row), 0));
}

void HVConverterWindowController::waitForCancelingAlert()
{
    platform::ui::AlertRequest alert;
    alert.message = localized("Canceling conversion job");
    alert.informativeText = localized("Please wait for the remain conversion progress to complete.");
    alert.buttons = {localized("OK")};
    // Runs modally and returns when OK is pressed.
    platform::ui::modal()->runAlert(alert);
}

// --- control states ---

void HVConverterWindowController::setControlsEnabled(bool enabled, QPushButton* keep)
{
    // The keep button is left out because it now acts as Cancel. The thread, bit and rate combos
    // and the remove buttons are not touched here.
    for (QPushButton* button : {btnConvertAll_, btnConvertSelected_, btnBrowser_})
        if (button != keep)
            button->setEnabled(enabled);
    for (QComboBox* combo : {comboFormat_, comboFileFormat_, comboOutput_})
        combo->setEnabled(enabled);
    // On enabling, rename follows the chosen naming pattern instead of simply turning on.
    if (keep != btnRename_) {
        if (enabled)
            setRenameButton();
        else
            btnRename_->setEnabled(false);
    }
    // Saving next to the sources keeps the folder controls disabled even when everything else is
    // enabled.
    if (enabled && globals_.isConvSameFolder()) {
        comboOutput_->setEnabled(false);
        btnBrowser_->setEnabled(false);
    }
}

void HVConverterWindowController::disableControls(Sender sender)
{
    switch (sender) {
    case Sender::Selected: disableConvetSelectedContols(); break;
    case Sender::All: disableConvetAllContols(); break;
    case Sender::Rename: disableRenameAllContols(); break;
    }
}

void HVConverterWindowController::enableControls(Sender sender)
{
    switch (sender) {
    case Sender::Selected: enableConvetSelectedContols(); break;
    case Sender::All: enableConvetAllContols(); break;
    case Sender::Rename: enableRenameAllContols(); break;
    }
}

void HVConverterWindowController::disableConvetSelectedContols()
{
    // Unlike the All and Rename variants, this neither resets convertingIndex_ nor sets the
    // converting flag in the globals.
    btnConvertSelected_->setText(localized("Cancel"));
    setControlsEnabled(false, btnConvertSelected_);
}

void HVConverterWindowController::enableConvetSelectedContols()
{
    btnConvertSelected_->setText(localized("Convert Selected"));
    setControlsEnabled(true, btnConvertSelected_);
    // totalCount_ holds the count from the last Started batch or the last progress report.
    showTotals(totalCount_);
}

void HVConverterWindowController::disableConvetAllContols()
{
    convertingIndex_ = -1;
    globals_.setIsFormatConverting(true);
    btnConvertAll_->setText(localized("Cancel"));
    setControlsEnabled(false, btnConvertAll_);
}

void HVConverterWindowController::enableConvetAllContols()
{
    convertingIndex_ = -1;
    globals_.setIsFormatConverting(false);
    btnConvertAll_->setText(localized("Convert All"));
    setControlsEnabled(true, btnConvertAll_);
    showTotals(totalCount_);
}

void HVConverterWindowController::disableRenameAllContols()
{
    convertingIndex_ = -1;
    globals_.setIsFormatConverting(true);
    btnRename_->setText(localized("Cancel"));
    // Enabled explicitly so it can cancel; setControlsEnabled skips the keep button.
    btnRename_->setEnabled(true);
    setControlsEnabled(false, btnRename_);
}

void HVConverterWindowController::enableRenameAllContols()
{
    convertingIndex_ = -1;
    globals_.setIsFormatConverting(false);
    btnRename_->setText(localized("File Rename"));
    setControlsEnabled(true, btnRename_);
    setRenameButton();
    // Shows the current list size rather than totalCount_, since a rename batch does not set it.
    showTotals(globals_.convertList()->size());
}
