#pragma once

#include "Converter/driver/DriverInstance.h"

extern "C" {
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace vorn::test {

// What the harness's file openers do besides recording each file's option values.
enum class Open { Nothing, Inputs, Everything };

// A driver instance of its own whose file openers record the option values of every file, and
// whose messages are collected.
class DriverHarness {
public:
    explicit DriverHarness(Open open = Open::Nothing)
        : instance("av_0", "av_0_debug_ts")
    {
        av_log_set_level(AV_LOG_QUIET);
        instance.state().message_hook = [this](int level, const std::string& text) {
            messages.emplace_back(level, text);
        };
        auto realInput = instance.stages().openInput;
        instance.stages().openInput = [this, open, realInput](driver::OptionParser& p, driver::DriverOptionsContext& o,
                                                              const std::string& name) {
            inputs.push_back(o);
            return open != Open::Nothing ? realInput(p, o, name) : 0;
        };
        auto realOutput = instance.stages().openOutput;
        instance.stages().openOutput = [this, open, realOutput](driver::OptionParser& p,
                                                                driver::DriverOptionsContext& o,
                                                                const std::string& name) {
            outputs.push_back(o);
            return open == Open::Everything ? realOutput(p, o, name) : 0;
        };
    }

    // Parse-and-open of "halvoran" followed by args.
    int parse(std::vector<std::string> args)
    {
        args.insert(args.begin(), "halvoran");
        return instance.parseAndOpen(args, &groups);
    }

    // A whole run with its echo kept off the test's output.
    int run(const std::vector<std::string>& args, driver::DriverProgressFn progress = nullptr, int32_t index = 0)
    {
        testing::internal::CaptureStdout();
        const int ret = instance.main(index, args, progress);
        echo = testing::internal::GetCapturedStdout();
        return ret;
    }

    bool logged(const std::string& text, int level) const
    {
        return std::find(messages.begin(), messages.end(), std::make_pair(level, text)) != messages.end();
    }
    bool logged(const std::string& text) const
    {
        return std::any_of(messages.begin(), messages.end(), [&](const auto& m) { return m.second == text; });
    }

    driver::DriverInstance instance;
    std::string echo;
    driver::ParsedGroups groups;
    std::vector<driver::DriverOptionsContext> inputs;
    std::vector<driver::DriverOptionsContext> outputs;
    std::vector<std::pair<int, std::string>> messages;
};

} // namespace vorn::test
