#pragma once

#include <filesystem>
#include <string>

namespace vorn::test {

// A fresh folder under the system temp folder, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Writes bytes to a file, creating parent folders; throws on failure.
void writeFile(const std::filesystem::path& path, const std::string& bytes);
// Reads a whole file; throws when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// Points $HOME, $XDG_DATA_HOME and $XDG_CONFIG_HOME at a temporary folder that lasts the whole
// run, so that what the code keeps there stays out of the real ones. Returns true, to initialise
// a namespace-scope constant.
bool useTemporaryHome();

} // namespace vorn::test
