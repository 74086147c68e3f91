#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::fs {

// How names are compared when a name written in one file is looked up on disk: always in one
// Unicode normal form ("é" composed and decomposed alike); with Ignored also in ASCII case.
enum class NameCase { Kept, Ignored };

// The entries of folders by their names as compared; each folder is listed at most once, so
// many names looked up in one folder cost one listing. Not for use on several threads at once.
class FolderNames {
public:
    explicit FolderNames(NameCase nameCase) : case_(nameCase) {}

    // The entries of `folder` whose names compare equal to `name`, in name order; empty when
    // there are none or the folder cannot be listed.
    const std::vector<std::string>& entriesLike(const std::string& folder, const std::string& name);

private:
    NameCase case_;
    // Per folder: its entries by their names as compared.
    std::unordered_map<std::string, std::unordered_map<std::string, std::vector<std::string>>> listings_;
};

// The path as the disk spells it: as given where something is there; else with its last
// component the one entry of its folder equal to it in normal form (names.entriesLike); nullopt
// when there is no such entry, or more than one.
std::optional<std::string> spelledOnDisk(const std::string& path, FolderNames& names);

} // namespace platform::fs
