#pragma once

#include "core/HVGlobalData.h"
#include "platform/foundation/Log.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A shared-state object with the creation values, for tests (the singleton never resets).
struct FreshGlobalData : HVGlobalData {};

// HOME and the XDG folders inside a temporary folder, and captured log lines, for one test.
class CoreTestHome : public ::testing::Test {
protected:
    vorn::test::TempDir dir;
    vorn::test::ScopedEnv home{"HOME", dir.path().string()};
    vorn::test::ScopedEnv data{"XDG_DATA_HOME", dir.path().string() + "/data"};
    vorn::test::ScopedEnv config{"XDG_CONFIG_HOME", dir.path().string() + "/config"};
    std::vector<std::string> logLines;

    void SetUp() override
    {
        platform::setLogHook([this](const std::string& line) { logLines.push_back(line); });
    }
    void TearDown() override { platform::setLogHook({}); }

    bool logged(const std::string& line) const
    {
        for (const auto& l : logLines)
            if (l == line)
                return true;
        return false;
    }
    std::string homePath(const std::string& rel) const { return dir.path().string() + "/" + rel; }
};
