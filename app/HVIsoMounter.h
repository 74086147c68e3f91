#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the player window needs of the SACD image extraction: the disc information and one
// extraction of every track into a folder as "NN.dff". One object serves one image request,
// so a disc query never shares a driver with a running extraction.
class HVIsoMounter {
public:
    virtual ~HVIsoMounter() = default;
    // The disc information (SacdDiscInfo: "tracks", "track" list, …), synchronous.
    virtual std::optional<nlohmann::json> getIOSMetaInfomation(const std::string& isoPath) = 0;
    // Starts extracting every track into the folder; false when it could not start.
    virtual bool extractDSDFromISO(const std::string& isoPath, const std::string& outFolder) = 0;
    virtual bool isRunning() const = 0;
    // Share of the whole extraction done, 0 to 100.
    virtual std::uint64_t totalPercent() const = 0;
    // Whether the extraction that ended wrote every track.
    virtual bool succeeded() const = 0;
    // Once the extraction ended: a line for each track written from a damaged disc (frames that
    // could not be read, or silence in place of what could not be decoded); none when every frame
    // was written.
    virtual std::vector<std::string> damageReports() const { return {}; }
    // Stops a running extraction; safe from any thread.
    virtual void cancel() = 0;
};

// Makes the mounter of one request; empty until the extraction library is wired in.
using HVIsoMounterFactory = std::function<std::unique_ptr<HVIsoMounter>()>;
