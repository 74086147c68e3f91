// Saving: takes the texts and art from the window, then writes every file on the background
// thread and updates the playlist rows on the main thread.
#include "tagging/editor/HVMetaEditorWindowController.h"
#include "tagging/editor/HVMetaProgressOverlay.h"

#include "core/HVFolderGrant.h"
#include "core/PlaylistEntry.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/ui/Localized.h"
#include "platform/ui/Modal.h"
#include "tagging/editor/HVImageView.h"
#include "tagging/editor/HVMetaFileSaver.h"
#include "tagging/editor/HVMetaImage.h"
#include "tagging/editor/HVMetaTagReader.h"
#include "tagging/editor/MetaFileReplace.h"

#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

using platform::ui::localized;

namespace {

// The multi-edit texts are taken for every field but Title and Track.
bool takesMultiEditText(std::size_t field)
{
    // Title and Track hold per-file values, so multi-edit never writes one text into all files.
    return field != index(MetaField::Title) && field != index(MetaField::Track);
}

void askGrantWhenFolderNotWritable(const std::string& path)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // An error from is_directory goes into ec and counts as "not a folder", so no access is asked
    // for.
    std::error_code ec;
    if (!folder.empty() && std::filesystem::is_directory(folder, ec) && !metaedit::folderWritable(path))
        HVFolderGrant::doAllowPowerBox();
}

// A file whose edit did not reach it, and why when there is more to say.
struct Unsaved {
    std::string path;
    // May be empty, and then the alert shows the file name alone.
    std::string problem;
};

// The files whose edit did not reach them, named in one alert.
void reportUnsavedFiles(const std::vector<Unsaved>& unsaved)
{
    QStringList names;
    for (const Unsaved& file : unsaved) {
        const std::string name = std::filesystem::path(file.path).filename().string();
        // For example, "/m/a.mp3" with problem "locked" gives the line "a.mp3: locked".
        names << QString::fromStdString(file.problem.empty() ? name : name + ": " + file.problem);
    }
    platform::ui::showAlert(localized("The tags could not be saved."), names.join(QLatin1Char('\n')));
}

} // namespace

// Holds everything the background thread needs, taken from the widgets on the main thread before
// the work starts.
struct HVMetaEditorWindowController::SaveJob {
    bool multi = false;
    // Multi-edit: the selected rows (index, row) and the field texts at Save.
    std::vector<std::pair<int, nlohmann::json>> entries;
    std::array<std::string, kMetaFieldCount> texts;
    // A field text equal to this marker clears that field in every file.
    std::string marker;
    // One entry: the file as shown, with the edited values.
    MetaSaveInput single;
    int singleRow = 0;
    QImage image;
    bool artChanged = false; // the user changed the well before Save
};

void HVMetaEditorWindowController::saveMetaInfo()
{
    if (isBusy())
        return;
    // The art is resized before it is taken, so the saved image is the resized one. initControls
    // hides Save under the same osVersion test as the return below.
    albumaArt_->setImage(metaedit::resizeImage(albumaArt_->image()));
    if (g_.osVersion() < 10)
        return;
    SaveJob job;
    job.multi = isMultiEdit_;
    job.image = albumaArt_->image();
    // artWorkDone is set by adding or removing art and reset by each read.
    job.artChanged = g_.artWorkDone();
    if (isMultiEdit_) {
        const auto selection = g_.metaIndexSet().value_or(HVIndexSet{});
        auto rows = selection.begin();
        for (const nlohmann::json& entry : metaSeleted_) {
            // A selected entry with no matching row gets -1, which updatePlaylistNew ignores.
            const int row = rows != selection.end() ? int(*rows++) : -1;
            job.entries.emplace_back(row, entry);
            if (auto path = entry.find(PlaylistEntry::filepath); path != entry.end() && path->is_string())
                askGrantWhenFolderNotWritable(path->get<std::string>());
        }
        for (std::size_t i = 0; i < kMetaFieldCount; ++i)
            if (takesMultiEditText(i))
                job.texts[i] = trimString(fieldText(static_cast<MetaField>(i)).toStdString());
        job.marker = multiSelectClearAll_.toStdString();
        // The well and Title are blanked while the background work runs. clearMetaImage restores
        // the well afterwards.
        albumaArt_->setImage({});
        setFieldText(MetaField::Title, {});
    } else {
        // A snapshot is taken before checkMetaInfo overwrites values_, so editedFields can compare
        // the values as read with the values as edited.
        const MetaValues read = values_;
        job.single.changed = checkMetaInfo();
        job.single.edited = editedFields(read, values_);
        job.single.artChanged = job.artChanged;
        job.single.path = metaFilePath_;
        job.single.codecFormat = codecFormat_;
        job.single.isError = isError_;
        job.single.values = values_;
        job.single.image = job.image;
        job.singleRow = g_.metaIndex();
        askGrantWhenFolderNotWritable(metaFilePath_);
    }
    btnClose_->setFocus();
    editing_->store(true);
    showProgressView();
    setMetaInfoHistory();
    const Worker w = worker();
    startBackground([w, job = std::move(job)] { doEditingMetaInfo(w, job); });
}

