#pragma once

#include "app/HVIsoMounter.h"

#include <atomic>
#include <memory>

class ISOMounter;

// The player's SACD image extraction over the SACD library's mounter: every track of the image
// into the folder as numbered DSDIFF files ("01.dff", ...).
class HVSacdIsoMounter final : public HVIsoMounter {
public:
    HVSacdIsoMounter();
    ~HVSacdIsoMounter() override;

    std::optional<nlohmann::json> getIOSMetaInfomation(const std::string& isoPath) override;
    bool extractDSDFromISO(const std::string& isoPath, const std::string& outFolder) override;
    bool isRunning() const override;
    // The run reached 100 %, which the library reports only once every file is in place, and
    // was not cancelled.
    bool succeeded() const override;
    std::vector<std::string> damageReports() const override;
    void cancel() override;
    std::uint64_t totalPercent() const override;

private:
    std::shared_ptr<ISOMounter> mounter_;
    bool started_ = false;
    std::atomic<bool> cancelled_{false};  // set by the window's Cancel, read by the watcher
};
