#pragma once

#include <filesystem>

namespace vorn::test {

// Runs from a folder (made when missing) and goes back to the previous one on destruction.
struct ScopedChdir {
    explicit ScopedChdir(const std::filesystem::path& to) : previous(std::filesystem::current_path())
    {
        std::filesystem::create_directories(to);
        std::filesystem::current_path(to);
    }
    ~ScopedChdir() { std::filesystem::current_path(previous); }
    ScopedChdir(const ScopedChdir&) = delete;
    ScopedChdir& operator=(const ScopedChdir&) = delete;
    std::filesystem::path previous;
};

} // namespace vorn::test