void HVMetaEditorWindowController::doEditingMetaInfo(const Worker& w, const SaveJob& job)
{
    HVGlobalData& g = *w.g;
    std::vector<Unsaved> failed;
    if (job.multi) {
        // metaIndex follows the row being written, starting at the first selected row.
        if (!job.entries.empty())
            g.setMetaIndex(job.entries.front().first);
        const QString title = localized("Updating the meta tags for all selected songs.");
        MetaValues last;
        for (std::size_t i = 0; i < job.entries.size(); ++i) {
            if (w.cancelled())
                break;
            const auto& [row, entry] = job.entries[i];
            g.setMetaIndex(row);
            const auto found = entry.find(PlaylistEntry::filepath);
            const std::string path = found != entry.end() && found->is_string() ? found->get<std::string>() : "";
            w.onMain([&](HVMetaEditorWindowController& c) {
                c.setProgress(double(job.entries.size()), double(i), title, path);
            });
            const MetaReadResult read = readMetaTags(path);
            g.setArtWorkDone(false);
            const QImage ownArt = read.artBytes ? metaedit::imageFromBytes(*read.artBytes) : QImage();
            // While it works, the well shows each file's own art.
            w.onMain([&](HVMetaEditorWindowController& c) { c.updateArtImage(ownArt); });

            MetaSaveInput input;
            input.path = path;
            input.codecFormat = read.codecFormat;
            input.isError = read.result < 0;
            input.isMultiEdit = true;
            input.changed = true;
            input.values = read.values;
            input.image = job.image;
            input.artChanged = job.artChanged;
            for (std::size_t f = 0; f < kMetaFieldCount; ++f) {
                if (!takesMultiEditText(f))
                    continue;
                // For each field, the marker clears it, a non-empty text replaces it, and an empty
                // text keeps the file's own value. For example, Artist "" with Genre "Rock" keeps
                // each artist and sets every genre to Rock.
                if (job.texts[f] == job.marker) {
                    input.values[f].clear();
                    input.cleared[f] = true;
                } else if (!job.texts[f].empty()) {
                    input.values[f] = job.texts[f];
                }
            }
            input.edited = editedFields(read.values, input.values);
            platform::log("metaIndex=" + std::to_string(row));
            // A selected file that can no longer be read did not get the edit either.
            const MetaSaveOutcome saved = input.isError ? MetaSaveOutcome{MetaSaveResult::Failed, input.values, {}}
                                                        : saveMetaInfoFile(input, g, *w.center, [&w] { return w.cancelled(); });
            if (saved.result == MetaSaveResult::Failed)
                failed.push_back({path, saved.problem});
            else
                w.onMain([&](HVMetaEditorWindowController& c) { c.updatePlaylistNew(row, path, saved.values); });
            // After the loop this holds the values of the last file handled, which the controller
            // then shows.
            last = saved.values;
        }
        w.onMain([&](HVMetaEditorWindowController& c) {
            c.values_ = last;
            c.clearMetaImage(job.image);
        });
    } else {
        w.onMain([&](HVMetaEditorWindowController& c) {
            c.setProgress(1, 0, localized("Updating the meta tags for selected song."), job.single.path);
        });
        const MetaSaveOutcome saved = saveMetaInfoFile(job.single, g, *w.center, [&w] { return w.cancelled(); });
        if (saved.result == MetaSaveResult::Failed)
            failed.push_back({job.single.path, saved.problem});
        else if (!job.single.isError)
            w.onMain([&](HVMetaEditorWindowController& c) {
                c.updatePlaylistNew(job.singleRow, job.single.path, saved.values);
            });
        // showEntry reads the file again, so the window shows what was actually written.
        w.onMain([](HVMetaEditorWindowController& c) { c.showEntry(); });
    }
    // The capture by reference is valid because onMain waits for the task to finish.
    w.onMain([&failed](HVMetaEditorWindowController& c) {
        c.hideProgressView();
        c.updatePlaylistNoti();
        if (!failed.empty())
            reportUnsavedFiles(failed);
    });
}

void HVMetaEditorWindowController::updatePlaylistNew(int row, const std::string& path, const MetaValues& values)
{
    const HVRowsRef list = playList();
    if (!list || row < 0)
        return;
    HVRow old, now;
    list->modify([&](HVRows& rows) {
        // The row may have gone or moved while the save ran, so the index is checked again inside
        // modify.
        if (std::size_t(row) >= rows.size())
            return;
        // The row is replaced only while it still names the file that was written.
        const std::string* file = rows[std::size_t(row)]->text(PlaylistEntry::filepath);
        if (!file || *file != path)
            return;
        old = rows[std::size_t(row)];
        editRow(rows[std::size_t(row)], [&](nlohmann::json& changed) {
            // Only title, artist and album are copied into the playlist row.
            changed[PlaylistEntry::title] = values[index(MetaField::Title)];
            changed[PlaylistEntry::artist] = values[index(MetaField::Artist)];
            changed[PlaylistEntry::album] = values[index(MetaField::Album)];
        });
        now = rows[std::size_t(row)];
    });
    // A search result's row is also the row of the list it was found in.
    if (old)
        for (const HVRowsRef& from : {g_.playList(), g_.itunsePlayList()})
            if (from != list)
                from->replaceShared(old, now);
}

void HVMetaEditorWindowController::updatePlaylistNoti()
{
    center_.post(platform::notification::updateplaylist);
}

void HVMetaEditorWindowController::clearMetaImage(const QImage& multiSelectImage)
{
    albumaArt_->setImage(multiSelectImage);
    setFieldText(MetaField::Title, {});
}
