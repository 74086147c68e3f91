/*
 * Builds paths to real-world sample files inside a folder taken from the VORN_REAL_FIXTURES
 * environment variable, or from the build-time VORN_SHARED_FIXTURES path plus "/real" when that
 * variable is unset. When the folder is not a directory, realFixture skips the running test and
 * realFixtureIfPresent returns nullopt.
 */
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace vorn::test {

namespace {

std::string realFixtureFolder()
{
    // A set but empty variable counts as unset, so the build-time default is used.
    if (const char* folder = std::getenv("VORN_REAL_FIXTURES"); folder && *folder)
        return folder;
    return std::string(VORN_SHARED_FIXTURES) + "/real";
}

// Records the skip and leaves the test body (gtest takes an AssertionException as reported).
[[noreturn]] void skipTest(const std::string& reason)
{
    // GTEST_SKIP returns from the function that encloses it. Wrapping it in a lambda lets the skip
    // be recorded, and the throw below then leaves the caller.
    [&] { GTEST_SKIP() << reason; }();
    throw ::testing::AssertionException(
        ::testing::TestPartResult(::testing::TestPartResult::kSkip, __FILE__, __LINE__, reason.c_str()));
}

} // namespace

std::optional<std::string> realFixtureIfPresent(const std::string& name)
{
    const std::string folder = realFixtureFolder();
    std::error_code error;
    // With the error_code overload, a failing check reads as "no folder" instead of throwing.
    if (!std::filesystem::is_directory(folder, error))
        return std::nullopt;
    return folder + "/" + name;
}

std::string realFixture(const std::string& name)
{
    const std::string folder = realFixtureFolder();
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        skipTest("real fixtures not found at " + folder + " (set VORN_REAL_FIXTURES)");
    return folder + "/" + name;
}

} // namespace vorn::test
