#include "core/CueFiles.h"

#include "core/HVGlobalData.h"
#include "platform/foundation/AsciiCase.h"
#include "platform/foundation/FileManager.h"

#include <filesystem>

namespace cuefile {

namespace {

namespace fs = std::filesystem;

// The entry of the folder named `component`: itself when it exists, else the first (in name
// order) that differs from it only in ASCII case; empty when there is none.
std::string entryNamed(const fs::path& folder, const std::string& component)
{
    std::error_code ec;
    if (fs::exists(folder / component, ec))
        return component;
    const std::string wanted = platform::asciiLower(component);
    std::string found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (platform::asciiLower(name) == wanted && (found.empty() || name < found))
            found = name;
    }
    return found;
}

// The relative name spelt as on disk, each step matched by entryNamed; nullopt unless it ends at
// a file (not a folder).
std::optional<std::string> spelledOnDisk(const fs::path& folder, const std::string& name)
{
    fs::path at = folder.empty() ? fs::path(".") : folder, spelled;
    for (const fs::path& component : fs::path(name)) {
        const std::string entry = entryNamed(at, component.string());
        if (entry.empty())
            return std::nullopt;
        at /= entry;
        spelled /= entry;
    }
    std::error_code ec;
    if (!fs::exists(at, ec) || fs::is_directory(at, ec))
        return std::nullopt;
    return spelled.string();
}

} // namespace

std::optional<std::string> nameInFolder(const std::string& folder, const std::string& name)
{
    if (name.empty())
        return std::string();
    // The folder without a trailing slash, "." for the current one.
    fs::path base = (fs::path(folder) / "x").lexically_normal().parent_path();
    if (base.empty())
        base = ".";
    const fs::path relative = (base / name).lexically_normal().lexically_relative(base);
    if (relative.empty() || *relative.begin() == "..")
        return std::nullopt;
    return relative == "." ? std::string() : relative.string();
}

std::optional<std::string> findInFolder(const std::string& folder, const std::string& name)
{
    const std::optional<std::string> inside = nameInFolder(folder, name);
    if (!inside || inside->empty())
        return std::nullopt;
    if (std::optional<std::string> found = spelledOnDisk(folder, *inside))
        return found;
    const std::string base = platform::fs::deletingPathExtension(*inside) + ".";
    for (const std::string& pattern : HVGlobalData::theGlobalData().cueFileTypeList()) {
        std::string candidate = pattern;
        if (const std::size_t at = candidate.find("%@"); at != std::string::npos)
            candidate.replace(at, 2, base);
        if (std::optional<std::string> found = spelledOnDisk(folder, candidate))
            return found;
    }
    return std::nullopt;
}

std::string playerName(const std::string& folder, const std::string& name)
{
    return nameInFolder(folder, name).value_or(platform::fs::lastPathComponent(name));
}

std::optional<std::string> findForPlayer(const std::string& folder, const std::string& name)
{
    return findInFolder(folder, playerName(folder, name));
}

} // namespace cuefile
