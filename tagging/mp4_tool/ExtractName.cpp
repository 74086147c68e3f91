/*
 * Builds the path of an extracted file from a base and a name taken from file content. It refuses
 * names holding "..", a slash or NUL, and paths that are too long or end in an empty, "." or ".."
 * leaf.
 */
#include "tagging/mp4_tool/ExtractName.h"

namespace vorn::mp4_tool {

std::optional<std::string> safe_name_piece(std::string_view piece)
{
    if (piece.find("..") != std::string_view::npos) return std::nullopt;
    std::string out(piece);
    for (char& c : out)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
    return out;
}

std::optional<std::string> extraction_path(const std::string& base, const std::string& name, size_t maxLength)
{
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return std::nullopt;
    const std::string path = base + name;
    if (path.size() > maxLength) return std::nullopt;
    // The file name must be a name of its own, not "." or "..".
    const std::string leaf = path.substr(path.rfind('/') + 1);
    if (leaf.empty() || leaf == "." || leaf == "..") return std::nullopt;
    return path;
}

} // namespace vorn::mp4_tool
