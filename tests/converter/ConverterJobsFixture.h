#pragma once

#include "Converter/encoder/ConvertFormat.h"
#include "Converter/encoder/HVConverterJobs.h"
#include "core/ConvertListEntry.h"
#include "platform/foundation/MainQueue.h"
#include "tests/converter/EncoderFixture.h"
#include "tests/converter/QuietConverterView.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vorn::test {

// The converter's jobs with the main queue served by the test, one job at a time.
class ConverterJobsTest : public ConverterTest {
protected:
    std::shared_ptr<platform::ManualMainQueue> queue = std::make_shared<platform::ManualMainQueue>();
    std::shared_ptr<platform::MainQueue> previous;
    QuietConverterView view;
    std::unique_ptr<HVConverterJobs> jobs;

    void SetUp() override
    {
        ConverterTest::SetUp();
        previous = platform::setMainQueue(queue);
        jobs = std::make_unique<HVConverterJobs>(globals, view, std::make_shared<QuickSleeper>());
        globals.setConvThreads(1);
    }
    void TearDown() override
    {
        jobs.reset();
        queue->pump();
        platform::setMainQueue(previous);
        ConverterTest::TearDown();
    }

    // The source converted alone into the format in the folder: the output's path, empty when
    // the job did not end done.
    std::string convertAlone(const std::string& source, const converter::ConvertFormat& format, const std::string& folder)
    {
        const std::optional<int> status = convertOnly(source, format, folder);
        EXPECT_EQ(status, HVConverterJobs::kDone);
        return status == HVConverterJobs::kDone
                   ? folder + "/" + std::filesystem::path(source).stem().string() + "." + format.extension
                   : std::string();
    }
    // The source converted alone into the format in the folder: the row's status at the end.
    std::optional<int> convertOnly(const std::string& source, const converter::ConvertFormat& format,
                                   const std::string& folder)
    {
        globals.convertList()->clear();
        globals.convertList()->append({{ConvertListEntry::source, source}});
        HVConverterChoices choices;
        choices.format = format.label;
        choices.outputFolder = folder;
        return convert(choices);
    }

    // One batch of the convert list's only row: its status at the end.
    std::optional<int> convert(const HVConverterChoices& choices)
    {
        if (jobs->convertFiles(choices, std::nullopt) != HVConverterJobs::Start::Started)
            return std::nullopt;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((jobs->isRunning() || globals.isFormatConverting()) && std::chrono::steady_clock::now() < deadline) {
            queue->pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        queue->pump();
        const auto entry = globals.convertList()->at(0);
        if (jobs->isRunning() || !entry || !entry->contains(ConvertListEntry::status))
            return std::nullopt;
        return (*entry)[ConvertListEntry::status].get<int>();
    }

    static std::vector<std::string> filesIn(const std::string& folder)
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec))
            names.push_back(e.path().filename().string());
        return names;
    }
};

} // namespace vorn::test
