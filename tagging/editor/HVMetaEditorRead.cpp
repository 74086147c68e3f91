// Reading and showing tags: one entry, a CUE or unreadable entry, and a multi-selection.
#include "tagging/editor/HVMetaEditorWindowController.h"
#include "tagging/editor/HVMetaProgressOverlay.h"

#include "core/HVFolderGrant.h"
#include "core/PlaylistEntry.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/ui/Localized.h"
#include "tagging/editor/HVComboBox.h"
#include "tagging/editor/TagRoutes.h"
#include "tagging/editor/HVImageView.h"
#include "tagging/editor/HVMetaFileSaver.h"
#include "tagging/editor/HVMetaImage.h"
#include "tagging/editor/HVMetaTagReader.h"

#include <QFileInfo>

#include <filesystem>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using platform::ui::localized;

namespace {

// Written into the Title value when a single entry cannot be read. setMetaInfo compares the title
// against it and shows a localized "does not exist" text instead of the marker.
constexpr const char* kMissingFileMarker = "__File_dose_not_exist__";

// The combo boxes and the shared lists behind them.
constexpr std::array<MetaField, 5> kSharedListFields = {MetaField::Artist, MetaField::Album, MetaField::Composer,
                                                        MetaField::Conductors, MetaField::Genre};
// The four fields with lists of their own in multi-edit, in lists_ order.
constexpr std::array<MetaField, 4> kOwnListFields = {MetaField::Comment, MetaField::Copyright, MetaField::AlbumArtist,
                                                     MetaField::Publisher};

// Maps a combo field to its list in HVGlobalData. Any field not named in the switch falls to the
// genre list, so callers pass only the five fields of kSharedListFields.
HVListRef sharedList(HVGlobalData& g, MetaField field)
{
    switch (field) {
    case MetaField::Artist: return g.artistList();
    case MetaField::Album: return g.albumList();
    case MetaField::Composer: return g.composerList();
    case MetaField::Conductors: return g.conductorsList();
    default: return g.genreList();
    }
}

// Copies the string items of the list's snapshot into a QStringList and skips any non-string JSON
// value. A null list gives an empty result.
QStringList itemsOf(const HVListRef& list)
{
    QStringList items;
    if (list)
        for (const auto& value : list->snapshot())
            if (value.is_string())
                items << QString::fromStdString(value.get<std::string>());
    return items;
}

// Gives the row's file path, or an empty string when the key is absent or not a string. Callers
// read empty as "no file".
std::string rowPath(const nlohmann::json& row)
{
    const auto found = row.find(PlaylistEntry::filepath);
    return found != row.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Asks for folder access only when the file exists but cannot be read. A missing file or an empty
// path asks nothing.
void askGrantWhenUnreadable(const std::string& path)
{
    if (!path.empty() && platform::fs::exists(path) && !platform::fs::isReadable(path))
        HVFolderGrant::doAllowPowerBox();
}

QString fileNameOf(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).fileName();
}

} // namespace

// What the multi-selection read hands to the main thread.
struct HVMetaEditorWindowController::MultiReadOutcome {
    // From the last entry read, as are path, codecFormat and isError below.
    MetaValues values;
    std::string path;
    std::string codecFormat;
    bool isError = false;
    // Left null unless every entry carried the same picture.
    QImage art;
    // Set for a field when at least one selected entry had it empty.
    std::array<bool, kMetaFieldCount> hasNil{};
    // Distinct non-empty values of the four kOwnListFields, in that order and in reading order.
    std::array<QStringList, 4> lists;
};

void HVMetaEditorWindowController::clearControls()
{
    txtFilePath_->clear();
    txtFilePath_->setToolTip({});
    for (std::size_t i = 0; i < kMetaFieldCount; ++i)
        setFieldText(static_cast<MetaField>(i), {});
    lblPlayIndex_->clear();
    // Dropping the refusal lets the next entry start with a well that accepts changes.
    albumaArt_->setRefusal({});
}

