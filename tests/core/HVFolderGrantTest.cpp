/*
 * Checks how HVFolderGrant asks for a folder and stores the answer. SetUp swaps in a fake panel
 * through setPanel: its first callback records each PanelRequest and returns whatever the test put
 * in `answer`, and its second records each path reported as failed. Each test sets `answer` and
 * calls doAllowPowerBox or doAllowSandBox against a UserDefaults file in the test home. It then
 * inspects the stored key, the recorded requests and the log. TearDown removes the panel before
 * the home goes away.
 */
#include "core/HVFolderGrant.h"

#include "tests/core/CoreTestHome.h"

#include <filesystem>

namespace {

class FolderGrant : public CoreTestHome {
protected:
    void SetUp() override
    {
        CoreTestHome::SetUp();
        std::filesystem::create_directories(music);
        std::filesystem::create_directories(other);
        // Both lambdas capture `this`, so they may only run while this fixture is alive.
        HVFolderGrant::setPanel(
            [this](const HVFolderGrant::PanelRequest& request) {
                requests.push_back(request);
                // `answer` starts as nullopt, so a test that never sets it gets the cancelled
                // case.
                return answer;
            },
            [this](const std::string& path) { errors.push_back(path); });
    }
    void TearDown() override
    {
        // Clearing the panel stops a later test from calling lambdas that point at this destroyed
        // fixture.
        HVFolderGrant::setPanel({}, {});
        CoreTestHome::TearDown();
    }

    std::string music = homePath("Music");
    std::string other = homePath("Other");
    platform::UserDefaults defaults{homePath("defaults.json")};
    std::optional<std::vector<std::string>> answer;
    std::vector<HVFolderGrant::PanelRequest> requests;
    std::vector<std::string> errors;
};

TEST_F(FolderGrant, GrantedFolderIsStoredAsItsPathAndWritten)
{
    answer = std::vector<std::string>{music};
    HVFolderGrant::doAllowPowerBox(defaults);
    ASSERT_EQ(requests.size(), 1u);
    // The whole-disk grant always opens the panel at the root, unlike the sandbox grant below.
    EXPECT_EQ(requests[0].startFolder, "/");
    EXPECT_TRUE(requests[0].showAccessory);
    EXPECT_TRUE(logged("version=10.15"));
    EXPECT_TRUE(logged("bookmark: " + music));
    EXPECT_EQ(defaults.string(HVFolderGrant::kRootBookmark), music);
    // A second UserDefaults on the same file proves the grant was written to disk, not only kept
    // in memory.
    platform::UserDefaults reread{homePath("defaults.json")};
    EXPECT_EQ(HVFolderGrant::resolveBookmark(reread.value(HVFolderGrant::kRootBookmark)), music);
}

TEST_F(FolderGrant, CancelSeveralOrNoneLeaveTheOldGrant)
{
    defaults.set(HVFolderGrant::kRootBookmark, music);
    // The three answers are a cancel, a choice of two folders, and an empty choice; none of them
    // may replace the stored grant.
    const std::optional<std::vector<std::string>> answers[] = {
        std::nullopt, std::vector<std::string>{music, other}, std::vector<std::string>{}};
    for (const auto& a : answers) {
        answer = a;
        HVFolderGrant::doAllowPowerBox(defaults);
        EXPECT_EQ(defaults.string(HVFolderGrant::kRootBookmark), music);
    }
    EXPECT_TRUE(logged("Powerbox Error"));
    // Here the error callback stays silent; it is only for paths whose bookmark cannot be made.
    EXPECT_TRUE(errors.empty());
}

TEST_F(FolderGrant, FailedBookmarkKeepsTheEarlierGrant)
{
    defaults.set(HVFolderGrant::kRootBookmark, music);
    // This folder is never created, so making its bookmark fails and the earlier grant must
    // survive.
    answer = std::vector<std::string>{homePath("gone")};
    HVFolderGrant::doAllowPowerBox(defaults);
    EXPECT_EQ(defaults.string(HVFolderGrant::kRootBookmark), music);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], homePath("gone"));
}

TEST_F(FolderGrant, SandBoxPanelStartsAtThePathAndUsesItsOwnKey)
{
    answer = std::vector<std::string>{other};
    HVFolderGrant::doAllowSandBox(other, defaults);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].startFolder, other);
    EXPECT_EQ(defaults.string(HVFolderGrant::kPlaylistBookmark), other);
    // The sandbox grant writes only kPlaylistBookmark; the root key stays absent.
    EXPECT_FALSE(defaults.value(HVFolderGrant::kRootBookmark));
}

TEST_F(FolderGrant, BookmarksResolveOnlyFromAbsolutePaths)
{
    // A bookmark resolves only from a JSON string that is an absolute path; relative text, a
    // number or no value yield nothing.
    EXPECT_EQ(HVFolderGrant::resolveBookmark(nlohmann::json("/music")), "/music");
    EXPECT_FALSE(HVFolderGrant::resolveBookmark(nlohmann::json("relative")));
    EXPECT_FALSE(HVFolderGrant::resolveBookmark(nlohmann::json(12)));
    EXPECT_FALSE(HVFolderGrant::resolveBookmark(std::nullopt));
    EXPECT_FALSE(HVFolderGrant::makeBookmark(""));
    // makeBookmark normalises the path: "Music/./" becomes "Music/", and an empty path makes no
    // bookmark.
    EXPECT_EQ(HVFolderGrant::makeBookmark(music + "/./"), music + "/");
}

TEST_F(FolderGrant, WithoutAPanelNothingIsAsked)
{
    // With the panel removed, doAllowPowerBox returns without asking, and the stored grant is
    // unchanged.
    HVFolderGrant::setPanel({}, {});
    defaults.set(HVFolderGrant::kRootBookmark, music);
    HVFolderGrant::doAllowPowerBox(defaults);
    EXPECT_EQ(defaults.string(HVFolderGrant::kRootBookmark), music);
}

} // namespace
