#pragma once

#include "tagging/editor/HVMetaFileSaver.h"

#include <optional>
#include <string>

// The art a save leaves in the file.
enum class SavedArt {
    AsBefore, // the file's own pictures, as they were
    NewImage, // the well's image as the front cover
    None,     // no picture
};

// Reads the written file `written` back (as a file of the edited one's format) and compares it
// with what the save was to put there: every field as the editor reads it (a field the save left
// alone that read empty may hold a value now), and the art (its
// first picture's size against the image or the file's own before, `artBefore`). Logs each
// difference; false, with the first in `problem` as the alert says it, when there is one or the
// file cannot be read.
bool holdsWhatWasSaved(const MetaSaveInput& input, const std::string& written, SavedArt art,
                       const std::optional<std::string>& artBefore, std::string& problem);