void HVMetaEditorWindowController::applyRead(const MetaReadResult& read, bool isUpdateUI)
{
    // A fresh read starts with no art write pending. The raw bytes are kept in dataArtWork_ beside
    // the decoded image.
    g_.setArtWorkDone(false);
    values_ = read.values;
    codecFormat_ = read.codecFormat;
    dataArtWork_ = read.artBytes.value_or(std::string());
    metaAlbumArt_ = read.artBytes ? metaedit::imageFromBytes(*read.artBytes) : QImage();
    // In multi-edit without isUpdateUI the well is left alone, so a per-file read does not replace
    // what the selection shows.
    if (isUpdateUI || !isMultiEdit_)
        updateArtImage(metaAlbumArt_);
    // One entry of a format that cannot store a picture: the well says so before any edit.
    const std::string name = std::filesystem::path(metaFilePath_).filename().string();
    // A refusal is set only for a single entry whose read succeeded (result not negative) and
    // whose format cannot hold pictures. Multi-edit and failed reads get none.
    albumaArt_->setRefusal(isMultiEdit_ || read.result < 0 || formatHoldsPictures(codecFormat_)
                               ? QString()
                               : QString::fromStdString(name + ": its format cannot hold a picture"));
}

int HVMetaEditorWindowController::getMetaInfo(const std::string& path, bool isUpdateUI)
{
    // Returns the reader's result code; showEntry treats a negative value as a failed read.
    const MetaReadResult read = readMetaTags(path);
    applyRead(read, isUpdateUI);
    return read.result;
}

void HVMetaEditorWindowController::displayMetaInfo()
{
    // A read or save still under way fills the window itself when it ends.
    if (!isBusy())
        showEntry();
}

void HVMetaEditorWindowController::showEntry()
{
    clearControls();
    const HVRowsRef list = playList();
    const std::size_t count = list ? list->size() : 0;
    // An empty list or an out-of-range index resets the index to 0 and leaves the controls
    // cleared. For example, with 3 rows and metaIndex 3, 3 < 4 holds, so it resets.
    if (count == 0 || count < std::size_t(g_.metaIndex()) + 1 || g_.metaIndex() < 0) {
        g_.setMetaIndex(0);
        return;
    }
    // Multi-edit is chosen by whether a selection set is present, not by its size.
    const bool multi = g_.metaIndexSet().has_value();
    window_->setWindowTitle(multi ? localized("Vorn Meta Editor Multiple Songs") : localized("Vorn Meta Editor"));
    isMultiEdit_ = multi;
    g_.setIsMultiEditWindow(multi);
    btnNext_->setEnabled(!multi);
    btnPrev_->setEnabled(!multi);
    // Title is hidden in multi-edit, matching the save, which never writes a shared title.
    controls_[index(MetaField::Title)]->setVisible(!multi);
    captions_[index(MetaField::Title)]->setVisible(!multi);
    controls_[index(MetaField::Track)]->setEnabled(true);
    lblClearAll_->setVisible(multi);

    // In multi-edit this row only decides the path checks and the CUE branch. The fields come from
    // setMetaInfoMulti.
    const HVRow entry = list->at(std::size_t(g_.metaIndex()));
    const nlohmann::json row = entry ? entry->toJson() : nlohmann::json::object();
    const std::string path = rowPath(row);
    askGrantWhenUnreadable(path);
    if (path.empty()) {
        isError_ = true;
    } else if (upperExtension(path) == "CUE") {
        metaFilePath_ = path;
        txtFilePath_->setText(fileNameOf(path));
        values_ = {};
        values_[index(MetaField::Title)] = "CUE File";
        isError_ = true;
        metaAlbumArt_ = {};
        albumaArt_->setImage({});
    } else if (!multi) {
        metaFilePath_ = path;
        // On a failed read, applyRead's values stay for the other fields and only Title takes the
        // marker.
        if (getMetaInfo(path, true) < 0) {
            txtFilePath_->setText(fileNameOf(path));
            values_[index(MetaField::Title)] = kMissingFileMarker;
            isError_ = true;
            metaAlbumArt_ = {};
            albumaArt_->setImage({});
        } else {
            isError_ = false;
        }
    }
    if (!path.empty()) {
        if (multi) {
            setMetaInfoMulti();
        } else {
            // The fill runs later on the main queue through a weak pointer. If the controller is
            // destroyed first, self_ has been reset, lock fails and the task does nothing.
            std::weak_ptr<HVMetaEditorWindowController*> weak = self_;
            platform::mainQueue().post([weak] {
                if (auto self = weak.lock())
                    (*self)->setMetaInfo();
            });
        }
    }
    btnClose_->setFocus();
}

