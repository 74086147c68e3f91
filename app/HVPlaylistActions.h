#pragma once

#include "core/HVIndexSet.h"
#include "core/HVSharedRows.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <cstddef>
#include <optional>

// What the playlist hands outside the window: web searches, the convert list, the sound
// editor. Nothing here goes through a shell.
namespace hvplaylist {

enum class SearchSite { Video, Web, Store };

// Each ampersand, apostrophe, backquote, tilde and double quote becomes one blank.
QString removeSpecialCharWithNSString(const QString& text);
// UTF-8 percent-encoding that leaves only letters, digits and - . _ ~ as they are.
QString percentEncodeQuery(const QString& text);
// A host name alone: dot-separated labels of letters, digits and inner hyphens.
bool isBareHostName(const QString& host);

// The site's host: the user-defaults value under searchHostKey(site) when it is a bare host
// name, else the built-in one.
QString searchHost(SearchSite site);
const char* searchHostKey(SearchSite site);
QString defaultSearchHost(SearchSite site);
// "https://host/path?key=" and the cleaned, encoded artist, and "+" and the title when given.
QString webSearchUrl(SearchSite site, const QString& artist, const std::optional<QString>& title);

// ConvertListEntry rows {"source": path} of the selected rows from the highest down; rows
// outside the list and rows without a text "filepath" are skipped.
nlohmann::json convertRows(const HVRows& list, const HVIndexSet& selection);

// Starts the editor program with the file's absolute path as its one argument, when the path
// names an existing regular file. False (logged) otherwise or when it could not start.
bool openSoundEditor(const QString& editor, const QString& path);

// Asks for a folder grant when the path exists but cannot be read.
void askGrantIfUnreadable(const QString& path);

} // namespace hvplaylist
