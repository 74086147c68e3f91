/*
 * Checks that the data and config folders follow absolute XDG variables or fall back under HOME,
 * and that the music folder follows HOME.
 */
#include "platform/foundation/Paths.h"

#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

namespace paths = platform::paths;
using vorn::test::ScopedEnv;

TEST(Paths, FoldersFollowHomeAndXdgVariables)
{
    ScopedEnv home("HOME", "/home/tester");
    {
        ScopedEnv data("XDG_DATA_HOME", std::nullopt);
        // A relative XDG_CONFIG_HOME is ignored, so the folder falls back to HOME/.config.
        ScopedEnv config("XDG_CONFIG_HOME", "relative/ignored");
        EXPECT_EQ(paths::applicationFolder(), "/home/tester/.local/share/Vorn Player");
        EXPECT_EQ(paths::configFolder(), "/home/tester/.config/Vorn Player");
    }
    ScopedEnv data("XDG_DATA_HOME", "/xdg/data");
    ScopedEnv config("XDG_CONFIG_HOME", "/xdg/config");
    EXPECT_EQ(paths::applicationFolder(), "/xdg/data/Vorn Player");
    EXPECT_EQ(paths::configFolder(), "/xdg/config/Vorn Player");
    EXPECT_EQ(paths::musicFolder(), "/home/tester/Music");
    EXPECT_EQ(paths::expandTilde("~/"), "/home/tester/");
    EXPECT_EQ(paths::expandTilde("~"), "/home/tester");
    // Only a leading "~" alone or "~/" is expanded; "~other" and a tilde later in the path stay as
    // written.
    EXPECT_EQ(paths::expandTilde("~other/x"), "~other/x");
    EXPECT_EQ(paths::expandTilde("/abs/~"), "/abs/~");
}

TEST(Paths, HomeFallsBackToPasswordDatabase)
{
    // With HOME unset, home() still returns an absolute path, taken from the password database.
    ScopedEnv home("HOME", std::nullopt);
    EXPECT_FALSE(paths::home().empty());
    EXPECT_EQ(paths::home().front(), '/');
}
