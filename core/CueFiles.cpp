/*
 * Resolves the file name a CUE sheet gives to a file within the sheet's folder. find tries the
 * name as written and then its Windows reading. nameInFolder first reduces each one lexically to a
 * path inside the folder. search then tries that spelling, and after it the base with each cue
 * file type pattern. spelled walks the path one component at a time: entryNamed matches each
 * against the disk, and placeOf checks, with every link followed, that it stays under the folder's
 * real path.
 */
#include "core/CueFiles.h"

#include "core/HVGlobalData.h"
#include "core/WindowsNames.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/FolderNames.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace cuefile {

namespace {

namespace fs = std::filesystem;

// The name relative to the folder, its "." and ".." steps resolved ("" for the folder itself);
// nullopt when it leads outside the folder: an absolute name elsewhere, or one that climbs
// above it ("../x.wav", "sub/../../x.wav").
std::optional<std::string> nameInFolder(const std::string& folder, const std::string& name)
{
    if (name.empty())
        return std::string();
    // The folder without a trailing slash, "." for the current one.
    fs::path base = (fs::path(folder) / "x").lexically_normal().parent_path();
    if (base.empty())
        base = ".";
    // With base "a/b", "../x.wav" normalizes to "a/x.wav" and comes back as "../x.wav", so it is
    // refused; an absolute name elsewhere gives an empty or ".."-led result.
    const fs::path relative = (base / name).lexically_normal().lexically_relative(base);
    if (relative.empty() || *relative.begin() == "..")
        return std::nullopt;
    return relative == "." ? std::string() : relative.string();
}

// A name with backslashes as a Windows system writes it, with slashes; a path from a drive, a
// share or the root as its last component, since the file can only be beside the sheet.
std::optional<std::string> windowsReading(const std::string& name)
{
    std::optional<windowsname::Reading> reading = windowsname::reading(name);
    if (!reading)
        return std::nullopt;
    return reading->fromRoot ? platform::fs::lastPathComponent(reading->path) : std::move(reading->path);
}

std::string realPathOf(const std::string& path)
{
    char buffer[PATH_MAX];
    // realpath fails for a path that does not exist or cannot be resolved, and the empty string
    // then marks it.
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

std::string joined(const std::string& folder, const std::string& name)
{
    // An empty folder leaves the name alone, so paths relative to the sheet's folder carry no
    // leading slash.
    return folder.empty() ? name : folder + "/" + name;
}

} // namespace

// folder_ is declared before root_, so it is already set (with "." for an empty folder) when
// realPathOf runs.
Lookup::Lookup(const std::string& folder) : folder_(folder.empty() ? "." : folder), root_(realPathOf(folder_))
{
}

Lookup::Result Lookup::find(const std::string& name, OutsideName outside)
{
    const std::optional<std::string> windows = windowsReading(name);
    Result missing{Where::Missing, {}};
    // The written name is tried first, then the Windows reading when there is one; a null entry
    // stands for none.
    for (const std::string* reading : {&name, windows ? &*windows : nullptr}) {
        if (!reading)
            continue;
        std::optional<std::string> inside = nameInFolder(folder_, *reading);
        if (!inside && outside == OutsideName::LastComponent)
            inside = nameInFolder(folder_, platform::fs::lastPathComponent(*reading));
        // A reading that leads outside ends the lookup at once, even when the other reading might
        // stay inside.
        if (!inside)
            return {Where::Outside, {}};
        // Missing reports the written name, never the Windows reading.
        if (reading == &name)
            missing.name = *inside;
        // A name that resolves to the folder itself names no file, so the next reading is tried.
        if (inside->empty())
            continue;
        Result result = search(*inside);
        if (result.where != Where::Missing)
            return result;
    }
    return missing;
}

Lookup::Result Lookup::search(const std::string& relative)
{
    Result result = spelled(relative);
    if (result.where != Where::Missing)
        return result;
    // For "disc/image.wav" the base is "disc/image.", so a pattern "%@flac" becomes
    // "disc/image.flac".
    const std::string base = platform::fs::deletingPathExtension(relative) + ".";
    for (const std::string& pattern : HVGlobalData::theGlobalData().cueFileTypeList()) {
        std::string candidate = pattern;
        if (const std::size_t at = candidate.find("%@"); at != std::string::npos)
            candidate.replace(at, 2, base);
        result = spelled(candidate);
        if (result.where != Where::Missing)
            return result;
    }
    return result;
}

Lookup::Result Lookup::spelled(const std::string& relative)
{
    // Without the folder's real path placeOf cannot tell inside from outside, so nothing is found.
    if (root_.empty())
        return {Where::Missing, {}};
    std::string at;
    const fs::path steps(relative);
    for (auto step = steps.begin(); step != steps.end(); ++step) {
        const std::string entry = entryNamed(at, step->string());
        if (entry.empty())
            return {Where::Missing, {}};
        at = joined(at, entry);
        // Each prefix is checked as it is built, so a link in a middle folder that leads out is
        // caught before later steps are looked up.
        const Place place = placeOf(at);
        if (place == Place::Outside)
            return {Where::Outside, {}};
        if (std::next(step) == steps.end())
            return place == Place::File ? Result{Where::Found, at} : Result{Where::Missing, {}};
        if (place != Place::Folder)
            return {Where::Missing, {}};
    }
    return {Where::Missing, {}};
}

std::string Lookup::entryNamed(const std::string& folder, const std::string& component)
{
    struct stat st {};
    // The exact spelling is tried with stat first, so a folder is listed only when a name misses.
    if (::stat(joined(joined(folder_, folder), component).c_str(), &st) == 0)
        return component;
    const std::vector<std::string>& like = names_.entriesLike(joined(folder_, folder), component);
    return like.empty() ? std::string() : like.front();
}

Lookup::Place Lookup::placeOf(const std::string& relative)
{
    if (const auto known = places_.find(relative); known != places_.end())
        return known->second;
    const std::string real = realPathOf(joined(folder_, relative));
    struct stat st {};
    Place place = Place::Nothing;
    if (!real.empty() && ::stat(real.c_str(), &st) == 0)
        place = !real.starts_with(root_ == "/" ? root_ : root_ + "/") ? Place::Outside
                : S_ISDIR(st.st_mode)                                 ? Place::Folder
                                                                      : Place::File;
    // Every answer, Nothing included, is kept, so each path is resolved once per Lookup.
    return places_.emplace(relative, place).first->second;
}

std::string playerName(const std::string& folder, const std::string& name)
{
    return nameInFolder(folder, name).value_or(platform::fs::lastPathComponent(name));
}

std::optional<std::string> findForPlayer(const std::string& folder, const std::string& name)
{
    Lookup::Result result = Lookup(folder).find(name, Lookup::OutsideName::LastComponent);
    if (result.where != Lookup::Where::Found)
        return std::nullopt;
    return std::move(result.name);
}

} // namespace cuefile
