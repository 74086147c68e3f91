#pragma once

#include "core/HVSharedRows.h"

#include <functional>
#include <string_view>

// Writes the rows as the stored playlists hold them (the text dumpPretty gives for the whole
// array, each row writing its entry itself) through `write`, piece after piece in their order. A
// large list's pieces are made by two to six threads at once (by the cores) while the pieces before them are
// written, and only a few are held at any time. False when a row cannot be written or `write`
// answers false; nothing more is written then.
bool writeStoredRows(const HVRows& rows, const std::function<bool(std::string_view)>& write);
