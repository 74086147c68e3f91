/*
 * Finds the entries of a folder whose names match a given name once both are put in canonical
 * decomposition, and also lowered in ASCII case when case is ignored. That match is then used to
 * recover how the disk spells a path. entriesLike lists a folder the first time it is asked about
 * it, groups the entries by their compared key and caches the groups in listings_, so every later
 * lookup in that folder is only a map find. spelledOnDisk turns to it only when the path as given
 * does not exist.
 */
#include "platform/foundation/FolderNames.h"

#include "platform/foundation/AsciiCase.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UnicodeNormal.h"

#include <algorithm>
#include <filesystem>

namespace platform::fs {

namespace {

// The key under which two names count as equal. Only ASCII letters are lowered under
// NameCase::Ignored, so letters beyond ASCII keep their case.
std::string compared(const std::string& name, NameCase nameCase)
{
    std::string form = text::canonicalDecomposition(name);
    return nameCase == NameCase::Ignored ? asciiLower(form) : form;
}

} // namespace

const std::vector<std::string>& FolderNames::entriesLike(const std::string& folder, const std::string& name)
{
    auto listing = listings_.find(folder);
    if (listing == listings_.end()) {
        std::unordered_map<std::string, std::vector<std::string>> byName;
        std::error_code ec;
        // An error ends the listing quietly. A folder that cannot be listed still gets its empty
        // map cached, so it is not listed again.
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::string entry = it->path().filename().string();
            byName[compared(entry, case_)].push_back(std::move(entry));
        }
        // Sorting each group gives the name order promised by entriesLike, e.g. "A.txt" before
        // "a.txt" under Ignored.
        for (auto& [key, entries] : byName)
            std::sort(entries.begin(), entries.end());
        listing = listings_.emplace(folder, std::move(byName)).first;
    }
    static const std::vector<std::string> none;
    if (listing->second.empty())
        return none; // a folder that is not there, or holds nothing
    const auto found = listing->second.find(compared(name, case_));
    return found == listing->second.end() ? none : found->second;
}

std::optional<std::string> spelledOnDisk(const std::string& path, FolderNames& names)
{
    if (exists(path))
        return path;
    const std::filesystem::path written(path);
    const std::string name = written.filename().string();
    if (name.empty())
        return std::nullopt;
    const std::filesystem::path folder = written.parent_path();
    const std::vector<std::string>& like = names.entriesLike(folder.empty() ? "." : folder.string(), name);
    // With two or more entries alike (e.g. "Read.me" and "read.me" with case ignored) no spelling
    // is chosen.
    if (like.size() != 1)
        return std::nullopt;
    return (folder / like.front()).string();
}

} // namespace platform::fs