void HVMetaEditorWindowController::setMetaInfo()
{
    const HVRowsRef list = playList();
    // Shows a 1-based position, for example index 4 of 10 rows gives "Playlist Index : 5 / 10".
    lblPlayIndex_->setText(QStringLiteral("%1 : %2 / %3")
                               .arg(localized("Playlist Index"))
                               .arg(g_.metaIndex() + 1)
                               .arg(qulonglong(list ? list->size() : 0)));
    const QString name = fileNameOf(metaFilePath_);
    txtFilePath_->setText(name);
    txtFilePath_->setToolTip(name);

    const std::string& title = values_[index(MetaField::Title)];
    auto* titleField = static_cast<QLineEdit*>(controls_[index(MetaField::Title)]);
    if (title == kMissingFileMarker) {
        titleField->setText(localized("File dose not exist."));
        titleField->setToolTip({});
    } else if (!title.empty()) {
        setFieldText(MetaField::Title, QString::fromStdString(title));
    } else {
        // An empty title falls back to the file name minus its last suffix, for example "a.b.mp3"
        // gives "a.b".
        setFieldText(MetaField::Title, QFileInfo(name).completeBaseName());
    }
    // Starts at 1 because Title was handled above. Each combo field also gets its shared list
    // refilled.
    for (std::size_t i = 1; i < kMetaFieldCount; ++i) {
        const auto field = static_cast<MetaField>(i);
        setFieldText(field, QString::fromStdString(values_[i]));
        if (auto* combo = qobject_cast<HVComboBox*>(controls_[i]))
            combo->setItems(itemsOf(sharedList(g_, field)));
    }
}

void HVMetaEditorWindowController::setMetaInfoMulti()
{
    const HVRowsRef list = playList();
    const auto selection = g_.metaIndexSet().value_or(HVIndexSet{});
    lblPlayIndex_->setText(QStringLiteral("%1 : %2 / %3")
                               .arg(localized("Selected Items"))
                               .arg(qulonglong(selection.size()))
                               .arg(qulonglong(list ? list->size() : 0)));
    setFieldText(MetaField::Artist, {});
    metaSeleted_.clear();
    for (std::size_t row : selection)
        if (auto entry = list->at(row))
            metaSeleted_.push_back(entry->toJson());
    const Worker w = worker();
    w.editing->store(true);
    showProgressView();
    // The entries are copied into the lambda, so the background thread works on its own copy of
    // metaSeleted_.
    startBackground([w, entries = metaSeleted_] { doSetMetaInfoMulti(w, entries); });
}

void HVMetaEditorWindowController::doSetMetaInfoMulti(const Worker& w, const std::vector<nlohmann::json>& entries)
{
    MultiReadOutcome outcome;
    // The shared lists are emptied and then refilled from the selection alone, so the combos offer
    // only values found among the selected files.
    for (MetaField field : kSharedListFields)
        sharedList(*w.g, field)->clear();
    std::optional<QImage> reference;
    bool artDiffers = false;
    const QString title = localized("Reading the meta tags for all selected songs.");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Cancelling closes the window and stops reading. The partial outcome is still handed to
        // updateMetaInfoMulti below.
        if (w.cancelled()) {
            w.onMain([](HVMetaEditorWindowController& c) { c.close(); });
            break;
        }
        const std::string path = rowPath(entries[i]);
        // onMain runs the task synchronously on the main thread, so capturing the loop's locals by
        // reference stays valid.
        w.onMain([&](HVMetaEditorWindowController& c) { c.setProgress(double(entries.size()), double(i), title, path); });
        const MetaReadResult read = readMetaTags(path);
        outcome.values = read.values;
        outcome.path = path;
        outcome.codecFormat = read.codecFormat;
        outcome.isError = read.result < 0;
        const QImage art = read.artBytes ? metaedit::imageFromBytes(*read.artBytes) : QImage();
        // The well shows art only when every entry carries the same picture, so a save never
        // puts one entry's art on another that has its own.
        if (outcome.isError || art.isNull())
            artDiffers = true;
        else if (!reference)
            reference = art;
        else if (art != *reference)
            artDiffers = true;
        // Title (index 0) is never checked, since multi-edit never shows it.
        for (std::size_t f = 1; f < kMetaFieldCount; ++f)
            if (read.values[f].empty())
                outcome.hasNil[f] = true;
        for (MetaField field : kSharedListFields)
            HVGlobalData::addStringWithList(sharedList(*w.g, field), read.values[index(field)]);
        for (std::size_t l = 0; l < kOwnListFields.size(); ++l) {
            const QString value = QString::fromStdString(read.values[index(kOwnListFields[l])]);
            // For example, comments "x", "" and "x" give just ["x"], one distinct value.
            if (!value.isEmpty() && !outcome.lists[l].contains(value))
                outcome.lists[l] << value;
        }
    }
    if (!artDiffers && reference)
        outcome.art = *reference;
    w.onMain([&](HVMetaEditorWindowController& c) { c.updateMetaInfoMulti(outcome); });
}

