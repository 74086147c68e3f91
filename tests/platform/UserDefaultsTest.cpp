/*
 * Checks that UserDefaults keeps typed values in memory until synchronize writes them to a JSON
 * file, and that standardPath follows XDG_CONFIG_HOME. It also checks that getters give nothing
 * for missing or wrong-kind keys, and that a file whose top level is not an object is read as
 * empty and then overwritten.
 */
#include "platform/foundation/UserDefaults.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using platform::UserDefaults;
using vorn::test::ScopedEnv;
using vorn::test::TempDir;

TEST(UserDefaults, TypedValuesPersistOnlyAfterSynchronize)
{
    TempDir dir;
    // Points the config home into the temp folder for this scope, so standardPath resolves there.
    ScopedEnv config("XDG_CONFIG_HOME", dir.path().string());
    const std::string path = UserDefaults::standardPath();
    EXPECT_EQ(path, dir.path().string() + "/Vorn Player/defaults.json");
    {
        UserDefaults d(path);
        d.set("AppleLanguages", nlohmann::json::array({"ko"}));
        d.set("soundWarnings", true);
        d.set("convThreadCount", 3);
        d.set("ratio", 0.25);
        d.set("outFolder", "/music/out");
        d.set("gone", 1);
        d.remove("gone");
        EXPECT_EQ(d.integer("convThreadCount"), 3);
        // A second instance reads only the file, so before synchronize the key is absent.
        EXPECT_FALSE(UserDefaults(path).string("outFolder")); // not written yet
        ASSERT_TRUE(d.synchronize());
    }
    UserDefaults again(path);
    EXPECT_EQ(again.value("AppleLanguages"), nlohmann::json::array({"ko"}));
    EXPECT_EQ(again.boolean("soundWarnings"), true);
    EXPECT_EQ(again.integer("convThreadCount"), 3);
    EXPECT_EQ(again.real("ratio"), 0.25);
    EXPECT_EQ(again.string("outFolder"), "/music/out");
    EXPECT_FALSE(again.value("gone"));
    EXPECT_FALSE(again.string("convThreadCount")); // wrong kind
}

TEST(UserDefaults, FileThatIsNotAnObjectStartsEmpty)
{
    TempDir dir;
    vorn::test::writeFile(dir.path() / "d.json", "[1, 2]");
    UserDefaults d(dir.file("d.json"));
    EXPECT_FALSE(d.value("0"));
    d.set("k", "v");
    ASSERT_TRUE(d.synchronize());
    EXPECT_EQ(UserDefaults(dir.file("d.json")).string("k"), "v");
}
