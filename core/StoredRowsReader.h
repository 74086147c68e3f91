#pragma once

#include "core/HVSharedRows.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace platform {
class RegularFileReader;
}

// Reads the text of a stored playlist (a JSON array of entries) straight into rows: what
// platform::json::parseArrayElements and makeRow give together, with the texts of the known keys
// made in place rather than built as JSON first. Elements that are no object, or have no text
// "filepath", are counted in `skipped` and left out. nullopt for anything this reader does not
// take, valid or not (a text that is no array, a value nested deep, a key given twice); the
// caller then reads the text the general way, which also decides whether it is valid.
std::optional<HVRows> readStoredRows(std::string_view text, std::size_t& skipped);
// The same from a file, read in pieces of a few megabytes, so its whole text is never held.
std::optional<HVRows> readStoredRowsFile(platform::RegularFileReader& file, std::size_t& skipped);