void HVMetaEditorWindowController::updateMetaInfoMulti(const MultiReadOutcome& outcome)
{
    // The values, path and format are those of the last entry read.
    values_ = outcome.values;
    metaFilePath_ = outcome.path;
    codecFormat_ = outcome.codecFormat;
    isError_ = outcome.isError;
    metaAlbumArt_ = outcome.art;
    albumaArt_->setRefusal({});
    lists_ = outcome.lists;
    g_.setArtWorkDone(false);
    albumaArt_->setImage(metaAlbumArt_);

    auto show = [&](MetaField field, const QStringList& list) {
        const std::size_t i = index(field);
        // A value is shown only when the list holds exactly one item and no entry lacked the
        // field. For example, own-list values "x" and "x" show "x"; "x" plus an empty entry shows
        // blank because hasNil is set; "x" and "y" show blank.
        const bool shared = list.size() == 1 && !outcome.hasNil[i];
        setFieldText(field, shared ? QString::fromStdString(trimString(values_[i])) : QString());
    };
    for (MetaField field : kSharedListFields) {
        const QStringList items = itemsOf(sharedList(g_, field));
        static_cast<HVComboBox*>(controls_[index(field)])->setItems(items);
        show(field, items);
    }
    for (std::size_t l = 0; l < kOwnListFields.size(); ++l)
        show(kOwnListFields[l], lists_[l]);
    // Disc, Track and Year are always blank in multi-edit, so a save leaves each file's own values
    // unless the user types one.
    for (MetaField field : {MetaField::Disc, MetaField::Track, MetaField::Year})
        setFieldText(field, {});
    hideProgressView();
}

void HVMetaEditorWindowController::setMetaInfoHistory()
{
    // Adds each non-blank shared-field value to its list. This runs before moving to another
    // entry, before saving and before closing.
    for (MetaField field : kSharedListFields) {
        const std::string& value = values_[index(field)];
        if (!trimString(value).empty())
            HVGlobalData::addStringWithList(sharedList(g_, field), value);
    }
}

bool HVMetaEditorWindowController::checkMetaInfo()
{
    // Multi-edit reports a change without copying any texts; the save collects them itself.
    if (isMultiEdit_)
        return true;
    bool changed = false;
    for (std::size_t i = 0; i < kMetaFieldCount; ++i) {
        const std::string text = fieldText(static_cast<MetaField>(i)).toStdString();
        // The untrimmed control text is compared and the trimmed text is stored. So " A" against a
        // stored "A" counts as a change.
        if (text != values_[i]) {
            values_[i] = trimString(text);
            changed = true;
        }
    }
    return changed;
}

void HVMetaEditorWindowController::setMetaDict()
{
    metaDic_ = makeTagEditMetaDic(values_);
}

void HVMetaEditorWindowController::nextMetaShow()
{
    const HVRowsRef list = playList();
    const int count = list ? int(list->size()) : 0;
    // Wraps from the last row to 0, for example 5 rows at index 4 gives 0. An empty list also
    // lands on 0.
    g_.setMetaIndex(g_.metaIndex() >= count - 1 ? 0 : g_.metaIndex() + 1);
    setMetaInfoHistory();
    displayMetaInfo();
    center_.post(platform::notification::selectplaylist);
}

void HVMetaEditorWindowController::prevMetaShow()
{
    const HVRowsRef list = playList();
    const int count = list ? int(list->size()) : 0;
    // Wraps from the first row to the last. An empty list stays at 0 through std::max.
    g_.setMetaIndex(g_.metaIndex() <= 0 ? std::max(count - 1, 0) : g_.metaIndex() - 1);
    setMetaInfoHistory();
    displayMetaInfo();
    center_.post(platform::notification::selectplaylist);
}
