#pragma once

#include <cstddef>
#include <string>

namespace converter {

// The longest file name the folder takes.
std::size_t nameLimit(const std::string& folder);

// The file name base + suffix + "." + extension, the base cut at a UTF-8 character boundary so
// that the name takes at most `limit` bytes (the extension and suffix are kept whole).
std::string fittedName(const std::string& base, const std::string& suffix, const std::string& extension,
                       std::size_t limit);

// Reserves a new output in `folder` by creating it empty: base.extension, else base(1).extension,
// base(2).extension, ...; every name is shortened to the folder's name limit. The new file is held
// open with its folder (platform::reserveName) until releaseOutputPath, so the driver, the tag
// tools and copyIntoReserved write it, or replace it in that folder, through what was made here.
// When the folder refuses the file for another reason than a taken name, the first candidate is
// returned uncreated (the caller's write test reports the folder).
std::string reserveOutputPath(const std::string& folder, const std::string& base, const std::string& extension);
// Ends the reservation; with `remove`, its name goes too while it still is the file reserved.
void releaseOutputPath(const std::string& reserved, bool remove);

// Copies the source file (as platform::openForReading reads it: a held source from the file held,
// any other a regular file only) into the output reserved at `reserved`, through the reservation's own
// descriptor. NotReserved: the name is not held reserved, or another file took its place
// meanwhile (left as it is); Failed: the copy broke off (the reserved file is the caller's to
// remove).
enum class ReservedCopy { Copied, NotReserved, Failed };
ReservedCopy copyIntoReserved(const std::string& source, const std::string& reserved);

} // namespace converter
