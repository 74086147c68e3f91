/*
 * Puts a shared ISOMounter behind the HVIsoMounter interface and adds two flags of its own. An
 * object can start extraction at most once. Success is judged from the mounter's processed total
 * together with the cancel flag. Destroying the object cancels a run that is still going.
 */
#include "app/HVSacdIsoMounter.h"

#include "platform/foundation/FileManager.h"
#include "sacd/ISOMounter.h"

HVSacdIsoMounter::HVSacdIsoMounter() : mounter_(ISOMounter::create()) {}

// A run still under way holds the mounter itself; cancelling it here keeps it from writing
// into a folder nobody waits for.
HVSacdIsoMounter::~HVSacdIsoMounter()
{
    if (mounter_->isExtratRunning())
        mounter_->cancelExtract();
}

std::optional<nlohmann::json> HVSacdIsoMounter::getIOSMetaInfomation(const std::string& isoPath)
{
    return mounter_->getIOSMetaInfomation(isoPath);
}

bool HVSacdIsoMounter::extractDSDFromISO(const std::string& isoPath, const std::string& outFolder)
{
    // A missing image returns false without setting started_, so it can be tried again; a second
    // start always returns false, even after the first run ends.
    if (started_ || !platform::fs::exists(isoPath))
        return false;
    started_ = true;
    mounter_->extractDSDFromISO(isoPath, outFolder, std::string("tmp"), std::nullopt);
    return true;
}

bool HVSacdIsoMounter::isRunning() const
{
    return mounter_->isExtratRunning();
}

bool HVSacdIsoMounter::succeeded() const
{
    // Every condition must hold: for example, a run that reached 100 but was cancelled before
    // finishing reports false.
    return started_ && !cancelled_ && !isRunning() && totalPercent() >= 100;
}

std::vector<std::string> HVSacdIsoMounter::damageReports() const
{
    return mounter_->damageReports();
}

void HVSacdIsoMounter::cancel()
{
    cancelled_ = true;
    // The flag is set before cancelling, so succeeded() never reports true for a cancelled run.
    mounter_->cancelExtract();
}

std::uint64_t HVSacdIsoMounter::totalPercent() const
{
    return mounter_->getTotalProcessed();
}
