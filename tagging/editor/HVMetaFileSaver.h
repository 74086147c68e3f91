#pragma once

#include "tagging/editor/TagEditMetaDic.h"

#include <QImage>

#include <array>
#include <functional>
#include <string>

class HVGlobalData;
namespace platform {
class NotificationCenter;
}

// One file's save as the tag editor hands it over: where, what format, the values to write and
// the art in play.
struct MetaSaveInput {
    std::string path;
    std::string codecFormat;           // upper-case extension as read
    bool isError = false;              // read-only entry: nothing is written
    bool isMultiEdit = false;
    bool changed = false;              // a field was edited (always true in multi-edit)
    MetaValues values;
    std::array<bool, kMetaFieldCount> cleared{}; // multi-edit: the delete-all marker was given
    // The fields whose value differs from what the file holds; the others keep their entries as
    // the file has them (repeated entries included) where the format allows.
    std::array<bool, kMetaFieldCount> edited{};
    QImage image;                      // the well's image at Save (one entry or all selected)
    // The user changed the well before this Save (artWorkDone as it stood then). Without that a
    // file's pictures stay as they are; in multi-edit an empty well never removes them either.
    bool artChanged = false;
};

// Which fields the values change against those read from the file.
std::array<bool, kMetaFieldCount> editedFields(const MetaValues& read, const MetaValues& values);

enum class MetaSaveResult {
    Written,
    Unchanged, // nothing to write, or a read-only entry (CUE sheet, unreadable file) skipped
    Failed,    // the edit did not reach the file: not writable, vanished, or a writer failed
};

struct MetaSaveOutcome {
    MetaSaveResult result = MetaSaveResult::Unchanged;
    // What a written file holds: the edited fields as given, the others as the file held them
    // once the save had its lock. The input's values when nothing was written.
    MetaValues values;
    // Why a Failed save did not reach the file, where there is more to say than that it failed.
    std::string problem;
};

// Writes the tags and art of one file by its format's route (TagRoutes.h), each into the one
// temporary of the file's replacement. Posts
// "restartplay-notification" before a writable file is touched, then holds the file's rewrite
// lock until the save is done; a save whose lock another program kept all the wait, or whose
// wait `cancelled` ended, fails. A failure at any step leaves the file as it was and no temporary
// file. Any thread; one save at a time.
MetaSaveOutcome saveMetaInfoFile(const MetaSaveInput& input, HVGlobalData& globalData,
                                 platform::NotificationCenter& center, const std::function<bool()>& cancelled = {});

